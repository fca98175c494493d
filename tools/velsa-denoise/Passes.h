// The passes of a file through the plug-in: learning from a noise file, measuring the plug-in's delay, and
// the main pass that writes OUTPUT.
#pragma once

#include "tools/velsa-denoise/AudioFiles.h"
#include "tools/velsa-denoise/Failure.h"
#include "tools/velsa-denoise/Options.h"
#include "tools/velsa-denoise/PluginInstance.h"

#include <ostream>

namespace velsa::tool
{

/** What the passes add up. */
struct Totals
{
    double cpuSeconds = 0;   ///< in the plug-in's process calls
    double inputEnergy = 0;  ///< summed squares of the input samples
    double outputEnergy = 0; ///< summed squares of the processed output
};

/** Feeds a whole noise file through the instance; the output is not kept. `bar` shows progress. */
Failure learnPass(host::PluginInstance& p, AudioFileReader& noise, const Options& o, std::ostream& err,
                  bool bar, Totals& totals);

/** The delay of the plug-in's output behind its input (its internal look-ahead, which it reports to hosts
    as latency 0), measured with an impulse through a fresh instance in Talk mode at no reduction, where
    every mode only delays the signal. */
Failure measureDelay(const host::PluginModule& module, const vst3::PClassInfo& effect, double sampleRate,
                     int& delay);

/** Runs the input through the instance, writing OUTPUT aligned with INPUT (`lookahead` is the measured
    delay): the processed output, or the solo signal the options ask for. The solo signals that need the
    signal before the expander take it from `beforeExpander`, an instance with the expander off, when there
    is one; `thresholdDb` is the SFE Threshold the plug-in reads. */
Failure mainPass(host::PluginInstance& p, host::PluginInstance* beforeExpander, int lookahead,
                 float thresholdDb, AudioFileReader& input, AudioFileWriter& writer, const Options& o,
                 std::ostream& err, bool bar, Totals& totals);

} // namespace velsa::tool
