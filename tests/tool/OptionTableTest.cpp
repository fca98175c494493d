// The option table the tools read their command lines with: what it takes, what it refuses and why, and
// how it lays out the help lines.
#include "tools/option-table/OptionTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velsa::option_table;
using FaultKind = Fault::Kind;

namespace
{

/** What the test table's options set. */
struct Targets
{
    // count, level, scale, colour, x and y start at values their options cannot deliver, so a
    // target that was never written shows up in a comparison.
    int count = 0;
    double gain = 0;
    int level = -1;
    float scale = 0;
    int colour = -1;
    std::string file, out;
    double x = -1, y = -1;
    bool quick = false, help = false;
    std::vector<std::string> operands;
};

// Builds a table with a row for each kind of value the tests need. The callbacks hold a reference
// to t, so t must outlive the table.
Table testTable(Targets& t, Syntax syntax)
{
    Table table;
    table.syntax = syntax;
    table.operand = [&t](const std::string& word)
    {
        // Returning false turns the word into an extraOperand fault: of a, b and c, the third is
        // the one reported.
        if (t.operands.size() == 2)
            return false;
        t.operands.push_back(word);
        return true;
    };
    // A repeated option normally overwrites its target, as with -n 1 followed by --count=10, which
    // leaves 10. The row wrapped in once refuses the second use instead, whichever of its two
    // names is given.
    table.options = {
        {"-n", "--count", "N", "how many",
         number({.low = 1, .high = 10, .step = Step::whole},
                [&t](double v) { t.count = static_cast<int>(v); })},
        {nullptr, "--gain", "DB|off", "gain",
         number({.low = -6, .high = 6, .word = "off", .wordValue = -6}, [&t](double v) { t.gain = v; })},
        {nullptr, "--level", "0..3", "level",
         number({.low = 0, .high = 3, .step = Step::truncated},
                [&t](double v) { t.level = static_cast<int>(v); })},
        {nullptr, "--scale", "1|1.25|1.5", "scale",
         number({.low = 1, .high = 1.5, .among = {1, 1.25, 1.5}},
                [&t](double v) { t.scale = static_cast<float>(v); })},
        {nullptr, "--colour", "red|green|blue", "colour",
         oneOf({"red", "green", "blue"}, [&t](int c) { t.colour = c; })},
        {nullptr, "--file", "FILE", "file", fileName([&t](const std::string& f) { t.file = f; })},
        {"-o", "--out", "FILE", "out", once(fileName([&t](const std::string& f) { t.out = f; }))},
        {nullptr, "--at", "X,Y", "point",
         pair({.low = 0, .high = 100}, {.low = 0, .high = 50},
              [&t](double x, double y) { t.x = x, t.y = y; })},
        {"-q", "--quick", nullptr, "quick", flag([&t] { t.quick = true; })},
        {"-h", "--help", nullptr, nullptr, last(flag([&t] { t.help = true; }))},
    };
    return table;
}

// The lone dash is left at its default, under which it counts as an operand.
constexpr Syntax fullSyntax{.valueAfterEquals = true, .doubleDashEndsOptions = true, .refuseUnderflow = true};

// Parses the words with a table that lives only for this call. words is a copy, so putting the
// program name in front, where argv has it, does not change the caller's list.
std::optional<Fault> read(Targets& t, std::vector<const char*> words, Syntax syntax = fullSyntax)
{
    words.insert(words.begin(), "tool");
    const Table table = testTable(t, syntax);
    auto fault = parse(table, static_cast<int>(words.size()), words.data());
    if (fault)
        fault->row = nullptr; // the table is gone
    return fault;
}

} // namespace

TEST(OptionTable, EachWrongWordIsTheFaultItIsWithTheOptionAsGivenAndTheWordAtFault)
{
    // Parsing ends at the first fault, so -x hides the bad count after it. For a pair, value is
    // just the half at fault: 5,5,5 is split at its first comma and leaves 5,5 as the second
    // number. An empty text after an equals sign is still a value, so --colour= is a wrong choice
    // and not a missing value. Equals signs split long names but not short ones, hence -n=3 is
    // unknown as a whole. For --scale the range comes before the list: 2 is out of range, while
    // 1.3 is within it but not listed.
    const struct
    {
        std::vector<const char*> words;
        FaultKind kind;
        const char* option;
        const char* value;
    } cases[] = {
        {{"-n"}, FaultKind::missingValue, "-n", ""},
        {{"a", "--count"}, FaultKind::missingValue, "--count", ""},
        {{"--count", "0"}, FaultKind::outOfRange, "--count", "0"},
        {{"--count", "11"}, FaultKind::outOfRange, "--count", "11"},
        {{"--count", "2.5"}, FaultKind::notWhole, "--count", "2.5"},
        {{"--count", "x"}, FaultKind::notANumber, "--count", "x"},
        {{"--count", ""}, FaultKind::notANumber, "--count", ""},
        {{"--count", "5x"}, FaultKind::notANumber, "--count", "5x"},
        {{"--count", "inf"}, FaultKind::notANumber, "--count", "inf"},
        {{"--gain", "nan"}, FaultKind::notANumber, "--gain", "nan"},
        {{"--gain", "1e-400"}, FaultKind::notANumber, "--gain", "1e-400"},
        {{"--gain", "6.001"}, FaultKind::outOfRange, "--gain", "6.001"},
        {{"--gain", "Off"}, FaultKind::notANumber, "--gain", "Off"},
        {{"--level", "4"}, FaultKind::outOfRange, "--level", "4"},
        {{"--level", "-1"}, FaultKind::outOfRange, "--level", "-1"},
        {{"--scale", "1.3"}, FaultKind::notAChoice, "--scale", "1.3"},
        {{"--scale", "2"}, FaultKind::outOfRange, "--scale", "2"},
        {{"--colour", "Red"}, FaultKind::notAChoice, "--colour", "Red"},
        {{"--colour="}, FaultKind::notAChoice, "--colour", ""},
        {{"--file", ""}, FaultKind::emptyName, "--file", ""},
        {{"-o", "a", "--out", "b"}, FaultKind::givenTwice, "--out", "b"},
        {{"--at", "5"}, FaultKind::noComma, "--at", "5"},
        {{"--at", "x,5"}, FaultKind::notANumber, "--at", "x"},
        {{"--at", "5,51"}, FaultKind::outOfRange, "--at", "51"},
        {{"--at", "5,5,5"}, FaultKind::notANumber, "--at", "5,5"},
        {{"--quick=1"}, FaultKind::unwantedValue, "--quick", "1"},
        {{"--quick="}, FaultKind::unwantedValue, "--quick", ""},
        {{"--bogus"}, FaultKind::unknownOption, "--bogus", ""},
        {{"--bogus=1"}, FaultKind::unknownOption, "--bogus", ""},
        {{"-x", "--count", "0"}, FaultKind::unknownOption, "-x", ""},
        {{"-n=3"}, FaultKind::unknownOption, "-n=3", ""},
        {{"a", "b", "c"}, FaultKind::extraOperand, "", "c"},
        {{"a", "--", "b", "-c"}, FaultKind::extraOperand, "", "-c"},
    };
    for (const auto& c : cases)
    {
        std::string line;
        for (const char* w : c.words)
            line += std::string(w) + " ";
        // Fresh targets for each case, since operands left from an earlier one would count towards
        // the limit of two.
        Targets t;
        const auto fault = read(t, c.words);
        ASSERT_TRUE(fault.has_value()) << "taken: " << line;
        EXPECT_EQ(fault->kind, c.kind) << line;
        EXPECT_EQ(fault->option, c.option) << line;
        EXPECT_EQ(fault->value, c.value) << line;
    }
}

TEST(OptionTable, ValuesAreTakenAtTheEdgesOfTheirRangesAndGoWhereTheirRowSays)
{
    Targets t;
    // --level 3.99 passes although it is above 3, because the fraction is cut off before the range
    // is checked. The word off delivers its wordValue of -6, and blue its index 2. The final
    // --quick follows the double dash and so ends up among the operands; it is -q that sets quick.
    ASSERT_FALSE(read(t, {"-n",      "1",    "--count=10", "--gain", "off",    "--level", "3.99",
                          "--scale", "1.25", "--colour",   "blue",   "--file", "f.wav",   "-o",
                          "o.wav",   "--at", "0,50",       "-q",     "-",      "--",      "--quick"}));
    EXPECT_EQ(t.count, 10);
    EXPECT_EQ(t.gain, -6.0);
    EXPECT_EQ(t.level, 3);
    EXPECT_EQ(t.scale, 1.25f);
    EXPECT_EQ(t.colour, 2);
    EXPECT_EQ(t.file, "f.wav");
    EXPECT_EQ(t.out, "o.wav");
    EXPECT_EQ(t.x, 0.0);
    EXPECT_EQ(t.y, 50.0);
    EXPECT_TRUE(t.quick);
    EXPECT_FALSE(t.help);
    EXPECT_EQ(t.operands, (std::vector<std::string>{"-", "--quick"}));

    // A value within float precision of a listed one is that one; a truncated one is cut toward zero.
    Targets u;
    // -0.5 and -6 start with a dash but are read as values, because the option before them needs
    // one.
    ASSERT_FALSE(read(u, {"--scale", "1.00000001", "--level", "-0.5", "--gain", "-6", "--at", "100,0"}));
    EXPECT_EQ(u.scale, 1.0f);
    EXPECT_EQ(u.level, 0);
    EXPECT_EQ(u.gain, -6.0);
    EXPECT_EQ(u.x, 100.0);
}

TEST(OptionTable, NothingAfterALastOptionIsRead)
{
    Targets t;
    // Without --help in front, --bogus would be unknown and c would be one operand too many;
    // parsing stops before either is looked at.
    EXPECT_FALSE(read(t, {"--help", "--bogus", "a", "b", "c"}));
    EXPECT_TRUE(t.help);
    EXPECT_TRUE(t.operands.empty());
    Targets u;
    // Order decides: the unknown word comes first, so the fault is reported and --help is never
    // reached.
    const auto fault = read(u, {"--bogus", "--help"});
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->kind, FaultKind::unknownOption);
    EXPECT_FALSE(u.help);
}

TEST(OptionTable, TheSyntaxSaysWhatEqualsSignsDashesAndUnderflowsAre)
{
    // With a default Syntax the equals sign is part of the name and the double dash is an ordinary
    // unknown option.
    const Syntax plain{};
    Targets t;
    auto fault = read(t, {"--count=7"}, plain);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->kind, FaultKind::unknownOption);
    EXPECT_EQ(fault->option, "--count=7");
    fault = read(t, {"--", "a"}, plain);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->option, "--");
    Targets u;
    // 1e-400 is smaller than any double can hold and becomes 0 here, where fullSyntax refuses it
    // as notANumber.
    EXPECT_FALSE(read(u, {"--gain", "1e-400", "-"}, plain));
    EXPECT_EQ(u.gain, 0.0);
    EXPECT_EQ(u.operands, std::vector<std::string>{"-"});
    fault = read(u, {"-"}, Syntax{.loneDashIsOperand = false});
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->kind, FaultKind::unknownOption);
    EXPECT_EQ(fault->option, "-");
}

TEST(OptionTable, HelpLinesStandInAColumnUnderTheirSections)
{
    Table table;
    // Help text starts after 20 characters. "--abcd WXYZ1" with its indent of 6 takes 18 and is
    // padded by two spaces. With WXYZ12 it takes 19, too close to the column, so the gap of 3 is
    // used and the text starts after 22. A heading gets an empty line before it, and the row with
    // no help text prints nothing.
    table.layout = {.column = 20, .gapAfterLongNames = 3, .alignLongNames = true};
    table.options = {
        {"-n", "--count", "N", "how many", number({}, [](double) {})},
        {nullptr, "--quick", nullptr, "go fast", flag([] {})},
        heading("More:"),
        {nullptr, "--abcd", "WXYZ1", "just fits", number({}, [](double) {})},
        {nullptr, "--abcd", "WXYZ12", "overflows", number({}, [](double) {})},
        {"-h", "--help", nullptr, nullptr, flag([] {})},
    };
    EXPECT_EQ(helpLines(table), "  -n, --count N     how many\n"
                                "      --quick       go fast\n"
                                "\n"
                                "More:\n"
                                "      --abcd WXYZ1  just fits\n"
                                "      --abcd WXYZ12   overflows\n");
    // Long names without a short one now start after 2 characters and not 6, while the help text
    // keeps its column.
    table.layout.alignLongNames = false;
    table.options.resize(2);
    EXPECT_EQ(helpLines(table), "  -n, --count N     how many\n"
                                "  --quick           go fast\n");
}

TEST(OptionTable, ChoicesAndRangesAreWrittenAsMessagesNameThem)
{
    Targets t;
    const Table table = testTable(t, fullSyntax);
    // Returns a reference into table, which must stay alive and unchanged while it is used. The
    // name comparison needs a non-null longName, which all rows of testTable have.
    auto row = [&](const char* name) -> const Option&
    {
        for (const auto& o : table.options)
            if (std::string(o.longName) == name)
                return o;
        throw std::runtime_error(name);
    };
    // The third argument goes before the last choice, the second between the others.
    EXPECT_EQ(choices(row("--colour"), ", ", " or "), "red, green or blue");
    EXPECT_EQ(choices(row("--colour"), ", ", ", "), "red, green, blue");
    EXPECT_EQ(choices(row("--scale"), ", ", " or "), "1, 1.25 or 1.5");
    // A number without a list of allowed values is described by its range.
    EXPECT_EQ(choices(row("--level"), ", ", " or "), "0..3");
    EXPECT_EQ(rangeText(row("--gain").value.number), "-6..6 (or off)");
    // The large bound must appear in full digits; default stream formatting would shorten it to
    // 1.04858e+06.
    EXPECT_EQ(rangeText(Number{.low = 1, .high = 1048576}), "1..1048576");
}
