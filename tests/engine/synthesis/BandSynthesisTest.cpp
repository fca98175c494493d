/*
 * Checks the synthesis cascade, which runs the delayed signal through one gain-controlled filter
 * section per band: a high shelf first, peaking bands between, a low shelf last. Some tests go
 * through the whole block processing, others fill `gainBuffer` and `signal` by hand and run the
 * cascade alone, in place on `signal`. The section states in `bands` carry over between pieces, so
 * compared channels need the same pieces in the same order. Responses are measured with a
 * tolerance, while the stereo and vector forms must equal the scalar one-channel form exactly.
 */
#include "engine/CpuFeatures.h"
#include "engine/SingingChannel.h"
#include "tests/engine/VoiceDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <type_traits>

using namespace velsa;
using namespace velsa::testing;

namespace
{
// Channels given to cascadeGain() must be prepared at this rate, because peakingCentre() derives
// its angles from it.
constexpr double rate = 48000.0;

/** Steady-state amplitude gain of the synthesis cascade for a cosine at `omega` (radians per sample), with
    band `band` held at gain `g` and all other bands at 1. Drives the synthesis directly on `signal`. */
double cascadeGain(VoiceChannel& channel, int band, double g, double omega)
{
    for (int b = 0; b < VoiceChannel::bandCount; ++b)
        for (int k = 0; k < VoiceChannel::maxPiece; ++k)
            channel.gainBuffer.at(b, k) = b == band ? g : 1.0;
    // Callers reuse one channel for many measurements, so the ringing of the previous one has to
    // be cleared here.
    for (auto& s : channel.bands)
        s.synthState1 = s.synthState2 = 0.0;

    // 400 pieces of 240 samples give the sections 2 s at 48 kHz to settle, which narrow low bands
    // need; the next 40 pieces, 0.2 s, are measured.
    constexpr int piece = 240, settle = 400, measure = 40;
    double inEnergy = 0.0, outEnergy = 0.0;
    float out[piece];
    for (int p = 0; p < settle + measure; ++p)
    {
        double in[piece];
        for (int k = 0; k < piece; ++k)
        {
            // The phase counts samples across pieces, so the tone has no jump at a piece border. A
            // cosine also works at both ends of the spectrum: it is a constant 1 at omega 0 and
            // alternates between 1 and -1 at pi, where a sine would vanish. The copy in `in` is
            // needed because the cascade overwrites `signal`.
            in[k] = std::cos(omega * (p * piece + k));
            channel.signal[k] = in[k];
        }
        synthesizeChannel(channel, out, piece);
        if (p >= settle)
            for (int k = 0; k < piece; ++k)
            {
                inEnergy += in[k] * in[k];
                outEnergy += channel.signal[k] * channel.signal[k];
            }
    }
    // The root of the energy ratio is an amplitude gain and does not depend on the phase shift of
    // the sections. It is taken from the double `signal`, not from the float output.
    return std::sqrt(outEnergy / inEnergy);
}

// Returns the centre in radians per sample. It is the geometric mean of the band's edges after the
// tan(omega / 2) mapping of the bilinear transform, so it lies slightly off the plain geometric
// mean in hertz. Edge frequencies fall as the index rises, hence edge b + 1 is the upper one.
double peakingCentre(int b)
{
    const double upper = VoiceFilterBank::edge(b + 1, rate), lower = VoiceFilterBank::edge(b + 2, rate);
    return 2.0 * std::atan(std::sqrt(std::tan(upper / 2.0) * std::tan(lower / 2.0)));
}
} // namespace

TEST(BandSynthesis, UnitGainsGiveTheInputDelayedByTheLookaheadExactly)
{
    for (double sampleRate : {44100.0, 48000.0, 192000.0})
    {
        auto mono = preparedChannel(sampleRate);
        auto left = preparedChannel(sampleRate);
        auto right = preparedChannel(sampleRate);
        ASSERT_TRUE(mono && left && right);
        const int n = static_cast<int>(sampleRate / 5);
        const auto a = whiteNoise(n, 0.3, 1), b = whiteNoise(n, 0.1, 2);
        std::vector<float> outMono(n), outLeft(n), outRight(n);
        // Strength 0 keeps every gain at exactly 1.
        for (int offset = 0; offset < n; offset += 100)
        {
            // The last block may be shorter: at 44.1 kHz n is 8820, which leaves 20 samples after
            // 88 full blocks.
            const int count = std::min(100, n - offset);
            processBlock(*mono, a.data() + offset, outMono.data() + offset, count, 0.0);
            processStereoBlock(*left, *right, a.data() + offset, b.data() + offset, outLeft.data() + offset,
                               outRight.data() + offset, count, 0.0);
        }
        const int delay = mono->filterBank.lookahead;
        for (int k = 0; k < n; ++k)
        {
            const float expectedA = k >= delay ? a[k - delay] : 0.0f;
            const float expectedB = k >= delay ? b[k - delay] : 0.0f;
            // No tolerance is needed: a float widened to double and narrowed again is unchanged,
            // so at unit gain each section has to return its input bit for bit.
            ASSERT_EQ(outMono[k], expectedA) << k << " at " << sampleRate;
            ASSERT_EQ(outLeft[k], expectedA) << k << " at " << sampleRate;
            ASSERT_EQ(outRight[k], expectedB) << k << " at " << sampleRate;
        }
    }
}

TEST(BandSynthesis, StereoFormEqualsTheOneChannelFormPerChannel)
{
    auto left = preparedChannel(rate), right = preparedChannel(rate);
    auto soloLeft = preparedChannel(rate), soloRight = preparedChannel(rate);
    const int n = 48000;
    const auto a = whiteNoise(n, 0.05, 3), b = whiteNoise(n, 0.01, 4);
    std::vector<float> stereoLeft(n), stereoRight(n), monoLeft(n), monoRight(n);
    const double strength = strengthForAmount(100.0);
    for (int offset = 0; offset < n; offset += 512)
    {
        // Both forms get the same block borders, so a difference can only come from the stereo
        // path, for example from state shared between the channels. The different levels of a and
        // b would make such a leak visible.
        const int count = std::min(512, n - offset);
        processStereoBlock(*left, *right, a.data() + offset, b.data() + offset, stereoLeft.data() + offset,
                           stereoRight.data() + offset, count, strength);
        processBlock(*soloLeft, a.data() + offset, monoLeft.data() + offset, count, strength);
        processBlock(*soloRight, b.data() + offset, monoRight.data() + offset, count, strength);
    }
    ASSERT_EQ(stereoLeft, monoLeft);
    ASSERT_EQ(stereoRight, monoRight);
    // The strength really acted: the two channels were shaped, not passed through.
    EXPECT_NE(monoLeft[n - 1], a[n - 1 - left->filterBank.lookahead]);
}

TEST(BandSynthesis, PeakingBandAppliesItsGainAtTheCentreAndNothingFarAway)
{
    auto channel = preparedChannel(rate);
    // The first, a middle and the last peaking band; 0 and 59 are the shelves, tested separately.
    for (int band : {1, 30, 58})
        for (double g : {0.5, 0.125, 2.0})
        {
            const double centre = peakingCentre(band);
            EXPECT_NEAR(cascadeGain(*channel, band, g, centre), g, 0.01 * g) << band << " g " << g;
            // The band-pass part of a peaking section vanishes at DC and Nyquist.
            EXPECT_NEAR(cascadeGain(*channel, band, g, 0.0), 1.0, 1e-9) << band;
            EXPECT_NEAR(cascadeGain(*channel, band, g, std::numbers::pi), 1.0, 1e-9) << band;
        }
    // Band 30: centre near 2562 Hz, about 3.87 band spacings wide; 20 bands away the effect is small.
    EXPECT_NEAR(peakingCentre(30) * rate / (2.0 * std::numbers::pi), 2562.0, 2.0);
    EXPECT_NEAR(cascadeGain(*channel, 30, 0.5, peakingCentre(10)), 1.0, 0.05);
    EXPECT_NEAR(cascadeGain(*channel, 30, 0.5, peakingCentre(50)), 1.0, 0.05);
}

TEST(BandSynthesis, ShelvesApplyTheSquaredGainAtTheirEndOfTheSpectrum)
{
    auto channel = preparedChannel(rate);
    for (double g : {0.5, 0.25})
    {
        // High shelf: g^2 at Nyquist, 1 at DC; low shelf the other way round.
        EXPECT_NEAR(cascadeGain(*channel, 0, g, std::numbers::pi), g * g, 1e-9) << g;
        // With g = 0.5 the shelf reaches 0.25 at its own end and leaves the opposite end at 1.
        EXPECT_NEAR(cascadeGain(*channel, 0, g, 0.0), 1.0, 1e-9) << g;
        EXPECT_NEAR(cascadeGain(*channel, 59, g, 0.0), g * g, 1e-9) << g;
        EXPECT_NEAR(cascadeGain(*channel, 59, g, std::numbers::pi), 1.0, 1e-9) << g;
    }
}

namespace
{
/** Random gains in [0.05, 1.5] for `count` samples of every band, and a random piece in `signal`. */
template <class Channel> void randomPiece(Channel& channel, int count, std::mt19937& generator)
{
    std::uniform_real_distribution<double> gain(0.05, 1.5), sample(-1.0, 1.0);
    for (int b = 0; b < Channel::bandCount; ++b)
        for (int k = 0; k < count; ++k)
            channel.gainBuffer.at(b, k) = gain(generator);
    for (int k = 0; k < count; ++k)
        channel.signal[k] = sample(generator);
}

bool prepareChannel(VoiceChannel& channel, double sampleRate)
{
    return channel.prepare(sampleRate);
}
// SingingChannel::prepare() takes a second argument; these overloads let the template below
// prepare either channel type with the same call.
bool prepareChannel(SingingChannel& channel, double sampleRate)
{
    return channel.prepare(sampleRate, false);
}

/** Each vector cascade of the processor against the scalar one, on random pieces of the given lengths,
    one after another so that the section states carry over. */
template <class Channel> void expectVectorCascadesEqualScalar(std::initializer_list<int> counts)
{
    for (const cpu::Level level : vectorLevels())
    {
        auto scalar = std::make_unique<Channel>(), vector = std::make_unique<Channel>();
        ASSERT_TRUE(prepareChannel(*scalar, rate) && prepareChannel(*vector, rate));
        scalar->setVectorLevel(cpu::Level::scalar);
        vector->setVectorLevel(level);
        std::mt19937 generator(20);
        for (int count : counts)
            for (int repeat = 0; repeat < 3; ++repeat)
            {
                // The copy is taken before the generator advances, so both channels receive the
                // same gains and signal, while the next repeat gets new ones.
                std::mt19937 copy = generator;
                randomPiece(*scalar, count, generator);
                randomPiece(*vector, count, copy);
                synthesis::cascadeChannel(synthesis::partsOf(*scalar), count);
                synthesis::cascadeAt(level, synthesis::partsOf(*vector), count);
                // Exact equality means the vector code must round like the scalar code at each
                // step; a fused multiply-add on one side only could already fail this.
                for (int k = 0; k < count; ++k)
                    ASSERT_EQ(scalar->signal[k], vector->signal[k])
                        << static_cast<int>(level) << ": " << count << " sample " << k;
                // The states are compared after each piece because the next piece starts from
                // them. This also catches an error at the end of a piece that its samples do not
                // show yet.
                for (int b = 0; b < Channel::bandCount; ++b)
                {
                    ASSERT_EQ(scalar->bands[b].synthState1, vector->bands[b].synthState1) << b;
                    ASSERT_EQ(scalar->bands[b].synthState2, vector->bands[b].synthState2) << b;
                }
            }
    }
}

} // namespace

TEST(BandSynthesis, VectorCascadeEqualsTheScalarCascadeForEveryPieceLength)
{
    if (!cpu::detected().avx)
        GTEST_SKIP() << "the processor has no AVX";
    // Lengths around the fills and drains of the wavefronts (16 and 64 lanes, 60 bands), and the longest
    // piece at 192 kHz.
    expectVectorCascadesEqualScalar<VoiceChannel>(
        {1, 2, 7, 8, 9, 15, 16, 17, 44, 57, 58, 59, 60, 61, 64, 119, 240, 960});
}

TEST(BandSynthesis, SingVectorCascadeEqualsTheScalarCascadeForEveryPieceLength)
{
    if (!cpu::detected().avx)
        GTEST_SKIP() << "the processor has no AVX";
    // Around the fills and drains of the wavefronts (16 and 40 lanes, 40 bands).
    expectVectorCascadesEqualScalar<SingingChannel>(
        {1, 2, 7, 8, 9, 15, 16, 17, 37, 38, 39, 40, 41, 240, 960});
}

TEST(BandSynthesis, StereoFormOnEitherPathEqualsTheScalarOneChannelForm)
{
    std::vector<cpu::Level> levels = vectorLevels();
    // The scalar level is put in front so that the stereo form is tested on processors without
    // vector support too.
    levels.insert(levels.begin(), cpu::Level::scalar);
    for (const cpu::Level level : levels)
    {
        const int avx = static_cast<int>(level);
        auto left = preparedChannel(rate), right = preparedChannel(rate);
        auto soloLeft = preparedChannel(rate), soloRight = preparedChannel(rate);
        left->setVectorLevel(level);
        right->setVectorLevel(level);
        soloLeft->setVectorLevel(cpu::Level::scalar);
        soloRight->setVectorLevel(cpu::Level::scalar);
        std::mt19937 generator(22);
        for (int count : {1, 17, 240, 960})
        {
            // The solo pair replays the draws of the stereo pair from this copy. Left must be
            // filled before right in both, or the channels would receive each other's data.
            std::mt19937 copy = generator;
            randomPiece(*left, count, generator);
            randomPiece(*right, count, generator);
            randomPiece(*soloLeft, count, copy);
            randomPiece(*soloRight, count, copy);
            std::vector<float> outLeft(count), outRight(count);
            synthesizeStereo(*left, *right, outLeft.data(), outRight.data(), count);
            // The solo channels run just the cascade, which writes no float output, so the stereo
            // outputs are compared with a cast of the solo `signal`.
            synthesis::cascadeChannel(synthesis::partsOf(*soloLeft), count);
            synthesis::cascadeChannel(synthesis::partsOf(*soloRight), count);
            for (int k = 0; k < count; ++k)
            {
                ASSERT_EQ(left->signal[k], soloLeft->signal[k]) << avx << " " << count << " " << k;
                ASSERT_EQ(right->signal[k], soloRight->signal[k]) << avx << " " << count << " " << k;
                ASSERT_EQ(outLeft[k], static_cast<float>(soloLeft->signal[k]));
                ASSERT_EQ(outRight[k], static_cast<float>(soloRight->signal[k]));
            }
        }
        // The final states are checked once, after all four lengths; a wrong state between two
        // lengths would already disturb the samples of the next one.
        for (int b = 0; b < VoiceChannel::bandCount; ++b)
        {
            EXPECT_EQ(left->bands[b].synthState2, soloLeft->bands[b].synthState2) << avx << " " << b;
            EXPECT_EQ(right->bands[b].synthState2, soloRight->bands[b].synthState2) << avx << " " << b;
        }
    }
}
