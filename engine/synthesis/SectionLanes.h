#pragma once

#include "engine/analysis/BandDesign.h"

namespace velsa
{

/** The coefficients of a channel's synthesis sections as the 8-lane wavefront loads them, band 8 j + i in
    lane i of group j, zero outside the peaking bands; and whether the bands have the usual layout (band 0
    a high shelf, the last band a low shelf, peaking bands between). Taken from the band designs when the
    channel is prepared; the designs do not change afterwards. */
template <int Bands> struct SectionLanes
{
    static constexpr int lanes = 8;
    static constexpr int groups = (Bands + lanes - 1) / lanes;

    alignas(64) double a1[groups][lanes] = {};   ///< sectionA1
    alignas(64) double c[groups][lanes] = {};    ///< sectionC
    alignas(64) double half[groups][lanes] = {}; ///< (1 - sectionC) / 2
    bool usual = false;

    /** Takes the designs of all bands, `design(b)` giving band b's. */
    template <class Design> void take(Design design) noexcept
    {
        usual = design(0).sectionType == SectionType::highShelf &&
                design(Bands - 1).sectionType == SectionType::lowShelf;
        for (int b = 0; b < groups * lanes; ++b)
        {
            const bool peaking = b >= 1 && b <= Bands - 2;
            if (peaking && design(b).sectionType != SectionType::peaking)
                usual = false;
            a1[b / lanes][b % lanes] = peaking ? design(b).sectionA1 : 0.0;
            c[b / lanes][b % lanes] = peaking ? design(b).sectionC : 0.0;
            half[b / lanes][b % lanes] = peaking ? (1.0 - design(b).sectionC) * 0.5 : 0.0;
        }
    }
};

} // namespace velsa
