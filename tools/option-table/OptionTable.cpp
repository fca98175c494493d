/*
 * Matches command-line words against a table of options and prints help and range texts from the
 * same table. parse goes through the words once, left to right: it finds the row, reads the value
 * into a fresh Given and calls the row's `set` at once, so settings made before a fault stay made.
 * Each maker function pairs a kind with a small adapter that passes on just the Given fields
 * readValue fills for that kind. Faults are returned as data whose `row` points into the table, so
 * the table must outlive them.
 */
#include "tools/option-table/OptionTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace velsa::option_table
{
namespace
{

using FaultKind = Fault::Kind;

// Whole numbers below 1e15 print as integers, because %g would turn 1000000 into 1e+06. Others go
// through %g, so 1.25 stays 1.25; the limit also keeps infinities away from the integer cast.
std::string numberText(double v)
{
    if (v == std::floor(v) && std::abs(v) < 1e15)
        return std::to_string(static_cast<long long>(v));
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

/** `text` as `number` takes it; the fault when it does not. */
std::optional<FaultKind> readNumber(const std::string& text, const Number& number, bool refuseUnderflow,
                                    double& v)
{
    // The word bypasses the range, step and list checks, so wordValue may lie outside low..high.
    if (number.word != nullptr && text == number.word)
    {
        v = number.wordValue;
        return std::nullopt;
    }
    // On empty text strtod stops at the end of the string, so the test below would take it as 0.
    if (text.empty())
        return FaultKind::notANumber;
    // strtod sets errno on an error but does not clear it on success.
    errno = 0;
    char* end = nullptr;
    v = std::strtod(text.c_str(), &end);
    // The whole text must be used up, so "12ms" is refused. Overflow, "inf" and "nan" fail
    // isfinite; underflow yields a finite value and is caught through errno when asked for.
    if (end != text.c_str() + text.size() || !std::isfinite(v) || (refuseUnderflow && errno != 0))
        return FaultKind::notANumber;
    // Cut before the range check: with 1..100, 100.7 becomes 100 and passes, while 0.5 becomes 0
    // and is out of range.
    if (number.step == Step::truncated)
        v = std::trunc(v);
    if (v < number.low || v > number.high)
        return FaultKind::outOfRange;
    if (number.step == Step::whole && std::floor(v) != v)
        return FaultKind::notWhole;
    if (!number.among.empty() &&
        std::none_of(number.among.begin(), number.among.end(),
                     [&](double a) { return static_cast<float>(a) == static_cast<float>(v); }))
        return FaultKind::notAChoice;
    return std::nullopt;
}

// Rows without a long name, such as headings, are never matched. The result points into
// table.options, which parse relies on to compute the row's index.
const Option* find(const Table& table, const std::string& name)
{
    for (const Option& o : table.options)
        if (o.longName != nullptr && (name == o.longName || (o.shortName != nullptr && name == o.shortName)))
            return &o;
    return nullptr;
}

bool looksLikeOption(const std::string& word, const Syntax& syntax)
{
    // By default "-" alone is too short to count. An empty word fails the size test under either
    // setting, so it goes to the operands; "-5" counts as an option.
    return word.size() > (syntax.loneDashIsOperand ? 1u : 0u) && word[0] == '-';
}

/** Reads `text` as `row` takes it into `given`; the fault when it does not take it. */
std::optional<Fault> readValue(const Option& row, const std::string& option, const std::string& text,
                               const Syntax& syntax, Given& given)
{
    const Value& v = row.value;
    given.text = text;
    auto fault = [&](FaultKind kind, std::string value) {
        return Fault{kind, option, &row, std::move(value)};
    };
    switch (v.kind)
    {
    case Kind::flag:
        break;
    case Kind::word:
        for (std::size_t k = 0; k < v.words.size(); ++k)
            if (text == v.words[k])
                given.word = static_cast<int>(k);
        // Still -1 from the fresh Given when no word matched exactly, case included.
        if (given.word < 0)
            return fault(FaultKind::notAChoice, text);
        break;
    case Kind::fileName:
        if (text.empty())
            return fault(FaultKind::emptyName, text);
        break;
    case Kind::number:
        if (const auto kind = readNumber(text, v.number, syntax.refuseUnderflow, given.number))
            return fault(*kind, text);
        break;
    case Kind::pair:
    {
        // Splits at the first comma, so "1,2,3" leaves "2,3" as the second half, which is not a
        // number. A fault carries only the half that failed.
        const auto comma = text.find(',');
        if (comma == std::string::npos)
            return fault(FaultKind::noComma, text);
        const std::string x = text.substr(0, comma), y = text.substr(comma + 1);
        if (const auto kind = readNumber(x, v.number, syntax.refuseUnderflow, given.number))
            return fault(*kind, x);
        if (const auto kind = readNumber(y, v.second, syntax.refuseUnderflow, given.second))
            return fault(*kind, y);
        break;
    }
    }
    return std::nullopt;
}

} // namespace

Value flag(std::function<void()> set)
{
    Value v;
    v.kind = Kind::flag;
    v.set = [set = std::move(set)](const Given&) { set(); };
    return v;
}

Value oneOf(std::vector<const char*> words, std::function<void(int)> set)
{
    Value v;
    v.kind = Kind::word;
    v.words = std::move(words);
    v.set = [set = std::move(set)](const Given& g) { set(g.word); };
    return v;
}

Value fileName(std::function<void(const std::string&)> set)
{
    Value v;
    v.kind = Kind::fileName;
    v.set = [set = std::move(set)](const Given& g) { set(g.text); };
    return v;
}

Value number(Number number, std::function<void(double)> set)
{
    Value v;
    v.kind = Kind::number;
    v.number = std::move(number);
    v.set = [set = std::move(set)](const Given& g) { set(g.number); };
    return v;
}

Value pair(Number x, Number y, std::function<void(double, double)> set)
{
    Value v;
    v.kind = Kind::pair;
    v.number = std::move(x);
    v.second = std::move(y);
    v.set = [set = std::move(set)](const Given& g) { set(g.number, g.second); };
    return v;
}

// Takes and returns the value by copy, as last does, so the two can wrap any maker or each other.
Value once(Value value)
{
    value.once = true;
    return value;
}

Value last(Value value)
{
    value.last = true;
    return value;
}

Option heading(const char* title)
{
    Option o;
    o.heading = title;
    return o;
}

std::optional<Fault> parse(const Table& table, int argc, const char* const* argv)
{
    const Syntax& syntax = table.syntax;
    std::vector<bool> seen(table.options.size());
    auto operand = [&](const std::string& word) -> std::optional<Fault>
    {
        if (table.operand(word))
            return std::nullopt;
        return Fault{FaultKind::extraOperand, {}, nullptr, word};
    };
    for (int i = 1; i < argc; ++i)
    {
        std::string name = argv[i], text;
        bool inlineValue = false;
        // Only the first '=' splits, so "--name=a=b" carries "a=b". Words with a single dash are
        // left whole.
        if (syntax.valueAfterEquals && name.rfind("--", 0) == 0)
            if (const auto eq = name.find('='); eq != std::string::npos)
            {
                text = name.substr(eq + 1);
                name.resize(eq);
                inlineValue = true;
            }
        if (syntax.doubleDashEndsOptions && name == "--")
        {
            for (++i; i < argc; ++i)
                if (auto f = operand(argv[i]))
                    return f;
            return std::nullopt;
        }
        const Option* row = find(table, name);
        if (row == nullptr)
        {
            if (looksLikeOption(name, syntax))
                return Fault{FaultKind::unknownOption, name, nullptr, {}};
            if (auto f = operand(name))
                return f;
            continue;
        }
        const Value& v = row->value;
        if (v.kind == Kind::flag && inlineValue)
            return Fault{FaultKind::unwantedValue, name, row, text};
        if (v.kind != Kind::flag && !inlineValue)
        {
            if (i + 1 >= argc)
                return Fault{FaultKind::missingValue, name, row, {}};
            // The next word is taken whatever it looks like, so a negative number reaches the
            // range check and "--help" here would be read as a value.
            text = argv[++i];
        }
        Given given;
        if (auto f = readValue(*row, name, text, syntax, given))
            return f;
        // Indexed by row, so the short and the long name of an option count as the same one.
        const auto index = static_cast<std::size_t>(row - table.options.data());
        // Checked after the value is read, so a bad second value is reported as bad, and before
        // `set`, so the first value stands.
        if (v.once && seen[index])
            return Fault{FaultKind::givenTwice, name, row, text};
        seen[index] = true;
        v.set(given);
        if (v.last)
            return std::nullopt;
    }
    return std::nullopt;
}

std::string helpLines(const Table& table)
{
    const Layout& layout = table.layout;
    std::string lines;
    for (const Option& o : table.options)
    {
        if (o.heading != nullptr)
        {
            if (!lines.empty())
                lines += '\n';
            lines.append(o.heading).append(1, '\n');
            continue;
        }
        if (o.help == nullptr)
            continue;
        std::string line = "  ";
        if (o.shortName != nullptr)
            line += std::string(o.shortName) + ", ";
        else if (layout.alignLongNames)
            line += "    ";
        line += o.longName;
        if (o.valueName != nullptr)
            line += std::string(" ") + o.valueName;
        const auto column = static_cast<std::size_t>(layout.column);
        // "  -h, --help" is 12 characters, so with column 28 it gets 16 spaces. From 27 characters
        // on, the fixed gap is used, which also keeps the unsigned subtraction from wrapping.
        line.append(line.size() + 2 <= column ? column - line.size()
                                              : static_cast<std::size_t>(layout.gapAfterLongNames),
                    ' ');
        lines += line + o.help + "\n";
    }
    return lines;
}

std::string rangeText(const Number& number)
{
    std::string text = numberText(number.low) + ".." + numberText(number.high);
    if (number.word != nullptr)
        text += std::string(" (or ") + number.word + ")";
    return text;
}

std::string choices(const Option& option, const char* between, const char* beforeLast)
{
    std::vector<std::string> items;
    for (const char* w : option.value.words)
        items.emplace_back(w);
    // The listed numbers are used only when there are no words, and the range only when there is
    // neither.
    if (items.empty())
        for (double a : option.value.number.among)
            items.push_back(numberText(a));
    if (items.empty())
        return rangeText(option.value.number);
    std::string text;
    // The first item is tested first, so a single one prints without a separator; three with ", "
    // and " or " give "talk, sing or balance".
    for (std::size_t k = 0; k < items.size(); ++k)
        text.append(k == 0 ? "" : k + 1 == items.size() ? beforeLast : between).append(items[k]);
    return text;
}

} // namespace velsa::option_table
