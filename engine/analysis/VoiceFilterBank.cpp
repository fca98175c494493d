#include "engine/analysis/VoiceFilterBank.h"

#include "engine/analysis/ResonatorDesign.h"

#include <cmath>

namespace velsa
{
namespace
{
using Complex = std::complex<double>;

constexpr double pi = 3.14159265358979323846;

/** Mean power gain and effective degrees of freedom of band `b` for white input, by trapezoid sums over a
    2000-point grid that is dense at low frequencies. Includes the two-sample input difference. */
void integrateBand(BandDesign& design, const Complex* poles, int b, double sampleRate) noexcept
{
    constexpr int points = 2000;
    const double v = std::log1p(sampleRate / 1000.0);
    BandMoments moments;
    for (int n = 0; n < points; ++n)
    {
        const double s = n * 2.0 * v / 1999.0 - v;
        const double sign = s < 0.0 ? -1.0 : (s > 0.0 ? 1.0 : 0.0);
        const double omega = sign * 2.0 * pi * 500.0 * (std::exp(std::abs(s)) - 1.0) / sampleRate;
        const Complex e(std::cos(omega), std::sin(omega));
        const Complex sum = bandResponse(design.weightPrev, design.weightNext, poles + b, e);
        moments.add(omega, std::norm((e * e - 1.0) * sum));
    }
    moments.setNormalisation(design);
}
} // namespace

double VoiceFilterBank::edge(int m, double sampleRate) noexcept
{
    return 2.0 * pi * 500.0 * (std::exp(0.019802627296179712 + (62 - m) * 3.6437590188334665 / 62.0) - 1.0) /
           sampleRate;
}

bool VoiceFilterBank::prepare(double sampleRate) noexcept
{
    if (!accepts(sampleRate))
        return false;

    *this = VoiceFilterBank{};
    double omega[resonatorCount + 1];
    for (int m = 0; m <= resonatorCount; ++m)
        omega[m] = edge(m, sampleRate);
    Complex atDc[resonatorCount], atNyquist[resonatorCount];
    placeResonators(omega, sampleRate, atDc, atNyquist);
    for (int b = 0; b < bandCount; ++b)
    {
        designBand(b, omega, atDc, atNyquist, sampleRate);
        integrateBand(bandDesigns[b], poles, b, sampleRate);
    }
    return true;
}

} // namespace velsa
