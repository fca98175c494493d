/*
 * Checks how the command line of velsa-denoise becomes an Options value or one line of error text.
 * The tests go through the local parse helper, which calls parseOptions as main would, and look at
 * error first, because an empty one means the words were accepted. Between them they cover the
 * limits of the ranges, values left unset, refused input with its exact wording, and the choice
 * between one output file and a batch folder. No audio file is opened: the names are just words.
 */
#include "tools/velsa-denoise/console/Options.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Adds the program name in front, since parseOptions expects an argv whose first word is not an
// argument. args is a copy, so the callers' lists keep their size, which the batch test counts on.
velsa::tool::ParseResult parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "velsa-denoise");
    return velsa::tool::parseOptions(static_cast<int>(args.size()), args.data());
}

} // namespace

TEST(ToolOptions, ValuesAtTheEdgesOfTheirRangesAreTaken)
{
    // 100, 0, -60 and 1048576 are the outermost values their options accept. One option is written
    // with an equals sign and the files come last, so both forms are covered together.
    const auto r = parse({"-m",
                          "talk",
                          "-r",
                          "100",
                          "--max-reduction",
                          "0",
                          "--sfe-threshold",
                          "-60",
                          "--sfe-range=0",
                          "--block-size",
                          "1048576",
                          "--solo",
                          "below",
                          "--offline",
                          "--float",
                          "--json",
                          "-q",
                          "--bypass",
                          "in.wav",
                          "out.aiff"});
    ASSERT_EQ(r.error, "");
    const auto& o = r.options;
    EXPECT_EQ(o.mode, 0);
    EXPECT_EQ(o.reduction, 100.0);
    EXPECT_EQ(o.maxReductionDb, 0.0);
    EXPECT_EQ(o.sfeThresholdDb, -60.0);
    EXPECT_EQ(o.sfeRangeDb, 0.0);
    EXPECT_EQ(o.blockSize, 1048576);
    EXPECT_EQ(o.solo, velsa::solo::belowThreshold);
    EXPECT_TRUE(o.offline && o.floatOutput && o.json && o.quiet && o.bypass);
    EXPECT_EQ(o.input, "in.wav");
    EXPECT_EQ(o.output, "out.aiff");
}

TEST(ToolOptions, UnsetValuesStayUnsetSoALoadedStateKeepsThem)
{
    const auto r = parse({"a.wav", "b.wav"});
    ASSERT_EQ(r.error, "");
    // Unset must differ from zero, because mode 0 (talk) and a range of 0 dB are values that can
    // be asked for. If they looked the same, a plain run would override what a loaded state holds.
    EXPECT_FALSE(r.options.mode || r.options.reduction || r.options.maxReductionDb || r.options.sfeRangeDb ||
                 r.options.sfeThresholdDb);
    EXPECT_EQ(r.options.blockSize, 512);
    // The word unlimited stands for 60, the top of the option's range, and is matched by case:
    // Unlimited is refused below.
    EXPECT_EQ(parse({"--max-reduction", "unlimited", "a.wav", "b.wav"}).options.maxReductionDb, 60.0);
}

TEST(ToolOptions, EveryMalformedOrOutOfRangeValueIsAnError)
{
    // The cases about a single value also name an input and an output, so the files cannot be the
    // reason for the refusal. Those with -o fail for other reasons: no input, the option given
    // twice, two inputs for a name that is an audio file, an empty plot name, or --plot and
    // --state-out together with a folder. A folder makes it a batch even with one input, so --plot
    // is refused there too.
    const std::vector<std::vector<const char*>> bad = {
        {},
        {"a.wav"},
        {"a.wav", "b.wav", "c.wav"},
        {"-m", "speech", "a.wav", "b.wav"},
        {"-r", "100.5", "a.wav", "b.wav"},
        {"-r", "-1", "a.wav", "b.wav"},
        {"-r", "50%", "a.wav", "b.wav"},
        {"-r", "nan", "a.wav", "b.wav"},
        {"-r", "", "a.wav", "b.wav"},
        {"--max-reduction", "61", "a.wav", "b.wav"},
        {"--max-reduction", "Unlimited", "a.wav", "b.wav"},
        {"--sfe-threshold", "1", "a.wav", "b.wav"},
        {"--sfe-range", "-60.5", "a.wav", "b.wav"},
        {"--solo", "all", "a.wav", "b.wav"},
        {"--block-size", "0", "a.wav", "b.wav"},
        {"--block-size", "1048577", "a.wav", "b.wav"},
        {"--block-size", "12.5", "a.wav", "b.wav"},
        {"--learn", "", "a.wav", "b.wav"},
        {"--bypass=1", "a.wav", "b.wav"},
        {"--colour", "a.wav", "b.wav"},
        {"a.wav", "b.wav", "-r"},
        {"--info", "a.wav"},
        {"-j", "0", "a.wav", "b.wav"},
        {"--jobs", "2.5", "a.wav", "b.wav"},
        {"--rate", "48000.5", "a.wav", "b.wav"},
        {"--rate", "100", "a.wav", "b.wav"},
        {"-o", "out"},
        {"-o", "a/", "-o", "b/", "x.wav"},
        {"-o", "x.wav", "a.wav", "b.wav"},
        {"-o", "x.wav", "--plot", "", "a.wav"},
        {"--plot", "p.png", "-o", "dir/", "a.wav"},
        {"--state-out", "s.bin", "-o", "dir/", "a.wav", "b.wav"},
    };
    for (const auto& args : bad)
    {
        std::string line;
        for (const char* a : args)
            line += std::string(a) + " ";
        // Any error text will do here; the exact wording is checked further down.
        EXPECT_NE(parse(args).error, "") << "accepted: " << line;
    }
}

TEST(ToolOptions, TheOutputOptionNamesOneFileOrTheFolderOfABatch)
{
    // After -o: one input and a file name, or a folder for any number of inputs.
    auto one = parse({"-o", "clean.flac", "take.wav", "--rate", "96000", "-j", "3"});
    // Options may follow the file names: --rate and -j come after take.wav and still count.
    ASSERT_EQ(one.error, "");
    EXPECT_FALSE(one.options.batch);
    EXPECT_EQ(one.options.input, "take.wav");
    EXPECT_EQ(one.options.output, "clean.flac");
    EXPECT_EQ(one.options.rate, 96000.0);
    EXPECT_EQ(one.options.jobs, 3);

    // Three ways to ask for a batch: a trailing slash, several inputs, or the name of a folder
    // such as the dot.
    for (const auto& args :
         std::vector<std::vector<const char*>>{{"-o", "clean/", "take.wav"},
                                               {"--output=clean", "a.wav", "b.mp3", "c.ogg"},
                                               {"-o", ".", "a.wav"}})
    {
        const auto r = parse(args);
        ASSERT_EQ(r.error, "") << args[0];
        EXPECT_TRUE(r.options.batch) << args[0];
        // The words that are not inputs are taken off: two for "-o" and its folder, one for
        // "--output=clean". The second case has 4 words and so 3 inputs.
        EXPECT_EQ(r.options.inputs.size(), args.size() - (std::string(args[0]) == "-o" ? 2 : 1));
        EXPECT_EQ(r.options.outputFolder, std::string(args[0]) == "-o" ? args[1] : "clean");
    }
    // Without -o the two names are input and output, so --plot is allowed. jobs stays at 0, which
    // -j itself refuses, so 0 can only mean that it was not given.
    const auto plain = parse({"--plot", "p.png", "--report", "a.wav", "b.wav"});
    ASSERT_EQ(plain.error, "");
    EXPECT_FALSE(plain.options.batch);
    EXPECT_EQ(plain.options.plotFile, "p.png");
    EXPECT_TRUE(plain.options.report);
    EXPECT_EQ(plain.options.jobs, 0);
}

TEST(ToolOptions, TheHelpTextNamesEveryOption)
{
    const auto text = velsa::tool::usageText();
    for (const char* option :
         {"--mode",      "--reduction",  "--max-reduction", "--sfe-threshold", "--sfe-range", "--bypass",
          "--solo",      "--block-size", "--offline",       "--rate",          "--learn",     "--state-in",
          "--state-out", "--output",     "--jobs",          "--float",         "--plot",      "--report",
          "--json",      "--info",       "--quiet",         "--help",          "--version"})
    {
        EXPECT_NE(text.find(option), std::string::npos) << option;
        // Each one is taken, too: a flag alone, or with a value.
        const auto r = parse({option, "x"});
        // The parse may well fail, as "--mode x" does for a wrong choice, or a flag with x as its
        // single file. What matters is that the failure is not about an unknown name.
        EXPECT_EQ(r.error.find("unknown option"), std::string::npos) << option << ": " << r.error;
    }
}

TEST(ToolOptions, EachWrongWordIsToldInOneLineThatNamesTheOptionAndWhatItTakes)
{
    // A value that is no number and one outside the range share a message that gives the range,
    // plus the special word where there is one. Whole-number options say so even when the value is
    // whole but out of range, as with --rate 100. The option is named as it was typed, so -o
    // followed by --output complains about --output, and --colour=red is reported without its
    // value.
    const struct
    {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {{"-m"}, "option -m needs a value"},
        {{"a.wav", "b.wav", "--reduction"}, "option --reduction needs a value"},
        {{"-r", "100.5", "a.wav", "b.wav"}, "option -r: '100.5' is not a number in 0..100"},
        {{"-r", "1e-400", "a.wav", "b.wav"}, "option -r: '1e-400' is not a number in 0..100"},
        {{"--max-reduction", "61", "a.wav", "b.wav"},
         "option --max-reduction: '61' is not a number in 0..60 (or unlimited)"},
        {{"--sfe-range=-61", "a.wav", "b.wav"}, "option --sfe-range: '-61' is not a number in -60..0"},
        {{"--sfe-threshold", "x", "a.wav", "b.wav"}, "option --sfe-threshold: 'x' is not a number in -60..0"},
        {{"--block-size", "12.5", "a.wav", "b.wav"},
         "option --block-size: '12.5' is not a whole number in 1..1048576"},
        {{"-j", "0", "a.wav", "b.wav"}, "option -j: '0' is not a whole number in 1..1024"},
        {{"--rate", "100", "a.wav", "b.wav"}, "option --rate: '100' is not a whole number in 1000..1000000"},
        {{"-m", "speech", "a.wav", "b.wav"}, "option -m: 'speech' is not one of talk, sing, balance"},
        {{"--solo", "all", "a.wav", "b.wav"}, "option --solo: 'all' is not one of removed, below, expander"},
        {{"--learn", "", "a.wav", "b.wav"}, "option --learn needs a file name"},
        {{"--bypass=1", "a.wav", "b.wav"}, "option --bypass takes no value"},
        {{"-o", "a/", "--output", "b/", "x.wav"}, "option --output is given twice"},
        {{"--colour", "a.wav", "b.wav"}, "unknown option --colour (see --help)"},
        {{"--colour=red", "a.wav", "b.wav"}, "unknown option --colour (see --help)"},
        {{"a.wav", "b.wav", "c.wav"}, "too many files: 'c.wav' (see --help)"},
        {{"--info", "a.wav"}, "--info takes no files"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.args).error, c.error);
}

TEST(ToolOptions, AfterADoubleDashEveryWordIsAFile)
{
    // Words that look like options become input and output in order. -q stands before the double
    // dash and still works as an option.
    const auto r = parse({"-q", "--", "-in.wav", "--help"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.input, "-in.wav");
    EXPECT_EQ(r.options.output, "--help");
    EXPECT_FALSE(r.options.help);
    EXPECT_TRUE(r.options.quiet);
}
