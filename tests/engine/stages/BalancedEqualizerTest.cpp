/*
 * Checks an equalizer that blends the dry signal with a filtered one, where the filter is a fixed
 * low-frequency part in series with a parallel sum of four high shelves. The helpers compute the
 * expected complex response from analogue prototypes, and the tests compare it with the measured
 * impulse response and the stored section coefficients. An equalizer must be prepared first, and
 * its mix starts dry, so tests that need full shaping either run a ramp on silence or set the
 * current and target mix together. The remaining tests cover rate limits, the mix ramp, non-finite
 * samples and equality of the vector and scalar paths.
 */
#include "engine/stages/BalancedEqualizer.h"
#include "engine/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace
{
using velsa::BalancedEqualizer;
using Complex = std::complex<double>;
constexpr double pi = std::numbers::pi;

// The published analogue low sections, evaluated at s = K i tan(w / 2) (bilinear, no pre-warping).
Complex lowPart(double omega, double rate)
{
    const Complex s(0.0, 2.0 * rate * std::tan(omega / 2.0));
    // Each denominator's constant term is a squared natural frequency: sqrt(3527.9) is 59.4 rad/s
    // or 9.45 Hz, and sqrt(59593.3) is 244.1 rad/s or 38.85 Hz. At 0 Hz the two quotients add
    // 0.017 and 0.042 to the direct path, a boost of about 0.5 dB.
    const Complex l1 = (0.01714217457799461 * s * s + 12.363569517757188 * s + 60.12494396228588) /
                       (s * s + 120.07256394986928 * s + 3527.8975096620984);
    const Complex l2 = (0.041808324741959876 * s * s + 122.33609386449861 * s + 2490.6830279491055) /
                       (s * s + 487.7802644736387 * s + 59593.3157784528);
    return 1.0 + l1 + l2;
}

struct Shelf
{
    double cornerHz, gainDb, q;
};

// Analogue high-shelf prototype A (A S^2 + sqrt(A)/Q S + 1) / (S^2 + sqrt(A)/Q S + A), bilinear with
// pre-warping at the corner: S = i tan(w / 2) / tan(w0 / 2).
Complex shelfResponse(const Shelf& shelf, double omega, double rate)
{
    // Dividing by 40 instead of 20 makes A the square root of the full gain: 1.19 dB gives A =
    // 1.071 and A^2 = 1.147.
    const double a = std::pow(10.0, shelf.gainDb / 40.0);
    const Complex s(0.0, std::tan(omega / 2.0) / std::tan(pi * shelf.cornerHz / rate));
    const double t = std::sqrt(a) / shelf.q;
    // At S = 0 this is 1, for very large S it tends to A^2, and at the corner, S = i, numerator
    // and denominator have equal magnitude, which leaves exactly A.
    return a * (a * s * s + t * s + 1.0) / (s * s + t * s + a);
}

std::vector<Shelf> shelves(double rate)
{
    // Corners are capped at 0.49 of the rate, just under Nyquist, where the pre-warping tangent
    // would grow without bound. At 44.1 kHz the 22 kHz corner becomes 21609 Hz; at 8 kHz the last
    // three all become 3920 Hz.
    const double top = 0.49 * rate;
    return {{3000.0, 1.19, 0.4},
            {std::min(5000.0, top), 1.02, 0.5},
            {std::min(12000.0, top), 0.85, 0.6},
            {std::min(22000.0, top), 0.85, 0.6}};
}

Complex expectedResponse(double omega, double rate)
{
    // The shelves act in parallel, so their deviations from 1 add up instead of their gains
    // multiplying. At Nyquist the deviations 0.147, 0.125, 0.103 and 0.103 give 1.477, or 3.39 dB,
    // where a cascade would give 3.91 dB.
    Complex shelfSum = 1.0;
    for (const auto& shelf : shelves(rate))
        shelfSum += shelfResponse(shelf, omega, rate) - 1.0;
    return lowPart(omega, rate) * shelfSum;
}

// Coefficients are normalised to a leading denominator term of 1. The stored shelf sections hold
// only the deviation from the direct path, so callers add 1 to get the whole shelf.
Complex sectionResponse(const velsa::EqualizerSection& s, double omega)
{
    const Complex z1 = std::polar(1.0, -omega);
    return (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
}

// The same seed rebuilds the same samples, which lets separate runs be compared on equal input.
std::vector<float> noise(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> x((size_t)n);
    for (auto& v : x)
        v = dist(rng);
    return x;
}

// Processes one channel in place; an amount of 10 means full shaping.
void run(BalancedEqualizer& eq, float* data, int n, float amount)
{
    float* channels[] = {data};
    eq.process(channels, 1, n, amount);
}
} // namespace

TEST(BalancedEqualizer, MeasuredMagnitudeResponseMatchesTheDesignedShelvesAndResonances)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        BalancedEqualizer eq;
        eq.prepare(rate);
        std::vector<float> silence((size_t)eq.rampLength, 0.0f);
        run(eq, silence.data(), eq.rampLength, 10.0f); // mix reaches 1 on silence; states stay 0
        ASSERT_EQ(eq.mixCurrent, 1.0);

        // At 96 kHz this length is 1.37 s. The slowest low pole decays at about 51 per second, so
        // some 70 time constants pass and cutting off the tail does not affect the result.
        const int n = 1 << 17;
        std::vector<float> h((size_t)n, 0.0f);
        h[0] = 1.0f;
        run(eq, h.data(), n, 10.0f);
        // 9.45 and 38.85 Hz are the natural frequencies of the two low sections, where an error in
        // them would show most.
        for (double hz :
             {2.0, 9.45, 20.0, 38.85, 100.0, 1000.0, 3000.0, 5000.0, 8000.0, 12000.0, 16000.0, 20000.0})
        {
            const double omega = 2.0 * pi * hz / rate;
            // Sums the Fourier transform at exactly this frequency, which avoids the rounding to a
            // bin that an FFT would bring.
            Complex measured = 0.0;
            for (int i = 0; i < n; ++i)
                measured += (double)h[(size_t)i] * std::polar(1.0, -omega * i);
            const double expectedDb = 20.0 * std::log10(std::abs(expectedResponse(omega, rate)));
            EXPECT_NEAR(20.0 * std::log10(std::abs(measured)), expectedDb, 1e-4) << rate << " Hz " << hz;
        }
    }
}

TEST(BalancedEqualizer, EachShelfMatchesItsPrototypeWithTheCornerBelowNinetyEightPercentOfNyquist)
{
    struct Case
    {
        double rate, cornerHz[4];
    };
    // These are the values of A, half of each shelf's gain in decibels.
    const double gainAtCorner[4] = {std::pow(10.0, 1.19 / 40.0), std::pow(10.0, 1.02 / 40.0),
                                    std::pow(10.0, 0.85 / 40.0), std::pow(10.0, 0.85 / 40.0)};
    for (const Case c :
         {Case{48000.0, {3000.0, 5000.0, 12000.0, 22000.0}},
          Case{44100.0, {3000.0, 5000.0, 12000.0, 21609.0}}, Case{8000.0, {3000.0, 3920.0, 3920.0, 3920.0}}})
    {
        BalancedEqualizer eq;
        eq.prepare(c.rate);
        const auto designed = shelves(c.rate);
        // A shelf of gain A^2 passes A at its corner: find that point on the stored section's response.
        for (int i = 0; i < 4; ++i)
        {
            // Bisection over 0 to Nyquist, relying on the shelf's magnitude rising with frequency.
            // 200 halvings go well past the resolution of a double.
            double below = 0.0, above = pi;
            for (int step = 0; step < 200; ++step)
            {
                const double omega = 0.5 * (below + above);
                if (std::abs(1.0 + sectionResponse(eq.shelfSections[i], omega)) < gainAtCorner[i])
                    below = omega;
                else
                    above = omega;
            }
            EXPECT_NEAR(0.5 * (below + above) * c.rate / (2.0 * pi), c.cornerHz[i], 1e-6)
                << c.rate << " shelf " << i;
        }
        for (int i = 0; i < 4; ++i)
            for (double fraction : {0.01, 0.1, 0.3, 0.45, 0.499})
            {
                const double omega = 2.0 * pi * fraction;
                // The difference is taken between complex values, so phase has to match as well as
                // magnitude.
                const Complex stored = 1.0 + sectionResponse(eq.shelfSections[i], omega);
                EXPECT_LT(std::abs(stored - shelfResponse(designed[(size_t)i], omega, c.rate)), 1e-9)
                    << c.rate << " shelf " << i << " at " << fraction;
            }
        // Far above the corner each shelf reaches its gain A^2.
        const double nyquistGain = std::abs(1.0 + sectionResponse(eq.shelfSections[0], pi));
        EXPECT_NEAR(20.0 * std::log10(nyquistGain), 1.19, 1e-9);
    }
}

TEST(BalancedEqualizer, OutOfRangeRatesDesignForTheNearestSupportedRate)
{
    struct Case
    {
        double requested, designed;
        int ramp;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Finite rates are clamped to 8000 to 192000 Hz, while NaN and infinity fall back to 48000.
    // The ramp is 5 ms in whole samples: 44100 Hz gives 220.5, which becomes 221.
    for (const Case c : {Case{0.0, 8000.0, 40}, Case{std::nan(""), 48000.0, 240}, Case{inf, 48000.0, 240},
                         Case{384000.0, 192000.0, 960}, Case{44100.0, 44100.0, 221}})
    {
        BalancedEqualizer requested, reference;
        EXPECT_TRUE(requested.prepare(c.requested)) << c.requested;
        EXPECT_TRUE(reference.prepare(c.designed));
        EXPECT_EQ(requested.sampleRate, c.designed) << c.requested;
        EXPECT_EQ(requested.rampLength, c.ramp) << c.requested;
        // Comparing the whole objects extends the check to the coefficients and filter states.
        EXPECT_EQ(std::memcmp(&requested, &reference, sizeof requested), 0) << c.requested;
    }
}

TEST(BalancedEqualizer, BeforePrepareTheRampIsOneSampleLongAndReachesItsTarget)
{
    BalancedEqualizer eq;
    EXPECT_EQ(eq.rampLength, 1);
    float x[] = {0.25f, -0.5f};
    run(eq, x, 2, 5.0f);
    EXPECT_EQ(eq.mixCurrent, 0.5);
    // The step keeps its last value after the ramp ends; the zero ramp count below is what shows
    // that it has finished.
    EXPECT_EQ(eq.mixStep, 0.5);
    EXPECT_EQ(eq.rampLeft, 0);
}

// Mix follows amount / 10 through linear 5 ms ramps that restart from wherever the mix is.
TEST(BalancedEqualizer, AmountSetsTheMixThroughALinearRampThatRestartsFromTheCurrentMix)
{
    const double rate = 48000.0;
    const int ramp = 240;
    struct Step
    {
        int length;
        float amount;
        double mixAfter; ///< mix expected at the last sample of the step
    };
    // The second entry stops mid-ramp: 120 of 240 samples from 0.5 towards 1 gives 0.5 + 0.5 * 120
    // / 240 = 0.75, and the third must start down from there. Amounts above 10 act as 10; NaN and
    // negative ones act as 0.
    const std::vector<Step> script{
        {480, 5.0f, 0.5},    // half mix, reached after 240 samples
        {120, 100.0f, 0.75}, // halfway up to full
        {360, 0.0f, 0.0},    // restart from 0.75 down to dry
        {240, 10.0f, 1.0},   // full shaping at exactly 10
        {240, 1000.0f, 1.0}, {240, std::nanf(""), 0.0}, {200, -5.0f, 0.0},
    };
    int total = 0;
    for (const auto& s : script)
        total += s.length;
    const auto input = noise(total, 3);

    BalancedEqualizer full, eq;
    full.prepare(rate);
    full.mixCurrent = full.mixTarget = 1.0; // reference with full shaping from the first sample
    eq.prepare(rate);
    std::vector<float> shaped = input, out = input;
    run(full, shaped.data(), total, 10.0f);

    double mix = 0.0, from = 0.0, to = 0.0;
    int offset = 0, sinceChange = 0;
    for (const auto& s : script)
    {
        run(eq, out.data() + offset, s.length, s.amount);
        const double target = std::isfinite(s.amount) ? std::min(1.0, std::max(0.0, 0.1 * s.amount)) : 0.0;
        // Only a changed target restarts the ramp. Going from 10 to 1000 clamps to the same target
        // of 1, so the mix stays put.
        if (target != to)
        {
            from = mix;
            to = target;
            sinceChange = 0;
        }
        for (int i = offset; i < offset + s.length; ++i)
        {
            // Counting before use means the first sample after a change has already moved by 1/240
            // of the way.
            ++sinceChange;
            mix = from + (to - from) * std::min(sinceChange, ramp) / ramp;
            const double x = input[(size_t)i];
            // This blend matches only if the filters keep running on the input at every mix, even
            // 0; otherwise their states would differ from the fully shaped reference when the mix
            // rises again.
            EXPECT_NEAR(out[(size_t)i], x + (shaped[(size_t)i] - x) * mix, 2e-6) << "sample " << i;
        }
        EXPECT_NEAR(mix, s.mixAfter, 1e-12);
        offset += s.length;
    }
    // Once the mix is back at 0 the equalizer is the identity, bit for bit.
    for (int i = total - 100; i < total; ++i)
        EXPECT_EQ(out[(size_t)i], input[(size_t)i]) << i;
}

TEST(BalancedEqualizer, NonFiniteSamplesCountAsZeroAndNeverPoisonTheFilters)
{
    BalancedEqualizer eq, reference;
    eq.prepare(48000.0);
    reference.prepare(48000.0);
    // Setting the target along with the current mix keeps a ramp from starting, so the filters are
    // fully audible from the first sample.
    eq.mixCurrent = eq.mixTarget = reference.mixCurrent = reference.mixTarget = 1.0;
    auto x = noise(2000, 5), clean = x;
    const float inf = std::numeric_limits<float>::infinity();
    x[100] = std::nanf("");
    x[700] = inf;
    x[1300] = -inf;
    clean[100] = clean[700] = clean[1300] = 0.0f;
    run(eq, x.data(), 2000, 10.0f);
    run(reference, clean.data(), 2000, 10.0f);
    // Exact equality over the whole run shows that a bad sample changes neither its own output nor
    // any later one compared with a zero in its place.
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(x[(size_t)i], clean[(size_t)i]) << i;

    // A shaped result beyond the float range is written as 0, not as infinity.
    float loud[] = {std::numeric_limits<float>::max()};
    run(eq, loud, 1, 10.0f);
    EXPECT_EQ(loud[0], 0.0f);
}

TEST(BalancedEqualizer, VectorAndScalarPathsGiveTheSameSamples)
{
    if (!velsa::cpu::detected().avx)
        GTEST_SKIP() << "the processor has no AVX";
    // Stereo noise with loud bursts and non-finite samples, blocks of every size across the ramp chunks,
    // and amount changes that start ramps in the middle of blocks.
    float* channels[2];
    std::vector<float> out[2][2];
    for (int path = 0; path < 2; ++path)
    {
        // The path is forced before the equalizer is prepared, so preparing and processing both
        // run under the same setting.
        velsa::cpu::forceScalar(path == 0);
        BalancedEqualizer eq;
        eq.prepare(44100.0);
        std::vector<float> x[2] = {noise(20000, 8), noise(20000, 9)};
        for (int i = 3000; i < 3300; ++i)
            x[1][(size_t)i] *= 1e4f;
        x[0][5000] = std::nanf("");
        x[1][9000] = std::numeric_limits<float>::infinity();
        const int blocks[] = {1, 7, 255, 256, 257, 600, 33};
        const float amounts[] = {0.0f, 3.0f, 100.0f, 7.5f, 0.0f, 55.0f};
        int offset = 0;
        for (int b = 0; offset < 20000; ++b)
        {
            const int n = std::min(blocks[b % 7], 20000 - offset);
            channels[0] = x[0].data() + offset;
            channels[1] = x[1].data() + offset;
            // The amount changes every five blocks while block sizes repeat every seven, so ramps
            // begin at many different block sizes. The first five blocks, 776 samples, run fully
            // dry.
            eq.process(channels, 2, n, amounts[(b / 5) % 6]);
            offset += n;
        }
        out[path][0] = x[0];
        out[path][1] = x[1];
    }
    velsa::cpu::forceScalar(false);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(std::memcmp(out[0][c].data(), out[1][c].data(), out[0][c].size() * sizeof(float)), 0)
            << "channel " << c;
}
