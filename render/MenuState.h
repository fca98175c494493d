// What the settings menu shows, its rows and their geometry.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace ovalin_ui
{

/** What choosing a row of the settings menu does: MenuRow::action. */
namespace menu_action
{

enum : std::int32_t
{
    lightTheme = 1,
    darkTheme = 2,
    scale100 = 100,
    scale125 = 101,
    scale150 = 102,
    productInfo = 200, ///< the disabled row with the product name and version
    english = 300,
    chinese = 301,
    helpToggle = 400,
};

} // namespace menu_action

/** One row of the settings menu; `y` and `height` in base pixels of the menu. */
struct MenuRow
{
    std::int32_t action = 0;
    juce::String text;
    bool enabled = true;
    bool ticked = false; ///< draws a tick mark
    float y = 0.0f;
    float height = 0.0f;
};

/** What the settings menu shows; filled by the View when the menu opens. */
struct MenuState
{
    bool dark = false;
    bool chinese = false;
    bool helpTooltips = false;
    float scale = 1.0f;       ///< the UI scale, 1, 1.25 or 1.5
    float time = 0.0f;        ///< seconds since the menu opened (opening animation)
    float highlight[10] = {}; ///< highlight amount per row, 0..1
};

/** Rows with their geometry and the menu size in base pixels. */
struct MenuLayout
{
    std::vector<MenuRow> rows;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

} // namespace ovalin_ui
