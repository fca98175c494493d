/*
 * Converts the parameters between three forms: the normalized 0..1 number, a whole-number physical
 * value and UTF-16 text. Text is written through physicalValue and read back through parseNumber
 * and normalizedFromPhysical, so both directions round to the same grid. The first six parameters
 * take their limits from one table, while the seventh has its own branches on a grid of 1/60.
 * Nothing here is kept between calls, so the functions can be called in any order.
 */
#include "model/Parameters.h"

#include "platform/vst3/Types.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <limits>

namespace velsa::parameters
{

namespace
{

// `range` must stay equal to maximum - minimum: one direction multiplies by it and the other
// divides by it.
struct Range
{
    float minimum;
    float maximum;
    float range;
};

// Index 6 is handled apart everywhere.
constexpr Range ranges[count - 1] = {{0.0f, 100.0f, 100.0f}, {0.0f, 100.0f, 100.0f}, {-60.0f, 0.0f, 60.0f},
                                     {-60.0f, 0.0f, 60.0f},  {0.0f, 2.0f, 2.0f},     {0.0f, 1.0f, 1.0f}};

constexpr const char16_t* modeWords[3] = {u"Talk", u"Sing", u"Balance"};
constexpr const char16_t* modeWordsChinese[3] = {u"语音", u"演唱", u"均衡"};
constexpr const char16_t* unlimitedWord = u"Unlimited";
constexpr const char16_t* unlimitedWordChinese = u"无限制";

double clampUnit(double n)
{
    // NaN maps to 0 so that no caller can carry it further.
    if (!(n > 0.0))
        return 0.0;
    // Positive infinity ends up here too and becomes 1.
    return n > 1.0 ? 1.0 : n;
}

float clampFloat(float v, float lo, float hi)
{
    // A NaN fails both comparisons and comes back unchanged, so callers have to remove it first.
    return v < lo ? lo : (v > hi ? hi : v);
}

std::size_t length16(const char16_t* s)
{
    std::size_t n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

bool equals16(const char16_t* a, std::size_t lengthA, const char16_t* b)
{
    const std::size_t lengthB = length16(b);
    if (lengthA != lengthB)
        return false;
    // The byte comparison is case-sensitive: "on" does not match "On".
    return std::memcmp(a, b, lengthA * sizeof(char16_t)) == 0;
}

// The C library's wide-string-to-float conversion on the first `length` units; fails on no number, a range
// error, anything left over, or a non-finite value.
bool parseNumber(const char16_t* text, std::size_t length, float& value)
{
    // One unit is kept for the terminator, so the longest text accepted has 255 units.
    constexpr std::size_t capacity = 256;
    if (length >= capacity)
        return false;
    wchar_t wide[capacity];
    for (std::size_t i = 0; i < length; ++i)
        wide[i] = static_cast<wchar_t>(text[i]);
    wide[length] = 0;
    wchar_t* end = nullptr;
    // wcstof sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const float v = std::wcstof(wide, &end);
    // wcstof also accepts words such as "inf" and "nan", which is why the result is tested for
    // being finite.
    if (end == wide || errno == ERANGE || end != wide + length || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

void writeInteger(char16_t* text, long long v, const char16_t* suffix)
{
    // The longest long long takes 20 characters. With the three-unit suffix " dB" that makes 23,
    // so the zero-filled buffer below stays terminated.
    char digits[32];
    const int n = std::snprintf(digits, sizeof(digits), "%lld", v);
    char16_t buffer[48] = {};
    int k = 0;
    for (int i = 0; i < n; ++i)
        buffer[k++] = static_cast<char16_t>(digits[i]);
    for (std::size_t i = 0; suffix[i] != 0; ++i)
        buffer[k++] = suffix[i];
    copyString128(text, buffer);
}

} // namespace

Description describe(int index)
{
    using namespace vst3;
    // A step count is the number of distinct values less one: 2 for three modes, 1 for a switch,
    // 60 for 0..60 dB, and 0 for a continuous parameter. The index is not checked, so it must be
    // 0..6.
    switch (index)
    {
    case denoiseMode:
        return {names[index], u"", 2, kCanAutomate};
    case bypass:
        return {names[index], u"", 1, kCanAutomate | kIsBypass};
    case maximumReduction:
        return {u"Max Reduction", u"dB", 60, kCanAutomate};
    default:
        return {names[index], u"", 0, kCanAutomate};
    }
}

int indexOf(std::uint32_t id)
{
    for (int i = 0; i < count; ++i)
        if (ids[i] == id)
            return i;
    return -1;
}

double snapToSixtieths(double v)
{
    // For example, 0.51 x 60 = 30.6 rounds to 31 and gives 31/60, about 0.5167.
    return std::round(v * 60.0) / 60.0;
}

float physicalValue(int index, double n)
{
    if (index == maximumReduction)
        return static_cast<float>(std::round(clampUnit(n) * 60.0));
    // The table has no row for index 6, so the branch above must come first.
    const Range& r = ranges[index];
    float v = static_cast<float>(clampUnit(n)) * r.range;
    // With a minimum of 0 this changes nothing. With -60 it rounds v to the float spacing found
    // near v - 60, which can decide the side of a half step on which v falls.
    v = (v + r.minimum) - r.minimum;
    // Halves go up. For SFE Threshold, n = 0.255 gives 15.3, then floor(15.8) = 15, and the result
    // is -45 dB.
    v = std::floor(v + 0.5f);
    return clampFloat(v + r.minimum, r.minimum, r.maximum);
}

double normalizedFromPhysical(int index, float p)
{
    // This must precede the clamping, which would let a NaN through. For the two dB ranges that
    // start at -60, the substituted 0 is the top of the scale and gives 1.
    if (std::isnan(p))
        p = 0.0f;
    if (index == maximumReduction)
    {
        if (p < 0.0f)
            return 0.0;
        if (p > 60.0f)
            return 1.0;
        return std::round(static_cast<double>(p)) / 60.0;
    }
    const Range& r = ranges[index];
    // The same rounding as in physicalValue: -44.7 dB lies 15.3 above the minimum, snaps to 15,
    // and returns 15/60 = 0.25.
    const float v = std::floor((p - r.minimum) + 0.5f);
    const float q = clampFloat(v + r.minimum, r.minimum, r.maximum);
    return static_cast<double>((q - r.minimum) / r.range);
}

double normalizedOnScale(int index, double p)
{
    if (index == maximumReduction)
        return p / 60.0;
    const Range& r = ranges[index];
    return (p - static_cast<double>(r.minimum)) / static_cast<double>(r.range);
}

double sanitize(int index, double value)
{
    const double v = clampUnit(value);
    return index == maximumReduction ? snapToSixtieths(v) : v;
}

double normalizedToPlain(int index, double value)
{
    if (index < 0 || index >= count || !std::isfinite(value))
        return 0.0;
    // Only Maximum Reduction is clamped here; any other finite value passes through even outside
    // 0..1.
    return index == maximumReduction ? physicalValue(index, value) : value;
}

double plainToNormalized(int index, double plain)
{
    if (index < 0 || index >= count || !std::isfinite(plain))
        return 0.0;
    if (index != maximumReduction)
        return plain;
    // Converting a double beyond the float range is undefined; such values lie past either end of the grid.
    if (std::fabs(plain) > std::numeric_limits<float>::max())
        return plain < 0.0 ? 0.0 : 1.0;
    return normalizedFromPhysical(maximumReduction, static_cast<float>(plain));
}

void valueToText(int index, double value, bool chinese, char16_t* text)
{
    // p is whole and within its range, so the casts below lose nothing and the mode number is a
    // valid index into the three words.
    const float p = physicalValue(index, value);
    switch (index)
    {
    case denoiseMode:
        copyString128(text, modeWords[static_cast<int>(p)]);
        return;
    case bypass:
        copyString128(text, p > 0.0f ? u"On" : u"Off");
        return;
    case maximumReduction:
        // The top of the grid stands for no limit, so 59 shows as "59 dB" but 60 as the word.
        // Comparing floats exactly works because p is whole.
        if (p == 60.0f)
            copyString128(text, chinese ? unlimitedWordChinese : unlimitedWord);
        else
            writeInteger(text, static_cast<long long>(p), u" dB");
        return;
    default:
        writeInteger(text, static_cast<long long>(p), u"");
        return;
    }
}

bool textToValue(int index, const char16_t* text, double& value)
{
    if (text == nullptr || index < 0 || index >= count)
        return false;
    std::size_t length = length16(text);
    float number = 0.0f;
    switch (index)
    {
    case denoiseMode:
    {
        double result = 0.0;
        // Modes 0, 1 and 2 sit at 0, 0.5 and 1, which physicalValue doubles back to the mode
        // number.
        for (int j = 0; j < 3; ++j)
            if (equals16(text, length, modeWords[j]) || equals16(text, length, modeWordsChinese[j]))
                result = j * 0.5;
        value = result;
        return true;
    }
    case bypass:
        if (equals16(text, length, u"On"))
        {
            value = 1.0;
            return true;
        }
        if (equals16(text, length, u"Off"))
        {
            value = 0.0;
            return true;
        }
        if (!parseNumber(text, length, number))
            return false;
        // Any nonzero number switches bypass on, so "0.2" and "-1" both read as 1.
        value = number != 0.0f ? 1.0 : 0.0;
        return true;
    case maximumReduction:
        if (equals16(text, length, unlimitedWordChinese) || equals16(text, length, unlimitedWord))
        {
            value = 1.0;
            return true;
        }
        // "12 dB" shrinks to "12" by shortening the length only; the text itself is not modified.
        // A bare "dB" leaves length 0, which parseNumber rejects.
        if (length >= 2 && text[length - 2] == u'd' && text[length - 1] == u'B')
        {
            length -= 2;
            while (length > 0 && text[length - 1] == u' ')
                --length;
        }
        if (!parseNumber(text, length, number))
            return false;
        value = normalizedFromPhysical(index, number);
        return true;
    default:
        if (!parseNumber(text, length, number))
            return false;
        value = normalizedFromPhysical(index, number);
        return true;
    }
}

void copyString128(char16_t* field, const char16_t* source)
{
    // Clearing all 128 units removes any earlier text and supplies the terminator, as the loop
    // never writes the last unit.
    std::memset(field, 0, 128 * sizeof(char16_t));
    for (int i = 0; i < 127 && source[i] != 0; ++i)
        field[i] = source[i];
}

} // namespace velsa::parameters
