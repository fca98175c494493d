/*
 * Looks up control rectangles and finds the control under a point.
 */
#include "render/Controls.h"

namespace ovalin_ui
{

juce::Rectangle<float> bounds(Control control)
{
    const ControlInfo& c = controlInfo(control);
    return {c.x, c.y, c.width, c.height};
}

const ControlInfo* controlAt(float x, float y)
{
    // Buttons are tried before knobs: (580, 430) lies in both mainKnob and minus, and minus wins.
    for (const bool knobs : {false, true})
        for (const ControlInfo& c : controls)
            if ((c.kind == ControlKind::knob) == knobs && bounds(c.control).contains(x, y))
                return &c;
    return nullptr;
}

} // namespace ovalin_ui
