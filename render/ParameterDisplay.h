#pragma once

// The parameter mappings the editor's drawing needs, kept in one place so they
// can follow the plug-in's shared definitions.

#include <algorithm>
#include <cmath>

namespace ovalin_ui::parameter_display
{
/// Physical value of parameter `index` for a normalized value: whole numbers 0..100
/// (indices 0, 1), whole dB -60..0 (2, 3), mode 0..2 (4), 0 or 1 (5), whole dB 0..60 (6).
inline float physicalValue(int index, double normalized)
{
    const double n = std::isfinite(normalized) ? std::clamp(normalized, 0.0, 1.0) : 0.0;
    if (index == 6)
        return (float)std::round(n * 60.0);
    float minimum = 0.0f, range = 100.0f;
    if (index == 2 || index == 3)
        minimum = -60.0f, range = 60.0f;
    else if (index == 4)
        range = 2.0f;
    else if (index == 5)
        range = 1.0f;
    float v = (float)n * range;
    v = (v + minimum) - minimum;
    v = std::floor(v + 0.5f);
    return std::clamp(v + minimum, minimum, minimum + range);
}

/// Mode number shown for a Denoise Mode value: nearbyint(2 v) clamped to 0..2 (halves to even).
inline int modeNumber(double normalized)
{
    const double m = std::nearbyint(normalized * 2.0);
    return std::isfinite(m) ? (int)std::clamp(m, 0.0, 2.0) : 0;
}
} // namespace ovalin_ui::parameter_display
