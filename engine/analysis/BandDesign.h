#pragma once

#include <complex>

namespace velsa
{

/** The synthesis section that applies a band's gain. */
enum class SectionType : int
{
    lowShelf = 0,  ///< the lowest band: gain g^2 below its corner
    peaking = 1,   ///< the bands between: gain g at the band centre
    highShelf = 2, ///< the highest band: gain g^2 above its corner
};

/** Design record of one band, the same in both channel kinds: how three neighbouring resonators form
    the band, its power statistics for white input, its level release and the synthesis section that
    applies its gain. Plain data, copied into each band's state. */
struct BandDesign
{
    std::complex<double> weightPrev;                ///< weight of the band's first (higher) resonator
    std::complex<double> weightNext;                ///< weight of its third (lower) resonator
    double powerNorm = 1.0;                         ///< 1 / mean power gain of the band for white input
    double dofRatio = 1.0;                          ///< (mean power gain)^2 / mean squared power gain
    double releaseCoef = 0.0;                       ///< per-sample decay of the band's level follower
    double sectionA1 = 0.0;                         ///< first feedback coefficient, peaking sections only
    double sectionC = 0.0;                          ///< all-pass coefficient of the section
    SectionType sectionType = SectionType::peaking; ///< high shelf (band 0), peaking, low shelf (last)
};

} // namespace velsa
