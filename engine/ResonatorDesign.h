#pragma once

#include "engine/ComplexDivision.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace velsa
{

/** Pole p of the complex one-pole resonator z <- x - p z spanning the band edges `upper` > `lower`
    (radians per sample): radius from the half width, angle at the centre, stored negated. */
inline std::complex<double> resonatorPole(double upper, double lower) noexcept
{
    const double q = 0.5 / (1.0 - 0.5 * std::cos((upper - lower) / 2.0));
    const double r = (1.0 - std::sqrt(1.0 - q * q)) / q;
    const double centre = (upper + lower) / 2.0;
    return {-r * std::cos(centre), -r * std::sin(centre)};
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
    return std::exp(-1.0 / ((0.04 + 25.0 / centreHz) * sampleRate));
}

/** The synthesis section that applies one band's gain. */
struct BandSection
{
    int type = 1;    ///< 2 high shelf, 1 peaking, 0 low shelf
    double a1 = 0.0; ///< first feedback coefficient, peaking sections only
    double c = 0.0;  ///< all-pass coefficient
};

/** Section of band `b` of `bandCount` with edges `upper` > `lower` (radians per sample): the top band a high
    shelf at its lower edge, the bottom band a low shelf at its upper edge, peaking sections between, centred
    on the geometric mean of the pre-warped edges (bilinear frequency scale). */
inline BandSection bandSection(int b, int bandCount, double upper, double lower) noexcept
{
    if (b == 0)
    {
        const double o = 0.2586058410972409 * std::tan(lower / 2.0);
        return {2, 0.0, (o - 1.0) / (o + 1.0)};
    }
    if (b == bandCount - 1)
    {
        const double o = 3.866888681853015 * std::tan(upper / 2.0);
        return {0, 0.0, (o - 1.0) / (o + 1.0)};
    }
    const double o = 3.866888681853015 * std::tan((upper - lower) / 2.0);
    const double centre = 2.0 * std::atan(std::sqrt(std::tan(upper / 2.0) * std::tan(lower / 2.0)));
    return {1, -2.0 * std::cos(centre) / (1.0 + o), (1.0 - o) / (1.0 + o)};
}

} // namespace velsa
