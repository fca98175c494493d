// The tools' command lines: each tool lists its options in one table, with the values they take, their
// ranges and their help lines; one reader takes the words of a command line against it, and the help lines
// are printed from it. What a tool tells the user of a wrong word stays that tool's own wording.
#pragma once

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velsa::option_table
{

/** How a number option counts. */
enum class Step
{
    any,
    whole,     ///< a fraction is refused
    truncated, ///< cut toward zero before its range is checked
};

/** The numbers an option takes. */
struct Number
{
    double low = -HUGE_VAL;
    double high = HUGE_VAL;
    Step step = Step::any;
    /** When not empty, the only values taken, compared at the float precision the tools keep them in. */
    std::vector<double> among{};
    /** A word taken for `wordValue` ("unlimited"). */
    const char* word = nullptr;
    double wordValue = 0;
};

/** An option's value as read. */
struct Given
{
    std::string text;
    int word = -1;     ///< which of the words
    double number = 0; ///< the number, or a pair's first
    double second = 0; ///< a pair's second
};

enum class Kind
{
    flag,
    word,
    fileName,
    number,
    pair,
};

/** What an option takes and where it goes; made by the functions below. */
struct Value
{
    Kind kind = Kind::flag;
    std::vector<const char*> words;
    Number number; ///< a number, or a pair's first
    Number second; ///< a pair's second
    /** Given twice is refused. */
    bool once = false;
    /** Nothing after it is read (the editor tools' --help). */
    bool last = false;
    std::function<void(const Given&)> set;
};

Value flag(std::function<void()> set);
/** One of `words`; `set` gets its index. */
Value oneOf(std::vector<const char*> words, std::function<void(int)> set);
/** Any name but an empty one. */
Value fileName(std::function<void(const std::string&)> set);
Value number(Number number, std::function<void(double)> set);
/** "X,Y", each a number of its own range. */
Value pair(Number x, Number y, std::function<void(double, double)> set);
Value once(Value value);
Value last(Value value);

/** One row of a table: an option, or the title of the section of the help that starts there. */
struct Option
{
    const char* shortName = nullptr; ///< "-m", or none
    const char* longName = nullptr;  ///< "--mode"
    const char* valueName = nullptr; ///< what the help line shows after the names; none for a flag
    const char* help = nullptr;      ///< the help line's text; none keeps the option out of the help
    Value value;
    const char* heading = nullptr;
};

/** A row that starts a section of the help under `title`. */
Option heading(const char* title);

/** How a tool's words are read. */
struct Syntax
{
    /** --name=value as well as --name value; a flag given a value so is refused. */
    bool valueAfterEquals = false;
    /** "--" ends the options: every word after it is an operand. */
    bool doubleDashEndsOptions = false;
    /** "-" alone is an operand rather than an unknown option. */
    bool loneDashIsOperand = true;
    /** A number that underflows (strtod's ERANGE) is refused too. */
    bool refuseUnderflow = false;
};

/** How the help lines are laid out: "  -m, --mode WORD   help". */
struct Layout
{
    /** Where the help texts start. */
    int column = 28;
    /** The spaces after names that reach within two of the column. */
    int gapAfterLongNames = 2;
    /** A long name without a short one stands where the others' long names do. */
    bool alignLongNames = false;
};

struct Table
{
    Syntax syntax;
    Layout layout;
    std::vector<Option> options;
    /** Takes each word that is no option; false refuses it, one operand too many. */
    std::function<bool(const std::string&)> operand;
};

/** What is wrong with a command line: the first wrong word, where reading stopped. */
struct Fault
{
    enum class Kind
    {
        unknownOption,
        missingValue,
        unwantedValue,
        notANumber,
        outOfRange,
        notWhole,
        notAChoice,
        noComma,
        emptyName,
        givenTwice,
        extraOperand,
    };
    Kind kind;
    /** The option as given ("-m" or "--mode"); empty for an operand. */
    std::string option;
    /** Its row in the table the reading was given; none for an unknown option or an operand. */
    const Option* row = nullptr;
    /** The word at fault: the value, a pair's half, or the operand. */
    std::string value;
};

/** Reads argv[1..argc) against `table`, each option's value going to its `set` as it is read. */
std::optional<Fault> parse(const Table& table, int argc, const char* const* argv);

/** The options' help lines, with the section titles, in the table's order. */
std::string helpLines(const Table& table);

/** "lo..hi", with " (or word)" when a word stands for a number. */
std::string rangeText(const Number& number);

/** What an option takes, for messages: its words or numbers with `between` them and `beforeLast` before the
    last ("dark or light", "talk, sing, balance"); else its range. */
std::string choices(const Option& option, const char* between, const char* beforeLast);

} // namespace velsa::option_table
