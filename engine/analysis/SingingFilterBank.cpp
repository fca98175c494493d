/*
 * Designs the Sing bank from the sample rate alone. prepare places the resonators between 43 band
 * edges, then takes the bands in turn: it designs the weights, sums the power response over a
 * frequency grid shared by all bands, and derives the normalisation and the gain-curve weights
 * from that.
 */
#include "engine/analysis/SingingFilterBank.h"

#include "engine/analysis/ResonatorDesign.h"
#include "engine/maths/ExpLog.h"
#include "engine/maths/Trigonometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velsa
{
namespace
{
using Complex = std::complex<double>;

Complex multiply(Complex a, Complex b) noexcept
{
    // Plain four-product formula, without the infinity and NaN recovery that std::complex
    // multiplication may carry.
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

double smoothstep(double t) noexcept
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

constexpr int numEdges = SingingFilterBank::resonatorCount + 1;
constexpr int gridSize = 1001;
constexpr double twoPi = 2.0 * std::numbers::pi;
} // namespace

bool SingingFilterBank::prepare(double rate)
{
    if (!accepts(rate))
        return false;

    *this = SingingFilterBank{};

    // Edges equally spaced on ln(1 + f / 500) from 10 Hz to 19 kHz, stored highest first.
    double edges[numEdges];
    for (int i = 0; i < numEdges; ++i)
    {
        // i = 0 gives 500 x 0.02 = 10 Hz and i = 42 gives 500 x 38 = 19000 Hz.
        const double hz = 500.0 * maths::expm1(i * 3.6437590188334665 / 42.0 + 0.019802627296179712);
        edges[numEdges - 1 - i] = twoPi * hz / rate;
    }

    Complex atDc[resonatorCount], atNyquist[resonatorCount];
    placeResonators(edges, rate, atDc, atNyquist);

    // Grid dense at low frequencies; the compensated log1p makes its last point land on pi.
    const double y = rate / 1000.0;
    const double z = maths::log(1.0 + y) - ((1.0 + y) - 1.0 - y) / (1.0 + y);
    double omega[gridSize];
    Complex unit[gridSize], difference[gridSize];
    // Set apart because the formula below would give a slightly negative frequency at m = 0.
    omega[0] = 0.0;
    for (int m = 1; m < gridSize; ++m)
        omega[m] = (twoPi * 500.0 / rate) * maths::expm1(z * (2.0 * m - 1.0) / 1999.0);
    for (int m = 0; m < gridSize; ++m)
    {
        unit[m] = {maths::cos(omega[m]), maths::sin(omega[m])};
        // The two-sample input difference, zero at DC and Nyquist; the same for every band, so
        // computed once.
        difference[m] = multiply(unit[m], unit[m]) - 1.0;
    }

    for (int j = 0; j < bandCount; ++j)
    {
        auto& band = bandDesigns[j];
        const double centreHz = designBand(j, edges, atDc, atNyquist);

        BandMoments moments;
        for (int m = 0; m < gridSize; ++m)
        {
            const Complex response = bandResponse(band.weightPrev, band.weightNext, poles + j, unit[m]);
            moments.add(omega[m], std::norm(multiply(difference[m], response)));
        }
        moments.setNormalisation(band);

        band.frequencyWeight = std::min(4000.0, std::max(200.0, centreHz));
        // 0 up to 900 Hz, 0.5 at 2200 Hz, 1 from 3500 Hz.
        band.presenceBlend = smoothstep((centreHz - 900.0) / 2600.0);
    }
    return true;
}

} // namespace velsa
