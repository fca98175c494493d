// A job, one file through the plug-in, and what all the jobs of a run share.
#pragma once

#include "tools/velsa-denoise/console/Failure.h"
#include "tools/velsa-denoise/console/Options.h"
#include "tools/velsa-denoise/console/ProgressBar.h"
#include "tools/velsa-denoise/host/PluginModule.h"
#include "tools/velsa-denoise/report/JsonSummary.h"
#include "tools/velsa-denoise/report/Spectrogram.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velsa::tool
{

/** The file rates the program takes. */
inline constexpr double lowestFileRate = 8000.0;
inline constexpr double highestFileRate = 384000.0;

/** Whether this build converts rates. */
bool resamples();

/** The rate the plug-in runs at for a file of `fileRate`: `requested` when given; else the file's own where
   the plug-in takes it (38 to 192 kHz), 48 kHz below that and 192 kHz above. */
double processingRateFor(double fileRate, std::optional<double> requested);

/** What every job of a run shares: the loaded module, the options, the state each job starts from and the
    plug-in's delay at each rate. Each job's instances are driven by one thread; instances are made and ended
    one at a time, since initialize and terminate make and end the plug-in's notification window on a window
    layer all threads share. */
class RunContext
{
public:
    RunContext(const host::PluginModule& module, const vst3::PClassInfo& effect, const Options& options);

    const host::PluginModule& module;
    const vst3::PClassInfo effect;
    const Options& options;

    /** Makes a saved state (`name` for messages) every job's starting state, once the plug-in takes it. */
    Failure useStartingState(std::vector<std::uint8_t> chunk, const std::string& name);
    /** Learns the noise of `noiseFile` and makes what was learned every job's starting state. */
    Failure learnStartingState(const std::string& noiseFile, Progress& progress, double& cpuSeconds);
    /** Empty for none. */
    const std::vector<std::uint8_t>& startingState() const { return start; }

    /** Held while an instance is made or ended. */
    std::mutex& lifetimeCalls() { return lifetime; }
    /** The plug-in's delay at `rate`, measured once. */
    Failure delayAt(double rate, int& delay);

private:
    std::mutex lifetime;
    std::mutex measuring;
    std::vector<std::uint8_t> start;
    std::map<double, int> delays; ///< under `measuring`
};

/** What a job gives back. */
struct JobOutcome
{
    JobSummary summary;
    /** The plug-in's state at the end, and the settings it read. */
    std::vector<std::uint8_t> state;
    double maxReductionDb = 60;
    /** With --plot. */
    std::optional<SpectrogramPicture> picture;
};

/** Runs `input` through the plug-in into `output`, in the format its name asks for (the input's own for a
    name without a known extension), replacing an existing `output` only when complete. Every failure names
    the file. */
Failure runJob(RunContext& run, const std::string& input, const std::string& output, Progress& progress,
               JobOutcome& outcome);

} // namespace velsa::tool
