// The settings menu and the help tooltip: their contents, layout and drawing.
#include "render/EditorRenderer.h"

#include "render/Fonts.h"
#include "render/Texts.h"

#include <algorithm>
#include <cmath>

namespace ovalin_ui
{

namespace
{

// In base pixels; helpLayout multiplies it by the UI scale itself, because the tooltip is drawn
// without a scaling transform, unlike the menu.
constexpr float helpFontHeight = 21.387575f;

// Font height of a menu row in base pixels; the disabled version row is smaller.
float rowFontHeight(bool enabled)
{
    // menuLayout measures with this height and drawMenuRow draws with it, so the menu width
    // follows any change made here.
    return enabled ? 20.375f : 17.25f;
}

// A group of rows ends after these indices: a gap in the layout, a separator in the drawing.
bool endsGroup(size_t row)
{
    // The indices follow the row order built in menuRows: themes 0-1, languages 2-3, scales 4-6,
    // help toggle 7, version row 8. Inserting or moving a row there means changing these numbers
    // too.
    return row == 1 || row == 3 || row == 6 || row == 7;
}

struct MenuColours
{
    juce::Colour background, border, separator, highlight, text;
};

const MenuColours& menuColours(bool dark)
{
    static const MenuColours darkTheme{juce::Colour(0xff232325), juce::Colour(0xff49494d),
                                       juce::Colour(0xff606064), juce::Colour(0xff414145),
                                       juce::Colour(0xffe6efeb)};
    static const MenuColours lightTheme{juce::Colour(0xfff4f6f8), juce::Colour(0xffc5cdd4),
                                        juce::Colour(0xffbdc3ca), juce::Colour(0xffe1e8ed),
                                        juce::Colour(0xff27333a)};
    return dark ? darkTheme : lightTheme;
}

juce::Colour helpBackground(bool dark)
{
    return juce::Colour(dark ? 0xff1c232c : 0xfff3f5f8).withAlpha(static_cast<juce::uint8>(245));
}
juce::Colour helpBorder(bool dark)
{
    return juce::Colour(dark ? 0xff556271 : 0xffbac3cc);
}
juce::Colour helpTextColour(bool dark)
{
    return juce::Colour(dark ? 0xfff4f7fb : 0xff25303b);
}

// Line breaks between any two characters, as Chinese text wraps. JUCE's own layout on this
// platform breaks at white space only and would run a Chinese sentence past `maxWidth`.
juce::String wrapByCharacter(const juce::String& text, const juce::Font& font, float maxWidth)
{
    const juce::String noLineStart = juce::String::fromUTF8("，。、；：？！）》」』,.;:?!)");
    juce::String wrapped, line;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '\n')
        {
            wrapped << line << '\n';
            line.clear();
            continue;
        }
        // An empty line accepts any character, so one wider than `maxWidth` still gets a line of
        // its own and no blank line is put before it.
        if (line.isNotEmpty() && font.getStringWidthFloat(line + juce::String::charToString(c)) > maxWidth)
        {
            // Closing punctuation never starts a line: it takes the last character along.
            juce::String carried;
            // The length check leaves at least one character behind, so carrying never produces an
            // empty line.
            if (noLineStart.containsChar(c) && line.length() > 1)
            {
                carried = line.getLastCharacters(1);
                line = line.dropLastCharacters(1);
            }
            wrapped << line.trimEnd() << '\n';
            line = carried.trimStart();
            // A space that overflows is swallowed by the break instead of indenting the next line.
            if (line.isEmpty() && juce::CharacterFunctions::isWhitespace(c))
                continue;
        }
        line << juce::String::charToString(c);
    }
    return wrapped + line;
}

float helpMaxWidth(float workWidth, float scale)
{
    // The 24 * scale taken off is the side padding helpBounds adds back, so text of full width
    // still fits the work area: at scale 1 a 400 px area gives 376, and 376 + 24 = 400. Wide areas
    // stop at 480 * scale, and the floor of 20 keeps the width positive in tiny ones.
    return std::max(20.0f, std::min(workWidth - 24.0f * scale, 480.0f * scale));
}

} // namespace

std::vector<MenuRow> EditorRenderer::menuRows(const MenuState& s)
{
    // The tolerance absorbs float rounding; a scale matching none of the three, such as 1.1,
    // leaves all the scale rows unticked.
    const auto scaleIs = [&](float v) { return std::abs(s.scale - v) < 0.01f; };
    // The position in this list matters as well as the action: endsGroup, the animation delay and
    // MenuState::highlight all go by row index.
    std::vector<MenuRow> rows = {
        {menu_action::lightTheme, labels::light.text(s.chinese), true, !s.dark},
        {menu_action::darkTheme, labels::dark.text(s.chinese), true, s.dark},
        {menu_action::english, "English", true, !s.chinese},
        {menu_action::chinese, juce::String::fromUTF8("简体中文"), true, s.chinese},
        {menu_action::scale100, "100%", true, scaleIs(1.0f)},
        {menu_action::scale125, "125%", true, scaleIs(1.25f)},
        {menu_action::scale150, "150%", true, scaleIs(1.5f)},
        {menu_action::helpToggle, labels::helpTooltips.text(s.chinese), true, s.helpTooltips},
        {menu_action::productInfo, juce::String("Velsa De-Noise") + " v" + VELSA_VERSION_TEXT, false, false},
    };
    // Stacks the rows from an 8 px top margin. Rows 0 and 1 start at 8 and 53, then the group gap
    // puts row 2 at 53 + 45 + 10 = 108; the version row starts at 408 and ends at 448.
    float y = 8.0f;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        rows[i].y = y;
        rows[i].height = rows[i].enabled ? 45.0f : 40.0f;
        y += rows[i].height + (endsGroup(i) ? 10.0f : 0.0f);
    }
    return rows;
}

MenuLayout EditorRenderer::menuLayout(const MenuState& state)
{
    MenuLayout layout;
    layout.rows = menuRows(state);
    int widest = 250;
    for (const auto& row : layout.rows)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText(fonts::forText(row.text, rowFontHeight(row.enabled), false), row.text, 0.0f,
                             0.0f);
        // The -1 takes in all glyphs, and `true` counts white space as well.
        const float textWidth = glyphs.getBoundingBox(0, -1, true).getWidth();
        // The factor 1.04 leaves room for the growth of a fully highlighted row in drawMenuRow,
        // and the constant covers margins and, for enabled rows, the tick. Text 200 wide needs
        // ceil(208 + 67.5) = 276, which gives a menu 292 wide.
        widest =
            std::max(widest, static_cast<int>(std::ceil(textWidth * 1.04f + (row.enabled ? 67.5f : 47.5f))));
    }
    layout.width = widest + 16;
    if (!layout.rows.empty())
        layout.height = static_cast<int>(layout.rows.back().y + layout.rows.back().height) + 8;
    return layout;
}

// Passing `given` reuses a layout already computed, so the picture matches the geometry its caller
// holds; with null the layout is built from `state`. A menu without area yields a null image.
juce::Image EditorRenderer::renderMenu(const MenuState& state, float scale, const MenuLayout* given) const
{
    const MenuLayout computed = given == nullptr ? menuLayout(state) : MenuLayout{};
    const MenuLayout& layout = given == nullptr ? computed : *given;
    // Rounded up so that a fractional size never cuts the border: 266 base pixels at 1.25 are
    // 332.5 and become 333.
    const int width = static_cast<int>(std::ceil(static_cast<float>(layout.width) * scale));
    const int height = static_cast<int>(std::ceil(static_cast<float>(layout.height) * scale));
    if (width <= 0 || height <= 0)
        return {};
    // Cleared to transparent, so the corners outside the rounded background stay see-through.
    juce::Image menu(juce::Image::ARGB, width, height, true);
    juce::Graphics g(menu);
    g.addTransform(juce::AffineTransform::scale(scale));
    drawMenuBackground(g, layout.width, layout.height, state.dark);
    const auto& colours = menuColours(state.dark);
    for (size_t i = 0; i < layout.rows.size(); ++i)
    {
        const auto& row = layout.rows[i];
        {
            // Ends with the inner block, so the separator below is drawn in menu coordinates
            // again, without the row's clip and translation.
            juce::Graphics::ScopedSaveState saved(g);
            // Must come before the translation, as the rectangle is in menu coordinates. It keeps
            // a row that grows or slides from painting over its neighbours.
            g.reduceClipRegion(
                juce::Rectangle<float>(8.0f, row.y, static_cast<float>(layout.width) - 16.0f, row.height)
                    .getSmallestIntegerContainer());
            g.addTransform(juce::AffineTransform::translation(8.0f, row.y));
            // Each row starts 0.018 s after the one above. Rows beyond the highlight array count
            // as not highlighted.
            drawMenuRow(g, layout.width - 16, static_cast<int>(row.height), row.text, row.enabled, row.ticked,
                        state.dark, state.time, static_cast<float>(i) * 0.018f,
                        i < std::size(state.highlight) ? state.highlight[i] : 0.0f);
        }
        if (endsGroup(i))
        {
            // The line sits in the middle of the 10 px gap from menuRows: row 1 ends at 98, the
            // line is at 103 and row 2 starts at 108.
            g.setColour(colours.separator);
            g.fillRect(juce::Rectangle<float>(8.0f, row.y + row.height + 5.0f,
                                              static_cast<float>(layout.width) - 16.0f, 1.0f));
        }
    }
    return menu;
}

void EditorRenderer::drawMenuBackground(juce::Graphics& g, int width, int height, bool dark)
{
    const auto& colours = menuColours(dark);
    // Inset by half a pixel so the 1 px outline, centred on this edge, lies wholly inside the
    // image.
    const juce::Rectangle<float> box(0.5f, 0.5f, static_cast<float>(width) - 1.0f,
                                     static_cast<float>(height) - 1.0f);
    g.setGradientFill(juce::ColourGradient(colours.background.brighter(0.025f), 0.0f, 0.0f,
                                           colours.background, 0.0f, static_cast<float>(height), false));
    g.fillRoundedRectangle(box, 12.0f);
    g.setColour(colours.border);
    g.drawRoundedRectangle(box, 12.0f, 1.0f);
}

void EditorRenderer::drawMenuRow(juce::Graphics& g, int width, int height, const juce::String& text,
                                 bool enabled, bool ticked, bool dark, float time, float delay,
                                 float highlight)
{
    const auto& colours = menuColours(dark);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Progress of the opening animation, 0 until the row's delay has passed and 1 after another
    // 0.24 s. Row 8 waits 0.144 s, so the whole menu is at rest after 0.384 s.
    const float p = std::clamp((time - delay) / 0.24f, 0.0f, 1.0f);
    const float a = 1.0f - std::pow(1.0f - p, 3.0f); // cubic ease-out
    const float m = enabled ? a : 0.47f * a;
    // The row opens at 90 % of its size and grows by up to 4 % when highlighted. The font height
    // uses the same factor, so text and box scale together.
    const float k = (1.0f + 0.04f * highlight) * (0.9f + 0.1f * a);
    const float bw = (w - 17.5f) * k, bh = (h - 7.5f) * k;
    const float x = (w - 17.5f - bw) / 2.0f + 8.75f;
    // Centres the scaled box in the row and lets it rise by 6.25 px while it fades in. At rest a
    // row 45 high has its box at y = 3.75, 37.5 high.
    const float y = (h - 7.5f - bh) / 2.0f + 3.75f + (1.0f - a) * 6.25f;

    if (highlight > 0.0f)
    {
        g.setColour(colours.highlight.withAlpha(highlight * m));
        g.fillRoundedRectangle(x, y, bw, bh, 8.75f);
    }
    // Leaves 15 px on either side, and 30 more for the tick in enabled rows. fonts::drawLine does
    // not cut text to this width; it is menuLayout that makes the menu wide enough.
    float textWidth = std::max(bw - 30.0f, 0.0f);
    if (enabled)
        textWidth = std::max(textWidth - 30.0f, 0.0f);
    g.setColour(colours.text.withAlpha(m));
    fonts::drawLine(g, text, fonts::forText(text, rowFontHeight(enabled) * k, false),
                    juce::Rectangle<float>(x + 15.0f, y, textWidth, std::max(bh, 0.0f)),
                    juce::Justification::centredLeft);
    if (ticked)
    {
        const float cx = x + bw - 21.25f, cy = y + bh / 2.0f;
        juce::Path tick;
        tick.startNewSubPath(cx - 7.5f, cy);
        tick.lineTo(cx - 2.5f, cy + 5.0f);
        tick.lineTo(cx + 6.25f, cy - 5.0f);
        g.strokePath(
            tick, juce::PathStrokeType(2.125f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

juce::String EditorRenderer::helpText(int index, bool chinese)
{
    // An index outside the table gives an empty text.
    if (index < 0 || index >= static_cast<int>(std::size(helpTexts)))
        return {};
    return helpTexts[index].text(chinese);
}

juce::Font EditorRenderer::helpFont(bool chinese, float height) const
{
    if (chinese)
        return fonts::chinese(height, false);
    // Without a loaded typeface, English help falls back to JUCE's default font.
    if (typeface != nullptr)
        return juce::Font(typeface).withHeight(height);
    return juce::Font(height);
}

// helpBounds sizes the tooltip with this layout and renderHelp draws it, so both need the same
// text, language, scale and width, or the lines break differently from the measured box. `dark`
// affects the colour only.
juce::TextLayout EditorRenderer::helpLayout(const juce::String& text, bool chinese, bool dark, float scale,
                                            float maxWidth) const
{
    const auto font = helpFont(chinese, helpFontHeight * scale);
    juce::AttributedString attributed;
    attributed.append(chinese ? wrapByCharacter(text, font, maxWidth) : text, font, helpTextColour(dark));
    attributed.setWordWrap(chinese ? juce::AttributedString::byChar : juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout(attributed, maxWidth);
    return layout;
}

juce::Rectangle<int> EditorRenderer::helpBounds(const juce::String& text, bool chinese, bool dark,
                                                float scale, juce::Point<int> point,
                                                juce::Rectangle<int> area) const
{
    const auto layout =
        helpLayout(text, chinese, dark, scale, helpMaxWidth(static_cast<float>(area.getWidth()), scale));
    const int bw = static_cast<int>(std::ceil(24.0f * scale + layout.getWidth()));
    const int bh = static_cast<int>(std::ceil(16.0f * scale + layout.getHeight()));
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // Opens towards the roomier side: left of the pointer in the right half of the area, else
    // right of it. At scale 1 in an area from 0 to 1920, a 300 px box for x = 1500 starts at 1500
    // - 300 - 12 = 1188, and for x = 100 at 118.
    int left = point.x > x + w / 2 ? static_cast<int>(static_cast<float>(point.x - bw) - 12.0f * scale)
                                   : static_cast<int>(static_cast<float>(point.x) + 18.0f * scale);
    // A box wider than the area is pinned to its left edge, and the returned size is cut to the
    // area; the vertical clamp works alike.
    left = std::clamp(left, x, x + std::max(w - bw, 0));
    int top = point.y > y + h / 2 ? static_cast<int>(static_cast<float>(point.y - bh) - 8.0f * scale)
                                  : static_cast<int>(static_cast<float>(point.y) + 12.0f * scale);
    top = std::clamp(top, y, y + std::max(h - bh, 0));
    return {left, top, std::min(bw, w), std::min(bh, h)};
}

// `width` and `height` are meant to be the size from helpBounds, and `workWidth` the width of the
// area given to it.
juce::Image EditorRenderer::renderHelp(const juce::String& text, bool chinese, bool dark, float scale,
                                       int width, int height, int workWidth) const
{
    if (width <= 0 || height <= 0)
        return {};
    juce::Image help(juce::Image::ARGB, width, height, true);
    juce::Graphics g(help);
    const juce::Rectangle<float> box(0.5f, 0.5f, static_cast<float>(width) - 1.0f,
                                     static_cast<float>(height) - 1.0f);
    g.setColour(helpBackground(dark));
    g.fillRoundedRectangle(box, 6.0f * scale);
    g.setColour(helpBorder(dark));
    g.drawRoundedRectangle(box, 6.0f * scale, std::max(0.5f, scale));
    const auto layout =
        helpLayout(text, chinese, dark, scale, helpMaxWidth(static_cast<float>(workWidth), scale));
    // The padding mirrors the 24 and 16 * scale added in helpBounds, shifted by the half-pixel
    // inset of the box. The line breaks are already fixed by helpLayout.
    layout.draw(g, juce::Rectangle<float>(12.0f * scale + 0.5f, 8.0f * scale + 0.5f,
                                          std::max(static_cast<float>(width) - 1.0f - 24.0f * scale, 0.0f),
                                          std::max(static_cast<float>(height) - 1.0f - 16.0f * scale, 0.0f)));
    return help;
}

} // namespace ovalin_ui
