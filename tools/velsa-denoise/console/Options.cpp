/*
 * Turns the command line into Options, or into one line saying why it cannot be used. parseOptions
 * builds a table whose setters write straight into its result, has option_table parse argv with
 * it, and then either words the fault through describe or passes the collected files to
 * placeFiles, which decides between one file and a batch. usageText builds the same table over
 * throwaway objects, so the option list in the help comes from the very rows that do the parsing.
 */
#include "tools/velsa-denoise/console/Options.h"

#include "tools/option-table/OptionTable.h"
#include "tools/velsa-denoise/audio/AudioFiles.h"
#include "tools/velsa-denoise/report/PlotImage.h"

#include <filesystem>
#include <iterator>
#include <vector>

namespace velsa::tool
{
namespace
{

using option_table::Fault;

// A name's position is the number stored in Options::mode, so the order must stay 0 talk, 1 sing,
// 2 balance.
constexpr const char* modeNames[] = {"talk", "sing", "balance"};
constexpr const char* soloNames[] = {"removed", "below", "expander"};
// Runs parallel to soloNames: the index of the chosen name picks the signal here, so both arrays
// must change together.
constexpr solo::Signal soloChoices[] = {solo::allRemoved, solo::belowThreshold, solo::expanderRemoved};

/** What the command line gives besides the options: the files, and -o's path. */
struct Files
{
    std::vector<std::string> given;
    // Whether this is set, not its text, tells placeFiles which form of the command line it has:
    // without -o the last file is the output, with it every file is an input.
    std::optional<std::string> outputOption;
};

// The setters capture `o` and `files` by reference, so both objects must outlive the returned
// table.
option_table::Table optionTable(Options& o, Files& files)
{
    using namespace option_table;
    auto words = [](const auto& names)
    { return std::vector<const char*>(std::begin(names), std::end(names)); };
    // For options that take whole numbers. The setters for --block-size and --jobs cast the double
    // to int, which loses nothing because their upper bounds, 1048576 and 1024, fit an int.
    auto whole = [](double low, double high)
    { return Number{.low = low, .high = high, .step = Step::whole}; };
    Table t;
    t.syntax = {.valueAfterEquals = true, .doubleDashEndsOptions = true, .refuseUnderflow = true};
    t.layout = {.column = 33, .gapAfterLongNames = 2, .alignLongNames = true};
    // Accepts any number of files; how many are allowed depends on -o, which may still follow, so
    // placeFiles checks the count after parsing.
    t.operand = [&files](const std::string& file)
    {
        files.given.push_back(file);
        return true;
    };
    // The defaults named in the help texts are not applied by these rows. Mode, reduction and the
    // other plug-in values are optionals that stay unset when not given, so a loaded state can
    // keep its own, while 512 for the block size and 0 for the jobs come from the initialisers in
    // Options. A changed default therefore needs its help text changed by hand. "unlimited" is
    // stored as 60, the same value as a typed 60.
    t.options = {
        {"-m", "--mode", "talk|sing|balance", "processing mode (default balance)",
         oneOf(words(modeNames), [&o](int m) { o.mode = m; })},
        {"-r", "--reduction", "0..100", "Noise Reduction amount (default 50)",
         number({.low = 0, .high = 100}, [&o](double v) { o.reduction = v; })},
        {nullptr, "--max-reduction", "DB|unlimited", "Maximum Reduction, 0..60 dB (default unlimited)",
         number({.low = 0, .high = 60, .word = "unlimited", .wordValue = 60},
                [&o](double v) { o.maxReductionDb = v; })},
        {nullptr, "--sfe-threshold", "DB", "expander threshold, -60..0 (default -60)",
         number({.low = -60, .high = 0}, [&o](double v) { o.sfeThresholdDb = v; })},
        {nullptr, "--sfe-range", "DB", "expander range, -60..0 (default 0: off)",
         number({.low = -60, .high = 0}, [&o](double v) { o.sfeRangeDb = v; })},
        {nullptr, "--bypass", nullptr, "run the plug-in bypassed", flag([&o] { o.bypass = true; })},
        {nullptr, "--solo", "removed|below|expander", "write that solo signal instead",
         oneOf(words(soloNames), [&o](int s) { o.solo = soloChoices[s]; })},
        {nullptr, "--block-size", "N", "samples per process call, 1..1048576 (default 512)",
         number(whole(1, 1048576), [&o](double v) { o.blockSize = static_cast<int>(v); })},
        {nullptr, "--offline", nullptr, "set the plug-in up for offline processing",
         flag([&o] { o.offline = true; })},
        {nullptr, "--rate", "HZ", "run the plug-in at HZ, resampling to it and back (default: see Rates)",
         number(whole(1000, 1000000), [&o](double v) { o.rate = v; })},
        {nullptr, "--learn", "NOISE", "learn the noise from NOISE first; every file starts from it",
         fileName([&o](const std::string& f) { o.learnFile = f; })},
        {nullptr, "--state-in", "FILE", "load a saved plug-in state first; every file starts from it",
         fileName([&o](const std::string& f) { o.stateIn = f; })},
        {nullptr, "--state-out", "FILE", "save the plug-in state afterwards (one file only)",
         fileName([&o](const std::string& f) { o.stateOut = f; })},
        {"-o", "--output", "PATH", "OUTPUT, or the folder OUTDIR a batch writes into",
         once(fileName([&files](const std::string& f) { files.outputOption = f; }))},
        {"-j", "--jobs", "N", "files a batch processes at once, 1..1024 (default: one a processor)",
         number(whole(1, 1024), [&o](double v) { o.jobs = static_cast<int>(v); })},
        {nullptr, "--float", nullptr, "write 32-bit float WAV instead of the input's sample format",
         flag([&o] { o.floatOutput = true; })},
        {nullptr, "--plot", "FILE.png", "draw the spectrograms before and after (one file only)",
         fileName([&o](const std::string& f) { o.plotFile = f; })},
        {nullptr, "--report", nullptr, "noise floor, speech level and SNR gain of each file",
         flag([&o] { o.report = true; })},
        {nullptr, "--json", nullptr, "print a JSON summary on stdout, one line a file",
         flag([&o] { o.json = true; })},
        {nullptr, "--info", nullptr, "print what the plug-in tells a host, then exit",
         flag([&o] { o.info = true; })},
        {"-q", "--quiet", nullptr, "no progress (a batch still names the files that failed)",
         flag([&o] { o.quiet = true; })},
        {"-h", "--help", nullptr, "this text", flag([&o] { o.help = true; })},
        {nullptr, "--version", nullptr, "print the program's version, then exit",
         flag([&o] { o.version = true; })},
    };
    return t;
}

/** The line a fault of the table is told in. */
std::string describe(const Fault& f)
{
    using Kind = Fault::Kind;
    const std::string option = "option " + f.option;
    switch (f.kind)
    {
    case Kind::unknownOption:
        return "unknown option " + f.option + " (see --help)";
    case Kind::missingValue:
        return option + " needs a value";
    case Kind::unwantedValue:
        return option + " takes no value";
    case Kind::notAChoice:
        // Reads the choices from the row the fault points to, so a notAChoice fault has to carry
        // its row; the number faults below need theirs too.
        return option + ": '" + f.value + "' is not one of " + option_table::choices(*f.row, ", ", ", ");
    case Kind::emptyName:
        return option + " needs a file name";
    case Kind::givenTwice:
        return option + " is given twice";
    case Kind::notANumber:
    case Kind::outOfRange:
    case Kind::notWhole:
    {
        // One wording serves all three number faults, since the range and the word "whole" cover
        // each cause: 0 for --block-size is "not a whole number in" its range, 101 for --reduction
        // "not a number in" its range.
        const auto& n = f.row->value.number;
        return option + ": '" + f.value + "' is not a " +
               (n.step == option_table::Step::whole ? "whole " : "") + "number in " +
               option_table::rangeText(n);
    }
    case Kind::noComma:      // no option takes a pair
    case Kind::extraOperand: // every file is taken, and too many are told once all are read
        break;
    }
    // Reached only by the kinds that break out above; it gives them a message instead of letting
    // the function end without a value.
    return option + ": '" + f.value + "' is not taken";
}

/** INPUT and OUTPUT, or a batch's inputs and folder, from the files and -o; the error when they do not fit.
 */
std::string placeFiles(Options& o, const Files& files)
{
    const auto& given = files.given;
    // These three need no files, so the checks below are skipped and input and output stay empty.
    // Files beside --help or --version are ignored, but beside --info they are an error, even when
    // --help is given as well.
    if (o.help || o.info || o.version)
        return o.info && !given.empty() ? "--info takes no files" : "";
    if (!files.outputOption)
    {
        // Exactly two files fit this form. With three or more, the message quotes the third, the
        // first one that has no place.
        if (given.size() != 2)
            return given.size() < 2 ? "INPUT and OUTPUT are required (see --help)"
                                    : "too many files: '" + given[2] + "' (see --help)";
        o.input = given[0];
        o.output = given[1];
        return "";
    }
    const std::string& output = *files.outputOption;
    if (given.empty())
        return "INPUT is required (see --help)";
    std::error_code ec;
    // back() needs at least one character, so an empty -o must have been refused as an emptyName
    // fault before this point.
    const char last = output.back();
    // A trailing slash marks a folder that need not exist yet: "out/" is a folder either way,
    // plain "out" only when it is already there. A backslash counts only where it is the
    // platform's separator, as elsewhere it can be part of a file name. With `ec`, a path that
    // cannot be examined reads as no folder instead of throwing.
    const bool folder = last == '/' || (last == '\\' && std::filesystem::path::preferred_separator == '\\') ||
                        std::filesystem::is_directory(output, ec);
    // One input with a folder does not stop here: it goes on as a batch of one.
    if (given.size() == 1 && !folder)
    {
        o.input = given[0];
        o.output = output;
        return "";
    }
    // Several inputs and a name that is no folder yet: "-o cleaned a.wav b.wav" makes "cleaned"
    // the batch's folder, while "-o out.wav a.wav b.wav" is refused because the name has a known
    // audio format. An existing folder called "out.wav" passes, as `folder` is then true.
    if (!folder && formatForName(output))
        return "-o " + output + ": a batch writes into a folder, and this names a file";
    o.batch = true;
    o.inputs = given;
    o.outputFolder = output;
    // Both of these options name a single file that every input would have to share. A batch of
    // one is refused as well, so "--plot p.png -o out/ a.wav" fails.
    if (!o.plotFile.empty())
        return "--plot draws one file; a batch takes none";
    if (!o.stateOut.empty())
        return "--state-out saves the state of one file; a batch takes none";
    return "";
}

} // namespace

const char* modeName(int mode)
{
    // Any number other than 0 and 1 gives "balance", so the array is never indexed out of its
    // range.
    return mode == 0 || mode == 1 ? modeNames[mode] : modeNames[2];
}

std::string usageText()
{
    // Nothing is parsed into these two; they give the table's setters something to refer to while
    // the help lines are made.
    Options scratch;
    Files files;
    const std::string prologue =
        "Usage: velsa-denoise [OPTIONS] INPUT OUTPUT\n"
        "  or:  velsa-denoise [OPTIONS] -o OUTPUT INPUT\n"
        "  or:  velsa-denoise [OPTIONS] -o OUTDIR INPUT...\n"
        "De-noises audio files (mono or stereo) through the Velsa De-Noise plug-in: WAV, AIFF, FLAC, Ogg "
        "Vorbis\n"
        "and Ogg Opus, and MP3 (read only), at any sample rate from 8 to 384 kHz.\n"
        "\n";
    // The option lines, the writable extensions and the plot size are taken from the code. The
    // rest is fixed text, including the rate limits, the JSON fields and the exit statuses, and
    // has to be edited when the behaviour changes.
    return prologue + option_table::helpLines(optionTable(scratch, files)) +
           "\n"
           "Rates: the plug-in runs at the file's own rate when it takes it (38 to 192 kHz), at 48 kHz for a "
           "lower\n"
           "one and at 192 kHz for a higher one (or at --rate), through libsoxr (very high quality, linear "
           "phase)\n"
           "there and back; the output keeps the input's rate and is aligned with it to the sample.\n"
           "Formats: OUTPUT's extension picks its format (" +
           writableExtensions() +
           "),\n"
           "and OUTPUT keeps the input's sample type where that format holds it: WAV every integer and float "
           "type,\n"
           "AIFF the integer ones, FLAC integers up to 24 bits; float or compressed input becomes 24-bit "
           "integer\n"
           "there. --float writes 32-bit float WAV. With reduction 0 (or --bypass) integer input up to 24 "
           "bits\n"
           "comes back bit for bit at the rates the plug-in takes.\n"
           "A batch writes each INPUT to OUTDIR under its own name in its own format (an MP3, and anything "
           "with\n"
           "--float, as .wav), -j files at a time, with one progress line a file and a summary at the end. A "
           "file\n"
           "that fails is reported with its reason and the others go on; an output that would replace an "
           "input,\n"
           "or another file's output, fails. OUTDIR is made when missing.\n"
           "With --state-in, options not given keep the values of the loaded state.\n"
           "--plot writes a " +
           std::to_string(plot::width) + " x " + std::to_string(plot::height) +
           " PNG: the input and output spectrograms (log frequency, dBFS on one colour\n"
           "scale) and the reduction per third-octave band below them, under the mode, amount and learned "
           "state.\n"
           "--report measures 50 ms windows: the quietest 10 % of the input (noise floor) and its loudest 10 "
           "%\n"
           "(speech), with the same windows of the output; the SNR gain is the speech level change less the "
           "noise\n"
           "floor change. Without --json it prints one line a file.\n"
           "--json fields: input, output, sampleRate, processingRate, channels, frames, mode, reduction,\n"
           "learnedModes (bit c talk, 2+c sing, 4+c balance channel c learned), learnProgress {talk, sing,\n"
           "balance} (0..1), reductionDb (input over output energy), seconds (of audio), cpuSeconds (in the\n"
           "plug-in's process calls), realtimeFactor (seconds / cpuSeconds), and with --report, report\n"
           "{noiseFloorBeforeDb, noiseFloorAfterDb, speechLevelBeforeDb, speechLevelAfterDb, "
           "speechLevelChangeDb,\n"
           "snrGainDb}; for a file of a batch that failed: input, output, error.\n"
           "Exit status: 0 done, 2 bad input or options, 1 processing failed (in a batch: any file "
           "failed).\n";
}

ParseResult parseOptions(int argc, const char* const* argv)
{
    ParseResult result;
    Files files;
    // The table refers to `result.options` and `files` in this frame, so it must not be kept
    // beyond this call.
    const auto table = optionTable(result.options, files);
    // placeFiles runs only after a parse without fault, since it needs the full list of files and
    // options. When `error` is set, the options may be partly filled and are not to be used.
    if (const auto fault = option_table::parse(table, argc, argv))
        result.error = describe(*fault);
    else
        result.error = placeFiles(result.options, files);
    return result;
}

} // namespace velsa::tool
