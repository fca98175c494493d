#pragma once

#include <complex>

namespace velsa
{

/** Design record of one Sing band: how three neighbouring resonators form the band, its power statistics
    and the equaliser section that applies its gain. */
struct SingingBandDesign
{
    std::complex<double> weightPrev{}; ///< weight c0 of resonator j in band j
    std::complex<double> weightNext{}; ///< weight c2 of resonator j + 2 in band j
    double powerNorm = 1.0;            ///< 1 / mean power gain of the band over 0..pi
    double dofRatio = 1.0;             ///< (mean power gain)^2 / mean squared power gain, in (0, 1]
    double releaseCoef = 0.0;          ///< per-sample decay of the band's gain envelope
    double sectionA1 = 0.0;            ///< first feedback coefficient of a peaking section, 0 for shelves
    double sectionC = 0.0;             ///< second feedback coefficient (peaking) or pole coefficient (shelf)
    double frequencyWeight = 1.0;      ///< band centre in Hz clamped to [200, 4000]
    double presenceBlend = 0.0;        ///< smoothstep((centre - 900) / 2600), 0..1
    int sectionType = 1;               ///< 0 low shelf, 1 peaking, 2 high shelf
};

/** Fixed design data of the Sing mode: 42 complex one-pole resonators combined into 40 overlapping bands
    on the warped scale ln(1 + f / 500) from 10 Hz to 19 kHz. Band 0 is the highest, band 39 the lowest.
    Everything is computed by prepare from the sample rate alone and never changes while audio runs. */
struct SingingFilterBank
{
    static constexpr int numResonators = 42;
    static constexpr int numBands = 40;

    std::complex<double> poles[numResonators]{}; ///< pole p_k; the resonator runs s = x - p_k s
    SingingBandDesign bandDesigns[numBands]{};
    alignas(32) double poleRe[numResonators]{}; ///< real parts of poles, for 4-wide loops
    alignas(32) double poleIm[numResonators]{}; ///< imaginary parts of poles
    int frameLength = 240;                      ///< samples per learning frame: ceil(0.005 x rate)
    int lookahead = 14; ///< synthesis delay: (int)(0.0003 x rate + 1), even, at most 64

    /** Designs the bank for a rate in [38000, 192000] Hz. Returns false and leaves the bank untouched for
        any other or non-finite rate. Heavy (about 40k complex evaluations): call only at set-up. */
    bool prepare(double sampleRate);
};

} // namespace velsa
