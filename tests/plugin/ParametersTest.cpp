// The seven parameters: conversions, descriptions, stored values and text forms through the controller.
#include "model/Parameters.h"
#include "tests/plugin/ChunkBuilder.h"
#include "tests/plugin/PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

using namespace velsa;
using namespace velsa::testhost;
using namespace vst3;

// Copies up to the terminating zero, so that a comparison with a u"" literal goes by content and
// not by pointer. The argument must be zero-terminated.
std::u16string text(const char16_t* s)
{
    return std::u16string(s);
}

TEST(Parameters, PhysicalValuesRoundToTheWholeGrid)
{
    struct Case
    {
        int index;
        double normalized;
        float physical;
    };
    // The input is limited to 0..1, spread over the parameter's range and rounded to a whole
    // number. Index 0 at 0.505 is 50.5 of 100 and goes up to 51; index 4 has the range 0..2, so
    // 0.74 gives 1.48 and stays at 1 while 0.75 gives 1.5 and becomes 2. Index 3 runs from -60 to
    // 0, hence -30 in the middle. 1.7 and -3.0 end at the limits.
    const Case cases[] = {
        {2, 0.0, -60.0f}, {2, 1.0, 0.0f},     {0, 0.505, 51.0f}, {4, 0.74, 1.0f},
        {4, 0.75, 2.0f},  {6, 0.5083, 30.0f}, {6, 1.0, 60.0f},   {3, 0.5, -30.0f},
        {5, 0.49, 0.0f},  {0, 1.7, 100.0f},   {0, -3.0, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parameters::physicalValue(c.index, c.normalized), c.physical)
            << "index " << c.index << " at " << c.normalized;
}

TEST(Parameters, NormalizedFromPhysicalSnapsAndClamps)
{
    struct Case
    {
        int index;
        float physical;
        double normalized;
    };
    // Rounding comes before the division: 49.6 becomes 50 and so exactly 0.5, and 30.4 of 60
    // becomes 30, also 0.5. Values off the range end at 0 or 1, as 61 and -75 do.
    const Case cases[] = {
        {0, 49.6f, 0.5}, {2, -30.0f, 0.5}, {6, 61.0f, 1.0},  {6, -5.0f, 0.0},
        {6, 30.4f, 0.5}, {4, 2.0f, 1.0},   {0, 150.0f, 1.0}, {3, -75.0f, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(parameters::normalizedFromPhysical(c.index, c.physical), c.normalized)
            << "index " << c.index << " at " << c.physical;
}

TEST(Parameters, NormalizedOnScaleIsLinearUnsnappedAndReadsBackAsThePhysicalValue)
{
    struct Case
    {
        int index;
        double physical;
        double normalized;
    };
    // Unlike normalizedFromPhysical, this conversion keeps fractions and leaves the range: 33.3
    // stays 0.333 and 150 gives 1.5.
    const Case cases[] = {
        {0, 50.0, 0.5}, {0, 33.3, 0.333}, {2, -60.0, 0.0}, {2, -45.0, 0.25}, {3, 0.0, 1.0},
        {4, 1.0, 0.5},  {5, 1.0, 1.0},    {6, 30.0, 0.5},  {6, 60.0, 1.0},   {0, 150.0, 1.5},
    };
    for (const Case& c : cases)
    {
        EXPECT_DOUBLE_EQ(parameters::normalizedOnScale(c.index, c.physical), c.normalized)
            << "index " << c.index << " at " << c.physical;
        // Only whole values inside the range can survive the way back, because physicalValue
        // rounds and limits: 0.333 would return as 33 and 1.5 as 100.
        if (c.physical == std::floor(c.physical) && c.normalized <= 1.0)
        {
            EXPECT_EQ(parameters::physicalValue(c.index, parameters::normalizedOnScale(c.index, c.physical)),
                      static_cast<float>(c.physical))
                << "index " << c.index << " at " << c.physical;
        }
    }
}

// GoogleTest builds a new fixture for each test, so values or a language set in one test don't
// reach the next. The member order matters: the instance is created from the module, the
// controller reference is bound to the finished instance, and destruction in reverse releases the
// plug-in before the module object goes.
class ControllerParameters : public ::testing::Test
{
protected:
    Module module;
    Instance plugin{module};
    IEditController& controller = *plugin.controller;
    ParamID id(int index) const { return Instance::parameterIds[index]; }

    // Asks for the text of a value passed in, not of the stored one, so tests need not set the
    // parameter first.
    std::u16string valueText(int index, double value)
    {
        String128 out;
        EXPECT_EQ(controller.getParamStringByValue(id(index), value, out), kResultOk);
        return text(out);
    }
};

TEST_F(ControllerParameters, InfoDescribesEachParameter)
{
    ParameterInfo info;
    // Valid indices are 0 to 6; the first one past the end and a negative one must both be
    // refused.
    EXPECT_EQ(controller.getParameterInfo(7, info), kInvalidArgument);
    EXPECT_EQ(controller.getParameterInfo(-1, info), kInvalidArgument);

    ASSERT_EQ(controller.getParameterInfo(5, info), kResultOk);
    EXPECT_EQ(info.id, 0x62797073u);
    EXPECT_EQ(info.flags, 0x10001);
    // A step count is one less than the number of states: 1 for off and on, 2 for the three modes
    // of index 4, 60 for the whole decibels 0 to 60.
    EXPECT_EQ(info.stepCount, 1);
    EXPECT_EQ(text(info.title), u"Bypass");

    ASSERT_EQ(controller.getParameterInfo(6, info), kResultOk);
    EXPECT_EQ(text(info.title), u"Maximum Reduction");
    EXPECT_EQ(text(info.shortTitle), u"Max Reduction");
    EXPECT_EQ(text(info.units), u"dB");
    EXPECT_EQ(info.stepCount, 60);
    EXPECT_EQ(info.defaultNormalizedValue, 1.0);
    EXPECT_EQ(info.flags, kCanAutomate);

    ASSERT_EQ(controller.getParameterInfo(3, info), kResultOk);
    EXPECT_EQ(text(info.shortTitle), u"SFE Range");
    EXPECT_EQ(text(info.units), u"");
    EXPECT_EQ(info.defaultNormalizedValue, 1.0);
    EXPECT_EQ(info.unitId, 0);

    ASSERT_EQ(controller.getParameterInfo(4, info), kResultOk);
    EXPECT_EQ(info.stepCount, 2);
    EXPECT_EQ(info.defaultNormalizedValue, 1.0);
}

TEST_F(ControllerParameters, StoredValuesStartAtTheDefaultsAndAreClampedAndSnapped)
{
    // On the physical scales these are 0, 0, -60, 0, 2, 0 and 60: a 1.0 at index 3 means the top
    // of -60..0, not a positive value.
    const double defaults[7] = {0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 1.0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(plugin.parameter(i), defaults[i]) << i;

    EXPECT_EQ(controller.setParamNormalized(id(6), 0.5083), kResultOk);
    // 0.5083 * 60 is 30.498, which is stored as 30 / 60. The comparison is exact, so the stored
    // value must be the snapped one and not the one passed in.
    EXPECT_EQ(plugin.parameter(6), 30.0 / 60.0);
    EXPECT_EQ(controller.setParamNormalized(id(0), 1.7), kResultOk);
    EXPECT_EQ(plugin.parameter(0), 1.0);
    EXPECT_EQ(controller.setParamNormalized(id(0), -0.5), kResultOk);
    EXPECT_EQ(plugin.parameter(0), 0.0);
    // A value unlike the default and both limits, so the check after the two refused calls shows
    // that they left it untouched. Infinity is refused like NaN, not clamped to 1.
    EXPECT_EQ(controller.setParamNormalized(id(0), 0.25), kResultOk);
    EXPECT_EQ(controller.setParamNormalized(id(0), std::nan("")), kInvalidArgument);
    EXPECT_EQ(controller.setParamNormalized(id(0), INFINITY), kInvalidArgument);
    EXPECT_EQ(plugin.parameter(0), 0.25);
    EXPECT_EQ(controller.setParamNormalized(0x12345678, 0.5), kInvalidArgument);
    // Reading has no result code, so an unknown ID answers 0.
    EXPECT_EQ(controller.getParamNormalized(0x12345678), 0.0);
}

TEST_F(ControllerParameters, PlainValuesAreDecibelsOnlyForMaximumReduction)
{
    // Outside index 6 the plain value is the normalized one, passed through without clamping: 1.5
    // stays 1.5 here, and 0.3 stays 0.3 in the other direction below.
    EXPECT_EQ(controller.normalizedParamToPlain(id(0), 1.5), 1.5);
    EXPECT_EQ(controller.normalizedParamToPlain(id(6), 0.5), 30.0);
    EXPECT_EQ(controller.normalizedParamToPlain(id(6), 2.0), 60.0);
    EXPECT_EQ(controller.normalizedParamToPlain(0x1, 0.5), 0.0);
    EXPECT_EQ(controller.normalizedParamToPlain(id(6), std::nan("")), 0.0);
    EXPECT_EQ(controller.plainParamToNormalized(id(6), 30.0), 0.5);
    EXPECT_EQ(controller.plainParamToNormalized(id(6), 75.0), 1.0);
    EXPECT_EQ(controller.plainParamToNormalized(id(6), -1.0), 0.0);
    // Finite as a double but far too large for a float, so the limits have to hold for values that
    // can't be narrowed first.
    EXPECT_EQ(controller.plainParamToNormalized(id(6), 1e300), 1.0);
    EXPECT_EQ(controller.plainParamToNormalized(id(6), -1e300), 0.0);
    EXPECT_EQ(controller.plainParamToNormalized(id(2), 0.3), 0.3);
}

TEST_F(ControllerParameters, ValueTextFollowsTheParameterAndTheEditorLanguage)
{
    EXPECT_EQ(valueText(6, 1.0), u"无限制"); // Chinese is the editor's default language
    // 0.25 * 60 gives 15, with the unit; only the top of this range is shown as a word. Index 3
    // and index 0 show the bare number.
    EXPECT_EQ(valueText(6, 0.25), u"15 dB");
    EXPECT_EQ(valueText(3, 0.5), u"-30");
    EXPECT_EQ(valueText(0, 0.5), u"50");
    EXPECT_EQ(valueText(4, 0.5), u"Sing");
    EXPECT_EQ(valueText(4, 1.0), u"Balance");
    EXPECT_EQ(valueText(5, 1.0), u"On");
    EXPECT_EQ(valueText(5, 0.0), u"Off");
    String128 out;
    EXPECT_EQ(controller.getParamStringByValue(id(0), std::nan(""), out), kInvalidArgument);
    EXPECT_EQ(controller.getParamStringByValue(0x1, 0.5, out), kInvalidArgument);

    // A chunk whose settings clear the Chinese flag switches the word to English.
    const double values[6] = {0, 0, 0, 1, 1, 0};
    // The state goes in through the component and the text comes out of the controller, so both
    // must see the same language setting. Since valueText passes 1.0 itself, the parameter values
    // in the chunk can't influence the result.
    MemoryStream english(ChunkBuilder::header(2, values).u32(0b101).f32(1.0f).bytes);
    ASSERT_EQ(plugin.component->setState(&english), kResultOk);
    EXPECT_EQ(valueText(6, 1.0), u"Unlimited");
}

TEST_F(ControllerParameters, TextIsReadByTheRulesOfEachParameter)
{
    struct Case
    {
        int index;
        const char16_t* input;
        tresult result;
        double value;
    };
    // Blanks may lead but not trail. Only index 6 takes a "dB" after the number, with or without
    // blanks between, and a unit without a number is refused. Numbers are rounded and limited
    // (49.6 reads as 50, 61 dB as 60, 2 for the switch as On), yet 1e60 is an error and not a
    // maximum. Words must match in case and are accepted in both languages, whatever the editor
    // shows.
    const Case cases[] = {
        {0, u"50", kResultOk, 0.5},
        {0, u"49.6", kResultOk, 0.5},
        {0, u"  50", kResultOk, 0.5},
        {0, u"50%", kInvalidArgument, 0},
        {0, u"50 ", kInvalidArgument, 0},
        {0, u"", kInvalidArgument, 0},
        {0, u"1e60", kInvalidArgument, 0},
        {0, u"inf", kInvalidArgument, 0},
        {2, u"-30", kResultOk, 0.5},
        {2, u"-30 dB", kInvalidArgument, 0},
        {6, u"30 dB", kResultOk, 0.5},
        {6, u"30dB", kResultOk, 0.5},
        {6, u"30  dB", kResultOk, 0.5},
        {6, u"30 dB ", kInvalidArgument, 0},
        {6, u"61", kResultOk, 1.0},
        {6, u"-5", kResultOk, 0.0},
        {6, u"dB", kInvalidArgument, 0},
        {6, u"   dB", kInvalidArgument, 0},
        {6, u"Unlimited", kResultOk, 1.0},
        {6, u"无限制", kResultOk, 1.0},
        {6, u"unlimited", kInvalidArgument, 0},
        {4, u"Shout", kResultOk, 0.0},
        {4, u"均衡", kResultOk, 1.0},
        {4, u"Sing", kResultOk, 0.5},
        {4, u"演唱", kResultOk, 0.5},
        {5, u"2", kResultOk, 1.0},
        {5, u"0", kResultOk, 0.0},
        {5, u"On", kResultOk, 1.0},
        {5, u"on", kInvalidArgument, 0},
    };
    for (const Case& c : cases)
    {
        // A marker that no case expects: a refused text must leave the caller's value as it was.
        double value = 0.123;
        // The call takes a pointer to writable characters, which a string literal can't provide,
        // hence the copy.
        std::u16string input(c.input);
        EXPECT_EQ(controller.getParamValueByString(id(c.index), input.data(), value), c.result)
            << "index " << c.index << " case " << (&c - cases);
        EXPECT_EQ(value, c.result == kResultOk ? c.value : 0.123)
            << "index " << c.index << " case " << (&c - cases);
    }
    double value = 0.0;
    EXPECT_EQ(controller.getParamValueByString(id(0), nullptr, value), kInvalidArgument);
    std::u16string fifty(u"50");
    EXPECT_EQ(controller.getParamValueByString(0x1, fifty.data(), value), kInvalidArgument);
}

} // namespace
