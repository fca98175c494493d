// The parameter mappings the editor's drawing needs: the shared physical values, and the mode the mode
// selector shows.
#pragma once

#include "model/Parameters.h"

#include <algorithm>
#include <cmath>

namespace ovalin_ui::parameter_display
{

using velsa::parameters::physicalValue;

/** Mode number shown for a Denoise Mode value: nearbyint(2 v) clamped to 0..2 (halves to even,
    unlike the parameter's own rounding); non-finite values give 0. */
inline int modeNumber(double normalized)
{
    const double m = std::nearbyint(normalized * 2.0);
    return std::isfinite(m) ? static_cast<int>(std::clamp(m, 0.0, 2.0)) : 0;
}

} // namespace ovalin_ui::parameter_display
