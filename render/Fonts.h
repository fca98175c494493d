// Font choice for the editor's texts and single-line text drawing.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ovalin_ui::fonts
{

/** True when every character of `text` is 7-bit ASCII (the empty text too). */
bool isPlainAscii(const juce::String& text);

/** "Segoe UI" where installed, else an installed Latin sans-serif in its place.
    Decided once per process. */
const juce::String& latinFamily();

/** "Microsoft YaHei UI" where installed, else an installed sans-serif covering
    Simplified Chinese. Decided once per process. */
const juce::String& chineseFamily();

/** The label font for `text`: the Latin family for pure ASCII, else the Chinese one. */
juce::Font forText(const juce::String& text, float height, bool bold);

/** The Latin or the Chinese family at `height`, bold or plain. A Chinese family without a bold
    weight of its own is made bold by overstriking. */
juce::Font latin(float height, bool bold);
juce::Font chinese(float height, bool bold);

/** Draws `text` as one whole line of glyphs justified in `box`. Unlike Graphics::drawText it
    never drops the glyphs that overflow the box. */
void drawLine(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> box,
              juce::Justification justification);

} // namespace ovalin_ui::fonts
