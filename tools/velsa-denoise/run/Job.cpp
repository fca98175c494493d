#include "tools/velsa-denoise/run/Job.h"

#include "tools/velsa-denoise/audio/AudioFiles.h"
#include "tools/velsa-denoise/host/PluginInstance.h"
#include "tools/velsa-denoise/host/PluginParameters.h"
#include "tools/velsa-denoise/host/StateSummary.h"
#include "tools/velsa-denoise/report/LevelReport.h"
#include "tools/velsa-denoise/report/PlotImage.h"
#include "tools/velsa-denoise/run/PassEnds.h"
#include "tools/velsa-denoise/run/Passes.h"
#if VELSA_DENOISE_SOXR
#include "tools/velsa-denoise/audio/Resampler.h"
#endif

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
        if (p.start(rate, channels, 64, false, call) == vst3::kResultOk)
            list += (list.empty() ? "" : ", ") + std::to_string(static_cast<int>(rate));
        p.stop();
    }
    return list.empty() ? "none of the common rates" : list + " Hz";
}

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
    if (reader.info().channels > 2)
        return badInput(path + ": " + std::to_string(reader.info().channels) +
                        " channels; the plug-in takes mono or stereo");
    return {};
}

/** The rate the plug-in runs at for `file`. */
Failure chooseRate(const std::string& file, double fileRate, std::optional<double> requested, double& rate)
{
    if (fileRate < lowestFileRate || fileRate > highestFileRate)
    {
        std::ostringstream s;
        s << file << ": a sample rate of " << fileRate << " Hz is outside the " << lowestFileRate << " to "
          << highestFileRate << " Hz the program takes";
        return badInput(s.str());
    }
    rate = resamples() ? processingRateFor(fileRate, requested) : requested.value_or(fileRate);
    if (rate != fileRate && !resamples())
        return badInput(
            file + ": this build of velsa-denoise does not resample; --rate must be the file's own rate");
    return {};
}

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
        std::lock_guard lock(run.lifetimeCalls());
        main.reset();
        beforeExpander.reset();
    }
};

/** A message that names `file` when it names none of the files. */
Failure naming(Failure f, const std::string& file, std::initializer_list<const std::string*> files)
{
    if (!f)
        return f;
    for (const auto* name : files)
        if (!name->empty() && f.message.rfind(*name, 0) == 0)
            return f;
    f.message = file + ": " + f.message;
    return f;
}

Failure runFile(RunContext& run, const std::string& inputPath, const std::string& outputPath,
                Progress& progress, JobOutcome& outcome)
{
    const Options& o = run.options;
    AudioFileReader reader;
    if (auto f = openAudio(reader, inputPath))
        return f;
    const auto& info = reader.info();
    // An Ogg name keeps an Opus input's codec; a name without a known extension keeps the input's format.
    auto format = formatForName(outputPath).value_or(info.encoding.format);
    if (format == FileFormat::oggVorbis && info.encoding.format == FileFormat::oggOpus)
        format = FileFormat::oggOpus;
    Encoding encoding;
    std::string error;
    if (!chooseEncoding(info.encoding, format, o.floatOutput, encoding, error))
        return badInput(outputPath + ": " + error);
    double rate = 0;
    if (auto f = chooseRate(inputPath, info.sampleRate, o.rate, rate))
        return f;
    AudioFileWriter writer;
    if (!writer.open(outputPath, encoding, info.sampleRate, info.channels, error))
        return badInput(error);

    Instances plugins(run);
    ParameterIds ids;
    if (auto r = prepareInstance(run, *plugins.main, ids, std::nullopt))
        return r;
    // As the plug-in reads them; a loaded state may have set them.
    const float thresholdDb = physicalParameter(*plugins.main, ids, parameters::sfeThreshold);
    const float rangeDb = physicalParameter(*plugins.main, ids, parameters::sfeRange);
    // A second instance with the expander off gives the signal before the expander, which two solo
    // signals need; without expansion the output itself is that signal.
    if ((o.solo == solo::belowThreshold || o.solo == solo::expanderRemoved) && rangeDb < 0)
    {
        plugins.beforeExpander = std::make_unique<PluginInstance>();
        ParameterIds beforeIds;
        if (auto r = prepareInstance(run, *plugins.beforeExpander, beforeIds, 0.0))
            return r;
    }
    for (auto* p : {plugins.main.get(), plugins.beforeExpander.get()})
        if (p != nullptr)
            if (auto r = startInstance(*p, inputPath, rate, info.channels, o))
                return r;
    int delay = 0;
    if (auto r = run.delayAt(rate, delay))
        return r;

    // File, resampler to the plug-in's rate, plug-in, resampler back, file; what measures input and output
    // looks at the two file ends.
    InputTap tap(reader, o.report || !o.plotFile.empty());
    std::optional<LevelMeter> meter;
    std::optional<SpectrogramRecorder> recorder;
    std::vector<SignalObserver*> observers;
    if (o.report)
        observers.push_back(&meter.emplace(info.sampleRate));
    if (!o.plotFile.empty())
        observers.push_back(
            &recorder.emplace(info.sampleRate, info.frames, plot::inputPanel.width, plot::inputPanel.height));
    OutputStage output(tap, writer, observers);
    AudioSource* source = &tap;
    AudioSink* sink = &output;
#if VELSA_DENOISE_SOXR
    std::optional<ResamplingSource> there;
    std::optional<ResamplingSink> back;
    if (rate != info.sampleRate)
    {
        if (!there.emplace(tap, rate).prepare(error) ||
            !back.emplace(output, rate, info.sampleRate, info.channels).prepare(error))
            return failed(error);
        source = &*there;
        sink = &*back;
    }
#endif
    Totals totals;
    if (auto r = mainPass(*plugins.main, plugins.beforeExpander.get(), delay, thresholdDb, *source, *sink, o,
                          {inputPath, outputPath}, progress, totals))
        return r;
#if VELSA_DENOISE_SOXR
    if (back && !back->finish())
        return failed(outputPath + ": writing failed (disk full or file too large?)");
#endif
    if (!output.finish())
        return failed(outputPath + ": writing failed (disk full or file too large?)");

    auto& s = outcome.summary;
    plugins.main->stop();
    if (!plugins.main->getState(outcome.state))
        return failed("the plug-in could not save its state");
    s.mode = static_cast<int>(physicalParameter(*plugins.main, ids, parameters::denoiseMode));
    s.reduction = physicalParameter(*plugins.main, ids, parameters::noiseReduction);
    outcome.maxReductionDb = physicalParameter(*plugins.main, ids, parameters::maximumReduction);
    if (!o.stateOut.empty() &&
        !writeFileAtomically(o.stateOut, outcome.state.data(), outcome.state.size(), error))
        return failed(error);
    if (!writer.commit(error))
        return failed(error);

    s.input = inputPath;
    s.output = outputPath;
    s.sampleRate = info.sampleRate;
    s.processingRate = rate;
    s.channels = info.channels;
    s.frames = tap.framesRead();
    s.learning = host::summarizeState(outcome.state);
    s.inputEnergy = totals.inputEnergy;
    s.outputEnergy = totals.outputEnergy;
    s.cpuSeconds = totals.cpuSeconds;
    s.reportAsked = o.report;
    if (meter)
        s.report = meter->report();
    if (recorder)
        outcome.picture = recorder->finish();
    return {};
}

} // namespace

bool resamples()
{
#if VELSA_DENOISE_SOXR
    return true;
#else
    return false;
#endif
}

double processingRateFor(double fileRate, std::optional<double> requested)
{
    if (requested)
        return *requested;
    if (fileRate < VoiceFilterBank::minSampleRate)
        return 48000.0;
    if (fileRate > VoiceFilterBank::maxSampleRate)
        return VoiceFilterBank::maxSampleRate;
    return fileRate;
}

RunContext::RunContext(const host::PluginModule& module, const vst3::PClassInfo& effect,
                       const Options& options)
    : module(module), effect(effect), options(options)
{
}

Failure RunContext::useStartingState(std::vector<std::uint8_t> chunk, const std::string& name)
{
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
    if (auto r = applyParameters(*plugins.main, ids, options, false))
        return r;
    if (auto r = startInstance(*plugins.main, noiseFile, rate, noise.info().channels, options))
        return r;
    AudioSource* source = &noise;
#if VELSA_DENOISE_SOXR
    std::optional<ResamplingSource> there;
    if (rate != noise.info().sampleRate)
    {
        std::string error;
        if (!there.emplace(noise, rate).prepare(error))
            return failed(error);
        source = &*there;
    }
#endif
    Totals totals;
    if (auto r = learnPass(*plugins.main, *source, options.blockSize, noiseFile, progress, totals))
        return r;
    cpuSeconds = totals.cpuSeconds;
    plugins.main->stop();
    if (!plugins.main->getState(start))
        return failed("the plug-in could not save what it learned");
    return {};
}

Failure RunContext::delayAt(double rate, int& delay)
{
    std::lock_guard measure(measuring);
    std::lock_guard lock(lifetime); // the probe is made and ended inside
    if (const auto known = delays.find(rate); known != delays.end())
    {
        delay = known->second;
        return {};
    }
    if (auto r = measureDelay(module, effect, rate, delay))
        return r;
    delays[rate] = delay;
    return {};
}

Failure runJob(RunContext& run, const std::string& input, const std::string& output, Progress& progress,
               JobOutcome& outcome)
{
    const auto& o = run.options;
    return naming(runFile(run, input, output, progress, outcome), input, {&input, &output, &o.stateOut});
}

} // namespace velsa::tool
