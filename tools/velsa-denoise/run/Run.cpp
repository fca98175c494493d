/*
 * Takes parsed options through a whole run: it checks the file names against each other, loads the
 * plug-in module, prepares a starting state, then processes one file or hands over to the batch.
 * The name checks come first, so a clash is reported before the module is loaded or any audio is
 * processed. Loading or learning a state goes into the shared context, which both the single job
 * and the batch work from. Errors after the early exits pass through one function that prints the
 * message and yields the exit status.
 */
#include "tools/velsa-denoise/run/Run.h"

#include "tools/velsa-denoise/audio/AudioFiles.h"
#include "tools/velsa-denoise/host/PluginInfo.h"
#include "tools/velsa-denoise/host/PluginModule.h"
#include "tools/velsa-denoise/report/JsonSummary.h"
#include "tools/velsa-denoise/report/PlotImage.h"
#include "tools/velsa-denoise/run/Batch.h"
#include "tools/velsa-denoise/run/Job.h"
#include "tools/velsa-denoise/system/PlatformFiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace velsa::tool
{
namespace
{

// Checks the stream twice: once for a failed open, and once after the copy for a read error, since
// the iterators stop at an error just as they do at the end of the file.
Failure readBytes(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream in(filePath(path), std::ios::binary);
    if (!in)
        return badInput(path + ": cannot be read");
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return badInput(path + ": cannot be read");
    return {};
}

/** What both forms share: the files read first, and the ones written afterwards. */
Failure checkSharedFiles(const Options& o)
{
    if (!o.learnFile.empty() && !o.stateIn.empty())
        return badInput("--learn and --state-in exclude each other: a loaded state brings its own learning");
    return {};
}

// Compares names for a single job. Options that were not given are empty strings and are skipped,
// as they name no file.
Failure checkFiles(const Options& o)
{
    const auto format = formatForName(o.output);
    if (!format)
        return badInput(o.output + ": OUTPUT must end in one of " + writableExtensions());
    if (!canWrite(*format))
        return badInput(o.output + ": " + formatName(*format) + " is read only here; give OUTPUT one of " +
                        writableExtensions());
    // Passing an error code makes the folder tests answer false instead of throwing when a path
    // cannot be examined.
    std::error_code ec;
    if (std::filesystem::is_directory(filePath(o.output), ec))
        return badInput(o.output + ": OUTPUT is a folder");
    if (sameFile(o.input, o.output))
        return badInput("OUTPUT is the same file as INPUT: " + o.output);
    // Covers the files read as well as the other files written, so OUTPUT shares its name with
    // none of them.
    for (const auto* other : {&o.learnFile, &o.stateIn, &o.stateOut, &o.plotFile})
        if (!other->empty() && sameFile(*other, o.output))
            return badInput("OUTPUT is the same file as " + *other);
    // A saved state may replace the one loaded; nothing replaces an audio input, nor a picture a state.
    const struct
    {
        const std::string* file;
        const char* option;
        std::vector<const std::string*> inputs;
    } written[] = {{&o.stateOut, "--state-out", {&o.input, &o.learnFile}},
                   {&o.plotFile, "--plot", {&o.input, &o.learnFile, &o.stateIn}}};
    // With `--state-in a --state-out a` the check passes, because the loaded state is not in that
    // row's list; `--state-in a --plot a` is refused.
    for (const auto& w : written)
        for (const auto* in : w.inputs)
            if (!w.file->empty() && !in->empty() && sameFile(*w.file, *in))
                return badInput(*w.file + ": " + w.option + " would overwrite an input");
    if (!o.plotFile.empty() && !o.stateOut.empty() && sameFile(o.plotFile, o.stateOut))
        return badInput(o.plotFile + ": --plot and --state-out name the same file");
    if (!o.plotFile.empty() && std::filesystem::is_directory(filePath(o.plotFile), ec))
        return badInput(o.plotFile + ": --plot names a folder");
    return checkSharedFiles(o);
}

// Prints nothing when there is no failure, so a caller can pass on any result and return the
// status it gets.
int finish(const Failure& f, std::ostream& err)
{
    if (f)
        err << "velsa-denoise: " << f.message << "\n";
    return f.status;
}

std::string nameOf(const std::string& path)
{
    return utf8Of(filePath(path).filename());
}

/** The header of --plot: the files, the settings the plug-in read and what it had learned. */
plot::Header plotHeader(const Options& o, const JobOutcome& outcome)
{
    const auto& s = outcome.summary;
    static const char* const modeTitles[] = {"Talk", "Sing", "Balance"};
    // The mode indexes the titles and the learning progress, so it is held to 0 to 2.
    const int mode = std::clamp(s.mode, 0, 2);
    char text[512];
    plot::Header h;
    // File names go into strings and not through `text`, so a long name is not cut at the buffer's
    // 512 bytes.
    h.title = nameOf(s.input) + "  to  " + nameOf(s.output);
    // From 60 dB up the limit reads "unlimited"; below that the cast drops the fraction, so 23.9
    // shows as 23 dB. The temporary string behind `c_str()` lives until the call has returned.
    std::snprintf(text, sizeof text, "%s mode, Noise Reduction %.0f, Maximum Reduction %s%s%s",
                  modeTitles[mode], s.reduction,
                  outcome.maxReductionDb >= 60
                      ? "unlimited"
                      : (std::to_string(static_cast<int>(outcome.maxReductionDb)) + " dB").c_str(),
                  o.bypass ? ", bypassed" : "", o.solo == solo::off ? "" : ", writing a solo signal");
    h.settings = text;
    std::string learned = "learned state unknown";
    if (s.learning)
    {
        // Reads one bit for each mode, at positions 0, 2 and 4. For Sing (mode 1) a value of 4
        // shifted right by 2 leaves 1, so its noise counts as learned.
        const bool complete = (s.learning->learnedModes >> (2 * mode) & 1) != 0;
        const double progress = s.learning->learnProgress[static_cast<std::size_t>(mode)];
        // The three formats take the same arguments, and those a format does not use are ignored.
        // A progress of 0.4 prints as 40 %.
        std::snprintf(text, sizeof text,
                      complete       ? "%s: noise learned"
                      : progress > 0 ? "%s: learning, %.0f %% of the noise heard"
                                     : "%s: nothing learned",
                      modeTitles[mode], 100 * progress);
        learned = text;
        // At most one of the two names is set, since learning and loading a state exclude each
        // other.
        if (!o.learnFile.empty())
            learned += " (from " + nameOf(o.learnFile) + ")";
        else if (!o.stateIn.empty())
            learned += " (from " + nameOf(o.stateIn) + ")";
    }
    // The buffer can be reused here because `learned` already holds its own copy. `%g` drops
    // trailing zeros: 44100 Hz shows as 44.1 kHz and 48000 Hz as 48 kHz.
    std::snprintf(text, sizeof text, "  \u00b7  %g kHz %s, %.2f s, processed at %g kHz", s.sampleRate / 1000,
                  s.channels == 1 ? "mono" : "stereo", double(s.frames) / s.sampleRate,
                  s.processingRate / 1000);
    h.details = learned + text;
    return h;
}

} // namespace

int run(const Options& o, std::ostream& out, std::ostream& err, bool terminal)
{
    if (o.help)
    {
        out << usageText();
        return exitOk;
    }
    if (o.version)
    {
        out << "velsa-denoise " VELSA_VERSION_TEXT "\n";
        return exitOk;
    }
    // Printing the plug-in's information touches none of these files, so it skips the checks. A
    // batch gets only the check that both forms share.
    if (!o.info)
        if (auto f = o.batch ? checkSharedFiles(o) : checkFiles(o))
            return finish(f, err);

    const std::string modulePath = host::findModule();
    if (modulePath.empty())
    {
        std::string places;
        for (const std::string& candidate : host::moduleCandidates())
            places += (places.empty() ? "" : ", ") + candidate;
        return finish(failed("the plug-in Velsa De-Noise.vst3 is not installed: no " + places), err);
    }
    // Declared before `context`, so it is destroyed after it, and the context never outlives the
    // module it was built with.
    host::PluginModule module;
    std::string error;
    if (!module.load(modulePath, error))
        return finish(failed(error), err);
    vst3::PClassInfo effect{};
    if (!module.findEffectClass(effect))
        return finish(failed("the plug-in module offers no audio effect class"), err);
    if (o.info)
        return finish(printPluginInfo(module, effect, out), err);

    const bool bar = terminal && !o.quiet;
    RunContext context(module, effect, o);
    // This step and the learning below both set the state that later jobs start from. The checks
    // above let at most one of them run; with neither, the context keeps the state it was built
    // with.
    if (!o.stateIn.empty())
    {
        std::vector<std::uint8_t> bytes;
        if (auto f = readBytes(o.stateIn, bytes))
            return finish(f, err);
        if (auto f = context.useStartingState(std::move(bytes), o.stateIn))
            return finish(f, err);
    }
    double learningCpuSeconds = 0;
    if (!o.learnFile.empty())
    {
        ProgressBar progress(err, bar, "learning ");
        if (auto f = context.learnStartingState(o.learnFile, progress, learningCpuSeconds))
            return finish(f, err);
    }
    if (o.batch)
        return runBatch(context, out, err, terminal);

    // The inner block ends the progress bar's life before the picture is written and the summary
    // goes out.
    JobOutcome outcome;
    {
        ProgressBar progress(err, bar, "velsa-denoise");
        if (auto f = runJob(context, o.input, o.output, progress, outcome))
            return finish(f, err);
    }
    // Learning ran outside the job, so its time is added here, before the summary is printed.
    outcome.summary.cpuSeconds += learningCpuSeconds;
    // Comes after the job, as the header needs its outcome. If the picture cannot be written, the
    // run fails without a summary, though the job itself has finished.
    if (outcome.picture && !plot::write(o.plotFile, *outcome.picture, plotHeader(o, outcome), error))
        return finish(failed(error), err);
    // JSON wins when both forms are asked for, so `out` gets one of them and not a mixture.
    if (o.json)
        writeJsonSummary(out, outcome.summary);
    else if (o.report)
        out << o.input << ": " << reportText(outcome.summary.report) << "\n";
    return exitOk;
}

} // namespace velsa::tool
