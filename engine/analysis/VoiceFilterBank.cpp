#include "engine/analysis/VoiceFilterBank.h"

#include "engine/analysis/ResonatorDesign.h"
#include "engine/maths/ExpLog.h"
#include "engine/maths/Trigonometry.h"

#include <cmath>

namespace velsa
{
namespace
{
using Complex = std::complex<double>;

constexpr double pi = 3.14159265358979323846;

constexpr int gridPoints = 2000;

/** The integration grid, shared by all bands: 2000 points over -pi..pi, dense at low frequencies, with the
    unit-circle point of each (48 KB, on the caller's stack). */
struct Grid
{
    double omega[gridPoints];
    Complex unit[gridPoints];

    explicit Grid(double sampleRate) noexcept
    {
        const double v = maths::log1p(sampleRate / 1000.0);
        for (int n = 0; n < gridPoints; ++n)
        {
            const double s = n * 2.0 * v / 1999.0 - v;
            const double sign = s < 0.0 ? -1.0 : (s > 0.0 ? 1.0 : 0.0);
            omega[n] = sign * 2.0 * pi * 500.0 * (maths::exp(std::abs(s)) - 1.0) / sampleRate;
            unit[n] = Complex(maths::cos(omega[n]), maths::sin(omega[n]));
        }
    }
};

/** Mean power gain and effective degrees of freedom of band `b` for white input, by trapezoid sums over
    the grid. Includes the two-sample input difference. */
void integrateBand(BandDesign& design, const Complex* poles, int b, const Grid& grid) noexcept
{
    BandMoments moments;
    for (int n = 0; n < gridPoints; ++n)
    {
        const Complex e = grid.unit[n];
        const Complex sum = bandResponse(design.weightPrev, design.weightNext, poles + b, e);
        moments.add(grid.omega[n], std::norm((e * e - 1.0) * sum));
    }
    moments.setNormalisation(design);
}
} // namespace

double VoiceFilterBank::edge(int m, double sampleRate) noexcept
{
    return 2.0 * pi * 500.0 *
           (maths::exp(0.019802627296179712 + (62 - m) * 3.6437590188334665 / 62.0) - 1.0) / sampleRate;
}

bool VoiceFilterBank::prepare(double rate) noexcept
{
    if (!accepts(rate))
        return false;

    *this = VoiceFilterBank{};
    double omega[resonatorCount + 1];
    for (int m = 0; m <= resonatorCount; ++m)
        omega[m] = edge(m, rate);
    Complex atDc[resonatorCount], atNyquist[resonatorCount];
    placeResonators(omega, rate, atDc, atNyquist);
    const Grid grid(rate);
    for (int b = 0; b < bandCount; ++b)
    {
        designBand(b, omega, atDc, atNyquist);
        integrateBand(bandDesigns[b], poles, b, grid);
    }
    return true;
}

} // namespace velsa
