// The command line of velsa-denoise.
#pragma once

#include "model/Solo.h"

#include <optional>
#include <string>
#include <vector>

namespace velsa::tool
{

struct Options
{
    /** One file: INPUT OUTPUT, or -o OUTPUT INPUT. */
    std::string input;
    std::string output;
    /** Many files: -o OUTDIR INPUT..., each written into OUTDIR under its own name. */
    bool batch = false;
    std::vector<std::string> inputs;
    std::string outputFolder;
    /** Files processed at once in a batch; 0 for one a processor. */
    int jobs = 0;
    /** The rate the plug-in runs at; unset for the file's own where the plug-in takes it. */
    std::optional<double> rate;
    std::string plotFile;
    bool report = false;
    /** 0 Talk, 1 Sing, 2 Balance; unset keeps the loaded state's mode (or Balance). */
    std::optional<int> mode;
    /** Noise Reduction 0..100; unset keeps the loaded state's value (or 50). */
    std::optional<double> reduction;
    /** Maximum Reduction in dB, 0..60, 60 meaning no limit; unset keeps the loaded state's (or unlimited). */
    std::optional<double> maxReductionDb;
    /** SFE Threshold in dB, -60..0. */
    std::optional<double> sfeThresholdDb;
    /** SFE Range in dB, -60..0 (0: expander off). */
    std::optional<double> sfeRangeDb;
    bool bypass = false;
    /** The solo signal that goes to OUTPUT instead of the processed one (--solo removed, below, expander). */
    solo::Signal solo = solo::off;
    /** Samples per process call, 1..1048576. */
    int blockSize = 512;
    bool offline = false;
    std::string learnFile;
    std::string stateIn;
    std::string stateOut;
    bool floatOutput = false;
    bool json = false;
    bool info = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

struct ParseResult
{
    Options options;
    /** Empty on success; otherwise one line saying what is wrong (without the program prefix). */
    std::string error;
};

/** Parses argv[1..argc). Every option is checked for its range; INPUT and OUTPUT are required unless
    --info, --help or --version is given. With -o, one INPUT and an OUTPUT that is not a folder (an existing
   one, or a name ending in a slash) is one file; anything else a batch into the folder. */
ParseResult parseOptions(int argc, const char* const* argv);

/** The usage text printed by --help. */
std::string usageText();

/** "talk", "sing" or "balance". */
const char* modeName(int mode);

} // namespace velsa::tool
