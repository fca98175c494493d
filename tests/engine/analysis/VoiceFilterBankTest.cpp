/*
 * Checks the values VoiceFilterBank derives from a sample rate against closed forms and published
 * figures, without running audio through the bank. The tests call prepare first, then read the
 * bank's fields directly, while the static edge function needs no prepared bank and gives angles
 * in radians per sample. Indices run from high to low frequency. Band b combines resonators b to
 * b+2, so its middle resonator lies between edges b+1 and b+2, which is why those two edges define
 * the band's centre throughout.
 */
#include "engine/analysis/VoiceFilterBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

using velsa::SectionType;
using velsa::VoiceFilterBank;
using Complex = std::complex<double>;

namespace
{
// An angle of pi is the Nyquist frequency, so at 48000 it maps to 24000 Hz.
double toHz(double omega, double sampleRate)
{
    return omega * sampleRate / (2.0 * std::numbers::pi);
}

/** Response of band b (resonators b, b+1, b+2 with their weights) at e = exp(i omega), without the input
    difference: each resonator z <- x - p z has the response e / (e + p). */
Complex bandResponse(const VoiceFilterBank& bank, int b, Complex e)
{
    // The middle resonator has a fixed weight of 1, so only the outer two weights shape the band.
    // Band 59 reads poles up to index 61.
    const auto& d = bank.bandDesigns[b];
    return d.weightPrev * e / (e + bank.poles[b]) + e / (e + bank.poles[b + 1]) +
           d.weightNext * e / (e + bank.poles[b + 2]);
}
} // namespace

TEST(VoiceFilterBank, FrameAndLookaheadLengthsPerRate)
{
    struct Case
    {
        double rate;
        int frame, lookahead;
    };
    // The frame is 5 ms rounded to whole samples: 44100 gives 220.5, hence 221.
    for (const Case c : {Case{44100, 221, 14}, Case{48000, 240, 14}, Case{96000, 480, 28},
                         Case{192000, 960, 58}, Case{38000, 190, 12}})
    {
        VoiceFilterBank bank;
        ASSERT_TRUE(bank.prepare(c.rate)) << c.rate;
        EXPECT_EQ(bank.frameLength, c.frame) << c.rate;
        EXPECT_EQ(bank.lookahead, c.lookahead) << c.rate;
    }
}

TEST(VoiceFilterBank, RefusesRatesOutsideTheRangeAndLeavesTheBankUntouched)
{
    VoiceFilterBank bank;
    ASSERT_TRUE(bank.prepare(48000.0));
    VoiceFilterBank copy = bank;
    // NaN fails every ordered comparison, so a test for "too low or too high" alone would let it
    // through.
    for (double rate : {37999.0, 192001.0, 0.0, -48000.0, std::nan(""), double(INFINITY)})
    {
        EXPECT_FALSE(bank.prepare(rate)) << rate;
        // The comparison covers the whole object, so a refused rate must not change a single
        // field.
        EXPECT_EQ(std::memcmp(&bank, &copy, sizeof bank), 0) << rate;
    }
    // Both limits are inclusive, and a bank that is already prepared accepts a new rate.
    EXPECT_TRUE(bank.prepare(38000.0));
    EXPECT_TRUE(bank.prepare(192000.0));
}

TEST(VoiceFilterBank, BandEdgesInHertzAreThePublishedOnesAtEveryRate)
{
    struct Edge
    {
        int m;
        double hz;
    };
    // Edge 0 is the Nyquist frequency of the lowest rate, 38000 / 2 = 19000, so the same edges fit
    // at every accepted rate.
    for (double rate : {38000.0, 48000.0, 192000.0})
        for (const Edge e : {Edge{0, 19000.0}, Edge{1, 17887.0}, Edge{2, 16837.5}, Edge{31, 2653.6},
                             Edge{60, 73.6}, Edge{61, 40.9}, Edge{62, 10.0}})
            EXPECT_NEAR(toHz(VoiceFilterBank::edge(e.m, rate), rate), e.hz, 0.05) << e.m << " at " << rate;
}

TEST(VoiceFilterBank, EachResonatorPeaksBetweenItsEdgesAndIsHalfPowerAtThem)
{
    VoiceFilterBank bank;
    ASSERT_TRUE(bank.prepare(48000.0));
    for (int j = 0; j < VoiceFilterBank::resonatorCount; ++j)
    {
        const double upper = VoiceFilterBank::edge(j, 48000.0), lower = VoiceFilterBank::edge(j + 1, 48000.0);
        // The recursion subtracts p, so the pole of the resonator is at -p.
        EXPECT_NEAR(std::arg(-bank.poles[j]), (upper + lower) / 2.0, 1e-12) << j;
        EXPECT_LT(std::abs(bank.poles[j]), 1.0) << j;
        // z <- x - p z has the power response 1 / |1 + p e^-iw|^2.
        const auto power = [&](double w)
        { return 1.0 / std::norm(1.0 + bank.poles[j] * std::polar(1.0, -w)); };
        // The power depends only on the cosine of the distance from the pole's angle, so it peaks
        // at the midpoint and is equal at both edges.
        const double peak = power((upper + lower) / 2.0);
        EXPECT_NEAR(power(upper) / peak, 0.5, 1e-9) << j;
        EXPECT_NEAR(power(lower) / peak, 0.5, 1e-9) << j;
        EXPECT_EQ(bank.poleRe[j], bank.poles[j].real());
        EXPECT_EQ(bank.poleIm[j], bank.poles[j].imag());
    }
}

TEST(VoiceFilterBank, EveryBandIsZeroAtDcAndNyquistAndPeaksInsideItsEdges)
{
    for (double rate : {38000.0, 44100.0, 48000.0, 96000.0, 192000.0})
    {
        VoiceFilterBank bank;
        ASSERT_TRUE(bank.prepare(rate));
        for (int b = 0; b < VoiceFilterBank::bandCount; ++b)
        {
            const double centre =
                (VoiceFilterBank::edge(b + 1, rate) + VoiceFilterBank::edge(b + 2, rate)) / 2.0;
            const double peak = std::abs(bandResponse(bank, b, std::polar(1.0, centre)));
            // The points 1 and -1 are DC and Nyquist. As bandResponse omits the input difference,
            // the cancellation here must come from the outer weights alone.
            EXPECT_LT(std::abs(bandResponse(bank, b, 1.0)), 1e-9 * peak) << b << " at " << rate;
            EXPECT_LT(std::abs(bandResponse(bank, b, -1.0)), 1e-9 * peak) << b << " at " << rate;
            // Well outside the band (an octave away on either side) the response is far below the peak.
            if (b > 6 && b < 54)
            {
                EXPECT_LT(std::abs(bandResponse(bank, b, std::polar(1.0, 2.0 * centre))), 0.3 * peak) << b;
                EXPECT_LT(std::abs(bandResponse(bank, b, std::polar(1.0, 0.5 * centre))), 0.3 * peak) << b;
            }
        }
    }
}

TEST(VoiceFilterBank, WhiteNoiseStatisticsAt48kHzMatchThePublishedRange)
{
    VoiceFilterBank bank;
    ASSERT_TRUE(bank.prepare(48000.0));
    // Printed to two or three figures ("about"); the measured normalisation is checked on noise elsewhere.
    EXPECT_NEAR(bank.bandDesigns[0].powerNorm, 0.089, 0.02 * 0.089);
    EXPECT_NEAR(bank.bandDesigns[10].powerNorm, 0.034, 0.02 * 0.034);
    EXPECT_NEAR(bank.bandDesigns[59].powerNorm, 18.8, 0.02 * 18.8);
    // With 240 samples per frame, a shape of 11.9 means a dofRatio near 11.4 / 240 = 0.0475.
    const auto shape = [&](int b) { return bank.frameLength * bank.bandDesigns[b].dofRatio + 0.5; };
    EXPECT_NEAR(shape(0), 11.9, 0.05);
    EXPECT_NEAR(shape(59), 0.86, 0.005);
    for (int b = 0; b < VoiceFilterBank::bandCount; ++b)
    {
        EXPECT_GT(bank.bandDesigns[b].dofRatio, 0.0) << b;
        EXPECT_LE(bank.bandDesigns[b].dofRatio, 1.0) << b; // m2^2 <= m4 by Cauchy-Schwarz
    }
}

TEST(VoiceFilterBank, ReleaseTimesAreFortyMillisecondsPlusTwentyFivePeriods)
{
    constexpr double rate = 48000.0;
    VoiceFilterBank bank;
    ASSERT_TRUE(bank.prepare(rate));
    // Inverts coef = exp(-1 / (tau * rate)), a decay per sample. Band 59 is centred near 57 Hz,
    // giving 0.04 + 25 / 57.25 = 0.477 s.
    const auto tau = [&](int b) { return -1.0 / (std::log(bank.bandDesigns[b].releaseCoef) * rate); };
    EXPECT_NEAR(tau(0), 0.041, 0.0005);
    EXPECT_NEAR(tau(59), 0.48, 0.005);
    for (int b = 0; b < VoiceFilterBank::bandCount; ++b)
    {
        const double centreHz = (toHz(VoiceFilterBank::edge(b + 1, rate), rate) +
                                 toHz(VoiceFilterBank::edge(b + 2, rate), rate)) /
                                2.0;
        EXPECT_NEAR(tau(b), 0.04 + 25.0 / centreHz, 1e-9) << b;
    }
}

TEST(VoiceFilterBank, SectionTypesAndShelfCornersAt48kHz)
{
    constexpr double rate = 48000.0;
    VoiceFilterBank bank;
    ASSERT_TRUE(bank.prepare(rate));
    // Band 0 is the highest in frequency, so it takes the high shelf and band 59 the low one.
    EXPECT_EQ(bank.bandDesigns[0].sectionType, SectionType::highShelf);
    EXPECT_EQ(bank.bandDesigns[59].sectionType, SectionType::lowShelf);
    for (int b = 1; b < 59; ++b)
        EXPECT_EQ(bank.bandDesigns[b].sectionType, SectionType::peaking) << b;
    // A first-order all-pass with coefficient c = (O - 1) / (O + 1) has its corner where tan(w / 2) = O.
    const auto cornerHz = [&](int b)
    {
        const double c = bank.bandDesigns[b].sectionC;
        // Solves c for O = (1 + c) / (1 - c). A corner of 7200 Hz has O = tan(0.471) = 0.51, so c
        // is about -0.325.
        return toHz(2.0 * std::atan((1.0 + c) / (1.0 - c)), rate);
    };
    EXPECT_NEAR(cornerHz(0), 7200.0, 100.0);
    EXPECT_NEAR(cornerHz(59), 285.0, 5.0);
}
