#pragma once

#include "engine/analysis/BandDesign.h"
#include "engine/analysis/ComplexDivision.h"
#include "engine/maths/ExpLog.h"
#include "engine/maths/Trigonometry.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace velsa
{

/** Pole p of the complex one-pole resonator z <- x - p z spanning the band edges `upper` > `lower`
    (radians per sample): radius from the half width, angle at the centre, stored negated. */
inline std::complex<double> resonatorPole(double upper, double lower) noexcept
{
    const double q = 0.5 / (1.0 - 0.5 * maths::cos((upper - lower) / 2.0));
    const double r = (1.0 - std::sqrt(1.0 - q * q)) / q;
    const double centre = (upper + lower) / 2.0;
    return {-r * maths::cos(centre), -r * maths::sin(centre)};
}

/** Weights of the outer resonators of a three-resonator band. */
struct BandWeights
{
    std::complex<double> prev; ///< weight of the first (higher) resonator
    std::complex<double> next; ///< weight of the third (lower) resonator
};

/** The two weights that make middle + prev x first + next x third vanish at DC and at Nyquist, from the
    three resonators' responses there (atDc[i] = 1 / (1 + p_i), atNyquist[i] = 1 / (1 - p_i)). */
inline BandWeights zeroEndWeights(const std::complex<double>* atDc,
                                  const std::complex<double>* atNyquist) noexcept
{
    const auto &u0 = atDc[0], &u1 = atDc[1], &u2 = atDc[2];
    const auto &t0 = atNyquist[0], &t1 = atNyquist[1], &t2 = atNyquist[2];
    const std::complex<double> det = u0 * t2 - t0 * u2;
    return {divideSmith(u2 * t1 - t2 * u1, det), divideSmith(t0 * u1 - u0 * t1, det)};
}

/** Response at the unit-circle point `e` of the band formed by the three resonators with poles p[0..2]:
    prev / (e + p0) + 1 / (e + p1) + next / (e + p2). */
inline std::complex<double> bandResponse(std::complex<double> prev, std::complex<double> next,
                                         const std::complex<double>* p, std::complex<double> e) noexcept
{
    return divideSmith(prev, e + p[0]) + divideSmith(std::complex<double>(1.0), e + p[1]) +
           divideSmith(next, e + p[2]);
}

/** Mean power gain of a band over a frequency grid and the mean of its square, by trapezoid sums with the
    power taken linear between grid points. Feed the grid in increasing frequency. */
struct BandMoments
{
    double firstOmega = 0.0, lastOmega = 0.0, lastPower = 0.0;
    double powerSum = 0.0, squareSum = 0.0;
    bool started = false;

    void add(double omega, double power) noexcept
    {
        if (!started)
        {
            started = true;
            firstOmega = omega;
        }
        else
        {
            const double h = omega - lastOmega;
            powerSum += (power + lastPower) * h;
            squareSum += (lastPower * lastPower + lastPower * power + power * power) * h;
        }
        lastOmega = omega;
        lastPower = power;
    }

    /** Sets the design's `powerNorm` (1 / mean power gain) and `dofRatio` (mean^2 / mean square). */
    template <class Design> void setNormalisation(Design& design) const noexcept
    {
        const double span = lastOmega - firstOmega;
        const double mean = powerSum / (2.0 * span);
        const double meanSquare = squareSum / (3.0 * span);
        design.powerNorm = 1.0 / mean;
        design.dofRatio = mean * mean / meanSquare;
    }
};

/** Samples per 5 ms learning frame at `sampleRate` Hz: ceil(0.005 x rate). */
inline int bankFrameLength(double sampleRate) noexcept
{
    return static_cast<int>(std::ceil(0.005 * sampleRate));
}

/** Look-ahead and synthesis delay at `sampleRate` Hz: (int)(0.0003 x rate + 1), rounded down to even. */
inline int bankLookahead(double sampleRate) noexcept
{
    return static_cast<int>(0.0003 * sampleRate + 1.0) & ~1;
}

/** Centre in Hz of the band with edges `upper` and `lower` (radians per sample). */
inline double bandCentreHz(double upper, double lower, double sampleRate) noexcept
{
    return (upper + lower) / 2.0 * sampleRate / (2.0 * std::numbers::pi);
}

/** Per-sample decay of a band's level follower: 40 ms plus 25 periods of the band centre. */
inline double bandReleaseCoef(double centreHz, double sampleRate) noexcept
{
    return maths::exp(-1.0 / ((0.04 + 25.0 / centreHz) * sampleRate));
}

/** Sets `design`'s section for band `b` of `bandCount` with edges `upper` > `lower` (radians per sample):
    the top band a high shelf at its lower edge, the bottom band a low shelf at its upper edge, peaking
    sections between, centred on the geometric mean of the pre-warped edges (bilinear frequency scale). */
inline void designSection(BandDesign& design, int b, int bandCount, double upper, double lower) noexcept
{
    if (b == 0)
    {
        const double o = 0.2586058410972409 * maths::tan(lower / 2.0);
        design.sectionType = SectionType::highShelf;
        design.sectionA1 = 0.0;
        design.sectionC = (o - 1.0) / (o + 1.0);
        return;
    }
    if (b == bandCount - 1)
    {
        const double o = 3.866888681853015 * maths::tan(upper / 2.0);
        design.sectionType = SectionType::lowShelf;
        design.sectionA1 = 0.0;
        design.sectionC = (o - 1.0) / (o + 1.0);
        return;
    }
    const double o = 3.866888681853015 * maths::tan((upper - lower) / 2.0);
    // The centre is 2 atan(s), s^2 the product of the pre-warped edges, and cos(2 atan s) = (1 - s^2) / (1 +
    // s^2).
    const double s2 = maths::tan(upper / 2.0) * maths::tan(lower / 2.0);
    design.sectionType = SectionType::peaking;
    design.sectionA1 = -2.0 * ((1.0 - s2) / (1.0 + s2)) / (1.0 + o);
    design.sectionC = (1.0 - o) / (1.0 + o);
}

/** The design data a channel's analysis and synthesis read, for one sample rate, in both channel kinds:
    `Resonators` complex one-pole resonators between band edges equally spaced on ln(1 + f / 500),
    combined three at a time into `Resonators - 2` bands with zeros at DC and at Nyquist (band 0 the
    highest), one `Design` record per band. Built by the owning bank's prepare, which supplies the edges
    and the band statistics; read-only while audio runs. */
template <int Resonators, class Design> struct ResonatorBank
{
    static constexpr int resonatorCount = Resonators;
    static constexpr int bandCount = Resonators - 2;
    static constexpr double minSampleRate = 38000.0;
    static constexpr double maxSampleRate = 192000.0;
    static constexpr int maxFrameLength = 960; ///< frameLength at the highest rate
    static constexpr int maxLookahead = 58;    ///< lookahead at the highest rate

    std::complex<double> poles[resonatorCount] = {}; ///< p_j; the resonator recursion is z <- x - p_j z
    Design bandDesigns[bandCount] = {};              ///< band 0 is the highest
    alignas(32) double poleRe[resonatorCount] = {};  ///< real parts of `poles`, for the vector path
    alignas(32) double poleIm[resonatorCount] = {};  ///< imaginary parts of `poles`
    int frameLength = 240;                           ///< samples per 5 ms learning frame, ceil(0.005 fs)
    int lookahead = 14;      ///< look-ahead and synthesis delay in samples, (int)(0.0003 fs + 1) made even
    double sampleRate = 0.0; ///< the rate the bank was designed for, 0 before

    /** Whether a bank can be built for `sampleRate`: finite and within 38000..192000 Hz. */
    static bool accepts(double sampleRate) noexcept
    {
        return std::isfinite(sampleRate) && sampleRate >= minSampleRate && sampleRate <= maxSampleRate;
    }

    /** The bank has been designed (for `sampleRate`). */
    bool designed() const noexcept { return accepts(sampleRate); }

protected:
    /** The frame and look-ahead lengths for `sampleRate`, and the resonators between the
        `resonatorCount + 1` band edges `edges` (radians per sample, highest first), with each one's
        response at DC (`atDc`) and at Nyquist (`atNyquist`). */
    void placeResonators(const double* edges, double rate, std::complex<double>* atDc,
                         std::complex<double>* atNyquist) noexcept
    {
        sampleRate = rate;
        frameLength = bankFrameLength(rate);
        lookahead = bankLookahead(rate);
        for (int j = 0; j < resonatorCount; ++j)
        {
            poles[j] = resonatorPole(edges[j], edges[j + 1]);
            poleRe[j] = poles[j].real();
            poleIm[j] = poles[j].imag();
            atDc[j] = divideSmith(1.0, 1.0 + poles[j]);
            atNyquist[j] = divideSmith(1.0, 1.0 - poles[j]);
        }
    }

    /** Band `b`'s weights, release coefficient and section from the edges and the resonators' end
        responses of placeResonators. Returns the band centre in Hz. */
    double designBand(int b, const double* edges, const std::complex<double>* atDc,
                      const std::complex<double>* atNyquist) noexcept
    {
        Design& design = bandDesigns[b];
        const BandWeights weights = zeroEndWeights(atDc + b, atNyquist + b);
        design.weightPrev = weights.prev;
        design.weightNext = weights.next;
        const double upper = edges[b + 1], lower = edges[b + 2];
        const double centreHz = bandCentreHz(upper, lower, sampleRate);
        design.releaseCoef = bandReleaseCoef(centreHz, sampleRate);
        designSection(design, b, bandCount, upper, lower);
        return centreHz;
    }
};

} // namespace velsa
