#pragma once

#include "engine/analysis/ResonatorDesign.h"

namespace velsa
{

/** Design record of one Sing band: the shared band design plus what the Sing gain curve weighs by. */
struct SingingBandDesign : BandDesign
{
    double frequencyWeight = 1.0; ///< band centre in Hz clamped to [200, 4000]
    double presenceBlend = 0.0;   ///< smoothstep((centre - 900) / 2600), 0..1
};

/** Fixed design data of the Sing mode: 42 complex one-pole resonators combined into 40 overlapping bands
    on the warped scale ln(1 + f / 500) from 10 Hz to 19 kHz. Band 0 is the highest, band 39 the lowest.
    Everything is computed by prepare from the sample rate alone and never changes while audio runs. */
struct SingingFilterBank : ResonatorBank<42, SingingBandDesign>
{
    /** Designs the bank for a rate in [38000, 192000] Hz. Returns false and leaves the bank untouched for
        any other or non-finite rate. Heavy (about 40k complex evaluations): call only at set-up. */
    bool prepare(double rate);
};

} // namespace velsa
