/*
 * Checks the settings menu and the help tooltips, from their contents to their pixels. For the
 * menu, the state yields rows, the rows yield a layout, and the layout gives the size of the
 * image. For a tooltip, the text is wrapped, its bounds are placed beside the pointer, and an
 * image of that size is drawn. Contents and geometry are compared with exact numbers, while
 * drawing is checked at a few telling pixels or by comparing bands of rows with a plain
 * background.
 */
#include "render/EditorRenderer.h"
#include "render/Fonts.h"
#include "resources/Resources.h"

#include <gtest/gtest.h>

using namespace ovalin_ui;

namespace
{
// Built on first use and then shared by the tests here, so the resources need not be loaded again
// for each of them.
EditorRenderer& renderer()
{
    static EditorRenderer r(velsa::resource);
    return r;
}

// True when the rows [top, bottom) of two equally sized images hold the same pixels.
bool sameRows(const juce::Image& a, const juce::Image& b, int top, int bottom)
{
    // Stops at the first difference. An empty range compares nothing and counts as equal, so
    // callers must pass a bottom greater than top.
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// Gives the menu without its rows, as a reference: a band equal to this image has had nothing
// drawn on it yet.
juce::Image menuBackgroundOnly(const MenuLayout& layout, bool dark)
{
    juce::Image image(juce::Image::ARGB, layout.width, layout.height, true);
    juce::Graphics g(image);
    EditorRenderer::drawMenuBackground(g, layout.width, layout.height, dark);
    return image;
}
} // namespace

TEST(MenuRows, FollowThePreferencesAndStackInGroups)
{
    MenuState state;
    state.dark = true;
    state.chinese = true;
    state.helpTooltips = true;
    state.scale = 1.25f;
    const auto rows = EditorRenderer::menuRows(state);
    ASSERT_EQ(rows.size(), 9u);
    // Rows are 45 high and start at 8, and each new group is set off by 10. The second theme row
    // ends at 53 + 45 = 98, so the languages begin at 108. The last row begins at 398 + 10 = 408.
    const struct
    {
        int action;
        const char* text;
        bool ticked;
        float y;
    } expected[] = {{1, "浅色", false, 8},
                    {2, "深色", true, 53},
                    {300, "English", false, 108},
                    {301, "简体中文", true, 153},
                    {100, "100%", false, 208},
                    {101, "125%", true, 253},
                    {102, "150%", false, 298},
                    {400, "帮助说明", true, 353},
                    {200, "Velsa De-Noise v0.4.0", false, 408}};
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ(rows[i].action, expected[i].action) << i;
        EXPECT_EQ(rows[i].text, juce::String::fromUTF8(expected[i].text)) << i;
        EXPECT_EQ(rows[i].ticked, expected[i].ticked) << i;
        // The last row shows the version and can't be chosen; it is also 40 high where the others
        // have 45.
        EXPECT_EQ(rows[i].enabled, i != 8) << i;
        EXPECT_FLOAT_EQ(rows[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(rows[i].height, i != 8 ? 45.0f : 40.0f) << i;
    }
    state.dark = state.chinese = state.helpTooltips = false;
    state.scale = 1.0f;
    const auto english = EditorRenderer::menuRows(state);
    EXPECT_EQ(english[0].text, "Light");
    // With all three preferences off and scale 1, the ticks move to the first row of the theme,
    // language and scale groups, and the help row loses its tick.
    EXPECT_TRUE(english[0].ticked && english[2].ticked && english[4].ticked);
    EXPECT_FALSE(english[1].ticked || english[3].ticked || english[7].ticked);
    EXPECT_EQ(english[3].text, juce::String::fromUTF8("简体中文")); // each language in its own script
}

TEST(MenuLayout, Is456HighAndWideEnoughForEveryRow)
{
    for (const bool chinese : {false, true})
    {
        MenuState state;
        state.chinese = chinese;
        const auto layout = EditorRenderer::menuLayout(state);
        // The last row ends at 408 + 40 = 448, and the same margin of 8 as at the top makes 456.
        // The language has no influence on it.
        EXPECT_EQ(layout.height, 456);
        EXPECT_GE(layout.width, 266);
        for (const auto& row : layout.rows)
        {
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText(fonts::forText(row.text, row.enabled ? 20.375f : 17.25f, false), row.text, 0,
                                 0);
            // Measures each row in the font size it is drawn with. At the smallest width, 266, the
            // text may take 266 - 16 - 47.5 = 202.5; a longer row must have widened the menu.
            EXPECT_LE(glyphs.getBoundingBox(0, -1, true).getWidth() + 47.5f, (float)layout.width - 16.0f);
        }
    }
}

TEST(MenuFonts, ChineseRowsUseTheChineseFamilyAndAsciiRowsTheLatinOne)
{
    // Compares typeface objects and not names, so both calls must end at the same loaded font.
    EXPECT_EQ(fonts::forText(juce::String::fromUTF8("简体中文"), 20.0f, false).getTypefacePtr(),
              fonts::chinese(20.0f, false).getTypefacePtr());
    EXPECT_EQ(fonts::forText("100%", 20.0f, false).getTypefaceName(), fonts::latinFamily());
    EXPECT_TRUE(fonts::isPlainAscii("100%"));
    // An empty text counts as plain ASCII and so takes the Latin font.
    EXPECT_TRUE(fonts::isPlainAscii(""));
    EXPECT_FALSE(fonts::isPlainAscii(juce::String::fromUTF8("浅色")));
}

TEST(MenuImage, IsTheLayoutSizeTimesTheScaleRoundedUp)
{
    // Filled in by hand, so the image size depends on these two numbers and not on measured text.
    MenuLayout layout;
    layout.width = 266;
    layout.height = 456;
    const auto image = renderer().renderMenu(MenuState{}, 1.25f, &layout);
    // 266 x 1.25 = 332.5 becomes 333, so no part of the last column is cut off. 456 x 1.25 is
    // exactly 570.
    EXPECT_EQ(image.getWidth(), 333);
    EXPECT_EQ(image.getHeight(), 570);
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0); // outside the rounded corner
    EXPECT_EQ(image.getPixelAt(166, 285).getAlpha(), 255);
}

TEST(MenuImage, RowsFadeInOneAfterAnotherAndAreAllShownAt0384)
{
    for (const bool dark : {true, false})
    {
        MenuState state;
        state.dark = dark;
        state.highlight[2] = 1.0f;
        const auto layout = EditorRenderer::menuLayout(state);
        // Drawn from the same layout and theme as the images below, so any difference within a
        // row's band comes from the row itself.
        const auto background = menuBackgroundOnly(layout, dark);
        const auto rowTop = [&](int i) { return (int)layout.rows[(size_t)i].y; };
        const auto rowBottom = [&](int i)
        { return (int)(layout.rows[(size_t)i].y + layout.rows[(size_t)i].height); };

        // At time 0 even the first row, which has no delay, is still invisible.
        state.time = 0.0f;
        EXPECT_TRUE(
            sameRows(renderer().renderMenu(state, 1.0f, &layout), background, rowTop(0), rowBottom(0)));
        // Row 3 would start at 3 x 18 = 54 ms, just after this moment.
        state.time = 0.05f; // rows 0..2 have begun (delays 0, 18 and 36 ms), row 3 not yet
        const auto early = renderer().renderMenu(state, 1.0f, &layout);
        EXPECT_FALSE(sameRows(early, background, rowTop(0), rowBottom(0)));
        EXPECT_FALSE(sameRows(early, background, rowTop(2), rowBottom(2)));
        EXPECT_TRUE(sameRows(early, background, rowTop(3), rowBottom(3)));
        EXPECT_TRUE(sameRows(early, background, rowTop(8), rowBottom(8)));

        // Row 8 starts last, at 8 x 18 = 144 ms, which leaves it 240 ms until 0.384 s. The image
        // at 30 s stands for the settled menu, and at 0.36 s row 8 must still differ from it.
        state.time = 0.384f;
        const auto shown = renderer().renderMenu(state, 1.0f, &layout);
        state.time = 30.0f;
        EXPECT_TRUE(sameRows(shown, renderer().renderMenu(state, 1.0f, &layout), 0, layout.height));
        state.time = 0.36f;
        EXPECT_FALSE(sameRows(shown, renderer().renderMenu(state, 1.0f, &layout), rowTop(8), rowBottom(8)));
    }
}

TEST(HelpText, CoversThirteenTargetsInBothLanguages)
{
    EXPECT_EQ(EditorRenderer::helpText(12, false),
              "Hear only the audio removed by the expander. Silent at 0 dB range.");
    EXPECT_EQ(
        EditorRenderer::helpText(10, true),
        juce::String::fromUTF8("拖动数字或滚动鼠标调整主降噪的衰减上限，双击恢复不限。外圈显示实际衰减。0 dB "
                               "保留原声，门限独立生效。"));
    EXPECT_EQ(EditorRenderer::helpText(6, false), "Plugin menu and settings.");
    // Indexes on either side of 0 to 12 give an empty text instead of reading outside the table.
    EXPECT_TRUE(EditorRenderer::helpText(13, false).isEmpty());
    EXPECT_TRUE(EditorRenderer::helpText(-1, true).isEmpty());
}

TEST(HelpLayout, ChineseTextWrapsBetweenCharactersWithinTheWidth)
{
    const auto text = EditorRenderer::helpText(7, true);
    for (const float width : {480.0f, 200.0f})
    {
        const auto layout = renderer().helpLayout(text, true, true, 1.0f, width);
        EXPECT_LE(layout.getWidth(), width);
        EXPECT_GE(layout.getNumLines(), 2);
        // Spaces at a line break may belong to no line, so the sum is compared with the length of
        // the text without its spaces.
        int characters = 0;
        for (int i = 0; i < layout.getNumLines(); ++i)
            characters += layout.getLine(i).stringRange.getLength();
        EXPECT_GE(characters, text.removeCharacters(" ").length()); // nothing dropped
    }
    const auto english =
        renderer().helpLayout(EditorRenderer::helpText(10, false), false, false, 1.5f, 300.0f);
    EXPECT_LE(english.getWidth(), 300.0f);
    EXPECT_GE(english.getNumLines(), 3);
}

TEST(HelpBounds, SitBesideThePointerAndFlipInTheFarHalf)
{
    const auto text = EditorRenderer::helpText(3, false);
    const juce::Rectangle<int> screen(0, 0, 1920, 1080);
    // The pointer lies in the left and upper halves of the screen, so the tooltip opens to the
    // lower right, 18 across and 12 down.
    const auto near = renderer().helpBounds(text, false, true, 1.0f, {300, 200}, screen);
    EXPECT_EQ(near.getX(), 318);
    EXPECT_EQ(near.getY(), 212);
    // 480 is the widest the text may run at scale 1. The tooltip adds 24 around it, and 1 allows
    // for rounding up.
    EXPECT_LE(near.getWidth(), 24 + 480 + 1);

    // 1500 is beyond 960 and 900 beyond 540, so both directions flip: the right edge ends 12
    // before the pointer and the bottom edge 8 above it.
    const auto far = renderer().helpBounds(text, false, true, 1.0f, {1500, 900}, screen);
    EXPECT_EQ(far.getRight(), 1500 - 12);
    EXPECT_EQ(far.getBottom(), 900 - 8);
    // Flipping moves the tooltip but must not wrap its text differently.
    EXPECT_EQ(far.getWidth(), near.getWidth());

    // Narrower than the tooltip: clamped to the work area's width, starting at its left edge.
    const auto narrow = renderer().helpBounds(text, false, true, 1.0f, {130, 200}, {100, 0, 30, 1080});
    EXPECT_EQ(narrow.getX(), 100);
    EXPECT_EQ(narrow.getWidth(), 30);
}

TEST(HelpImage, HasTheThemeBackgroundInsideTransparentCorners)
{
    const auto text = EditorRenderer::helpText(0, false);
    // The bounds are computed first because renderHelp takes the finished size and does not choose
    // one.
    const auto bounds = renderer().helpBounds(text, false, true, 1.25f, {300, 200}, {0, 0, 1920, 1080});
    const auto image =
        renderer().renderHelp(text, false, true, 1.25f, bounds.getWidth(), bounds.getHeight(), 1920);
    EXPECT_EQ(image.getWidth(), bounds.getWidth());
    EXPECT_EQ(image.getHeight(), bounds.getHeight());
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);
    // Far enough in to clear the rounded corner and close enough to the edge to miss the text.
    const auto inside = image.getPixelAt(4, image.getHeight() - 4);
    // The background is slightly transparent. Colours are stored multiplied by alpha and converted
    // back on reading, which can shift them by a step, hence the tolerances.
    EXPECT_NEAR(inside.getAlpha(), 245, 1);
    EXPECT_NEAR(inside.getRed(), 0x1c, 2);
    EXPECT_NEAR(inside.getBlue(), 0x2c, 2);
    const auto light = renderer().renderHelp(text, false, false, 1.0f, 200, 60, 1920).getPixelAt(4, 56);
    EXPECT_NEAR(light.getRed(), 0xf3, 2);
}
