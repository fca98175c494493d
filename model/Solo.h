// The solo signals: what the user can listen to instead of the processed output.
#pragma once

#include <cstdint>

namespace velsa::solo
{

/** Numbered as the editor's three solo buttons and the shared `monitorMode` count them. Names kept from
    elsewhere mean the same: `monitorMode` and the solo mix's fields hold this choice, the editor's
    "monitor", "below" and "removed" are the buttons of solo 1, 2 and 3, and "audition" is the press on
    one. */
enum Signal : std::int32_t
{
    off = 0,             ///< no solo: the processed output
    allRemoved = 1,      ///< everything de-noising, limiting and the expander removed
    belowThreshold = 2,  ///< the signal below the SFE threshold, before the expander
    expanderRemoved = 3, ///< only what the expander removed (silent at 0 dB range)
};

inline constexpr int signalCount = 4; ///< with `off`

} // namespace velsa::solo
