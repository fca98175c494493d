/*
 * Takes one file through plug-in instances and back into a file. `jobSteps` opens the files,
 * prepares and starts the instances, passes the audio, saves the state, commits the output and
 * fills in the summary; a `Failure` that tests true ends the job at that step. `RunContext` holds
 * what jobs on several threads share: the delays and the making and ending of instances are
 * guarded by mutexes, but the starting state is read without a lock and has to be settled before
 * jobs run side by side.
 */
#include "tools/velsa-denoise/run/Job.h"

#include "tools/velsa-denoise/audio/AudioFiles.h"
#include "tools/velsa-denoise/audio/Resampler.h"
#include "tools/velsa-denoise/host/PluginInstance.h"
#include "tools/velsa-denoise/host/PluginParameters.h"
#include "tools/velsa-denoise/host/StateSummary.h"
#include "tools/velsa-denoise/report/LevelReport.h"
#include "tools/velsa-denoise/report/PlotImage.h"
#include "tools/velsa-denoise/run/PassEnds.h"
#include "tools/velsa-denoise/run/Passes.h"

#include "engine/analysis/VoiceFilterBank.h"

#include <memory>
#include <sstream>

namespace velsa::tool
{
namespace
{

using host::PluginInstance;

/** Accepted rates among the common ones, asked of the plug-in itself. */
std::string ratesTaken(PluginInstance& p, int channels)
{
    std::string list;
    for (double rate :
         {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0})
    {
        std::string call;
        // Each trial is stopped whether or not the rate was taken, so that the next one begins
        // from a stopped instance. The caller gets the instance back stopped.
        if (p.start(rate, channels, 64, false, call) == vst3::kResultOk)
            list += (list.empty() ? "" : ", ") + std::to_string(static_cast<int>(rate));
        p.stop();
    }
    return list.empty() ? "none of the common rates" : list + " Hz";
}

// Sorts a refusal by the call that `start` names: a rate or a channel count the plug-in does not
// take is the file's fault and bad input, anything else is a failure of the run. The rates are
// tried out only for the message, after the start has already failed.
Failure startInstance(PluginInstance& p, const std::string& file, double rate, int channels, const Options& o)
{
    std::string call;
    const auto r = p.start(rate, channels, o.blockSize, o.offline, call);
    if (r == vst3::kResultOk)
        return {};
    if (call == "setupProcessing" || call == "setProcessing")
    {
        std::ostringstream s;
        s << file << ": the plug-in does not take a sample rate of " << rate << " Hz (it takes "
          << ratesTaken(p, channels) << ")";
        return badInput(s.str());
    }
    if (call == "setBusArrangements")
        return badInput(file + ": the plug-in does not take " + std::to_string(channels) + " channels");
    return failed("the plug-in refused " + call);
}

Failure openAudio(AudioFileReader& reader, const std::string& path)
{
    std::string error;
    if (!reader.open(path, error))
        return badInput(error);
    // `OutputStage` keeps its channel pointers in arrays of two, so a file with more channels has
    // to be stopped here.
    if (reader.info().channels > 2)
        return badInput(path + ": " + std::to_string(reader.info().channels) +
                        " channels; the plug-in takes mono or stereo");
    return {};
}

/** The rate the plug-in runs at for `file`. */
Failure chooseRate(const std::string& file, double fileRate, std::optional<double> requested, double& rate)
{
    // Both limits are themselves accepted.
    if (fileRate < lowestFileRate || fileRate > highestFileRate)
    {
        std::ostringstream s;
        s << file << ": a sample rate of " << fileRate << " Hz is outside the " << lowestFileRate << " to "
          << highestFileRate << " Hz the program takes";
        return badInput(s.str());
    }
    // A requested rate is not compared with the plug-in's range here; if the plug-in refuses it,
    // `startInstance` reports that. The check below can only fail in a build where `resamples` is
    // false.
    rate = resamples() ? processingRateFor(fileRate, requested) : requested.value_or(fileRate);
    if (rate != fileRate && !resamples())
        return badInput(
            file + ": this build of velsa-denoise does not resample; --rate must be the file's own rate");
    return {};
}

// Holds the lifetime lock for the creation alone, so that setting up and processing can overlap
// between jobs. The caller must not hold it already, since the mutex is not recursive.
Failure createInstance(RunContext& run, PluginInstance& p)
{
    std::lock_guard lock(run.lifetimeCalls());
    std::string error;
    return p.create(run.module, run.effect, error) ? Failure{} : failed(error);
}

/** An instance with the options' parameters over the starting state; `forceRangeDb` replaces the SFE Range.
 */
Failure prepareInstance(RunContext& run, PluginInstance& p, ParameterIds& ids,
                        std::optional<double> forceRangeDb)
{
    if (auto r = createInstance(run, p))
        return r;
    if (auto r = ids.find(p))
        return r;
    // The state goes in before the parameters; loaded after them, it could overwrite what the
    // options set. `loaded` tells `applyParameters` that there is a state underneath.
    const bool loaded = !run.startingState().empty();
    if (loaded && !p.setState(run.startingState()))
        return failed("the plug-in refused the state every file starts from");
    return applyParameters(p, ids, run.options, loaded, forceRangeDb);
}

/** The instances of one job, ended under the lifetime lock. */
struct Instances
{
    explicit Instances(RunContext& run) : run(run) {}
    Instances(const Instances&) = delete;
    Instances& operator=(const Instances&) = delete;
    RunContext& run;
    std::unique_ptr<PluginInstance> main = std::make_unique<PluginInstance>();
    std::unique_ptr<PluginInstance> beforeExpander;
    ~Instances()
    {
        // Both instances are reset by hand because members are destroyed only after this body,
        // when the lock has been released again. An `Instances` must therefore not go out of scope
        // on a thread that holds the lifetime lock.
        std::lock_guard lock(run.lifetimeCalls());
        main.reset();
        beforeExpander.reset();
    }
};

/** A message that names `file` when it names none of the files. */
Failure naming(Failure f, const std::string& file, std::initializer_list<const std::string*> files)
{
    // A `Failure` that tests false means success and passes through unchanged.
    if (!f)
        return f;
    // Only the beginning of the message is compared. Empty names are skipped because every message
    // begins with the empty string, and the input would then never be added.
    for (const auto* name : files)
        if (!name->empty() && f.message.rfind(*name, 0) == 0)
            return f;
    f.message = file + ": " + f.message;
    return f;
}

/** A job's files, the input open for reading and the output for writing, and the plug-in's rate. */
struct JobFiles
{
    AudioFileReader reader;
    AudioFileWriter writer;
    double rate = 0;
};

/** Opens the input, and the output in the format its name asks for and the encoding the options ask for. */
Failure openFiles(const Options& o, const std::string& inputPath, const std::string& outputPath,
                  JobFiles& files)
{
    // The input comes first because its format, rate and channels decide the rest. The output is
    // opened last, after the checks on encoding and rate, so a refused job does not get as far as
    // opening it.
    if (auto f = openAudio(files.reader, inputPath))
        return f;
    const auto& info = files.reader.info();
    // An Ogg name keeps an Opus input's codec; a name without a known extension keeps the input's format.
    auto format = formatForName(outputPath).value_or(info.encoding.format);
    if (format == FileFormat::oggVorbis && info.encoding.format == FileFormat::oggOpus)
        format = FileFormat::oggOpus;
    Encoding encoding;
    std::string error;
    if (!chooseEncoding(info.encoding, format, o.floatOutput, encoding, error))
        return badInput(outputPath + ": " + error);
    if (auto f = chooseRate(inputPath, info.sampleRate, o.rate, files.rate))
        return f;
    // The output gets the file's own rate, not `files.rate`: the audio is converted back before it
    // is written.
    if (!files.writer.open(outputPath, encoding, info.sampleRate, info.channels, error))
        return badInput(error);
    return {};
}

/** The started main instance's parameter IDs, the SFE Threshold it reads and the delay of its output. */
struct Started
{
    ParameterIds ids;
    float thresholdDb = 0;
    int delay = 0;
};

/** Makes and starts the main instance, and the one before the expander where the solo signal needs it. */
Failure startInstances(RunContext& run, Instances& plugins, const std::string& inputPath,
                       const JobFiles& files, Started& started)
{
    const Options& o = run.options;
    if (auto r = prepareInstance(run, *plugins.main, started.ids, std::nullopt))
        return r;
    // As the plug-in reads them; a loaded state may have set them.
    started.thresholdDb = physicalParameter(*plugins.main, started.ids, parameters::sfeThreshold);
    const float rangeDb = physicalParameter(*plugins.main, started.ids, parameters::sfeRange);
    // A second instance with the expander off gives the signal before the expander, which two solo
    // signals need; without expansion the output itself is that signal.
    if ((o.solo == solo::belowThreshold || o.solo == solo::expanderRemoved) && rangeDb < 0)
    {
        // Prepared like the main instance from the same state and options, except that its range
        // is forced to 0 dB, which turns the expansion off. Its parameter IDs are needed only for
        // this setup.
        plugins.beforeExpander = std::make_unique<PluginInstance>();
        ParameterIds beforeIds;
        if (auto r = prepareInstance(run, *plugins.beforeExpander, beforeIds, 0.0))
            return r;
    }
    // Both instances start at the same rate, channel count and block size, since `mainPass` drives
    // them together. This happens after the parameters are set.
    for (auto* p : {plugins.main.get(), plugins.beforeExpander.get()})
        if (p != nullptr)
            if (auto r = startInstance(*p, inputPath, files.rate, files.reader.info().channels, o))
                return r;
    return run.delayAt(files.rate, started.delay);
}

/** What the main pass added up and measured at the two file ends. */
struct Measured
{
    Totals totals;
    std::int64_t frames = 0;
    std::optional<LevelReport> report;
    std::optional<SpectrogramPicture> picture;
};

/** The main pass: file, resampler to the plug-in's rate, plug-in, resampler back, file, with what measures
   input and output looking at the two file ends. The output holds all its frames afterwards. */
Failure passThrough(JobFiles& files, Instances& plugins, const Started& started, const Options& o,
                    const PassNames& names, Progress& progress, Measured& measured)
{
    const auto& info = files.reader.info();
    // The tap keeps samples only when an observer will take them. This condition has to match the
    // two below that add observers: keeping without an observer would hold the whole file in
    // memory, and an observer without keeping would leave `take` nothing to copy.
    InputTap tap(files.reader, o.report || !o.plotFile.empty());
    std::optional<LevelMeter> meter;
    std::optional<SpectrogramRecorder> recorder;
    std::vector<SignalObserver*> observers;
    // `emplace` returns the object inside the optional, and the observers point there, so `meter`
    // and `recorder` must stay in place until the pass ends. The list must be complete before
    // `output` is made from it.
    if (o.report)
        observers.push_back(&meter.emplace(info.sampleRate));
    if (!o.plotFile.empty())
        observers.push_back(
            &recorder.emplace(info.sampleRate, info.frames, plot::inputPanel.width, plot::inputPanel.height));
    OutputStage output(tap, files.writer, observers);
    AudioSource* source = &tap;
    AudioSink* sink = &output;
    std::optional<ResamplingSource> there;
    std::optional<ResamplingSink> back;
    // The resamplers wrap the tap and the output stage, so counting and measuring stay at the
    // file's rate. A 16000 Hz file run at 48000 Hz is still measured at 16000 Hz. With equal rates
    // the pass uses the tap and the output stage directly.
    if (files.rate != info.sampleRate)
    {
        std::string error;
        if (!there.emplace(tap, files.rate).prepare(error) ||
            !back.emplace(output, files.rate, info.sampleRate, info.channels).prepare(error))
            return failed(error);
        source = &*there;
        sink = &*back;
    }
    if (auto r = mainPass(*plugins.main, plugins.beforeExpander.get(), started.delay, started.thresholdDb,
                          *source, *sink, o, names, progress, measured.totals))
        return r;
    // The resampler has to be finished before the output stage. In the other order `output.finish`
    // would fill the missing frames with silence, and what the resampler gave afterwards would be
    // dropped as lying beyond the input's end.
    if (back && !back->finish())
        return failed(names.output + ": writing failed (disk full or file too large?)");
    if (!output.finish())
        return failed(names.output + ": writing failed (disk full or file too large?)");
    // Counts the frames actually read, not the number the file's header gave. The report and the
    // picture are taken after `output.finish`, because the silence it adds also goes through the
    // observers.
    measured.frames = tap.framesRead();
    if (meter)
        measured.report = meter->report();
    if (recorder)
        measured.picture = recorder->finish();
    return {};
}

/** Takes the plug-in's state and the settings it read, saves the state for --state-out, and puts the output
   in place. */
Failure finishJob(const Options& o, JobFiles& files, Instances& plugins, const ParameterIds& ids,
                  JobOutcome& outcome)
{
    auto& s = outcome.summary;
    // Processing is stopped before the state is taken, in the same order as in
    // `learnStartingState`.
    plugins.main->stop();
    if (!plugins.main->getState(outcome.state))
        return failed("the plug-in could not save its state");
    s.mode = static_cast<int>(physicalParameter(*plugins.main, ids, parameters::denoiseMode));
    s.reduction = physicalParameter(*plugins.main, ids, parameters::noiseReduction);
    outcome.maxReductionDb = physicalParameter(*plugins.main, ids, parameters::maximumReduction);
    std::string error;
    // Written before the output is committed, so a state file that cannot be saved leaves an
    // existing output as it was.
    if (!o.stateOut.empty() &&
        !writeFileAtomically(o.stateOut, outcome.state.data(), outcome.state.size(), error))
        return failed(error);
    // The last step that can fail, since `summarize` returns nothing: an existing output is
    // replaced only once everything else has succeeded.
    if (!files.writer.commit(error))
        return failed(error);
    return {};
}

// Runs after `finishJob`, which has filled `outcome.state` and the summary's mode and reduction.
// The picture is moved out of `measured`, which must not be asked for it again.
void summarize(const Options& o, const PassNames& names, const JobFiles& files, Measured& measured,
               JobOutcome& outcome)
{
    auto& s = outcome.summary;
    const auto& info = files.reader.info();
    s.input = names.input;
    s.output = names.output;
    s.sampleRate = info.sampleRate;
    s.processingRate = files.rate;
    s.channels = info.channels;
    s.frames = measured.frames;
    s.learning = host::summarizeState(outcome.state);
    s.inputEnergy = measured.totals.inputEnergy;
    s.outputEnergy = measured.totals.outputEnergy;
    s.cpuSeconds = measured.totals.cpuSeconds;
    s.reportAsked = o.report;
    s.report = measured.report;
    outcome.picture = std::move(measured.picture);
}

/** A job's steps, each failing with its own message. */
Failure jobSteps(RunContext& run, const PassNames& names, Progress& progress, JobOutcome& outcome)
{
    const Options& o = run.options;
    JobFiles files;
    if (auto f = openFiles(o, names.input, names.output, files))
        return f;
    Instances plugins(run);
    Started started;
    if (auto f = startInstances(run, plugins, names.input, files, started))
        return f;
    Measured measured;
    if (auto f = passThrough(files, plugins, started, o, names, progress, measured))
        return f;
    if (auto f = finishJob(o, files, plugins, started.ids, outcome))
        return f;
    summarize(o, names, files, measured, outcome);
    return {};
}

} // namespace

bool resamples()
{
    return true;
}

double processingRateFor(double fileRate, std::optional<double> requested)
{
    if (requested)
        return *requested;
    // The limits themselves count as taken. Files at 22050 Hz run at 48000 Hz, files at 44100 Hz
    // stay as they are, and files at 384000 Hz run at the upper limit.
    if (fileRate < VoiceFilterBank::minSampleRate)
        return 48000.0;
    if (fileRate > VoiceFilterBank::maxSampleRate)
        return VoiceFilterBank::maxSampleRate;
    return fileRate;
}

// The module and the options are held by reference and must outlive the context; `effect` is a
// copy.
RunContext::RunContext(const host::PluginModule& module, const vst3::PClassInfo& effect,
                       const Options& options)
    : module(module), effect(effect), options(options)
{
}

Failure RunContext::useStartingState(std::vector<std::uint8_t> chunk, const std::string& name)
{
    // A throwaway instance tries the state. `start` is replaced only after the plug-in has taken
    // it, so a refused one leaves the earlier starting state alone.
    Instances probe(*this);
    if (auto r = createInstance(*this, *probe.main))
        return r;
    if (!probe.main->setState(chunk))
        return badInput(name + ": not a state of this plug-in, or damaged");
    start = std::move(chunk);
    return {};
}

Failure RunContext::learnStartingState(const std::string& noiseFile, Progress& progress, double& cpuSeconds)
{
    AudioFileReader noise;
    if (auto f = openAudio(noise, noiseFile))
        return f;
    double rate = 0;
    if (auto f = chooseRate(noiseFile, noise.info().sampleRate, options.rate, rate))
        return f;
    Instances plugins(*this);
    ParameterIds ids;
    if (auto r = createInstance(*this, *plugins.main))
        return r;
    if (auto r = ids.find(*plugins.main))
        return r;
    // No state is loaded first, even if a starting state is set: the options' parameters go onto a
    // fresh instance.
    if (auto r = applyParameters(*plugins.main, ids, options, false))
        return r;
    if (auto r = startInstance(*plugins.main, noiseFile, rate, noise.info().channels, options))
        return r;
    AudioSource* source = &noise;
    std::optional<ResamplingSource> there;
    // Only the way in needs a resampler, as learning writes no audio.
    if (rate != noise.info().sampleRate)
    {
        std::string error;
        if (!there.emplace(noise, rate).prepare(error))
            return failed(error);
        source = &*there;
    }
    Totals totals;
    if (auto r = learnPass(*plugins.main, *source, options.blockSize, noiseFile, progress, totals))
        return r;
    cpuSeconds = totals.cpuSeconds;
    plugins.main->stop();
    // Writes straight into the shared starting state without a lock, so no job may be running yet.
    if (!plugins.main->getState(start))
        return failed("the plug-in could not save what it learned");
    return {};
}

Failure RunContext::delayAt(double rate, int& delay)
{
    // `measuring` is held through both the lookup and the measurement, so of two jobs asking for
    // the same new rate the second waits and finds the result. It is taken before `lifetime`, and
    // any code that needs both must keep that order. A caller must hold neither.
    std::lock_guard measure(measuring);
    std::lock_guard lock(lifetime); // the probe is made and ended inside
    if (const auto known = delays.find(rate); known != delays.end())
    {
        delay = known->second;
        return {};
    }
    if (auto r = measureDelay(module, effect, rate, delay))
        return r;
    // Stored only on success, so a failed measurement is tried again by the next job that asks for
    // this rate.
    delays[rate] = delay;
    return {};
}

Failure runJob(RunContext& run, const std::string& input, const std::string& output, Progress& progress,
               JobOutcome& outcome)
{
    const auto& o = run.options;
    // Messages that begin with the input, the output or the state file stay as they are; others
    // get the input in front, as in "in.wav: the plug-in could not save its state". `runBatch`
    // takes that prefix off again for its progress line.
    return naming(jobSteps(run, {input, output}, progress, outcome), input, {&input, &output, &o.stateOut});
}

} // namespace velsa::tool
