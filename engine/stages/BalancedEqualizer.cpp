/*
 * Shapes audio in place with six second-order sections: two low resonances add their output to the
 * dry input x, giving u, and four shelf-minus-one sections, each fed u, add theirs to give w. The
 * output moves from x to w by a ramped mix. Preparation designs the sections for the sample rate;
 * processing then works out the mix values chunk by chunk and hands them to a scalar or an AVX
 * filter. Both filters load and store the same section states, so either can continue where the
 * other stopped.
 */
#include "engine/stages/BalancedEqualizer.h"

#include "engine/CpuFeatures.h"
#include "engine/maths/Trigonometry.h"

#include <immintrin.h>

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
    // Multiplying through by (1 + 1/z)^2 and collecting powers of 1/z gives these sums; dividing
    // by d makes a0 equal 1. At z = 1 the gain reduces to q0 / d0, about 0.017 for lowResonance1,
    // whatever k is.
    const double k2 = k * k;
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
    // The plain shelf has gain 1 at DC and a^2 at Nyquist, so the stored section gives 0 and a^2 -
    // 1: with a = 1.0709 it adds about 0.147 of its input at the top.
    const double c = maths::cos(omega);
    const double t = sqrtA * maths::sin(omega) / q;
    const double a0 = (a + 1.0) - (a - 1.0) * c + t;
    section.a1 = 2.0 * ((a - 1.0) - (a + 1.0) * c) / a0;
    section.a2 = ((a + 1.0) - (a - 1.0) * c - t) / a0;
    // Subtracting 1 from a quotient subtracts the denominator from the numerator: 1, a1 and a2
    // come off b0, b1 and b2. So a1 and a2 must be set before these lines.
    section.b0 = a * ((a + 1.0) + (a - 1.0) * c + t) / a0 - 1.0;
    section.b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * c) / a0 - section.a1;
    section.b2 = a * ((a + 1.0) + (a - 1.0) * c - t) / a0 - section.a2;
}

// The root of d0 is the resonance in rad/s: 59.4, or 9.45 Hz. There the gain is close to q1 / d1,
// about 0.10 here and 0.25 for the second section.
constexpr AnalogueSection lowResonance1{0.01714217457799461, 12.363569517757188, 60.12494396228588,
                                        120.07256394986928, 3527.8975096620984};
constexpr AnalogueSection lowResonance2{0.041808324741959876, 122.33609386449861, 2490.6830279491055,
                                        487.7802644736387, 59593.3157784528};
} // namespace

bool BalancedEqualizer::prepare(double rate) noexcept
{
    *this = BalancedEqualizer{};
    // Tested before the clamp, because std::clamp hands a NaN back unchanged; an infinite rate
    // also becomes 48 kHz, not 192 kHz.
    double fs = std::isfinite(rate) ? rate : 48000.0;
    fs = std::clamp(fs, 8000.0, 192000.0);
    sampleRate = fs;

    const double k = 2.0 * fs;
    designBilinear(lowSections[0], lowResonance1, k);
    designBilinear(lowSections[1], lowResonance2, k);

    const double twoPi = 2.0 * std::numbers::pi;
    designShelfMinusOne(shelfSections[0], 18849.55592153876 / fs, 1.070902666642715, 1.0348442716866704, 0.4);
    // The 0.49 fs cap keeps omega below pi: past it the sine turns negative, a2 exceeds 1 and the
    // section is unstable. At 44.1 kHz the 22 kHz shelf moves to 21609 Hz. The 3 kHz shelf needs
    // no cap, as 0.49 x 8000 is 3920.
    designShelfMinusOne(shelfSections[1], twoPi * std::min(5000.0, 0.49 * fs) / fs, 1.060473938372333,
                        1.0297931531974434, 0.5);
    designShelfMinusOne(shelfSections[2], twoPi * std::min(12000.0, 0.49 * fs) / fs, 1.0501467677660832,
                        1.0247666894303713, 0.6);
    designShelfMinusOne(shelfSections[3], twoPi * std::min(22000.0, 0.49 * fs) / fs, 1.0501467677660832,
                        1.0247666894303713, 0.6);

    // 240 samples at 48 kHz. It must not be 0, since process() divides by it.
    rampLength = std::max(1, (int)std::lround(0.005 * fs));
    return true;
}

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
    // With the target back at 0, the next block with a positive amount fades in from the dry
    // signal again.
    mixCurrent = mixTarget = mixStep = 0.0;
    rampLeft = 0;
}

namespace
{
constexpr int mixChunk = 256; ///< samples whose ramp values are computed ahead of the filtering

/** The ramp's mix for each of `count` samples, advanced as the samples go by. */
void rampMixes(BalancedEqualizer& eq, double* mixes, int count) noexcept
{
    for (int n = 0; n < count; ++n)
    {
        if (eq.rampLeft > 0)
        {
            // Counting down first lets the last step land on the target itself, so rounding in the
            // repeated additions leaves no residue. From 0 to 1 over 240 samples, the first gets
            // 1/240 and the 240th exactly 1.
            --eq.rampLeft;
            eq.mixCurrent = eq.rampLeft == 0 ? eq.mixTarget : eq.mixCurrent + eq.mixStep;
        }
        mixes[n] = eq.mixCurrent;
    }
}

// A single NaN or infinity would otherwise stay in the recursive section states and spoil later
// samples too.
inline double finiteOrZero(float sample) noexcept
{
    return std::isfinite(sample) ? (double)sample : 0.0;
}

/** The shaped signal blended with the dry one; the dry sample itself while the mix is 0. */
inline float blend(double x, double w, double mix) noexcept
{
    // The sections have still run for this sample, so their states are up to date when a ramp
    // starts.
    if (mix == 0.0)
        return (float)x;
    const float out = (float)(x + (w - x) * mix);
    return std::isfinite(out) ? out : 0.0f;
}

void filterChannel(BalancedEqualizer& eq, float* samples, const double* mixes, int count, int c) noexcept
{
    for (int n = 0; n < count; ++n)
    {
        const double x = finiteOrZero(samples[n]);
        // Floating-point sums depend on their order: shapeSample() must add the same terms in the
        // same sequence to match this path.
        const double u = x + eq.lowSections[0].process(x, c) + eq.lowSections[1].process(x, c);
        double w = u;
        for (auto& shelf : eq.shelfSections)
            w += shelf.process(u, c);
        samples[n] = blend(x, w, mixes[n]);
    }
}

// The two low sections side by side in one SSE register and the four shelves in one AVX register, each
// lane doing its section's operations in the scalar order, and the sums taken lane by lane in the scalar
// order: the same results, bit for bit.
struct SectionCoefficients
{
    __m128d lb0, lb1, lb2, la1, la2; ///< low sections 0 and 1
    __m256d sb0, sb1, sb2, sa1, sa2; ///< shelves 0 to 3
};

/** One audio channel's section states in registers. */
struct ChannelSections
{
    __m128d ls1, ls2;
    __m256d ss1, ss2;
};

// Only these functions are built for AVX, so the scalar path needs no such CPU. Adding fma to the
// target would permit fused operations, which round once instead of twice and break the match with
// the scalar path.
#define VELSA_AVX __attribute__((target("avx"), always_inline)) inline

VELSA_AVX SectionCoefficients loadCoefficients(const BalancedEqualizer& eq) noexcept
{
    const EqualizerSection* l = eq.lowSections;
    const EqualizerSection* s = eq.shelfSections;
    // setr puts its first argument in the lowest lane, so lane i holds section i here, in
    // loadStates() and in storeStates().
    return {_mm_setr_pd(l[0].b0, l[1].b0),
            _mm_setr_pd(l[0].b1, l[1].b1),
            _mm_setr_pd(l[0].b2, l[1].b2),
            _mm_setr_pd(l[0].a1, l[1].a1),
            _mm_setr_pd(l[0].a2, l[1].a2),
            _mm256_setr_pd(s[0].b0, s[1].b0, s[2].b0, s[3].b0),
            _mm256_setr_pd(s[0].b1, s[1].b1, s[2].b1, s[3].b1),
            _mm256_setr_pd(s[0].b2, s[1].b2, s[2].b2, s[3].b2),
            _mm256_setr_pd(s[0].a1, s[1].a1, s[2].a1, s[3].a1),
            _mm256_setr_pd(s[0].a2, s[1].a2, s[2].a2, s[3].a2)};
}

VELSA_AVX ChannelSections loadStates(const BalancedEqualizer& eq, int c) noexcept
{
    const EqualizerSection* l = eq.lowSections;
    const EqualizerSection* s = eq.shelfSections;
    return {_mm_setr_pd(l[0].state1[c], l[1].state1[c]), _mm_setr_pd(l[0].state2[c], l[1].state2[c]),
            _mm256_setr_pd(s[0].state1[c], s[1].state1[c], s[2].state1[c], s[3].state1[c]),
            _mm256_setr_pd(s[0].state2[c], s[1].state2[c], s[2].state2[c], s[3].state2[c])};
}

VELSA_AVX void storeStates(BalancedEqualizer& eq, const ChannelSections& r, int c) noexcept
{
    // The aligned stores require 16-byte and 32-byte boundaries.
    alignas(16) double l1[2], l2[2];
    alignas(32) double s1[4], s2[4];
    _mm_store_pd(l1, r.ls1);
    _mm_store_pd(l2, r.ls2);
    _mm256_store_pd(s1, r.ss1);
    _mm256_store_pd(s2, r.ss2);
    for (int i = 0; i < 2; ++i)
    {
        eq.lowSections[i].state1[c] = l1[i];
        eq.lowSections[i].state2[c] = l2[i];
    }
    for (int i = 0; i < 4; ++i)
    {
        eq.shelfSections[i].state1[c] = s1[i];
        eq.shelfSections[i].state2[c] = s2[i];
    }
}

/** One sample through all six sections: the shaped signal w for input x. */
VELSA_AVX double shapeSample(const SectionCoefficients& k, ChannelSections& r, double x) noexcept
{
    const __m128d xv = _mm_set1_pd(x);
    // As in EqualizerSection::process: the output uses the old first state, the first state then
    // takes the old second one, and the second is replaced last.
    const __m128d ly = _mm_add_pd(_mm_mul_pd(k.lb0, xv), r.ls1);
    r.ls1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(k.lb1, xv), _mm_mul_pd(k.la1, ly)), r.ls2);
    r.ls2 = _mm_sub_pd(_mm_mul_pd(k.lb2, xv), _mm_mul_pd(k.la2, ly));
    // unpackhi brings the upper lane down to where cvtsd can read it.
    const double u = x + _mm_cvtsd_f64(ly) + _mm_cvtsd_f64(_mm_unpackhi_pd(ly, ly));

    const __m256d uv = _mm256_set1_pd(u);
    const __m256d sy = _mm256_add_pd(_mm256_mul_pd(k.sb0, uv), r.ss1);
    r.ss1 = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(k.sb1, uv), _mm256_mul_pd(k.sa1, sy)), r.ss2);
    r.ss2 = _mm256_sub_pd(_mm256_mul_pd(k.sb2, uv), _mm256_mul_pd(k.sa2, sy));
    const __m128d y01 = _mm256_castpd256_pd128(sy), y23 = _mm256_extractf128_pd(sy, 1);
    return u + _mm_cvtsd_f64(y01) + _mm_cvtsd_f64(_mm_unpackhi_pd(y01, y01)) + _mm_cvtsd_f64(y23) +
           _mm_cvtsd_f64(_mm_unpackhi_pd(y23, y23));
}

#undef VELSA_AVX

/** Filters 1 or 2 channels; two run side by side, so that one channel's chain of dependent operations
    overlaps the other's. */
__attribute__((target("avx"))) void filterAvx(BalancedEqualizer& eq, float* const* channels, int numChannels,
                                              int offset, const double* mixes, int count) noexcept
{
    const SectionCoefficients k = loadCoefficients(eq);
    if (numChannels == 2)
    {
        // The states live in registers during the loop; without the stores after it, the next
        // chunk would start from stale ones.
        ChannelSections left = loadStates(eq, 0), right = loadStates(eq, 1);
        float* a = channels[0] + offset;
        float* b = channels[1] + offset;
        for (int n = 0; n < count; ++n)
        {
            const double xa = finiteOrZero(a[n]), xb = finiteOrZero(b[n]);
            const double wa = shapeSample(k, left, xa), wb = shapeSample(k, right, xb);
            a[n] = blend(xa, wa, mixes[n]);
            b[n] = blend(xb, wb, mixes[n]);
        }
        storeStates(eq, left, 0);
        storeStates(eq, right, 1);
        return;
    }
    for (int c = 0; c < numChannels; ++c)
    {
        ChannelSections r = loadStates(eq, c);
        float* samples = channels[c] + offset;
        for (int n = 0; n < count; ++n)
        {
            const double x = finiteOrZero(samples[n]);
            samples[n] = blend(x, shapeSample(k, r, x), mixes[n]);
        }
        storeStates(eq, r, c);
    }
}
} // namespace

void BalancedEqualizer::process(float* const* channels, int numChannels, int numSamples,
                                float amount) noexcept
{
    // An amount of 5 gives 0.5, and 10 or more gives 1.
    const float mix = std::isfinite(amount) ? std::clamp(0.1f * amount, 0.0f, 1.0f) : 0.0f;
    // The target was itself assigned from a float, so an unchanged amount compares equal and does
    // not restart the ramp. A change during a ramp starts from the current mix, without a jump.
    if ((double)mix != mixTarget)
    {
        rampLeft = rampLength;
        mixTarget = mix;
        mixStep = (mix - mixCurrent) / rampLength;
    }

    // The section states have room for two channels; further buffers are left untouched.
    numChannels = std::clamp(numChannels, 0, 2);
    const bool avx = cpu::active().avx;
    double mixes[mixChunk];
    for (int offset = 0; offset < numSamples; offset += mixChunk)
    {
        const int count = std::min(mixChunk, numSamples - offset);
        // Run once per chunk, not per channel: it advances the ramp, and both channels must get
        // the same mix.
        rampMixes(*this, mixes, count);
        if (avx)
        {
            filterAvx(*this, channels, numChannels, offset, mixes, count);
            continue;
        }
        for (int c = 0; c < numChannels; ++c)
            filterChannel(*this, channels[c] + offset, mixes, count, c);
    }
}

} // namespace velsa
