/*
 * Turns the command line into an Options value and holds the matching help text. The parser goes
 * through the arguments once, from left to right: small helpers fetch and check the value of the
 * current option, and the first error ends the parse with a message in the result. Arguments that
 * are not options are collected and become INPUT and OUTPUT at the end. Callers must look at the
 * error before using the options, which may be partly filled.
 */
#include "tools/velsa-denoise/Options.h"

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
    // strtod converts nothing here and leaves `end` at the start, which for an empty text is also
    // its end, so the test below would accept it as 0.
    if (text.empty())
        return std::nullopt;
    // strtod sets errno on overflow but does not clear it, so an older error would otherwise be
    // taken for its own.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Each test catches something different: errno a value such as "1e999", the end pointer
    // trailing text as in "12x", and isfinite the words "inf" and "nan", which strtod accepts.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Gives, for example, "option --reduction: '120' is not a number in 0..100". The range is only
// text and has to match the limits the caller checks.
std::string rangeError(const std::string& option, const std::string& value, const char* range)
{
    return "option " + option + ": '" + value + "' is not a number in " + range;
}

// The position is the mode number stored in the options and taken by modeName, so the order must
// not change.
constexpr const char* modeNames[] = {"talk", "sing", "balance"};
constexpr const char* soloNames[] = {"removed", "below", "expander"};
// Runs parallel to soloNames: "below" is found at index 1, which selects solo::belowThreshold.
// Both lists must change together.
constexpr solo::Signal soloChoices[] = {solo::allRemoved, solo::belowThreshold, solo::expanderRemoved};

} // namespace

// Any number other than 0 and 1 gives "balance", so an unexpected mode cannot index outside the
// table.
const char* modeName(int mode)
{
    return mode == 0 || mode == 1 ? modeNames[mode] : modeNames[2];
}

// The ranges and words are written out by hand, so a change to a limit or an option in
// parseOptions has to be repeated here.
std::string usageText()
{
    return "usage: velsa-denoise [OPTIONS] INPUT OUTPUT\n"
           "De-noises a WAV or AIFF file (mono or stereo) through the Velsa De-Noise plug-in.\n"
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
           "      --learn NOISE              learn the noise from NOISE first\n"
           "      --state-in FILE            load a saved plug-in state first\n"
           "      --state-out FILE           save the plug-in state afterwards\n"
           "      --float                    write 32-bit float (WAV) instead of the input's format\n"
           "      --json                     print a JSON summary on stdout\n"
           "      --info                     print what the plug-in tells a host, then exit\n"
           "  -q, --quiet                    no progress bar\n"
           "  -h, --help                     this text\n"
           "\n"
           "With --state-in, options not given keep the values of the loaded state.\n"
           "OUTPUT has the input's sample format (16/24-bit integer, or 32-bit float, which is WAV only).\n"
           "--json fields: input, output, sampleRate, channels, frames, mode, reduction, learnedModes\n"
           "(bit c talk, 2+c sing, 4+c balance channel c learned), learnProgress {talk, sing, balance} "
           "(0..1),\n"
           "reductionDb (input over output energy), seconds (of audio), cpuSeconds (in the plug-in's "
           "process\n"
           "calls), realtimeFactor (seconds / cpuSeconds).\n"
           "Exit status: 0 done, 2 bad input or options, 1 processing failed.\n";
}

// An option given twice keeps its last value: "--mode talk --mode sing" selects sing. Numeric
// options stay unset unless given, which lets a loaded state keep its own values.
ParseResult parseOptions(int argc, const char* const* argv)
{
    ParseResult result;
    Options& o = result.options;
    std::vector<std::string> positional;

    // Starts at 1 to skip the program name. takeValue and the "--" branch also advance `i` when
    // they consume further arguments.
    for (int i = 1; i < argc; ++i)
    {
        std::string arg = argv[i];
        std::string value;
        bool hasInlineValue = false;
        // Only long options are split, at the first "=": "--learn=a=b" has the value "a=b", while
        // "-r=5" stays whole and ends up as an unknown option.
        if (arg.rfind("--", 0) == 0)
            if (const auto eq = arg.find('='); eq != std::string::npos)
            {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasInlineValue = true;
            }
        // Prefers the inline value and otherwise consumes the next argument, whatever it looks
        // like. That is what makes negative numbers work, as in "--sfe-range -20".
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
        // Refuses an inline value, so "--json=0" is an error instead of quietly switching the
        // option on.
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
            // Both limits are allowed values. The target is written only after the check, so a
            // refused number leaves it unset or at its earlier value.
            if (!v || *v < lo || *v > hi)
            {
                result.error = rangeError(arg, value, range);
                return false;
            }
            target = *v;
            return true;
        };
        // The index of the taken value among `words`; -1, with the error set, when it is none of them.
        auto wordIndex = [&](const auto& words) -> int
        {
            // Built up while searching, so that the message can name all the choices when none
            // matches.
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
            // A missing value also gives -1, with the message already set by takeValue, so one
            // test covers both errors.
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
            // "unlimited" is stored as 60, the top of the range, and so means the same as giving
            // 60.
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
            ok = takeValue();
            const auto v = ok ? number(value) : std::nullopt;
            // Testing `ok` first keeps the message about a missing value from being replaced.
            // Comparing with floor refuses 1.5 but takes "512.0", and the upper limit makes the
            // conversion to int exact.
            if (ok && (!v || *v < 1 || *v > 1048576 || std::floor(*v) != *v))
            {
                result.error = "option " + arg + ": '" + value + "' is not a whole number in 1..1048576";
                ok = false;
            }
            else if (ok)
                o.blockSize = static_cast<int>(*v);
        }
        else if (arg == "--offline")
            ok = flag(o.offline);
        else if (arg == "--learn" || arg == "--state-in" || arg == "--state-out")
        {
            ok = takeValue();
            // An empty name has to be refused, as in "--learn=", because run takes an empty string
            // to mean that the option was not given.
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
        else if (arg == "--")
        {
            // Everything after "--" is a file name, even when it begins with a dash, as in "--
            // -take.wav out.wav". The loop leaves `i` at argc, which ends the outer loop too.
            for (++i; i < argc; ++i)
                positional.emplace_back(argv[i]);
        }
        else if (arg.size() > 1 && arg[0] == '-')
        {
            // Reached only when no known option matched. A single "-" is too short for this branch
            // and counts as a file name.
            result.error = "unknown option " + arg + " (see --help)";
            ok = false;
        }
        else
            positional.push_back(arg);
        if (!ok)
            return result;
    }

    // Decided after the loop, so an invalid option is still reported next to --help or --info.
    // File names are ignored with --help alone but refused with --info.
    if (o.help || o.info)
    {
        if (o.info && !positional.empty())
            result.error = "--info takes no files";
        return result;
    }
    if (positional.size() != 2)
    {
        // With three or more names the message shows the third, the first one that has no place.
        result.error = positional.size() < 2 ? "INPUT and OUTPUT are required (see --help)"
                                             : "too many files: '" + positional[2] + "' (see --help)";
        return result;
    }
    o.input = positional[0];
    o.output = positional[1];
    return result;
}

} // namespace velsa::tool
