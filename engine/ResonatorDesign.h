#pragma once

#include "engine/ComplexDivision.h"

#include <cmath>
#include <complex>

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

} // namespace velsa
