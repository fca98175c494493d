// The colours of the two themes.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ovalin_ui
{

/** The colours of one theme, chosen once per frame. */
struct Palette
{
    juce::Colour backgroundColour, panelColour, panelLightColour, panelDarkColour, textColour, mutedColour,
        accentColour, warmColour, edgeColour, shadowColour;
    juce::Colour reductionCurve; ///< the thin per-band reduction curve of the spectrum panel
};

/** The dark or the light palette. */
inline const Palette& palette(bool dark)
{
    static const Palette darkTheme{
        juce::Colour(0xff191b20), juce::Colour(0xff23262d), juce::Colour(0xff383c44),
        juce::Colour(0xff454953), juce::Colour(0xfff6f7fa), juce::Colour(0xffb1b8c2),
        juce::Colour(0xff74bbff), juce::Colour(0xffffb377), juce::Colour(0xff555963),
        juce::Colour(0xff101115), juce::Colour(0xff9ad4c4)};
    static const Palette lightTheme{
        juce::Colour(0xfff5f5f7), juce::Colour(0xffefeff1), juce::Colour(0xfffafafc),
        juce::Colour(0xffdedee1), juce::Colour(0xff11141a), juce::Colour(0xff62646a),
        juce::Colour(0xff0076da), juce::Colour(0xffdf8732), juce::Colour(0xffffffff),
        juce::Colour(0xffa4a4aa), juce::Colour(0xff376858)};
    return dark ? darkTheme : lightTheme;
}

} // namespace ovalin_ui
