/*
 * Adds a fixed tone curve to up to two channels in place and blends it with the dry signal.
 * prepare designs two low sections and four high shelves for the sample rate and must run before
 * process. Each sample first gains the low sections' outputs; that sum feeds the shelves side by
 * side, and their outputs are added to it. A ramped mix shared by the channels then sets how much
 * of the result replaces the input.
 */
#include "engine/BalancedEqualizer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velsa
{
namespace
{
struct AnalogueSection
{
    double q2, q1, q0; ///< numerator q2 s^2 + q1 s + q0
    double d1, d0;     ///< denominator s^2 + d1 s + d0
};

// Bilinear transform s = K (1 - 1/z) / (1 + 1/z), no pre-warping.
void designBilinear(EqualizerSection& section, const AnalogueSection& a, double k)
{
    const double k2 = k * k;
    // Both polynomials are multiplied by (1 + 1/z)^2; dividing by `d` makes the leading
    // denominator coefficient 1. The first-order terms cancel in b1 and a1.
    const double d = k2 + a.d1 * k + a.d0;
    section.b0 = (a.q2 * k2 + a.q1 * k + a.q0) / d;
    section.b1 = (2.0 * a.q0 - 2.0 * a.q2 * k2) / d;
    section.b2 = (a.q2 * k2 - a.q1 * k + a.q0) / d;
    section.a1 = (2.0 * a.d0 - 2.0 * k2) / d;
    section.a2 = (k2 - a.d1 * k + a.d0) / d;
}

// High shelf in the cookbook form, stored as (shelf - 1) so the sections can run in parallel.
void designShelfMinusOne(EqualizerSection& section, double omega, double a, double sqrtA, double q)
{
    const double c = std::cos(omega);
    const double t = sqrtA * std::sin(omega) / q;
    const double a0 = (a + 1.0) - (a - 1.0) * c + t;
    section.a1 = 2.0 * ((a - 1.0) - (a + 1.0) * c) / a0;
    section.a2 = ((a + 1.0) - (a - 1.0) * c - t) / a0;
    // Subtracting 1 from the shelf means subtracting the denominator (1, a1, a2) from the
    // numerator, so a1 and a2 must be computed first.
    section.b0 = a * ((a + 1.0) + (a - 1.0) * c + t) / a0 - 1.0;
    section.b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * c) / a0 - section.a1;
    section.b2 = a * ((a + 1.0) + (a - 1.0) * c - t) / a0 - section.a2;
}

constexpr AnalogueSection lowResonance1{0.01714217457799461, 12.363569517757188, 60.12494396228588,
                                        120.07256394986928, 3527.8975096620984};
constexpr AnalogueSection lowResonance2{0.041808324741959876, 122.33609386449861, 2490.6830279491055,
                                        487.7802644736387, 59593.3157784528};
} // namespace

bool BalancedEqualizer::prepare(double rate) noexcept
{
    *this = BalancedEqualizer{};
    double fs = std::isfinite(rate) ? rate : 48000.0;
    fs = std::clamp(fs, 8000.0, 192000.0);
    sampleRate = fs;

    const double k = 2.0 * fs;
    designBilinear(lowSections[0], lowResonance1, k);
    designBilinear(lowSections[1], lowResonance2, k);

    const double twoPi = 2.0 * std::numbers::pi;
    // 18849.56 rad/s is 2 pi x 3000 Hz, below half of even the lowest rate, 8000 Hz. The other
    // corners are limited to 0.49 fs: at 44100 Hz, 22000 becomes 21609.
    designShelfMinusOne(shelfSections[0], 18849.55592153876 / fs, 1.070902666642715, 1.0348442716866704, 0.4);
    designShelfMinusOne(shelfSections[1], twoPi * std::min(5000.0, 0.49 * fs) / fs, 1.060473938372333,
                        1.0297931531974434, 0.5);
    designShelfMinusOne(shelfSections[2], twoPi * std::min(12000.0, 0.49 * fs) / fs, 1.0501467677660832,
                        1.0247666894303713, 0.6);
    designShelfMinusOne(shelfSections[3], twoPi * std::min(22000.0, 0.49 * fs) / fs, 1.0501467677660832,
                        1.0247666894303713, 0.6);

    // 5 ms, 240 samples at 48 kHz. Never 0, because process divides by it.
    rampLength = std::max(1, (int)std::lround(0.005 * fs));
    return true;
}

// Keeps the design and ramp length; the next nonzero amount glides in from 0.
void BalancedEqualizer::resetSignal() noexcept
{
    const auto clear = [](EqualizerSection& section)
    {
        section.state1[0] = section.state1[1] = 0.0;
        section.state2[0] = section.state2[1] = 0.0;
    };
    for (auto& section : lowSections)
        clear(section);
    for (auto& section : shelfSections)
        clear(section);
    mixCurrent = mixTarget = mixStep = 0.0;
    rampLeft = 0;
}

void BalancedEqualizer::process(float* const* channels, int numChannels, int numSamples,
                                float amount) noexcept
{
    // Amounts 0..10 map to a mix of 0..1, so 3 gives 0.3; a non-finite amount counts as 0.
    const float mix = std::isfinite(amount) ? std::clamp(0.1f * amount, 0.0f, 1.0f) : 0.0f;
    if ((double)mix != mixTarget)
    {
        rampLeft = rampLength;
        mixTarget = mix;
        mixStep = (mix - mixCurrent) / rampLength;
    }

    numChannels = std::clamp(numChannels, 0, 2);
    for (int n = 0; n < numSamples; ++n)
    {
        if (rampLeft > 0)
        {
            --rampLeft;
            // The last step lands exactly on the target, so a fade to 0 truly reaches the dry
            // branch below.
            mixCurrent = rampLeft == 0 ? mixTarget : mixCurrent + mixStep;
        }

        for (int c = 0; c < numChannels; ++c)
        {
            float& sample = channels[c][n];
            // A NaN or infinity entering the recursive sections would stay in their states.
            const double x = std::isfinite(sample) ? (double)sample : 0.0;
            const double u = x + lowSections[0].process(x, c) + lowSections[1].process(x, c);
            double w = u;
            for (auto& shelf : shelfSections)
                w += shelf.process(u, c);
            // The sections above run even at mix 0, keeping their states current for the next
            // fade-in.
            if (mixCurrent != 0.0)
            {
                const float out = (float)(x + (w - x) * mixCurrent);
                sample = std::isfinite(out) ? out : 0.0f;
            }
            else
            {
                sample = (float)x;
            }
        }
    }
}

} // namespace velsa
