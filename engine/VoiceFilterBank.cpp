/*
 * Turns a sample rate into the tables of the talk-mode bank. Band edges give resonator poles,
 * whose responses at DC and Nyquist give each band's outer weights, and those weights feed a
 * numerical integration of the band's white-noise statistics. Each step reads the previous one's
 * results, so the order within prepare() matters.
 */
#include "engine/VoiceFilterBank.h"

#include "engine/ResonatorDesign.h"

#include <cmath>

namespace velsa
{
namespace
{
using Complex = std::complex<double>;

constexpr double pi = 3.14159265358979323846;

/** Mean power gain and effective degrees of freedom of band `b` for white input, by trapezoid sums over a
    2000-point grid that is dense at low frequencies. Includes the two-sample input difference. */
void integrateBand(VoiceBandDesign& design, const Complex* poles, int b, double sampleRate) noexcept
{
    constexpr int points = 2000;
    const double v = std::log1p(sampleRate / 1000.0);
    BandMoments moments;
    for (int n = 0; n < points; ++n)
    {
        // Runs evenly from -v to v, which the exponential maps to -pi..pi: at s = v, 500 (e^v - 1)
        // is half the sample rate. Both signs are needed because a complex resonator responds
        // differently to negative frequencies.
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
    // NaN would pass both range comparisons, hence the separate finite test. At 38000 Hz the 19
    // kHz top edge lands exactly on pi.
    if (!std::isfinite(sampleRate) || sampleRate < minSampleRate || sampleRate > maxSampleRate)
        return false;

    *this = VoiceFilterBank{};
    frameLength = bankFrameLength(sampleRate);
    lookahead = bankLookahead(sampleRate);

    double omega[resonatorCount + 1];
    for (int m = 0; m <= resonatorCount; ++m)
        omega[m] = edge(m, sampleRate);

    Complex atDc[resonatorCount], atNyquist[resonatorCount];
    for (int j = 0; j < resonatorCount; ++j)
    {
        poles[j] = resonatorPole(omega[j], omega[j + 1]);
        poleRe[j] = poles[j].real();
        poleIm[j] = poles[j].imag();
        atDc[j] = divideSmith(Complex(1.0), 1.0 + poles[j]);
        // At Nyquist the true response is the negative of this; the sign is common to all three
        // resonators and cancels in the weights.
        atNyquist[j] = divideSmith(Complex(1.0), 1.0 - poles[j]);
    }

    for (int b = 0; b < bandCount; ++b)
    {
        VoiceBandDesign& design = bandDesigns[b];
        const BandWeights weights = zeroEndWeights(atDc + b, atNyquist + b);
        design.weightPrev = weights.prev;
        design.weightNext = weights.next;
        // Needs the weights just stored.
        integrateBand(design, poles, b, sampleRate);

        // Edges b + 1 and b + 2 bound the middle resonator, so band 59 uses edges 60 and 61.
        design.releaseCoef =
            bandReleaseCoef(bandCentreHz(omega[b + 1], omega[b + 2], sampleRate), sampleRate);
        const BandSection section = bandSection(b, bandCount, omega[b + 1], omega[b + 2]);
        design.sectionType = section.type;
        design.sectionA1 = section.a1;
        design.sectionC = section.c;
    }
    return true;
}

} // namespace velsa
