/*
 * Runs one audio file through the plug-in module and returns the exit status. Arguments and input
 * files are checked first, then the module is loaded, the output opened, and the plug-in created
 * and set up. An optional learning pass over a noise file comes before the main pass, and both use
 * the same instance so that the learning carries over. Some solo signals need a second instance
 * that goes through the same steps. The output file is put in place last, so an earlier failure
 * leaves the old one as it was.
 */
#include "tools/velsa-denoise/Denoise.h"

#include "tools/velsa-denoise/AudioFiles.h"
#include "tools/velsa-denoise/JsonSummary.h"
#include "tools/velsa-denoise/Passes.h"
#include "tools/velsa-denoise/PluginInfo.h"
#include "tools/velsa-denoise/PluginInstance.h"
#include "tools/velsa-denoise/PluginModule.h"
#include "tools/velsa-denoise/PluginParameters.h"
#include "tools/velsa-denoise/StateSummary.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace velsa::tool
{
namespace
{

using host::PluginInstance;
using host::PluginModule;

// When both exist, equivalent compares the files themselves and so sees through links and
// different spellings. Otherwise only the paths can be compared, after "." and ".." and the
// existing part of each have been resolved.
bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    if (std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec))
        return std::filesystem::equivalent(a, b, ec);
    return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec);
}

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
        // Stopped after each probe, accepted or not, so that the next rate does not start on a
        // running instance.
        p.stop();
    }
    return list.empty() ? "none of the common rates" : list + " Hz";
}

// `call` receives the name of the step that was refused. Refusals of the rate or the channel count
// are reported as bad input, since another file could work; anything else counts as a processing
// failure.
Failure startInstance(PluginInstance& p, const std::string& file, const AudioFormatInfo& f, const Options& o)
{
    std::string call;
    const auto r = p.start(f.sampleRate, f.channels, o.blockSize, o.offline, call);
    if (r == vst3::kResultOk)
        return {};
    if (call == "setupProcessing" || call == "setProcessing")
    {
        std::ostringstream s;
        s << file << ": the plug-in does not take a sample rate of " << f.sampleRate << " Hz (it takes "
          << ratesTaken(p, f.channels) << ")";
        return badInput(s.str());
    }
    if (call == "setBusArrangements")
        return badInput(file + ": the plug-in does not take " + std::to_string(f.channels) + " channels");
    return failed("the plug-in refused " + call);
}

Failure readBytes(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return badInput(path + ": cannot be read");
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return badInput(path + ": cannot be read");
    return {};
}

Failure openAudio(AudioFileReader& reader, const std::string& path)
{
    std::string error;
    if (!reader.open(path, error))
        return badInput(error);
    // The reader already guarantees at least one channel. The upper bound matters beyond the
    // plug-in: AudioFileWriter::write uses arrays of two channels.
    if (reader.info().channels > 2)
        return badInput(path + ": " + std::to_string(reader.info().channels) +
                        " channels; the plug-in takes mono or stereo");
    return {};
}

// Looks at names and existing files without creating or changing anything, so a refused command
// has no side effects.
Failure checkFiles(const Options& o)
{
    if (!formatForName(o.output))
        return badInput(o.output + ": OUTPUT must end in .wav or .aif/.aiff");
    std::error_code ec;
    if (std::filesystem::is_directory(o.output, ec))
        return badInput(o.output + ": OUTPUT is a folder");
    if (sameFile(o.input, o.output))
        return badInput("OUTPUT is the same file as INPUT: " + o.output);
    // Includes --state-out, as two outputs with one target would replace each other and even share
    // a temporary name. Empty names mean the option was not given.
    for (const auto* other : {&o.learnFile, &o.stateIn, &o.stateOut})
        if (!other->empty() && sameFile(*other, o.output))
            return badInput("OUTPUT is the same file as " + *other);
    // Using one file for --state-in and --state-out is allowed: the old state is in memory before
    // the new one is written.
    if (!o.stateOut.empty() &&
        (sameFile(o.stateOut, o.input) || (!o.learnFile.empty() && sameFile(o.stateOut, o.learnFile))))
        return badInput(o.stateOut + ": --state-out would overwrite an input");
    if (!o.learnFile.empty() && !o.stateIn.empty())
        return badInput("--learn and --state-in exclude each other: a loaded state brings its own learning");
    return {};
}

// A Failure tests true when it carries an error. Each error exit of run goes through here, which
// gives all messages the same prefix.
int finish(const Failure& f, std::ostream& err)
{
    if (f)
        err << "velsa-denoise: " << f.message << "\n";
    return f.status;
}

} // namespace

int run(const Options& o, std::ostream& out, std::ostream& err, bool bar)
{
    if (o.help)
    {
        out << usageText();
        return exitOk;
    }

    AudioFileReader input, noise;
    std::vector<std::uint8_t> stateIn;
    // With --info the parser leaves both file names empty, so there is nothing to check or open.
    if (!o.info)
    {
        if (auto f = checkFiles(o))
            return finish(f, err);
        if (auto f = openAudio(input, o.input))
            return finish(f, err);
        if (!o.learnFile.empty())
            if (auto f = openAudio(noise, o.learnFile))
                return finish(f, err);
        if (!o.stateIn.empty())
            if (auto f = readBytes(o.stateIn, stateIn))
                return finish(f, err);
    }

    // Declared before the plug-in instances and so destroyed after them, as their code lives in
    // the loaded module.
    PluginModule module;
    std::string error;
    if (!module.load(host::defaultModulePath(), error))
        return finish(failed(error), err);
    vst3::PClassInfo effect{};
    if (!module.findEffectClass(effect))
        return finish(failed("the plug-in module offers no audio effect class"), err);
    if (o.info)
        return finish(printPluginInfo(module, effect, out), err);

    const auto& f = input.info();
    // The dereference relies on checkFiles, which has already refused names without a known
    // format.
    const auto kind = *formatForName(o.output);
    // A 16-bit input gives a 16-bit output, or 32-bit float with --float. A float input stays
    // float, which the writer then refuses for an AIFF name.
    const int bits = o.floatOutput || f.floatingPoint ? 32 : f.bitsPerSample;
    // From here on every early return destroys the writer, which deletes the temporary file.
    AudioFileWriter writer;
    if (!writer.open(o.output, kind, f.sampleRate, f.channels, bits, error))
        return finish(badInput(error), err);

    PluginInstance plugin, before;
    ParameterIds ids;
    // The order matters: the state is loaded before the parameters are applied, so that options on
    // the command line win over the loaded values. `forceRangeDb` sets the expander range for this
    // instance whatever the options say.
    auto prepare = [&](PluginInstance& p, std::optional<double> forceRangeDb) -> Failure
    {
        if (!p.create(module, effect, error))
            return failed(error);
        if (auto r = ids.find(p))
            return r;
        if (!stateIn.empty() && !p.setState(stateIn))
            return badInput(o.stateIn + ": not a state of this plug-in, or damaged");
        return applyParameters(p, ids, o, !stateIn.empty(), forceRangeDb);
    };
    if (auto r = prepare(plugin, std::nullopt))
        return finish(r, err);
    // As the plug-in reads them; a loaded state may have set them.
    const float thresholdDb = physicalParameter(plugin, ids, parameters::sfeThreshold);
    const float rangeDb = physicalParameter(plugin, ids, parameters::sfeRange);
    // A second instance with the expander off gives the signal before the expander, which two solo signals
    // need; without expansion the output itself is that signal.
    const bool needsBefore =
        (o.solo == solo::belowThreshold || o.solo == solo::expanderRemoved) && rangeDb < 0;
    if (needsBefore)
        if (auto r = prepare(before, 0.0))
            return finish(r, err);

    // Every instance in use starts for the same file.
    auto startAll = [&](const std::string& file, const AudioFormatInfo& format) -> Failure
    {
        if (auto r = startInstance(plugin, file, format, o))
            return r;
        return needsBefore ? startInstance(before, file, format, o) : Failure{};
    };

    Totals totals;
    if (!o.learnFile.empty())
    {
        // The noise file may have another rate or channel count than the input, so the instances
        // are started for its format here and for the input's format afterwards.
        if (auto r = startAll(o.learnFile, noise.info()))
            return finish(r, err);
        if (auto r = learnPass(plugin, noise, o, err, bar, totals))
            return finish(r, err);
        if (needsBefore)
        {
            // The first pass has read `noise` to its end, so the second instance needs a fresh
            // reader. It must learn the same noise, or the two signals would differ by more than
            // the expander. The progress bar is not shown a second time.
            AudioFileReader again;
            if (auto r = openAudio(again, o.learnFile))
                return finish(r, err);
            if (auto r = learnPass(before, again, o, err, false, totals))
                return finish(r, err);
        }
    }
    if (auto r = startAll(o.input, f))
        return finish(r, err);
    int delay = 0;
    // Gets the module and class rather than `plugin`, at the input's sample rate, as mainPass
    // needs the delay before it starts.
    if (auto r = measureDelay(module, effect, f.sampleRate, delay))
        return finish(r, err);
    if (auto r = mainPass(plugin, needsBefore ? &before : nullptr, delay, thresholdDb, input, writer, o, err,
                          bar, totals))
        return finish(r, err);
    plugin.stop();

    // Fetched after processing, and used both for --state-out and for the learning fields of the
    // summary.
    std::vector<std::uint8_t> chunk;
    if (!plugin.getState(chunk))
        return finish(failed("the plug-in could not save its state"), err);
    // Saved before the commit, so that a state that cannot be written leaves OUTPUT untouched. If
    // the commit fails instead, the new state file is already in place.
    if (!o.stateOut.empty() && !writeFileAtomically(o.stateOut, chunk.data(), chunk.size(), error))
        return finish(failed(error), err);
    if (!writer.commit(error))
        return finish(failed(error), err);

    // Printed only once the output is in place, so a summary on stdout implies a finished file.
    // Mode and reduction are read back from the plug-in, which also covers values from a loaded
    // state.
    if (o.json)
    {
        RunSummary run;
        run.input = o.input;
        run.output = o.output;
        run.sampleRate = f.sampleRate;
        run.channels = f.channels;
        run.frames = f.frames;
        run.mode = static_cast<int>(physicalParameter(plugin, ids, parameters::denoiseMode));
        run.reduction = physicalParameter(plugin, ids, parameters::noiseReduction);
        run.learning = host::summarizeState(chunk);
        run.inputEnergy = totals.inputEnergy;
        run.outputEnergy = totals.outputEnergy;
        run.cpuSeconds = totals.cpuSeconds;
        writeJsonSummary(out, run);
    }
    return exitOk;
}

} // namespace velsa::tool
