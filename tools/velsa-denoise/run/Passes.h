// The passes of a job through the plug-in: learning from a noise file, measuring the plug-in's delay, and
// the main pass that writes OUTPUT.
#pragma once

#include "tools/velsa-denoise/audio/AudioStreams.h"
#include "tools/velsa-denoise/console/Failure.h"
#include "tools/velsa-denoise/console/Options.h"
#include "tools/velsa-denoise/console/ProgressBar.h"
#include "tools/velsa-denoise/host/PluginInstance.h"

#include <string>

namespace velsa::tool
{

/** What the passes add up. */
struct Totals
{
    double cpuSeconds = 0;   ///< in the plug-in's process calls
    double inputEnergy = 0;  ///< summed squares of the input samples
    double outputEnergy = 0; ///< summed squares of the processed output
};

/** Feeds the whole noise through the instance in blocks of up to `blockSize`; the output is not kept.
    `noiseName` names the file in messages. */
Failure learnPass(host::PluginInstance& p, AudioSource& noise, int blockSize, const std::string& noiseName,
                  Progress& progress, Totals& totals);

/** The delay of the plug-in's output behind its input (its internal look-ahead, which it reports to hosts
    as latency 0), measured with an impulse through a fresh instance in Talk mode at no reduction, where
    every mode only delays the signal. */
Failure measureDelay(const host::PluginModule& module, const vst3::PClassInfo& effect, double sampleRate,
                     int& delay);

/** The files a main pass reads and writes, for its messages. */
struct PassNames
{
    std::string input;
    std::string output;
};

/** Runs the input through the instance, writing to `output` as many frames as the input had, aligned with it
    (`lookahead` is the measured delay): the processed output, or the solo signal the options ask for. The
    solo signals that need the signal before the expander take it from `beforeExpander`, an instance with the
    expander off, when there is one; `thresholdDb` is the SFE Threshold the plug-in reads. */
Failure mainPass(host::PluginInstance& p, host::PluginInstance* beforeExpander, int lookahead,
                 float thresholdDb, AudioSource& input, AudioSink& output, const Options& o,
                 const PassNames& names, Progress& progress, Totals& totals);

} // namespace velsa::tool
