#pragma once

#include <complex>

namespace velsa
{

/** Design data of one analysis band and of its synthesis section. Plain data, copied into each band. */
struct VoiceBandDesign
{
    std::complex<double> weightPrev; ///< c_b: weight of resonator b
    std::complex<double> weightNext; ///< d_b: weight of resonator b+2
    double powerNorm = 1.0;          ///< 1 / mean power gain of the band filter for white input
    double dofRatio = 1.0;           ///< effective degrees of freedom per sample of the band power
    double releaseCoef = 0.0;        ///< per-sample decay of the band level follower
    double sectionA1 = 0.0;          ///< synthesis coefficient a1 (peaking sections only)
    double sectionC = 0.0;           ///< synthesis all-pass coefficient c
    int sectionType = 1;             ///< 2 high shelf (band 0), 1 peaking, 0 low shelf (band 59)
};

/** The talk-mode analysis bank for one sample rate: 62 complex one-pole resonators, combined three at a
    time into 60 band filters with zeros at DC and Nyquist, their white-noise statistics, release times and
    the synthesis section coefficients. Built once by prepare(); read-only while audio runs. */
struct VoiceFilterBank
{
    static constexpr int resonatorCount = 62;
    static constexpr int bandCount = 60;
    static constexpr double minSampleRate = 38000.0;
    static constexpr double maxSampleRate = 192000.0;
    static constexpr int maxFrameLength = 960; ///< frame length at 192 kHz
    static constexpr int maxLookahead = 58;    ///< look-ahead at 192 kHz
    static constexpr int sectionLowShelf = 0;
    static constexpr int sectionPeaking = 1;
    static constexpr int sectionHighShelf = 2;

    std::complex<double> poles[resonatorCount]; ///< p_j; the resonator recursion is z <- x - p_j z
    VoiceBandDesign bandDesigns[bandCount];     ///< band 0 is the highest, band 59 the lowest
    double poleRe[resonatorCount] = {};         ///< real parts of `poles`, for the vector path
    double poleIm[resonatorCount] = {};         ///< imaginary parts of `poles`
    int frameLength = 240;                      ///< samples per 5 ms analysis frame, ceil(0.005 fs)
    int lookahead = 14;                         ///< look-ahead and output delay in samples (even)

    /** Builds the bank for `sampleRate` in Hz. Returns false, leaving the bank untouched, when the rate is
        not finite or lies outside 38000..192000 Hz. Not for the audio thread (integrates the band
        statistics on a 2000-point grid). */
    bool prepare(double sampleRate) noexcept;

    /** Band edge m = 0..62 in radians per sample: 19 kHz (m = 0) down to 10 Hz (m = 62), equally spaced
        on ln(1 + f / 500). */
    static double edge(int m, double sampleRate) noexcept;
};

} // namespace velsa
