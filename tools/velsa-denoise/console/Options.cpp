#include "tools/velsa-denoise/console/Options.h"

#include "tools/velsa-denoise/audio/AudioFiles.h"
#include "tools/velsa-denoise/report/PlotImage.h"

#include <filesystem>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace velsa::tool
{
namespace
{

/** A whole-string decimal number, finite; nullopt otherwise. */
std::optional<double> number(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::string rangeError(const std::string& option, const std::string& value, const char* range)
{
    return "option " + option + ": '" + value + "' is not a number in " + range;
}

constexpr const char* modeNames[] = {"talk", "sing", "balance"};
constexpr const char* soloNames[] = {"removed", "below", "expander"};
constexpr solo::Signal soloChoices[] = {solo::allRemoved, solo::belowThreshold, solo::expanderRemoved};

} // namespace

const char* modeName(int mode)
{
    return mode == 0 || mode == 1 ? modeNames[mode] : modeNames[2];
}

std::string usageText()
{
    std::string text =
        "Usage: velsa-denoise [OPTIONS] INPUT OUTPUT\n"
        "  or:  velsa-denoise [OPTIONS] -o OUTPUT INPUT\n"
        "  or:  velsa-denoise [OPTIONS] -o OUTDIR INPUT...\n"
#if VELSA_DENOISE_SNDFILE
        "De-noises audio files (mono or stereo) through the Velsa De-Noise plug-in: WAV, AIFF, FLAC, Ogg "
        "Vorbis\n"
        "and Ogg Opus, and MP3 (read only), at any sample rate from 8 to 384 kHz.\n"
#else
        "De-noises WAV and AIFF files (mono or stereo) through the Velsa De-Noise plug-in. This build reads "
        "and\n"
        "writes WAV and AIFF only, and does not resample: files must have a rate the plug-in takes (38 to\n"
        "192 kHz).\n"
#endif
        "\n"
        "  -m, --mode talk|sing|balance   processing mode (default balance)\n"
        "  -r, --reduction 0..100         Noise Reduction amount (default 50)\n"
        "      --max-reduction DB|unlimited  Maximum Reduction, 0..60 dB (default unlimited)\n"
        "      --sfe-threshold DB         expander threshold, -60..0 (default -60)\n"
        "      --sfe-range DB             expander range, -60..0 (default 0: off)\n"
        "      --bypass                   run the plug-in bypassed\n"
        "      --solo removed|below|expander  write that solo signal instead\n"
        "      --block-size N             samples per process call, 1..1048576 (default 512)\n"
        "      --offline                  set the plug-in up for offline processing\n"
        "      --rate HZ                  run the plug-in at HZ, resampling to it and back (default: see "
        "Rates)\n"
        "      --learn NOISE              learn the noise from NOISE first; every file starts from it\n"
        "      --state-in FILE            load a saved plug-in state first; every file starts from it\n"
        "      --state-out FILE           save the plug-in state afterwards (one file only)\n"
        "  -o, --output PATH              OUTPUT, or the folder OUTDIR a batch writes into\n"
        "  -j, --jobs N                   files a batch processes at once, 1..1024 (default: one a "
        "processor)\n"
        "      --float                    write 32-bit float WAV instead of the input's sample format\n"
        "      --plot FILE.png            draw the spectrograms before and after (one file only)\n"
        "      --report                   noise floor, speech level and SNR gain of each file\n"
        "      --json                     print a JSON summary on stdout, one line a file\n"
        "      --info                     print what the plug-in tells a host, then exit\n"
        "  -q, --quiet                    no progress (a batch still names the files that failed)\n"
        "  -h, --help                     this text\n"
        "      --version                  print the program's version, then exit\n"
        "\n"
#if VELSA_DENOISE_SOXR
        "Rates: the plug-in runs at the file's own rate when it takes it (38 to 192 kHz), at 48 kHz for a "
        "lower\n"
        "one and at 192 kHz for a higher one (or at --rate), through libsoxr (very high quality, linear "
        "phase)\n"
        "there and back; the output keeps the input's rate and is aligned with it to the sample.\n"
#else
        "Rates: the plug-in runs at the file's own rate; --rate must be that rate in this build.\n"
#endif
#if VELSA_DENOISE_SNDFILE
        "Formats: OUTPUT's extension picks its format (" +
        writableExtensions() +
        "),\n"
        "and OUTPUT keeps the input's sample type where that format holds it: WAV every integer and float "
        "type,\n"
        "AIFF the integer ones, FLAC integers up to 24 bits; float or compressed input becomes 24-bit "
        "integer\n"
        "there. --float writes 32-bit float WAV. With reduction 0 (or --bypass) integer input up to 24 bits\n"
        "comes back bit for bit at the rates the plug-in takes.\n"
#else
        "Formats: OUTPUT's extension picks WAV or AIFF, and OUTPUT keeps the input's sample type (8, 16 or\n"
        "24-bit integer, or 32-bit float, which is WAV only; float becomes 24-bit integer in AIFF). --float\n"
        "writes 32-bit float WAV. With reduction 0 (or --bypass) integer input comes back bit for bit.\n"
#endif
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
        "--report measures 50 ms windows: the quietest 10 % of the input (noise floor) and its loudest 10 %\n"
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
        "Exit status: 0 done, 2 bad input or options, 1 processing failed (in a batch: any file failed).\n";
    return text;
}

ParseResult parseOptions(int argc, const char* const* argv)
{
    ParseResult result;
    Options& o = result.options;
    std::vector<std::string> positional;
    std::optional<std::string> outputOption;

    for (int i = 1; i < argc; ++i)
    {
        std::string arg = argv[i];
        std::string value;
        bool hasInlineValue = false;
        if (arg.rfind("--", 0) == 0)
            if (const auto eq = arg.find('='); eq != std::string::npos)
            {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasInlineValue = true;
            }
        auto takeValue = [&]() -> bool
        {
            if (hasInlineValue)
                return true;
            if (i + 1 >= argc)
            {
                result.error = "option " + arg + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        auto flag = [&](bool& target) -> bool
        {
            if (hasInlineValue)
            {
                result.error = "option " + arg + " takes no value";
                return false;
            }
            target = true;
            return true;
        };
        // The taken value as a number in lo..hi.
        auto numberIn = [&](std::optional<double>& target, double lo, double hi, const char* range) -> bool
        {
            const auto v = number(value);
            if (!v || *v < lo || *v > hi)
            {
                result.error = rangeError(arg, value, range);
                return false;
            }
            target = *v;
            return true;
        };
        // The index of the taken value among `words`; -1, with the error set, when it is none of them.
        // The taken value as a whole number in lo..hi.
        auto wholeIn = [&](std::optional<double>& target, double lo, double hi) -> bool
        {
            const auto v = number(value);
            if (!v || *v < lo || *v > hi || std::floor(*v) != *v)
            {
                result.error = "option " + arg + ": '" + value + "' is not a whole number in " +
                               std::to_string(static_cast<long>(lo)) + ".." +
                               std::to_string(static_cast<long>(hi));
                return false;
            }
            target = *v;
            return true;
        };
        auto wordIndex = [&](const auto& words) -> int
        {
            std::string list;
            for (std::size_t k = 0; k < std::size(words); ++k)
            {
                if (value == words[k])
                    return static_cast<int>(k);
                list += (k == 0 ? "" : ", ") + std::string(words[k]);
            }
            result.error = "option " + arg + ": '" + value + "' is not one of " + list;
            return -1;
        };

        bool ok = true;
        if (arg == "-m" || arg == "--mode")
        {
            const int m = takeValue() ? wordIndex(modeNames) : -1;
            ok = m >= 0;
            if (ok)
                o.mode = m;
        }
        else if (arg == "-r" || arg == "--reduction")
            ok = takeValue() && numberIn(o.reduction, 0, 100, "0..100");
        else if (arg == "--max-reduction")
        {
            ok = takeValue();
            if (ok && value == "unlimited")
                o.maxReductionDb = 60.0;
            else if (ok)
                ok = numberIn(o.maxReductionDb, 0, 60, "0..60 (or unlimited)");
        }
        else if (arg == "--sfe-threshold")
            ok = takeValue() && numberIn(o.sfeThresholdDb, -60, 0, "-60..0");
        else if (arg == "--sfe-range")
            ok = takeValue() && numberIn(o.sfeRangeDb, -60, 0, "-60..0");
        else if (arg == "--bypass")
            ok = flag(o.bypass);
        else if (arg == "--solo")
        {
            const int s = takeValue() ? wordIndex(soloNames) : -1;
            ok = s >= 0;
            if (ok)
                o.solo = soloChoices[s];
        }
        else if (arg == "--block-size")
        {
            std::optional<double> v;
            ok = takeValue() && wholeIn(v, 1, 1048576);
            if (ok)
                o.blockSize = static_cast<int>(*v);
        }
        else if (arg == "-j" || arg == "--jobs")
        {
            std::optional<double> v;
            ok = takeValue() && wholeIn(v, 1, 1024);
            if (ok)
                o.jobs = static_cast<int>(*v);
        }
        else if (arg == "--rate")
            ok = takeValue() && wholeIn(o.rate, 1000, 1000000);
        else if (arg == "--report")
            ok = flag(o.report);
        else if (arg == "-o" || arg == "--output" || arg == "--plot")
        {
            ok = takeValue();
            if (ok && value.empty())
            {
                result.error = "option " + arg + " needs a file name";
                ok = false;
            }
            else if (ok && arg == "--plot")
                o.plotFile = value;
            else if (ok)
            {
                if (outputOption)
                {
                    result.error = "option " + arg + " is given twice";
                    ok = false;
                }
                outputOption = value;
            }
        }
        else if (arg == "--offline")
            ok = flag(o.offline);
        else if (arg == "--learn" || arg == "--state-in" || arg == "--state-out")
        {
            ok = takeValue();
            if (ok && value.empty())
            {
                result.error = "option " + arg + " needs a file name";
                ok = false;
            }
            else if (ok)
                (arg == "--learn" ? o.learnFile : arg == "--state-in" ? o.stateIn : o.stateOut) = value;
        }
        else if (arg == "--float")
            ok = flag(o.floatOutput);
        else if (arg == "--json")
            ok = flag(o.json);
        else if (arg == "--info")
            ok = flag(o.info);
        else if (arg == "-q" || arg == "--quiet")
            ok = flag(o.quiet);
        else if (arg == "-h" || arg == "--help")
            ok = flag(o.help);
        else if (arg == "--version")
            ok = flag(o.version);
        else if (arg == "--")
        {
            for (++i; i < argc; ++i)
                positional.emplace_back(argv[i]);
        }
        else if (arg.size() > 1 && arg[0] == '-')
        {
            result.error = "unknown option " + arg + " (see --help)";
            ok = false;
        }
        else
            positional.push_back(arg);
        if (!ok)
            return result;
    }

    if (o.help || o.info || o.version)
    {
        if (o.info && !positional.empty())
            result.error = "--info takes no files";
        return result;
    }
    if (!outputOption)
    {
        if (positional.size() != 2)
        {
            result.error = positional.size() < 2 ? "INPUT and OUTPUT are required (see --help)"
                                                 : "too many files: '" + positional[2] + "' (see --help)";
            return result;
        }
        o.input = positional[0];
        o.output = positional[1];
        return result;
    }
    if (positional.empty())
    {
        result.error = "INPUT is required (see --help)";
        return result;
    }
    std::error_code ec;
    const char last = outputOption->back();
    const bool folder = last == '/' || (last == '\\' && std::filesystem::path::preferred_separator == '\\') ||
                        std::filesystem::is_directory(*outputOption, ec);
    if (positional.size() == 1 && !folder)
    {
        o.input = positional[0];
        o.output = *outputOption;
        return result;
    }
    if (!folder && formatForName(*outputOption))
    {
        result.error = "-o " + *outputOption + ": a batch writes into a folder, and this names a file";
        return result;
    }
    o.batch = true;
    o.inputs = positional;
    o.outputFolder = *outputOption;
    if (!o.plotFile.empty())
        result.error = "--plot draws one file; a batch takes none";
    else if (!o.stateOut.empty())
        result.error = "--state-out saves the state of one file; a batch takes none";
    return result;
}

} // namespace velsa::tool
