/*
 * Checks the designed filter bank against its own mathematics: the frequency response is evaluated
 * from the poles and weights, integrated numerically and compared with the stored normalisation,
 * and white noise is run through the recursion as an independent check. bandResponse describes the
 * resonators, bandPowerGain adds the input difference, and uniformMeans averages that gain over a
 * range of angles. The bank does not expose its band centres, so centreFromRelease recovers them
 * from the release coefficients. A bank has to be prepared for a rate before these helpers mean
 * anything.
 */
#include "engine/SingingFilterBank.h"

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
using velsa::SingingFilterBank;
using Complex = std::complex<double>;
constexpr double pi = std::numbers::pi;
constexpr int numBands = SingingFilterBank::numBands;

// Band response of the resonator triple (without the input difference) at z = e^(i w).
Complex bandResponse(const SingingFilterBank& bank, int j, double w)
{
    // A resonator computing s = d - pole x s has the transfer function z / (z + pole). Band j
    // combines resonators j, j + 1 and j + 2, the middle one with weight 1, so the bank holds two
    // more resonators than bands.
    const Complex z = std::polar(1.0, w);
    const auto& d = bank.bandDesigns[j];
    return z * (d.weightPrev / (z + bank.poles[j]) + 1.0 / (z + bank.poles[j + 1]) +
                d.weightNext / (z + bank.poles[j + 2]));
}

// Power gain including the two-sample difference that feeds the resonators.
double bandPowerGain(const SingingFilterBank& bank, int j, double w)
{
    const Complex z = std::polar(1.0, w);
    return std::norm((1.0 - 1.0 / (z * z)) * bandResponse(bank, j, w));
}

// Midpoint rule on a uniform grid: mean of S and S^2 over [from, to].
std::pair<double, double> uniformMeans(const SingingFilterBank& bank, int j, double from, double to)
{
    // Samples sit at the middle of each interval, so the ends of the range, where the gain
    // vanishes, are never evaluated. The second mean is needed for the degrees of freedom.
    constexpr int n = 400000;
    double sum = 0.0, sumSquares = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double s = bandPowerGain(bank, j, from + (to - from) * (i + 0.5) / n);
        sum += s;
        sumSquares += s * s;
    }
    return {sum / n, sumSquares / n};
}

SingingFilterBank preparedBank(double rate)
{
    SingingFilterBank bank;
    // An ASSERT cannot be used in a function that returns a value, so a refused rate is reported
    // here and the bank is still returned.
    EXPECT_TRUE(bank.prepare(rate));
    return bank;
}

double centreFromRelease(const SingingFilterBank& bank, int j, double rate)
{
    // Inverts releaseCoef = exp(-1 / (rate x tau)) with tau = 0.04 + 25 / centre. At 81.4 Hz tau
    // is 0.04 + 0.307 = 0.347 s. An unprepared bank has a coefficient of 0 and would yield a
    // meaningless -625 Hz.
    const double tau = -1.0 / (rate * std::log(bank.bandDesigns[j].releaseCoef));
    return 25.0 / (tau - 0.04);
}
} // namespace

TEST(SingingFilterBank, AcceptsOnlyFiniteRatesFrom38To192Kilohertz)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (double rate : {37999.9, 192000.1, std::nan(""), inf, -inf, 0.0})
    {
        // The bank is first prepared at another rate, so a refused call that reset it to the
        // defaults would show as well. The byte comparison covers the whole object, not a choice
        // of fields.
        SingingFilterBank bank = preparedBank(44100.0);
        std::vector<unsigned char> before(sizeof bank);
        std::memcpy(before.data(), &bank, sizeof bank);
        EXPECT_FALSE(bank.prepare(rate)) << rate;
        EXPECT_EQ(std::memcmp(&bank, before.data(), sizeof bank), 0)
            << "rejected rate " << rate << " changed it";
    }
    SingingFilterBank bank;
    EXPECT_TRUE(bank.prepare(38000.0));
    EXPECT_TRUE(bank.prepare(192000.0));
}

TEST(SingingFilterBank, DefaultsBeforePrepareAreTheNeutralFortyEightKilohertzValues)
{
    const SingingFilterBank bank;
    EXPECT_EQ(bank.frameLength, 240);
    EXPECT_EQ(bank.lookahead, 14);
    for (const auto& d : bank.bandDesigns)
    {
        EXPECT_EQ(d.powerNorm, 1.0);
        EXPECT_EQ(d.dofRatio, 1.0);
        EXPECT_EQ(d.frequencyWeight, 1.0);
        EXPECT_EQ(d.sectionType, 1);
        EXPECT_EQ(d.releaseCoef, 0.0);
    }
}

TEST(SingingFilterBank, FrameLengthIsFiveMillisecondsAndLookaheadIsEvenPerRate)
{
    struct Case
    {
        double rate;
        int frame, lookahead;
    };
    // The frame is the rounded 5 ms: 44100 x 0.005 = 220.5 becomes 221. The expected lookaheads
    // equal twice the rounded rate x 0.00015: 96000 gives 14.4, hence 28, and 192000 gives 28.8,
    // hence 58.
    for (const Case c : {Case{38000, 190, 12}, Case{44100, 221, 14}, Case{48000, 240, 14},
                         Case{96000, 480, 28}, Case{192000, 960, 58}})
    {
        const auto bank = preparedBank(c.rate);
        EXPECT_EQ(bank.frameLength, c.frame) << c.rate;
        EXPECT_EQ(bank.lookahead, c.lookahead) << c.rate;
    }
}

TEST(SingingFilterBank, BandCentresAndSectionTypesAtFortyEightKilohertz)
{
    const auto bank = preparedBank(48000.0);
    // Release = 40 ms + 25 centre periods, so the centre can be read back from the release coefficient.
    EXPECT_NEAR(centreFromRelease(bank, 0, 48000.0), 16637.0, 1.0);
    EXPECT_NEAR(centreFromRelease(bank, numBands - 1, 48000.0), 81.4, 0.05);
    EXPECT_EQ(bank.bandDesigns[0].frequencyWeight, 4000.0);
    EXPECT_EQ(bank.bandDesigns[numBands - 1].frequencyWeight, 200.0);
    EXPECT_EQ(bank.bandDesigns[0].presenceBlend, 1.0);
    EXPECT_EQ(bank.bandDesigns[numBands - 1].presenceBlend, 0.0);
    EXPECT_EQ(bank.bandDesigns[0].sectionType, 2);
    EXPECT_EQ(bank.bandDesigns[numBands - 1].sectionType, 0);
    for (int j = 1; j < numBands - 1; ++j)
        EXPECT_EQ(bank.bandDesigns[j].sectionType, 1) << j;
    // Bands run from the highest centre to the lowest, and strictly so; code that takes index 0
    // for the lowest band would be wrong.
    for (int j = 1; j < numBands; ++j)
        EXPECT_LT(centreFromRelease(bank, j, 48000.0), centreFromRelease(bank, j - 1, 48000.0)) << j;
}

TEST(SingingFilterBank, EveryBandVanishesAtZeroAndNyquistAndPeaksInside)
{
    for (double rate : {38000.0, 48000.0, 192000.0})
    {
        const auto bank = preparedBank(rate);
        for (int j = 0; j < numBands; ++j)
        {
            const double centre = 2.0 * pi * centreFromRelease(bank, j, rate) / rate;
            // The response at the centre sets the scale, which makes the limit relative. The input
            // difference is left out on purpose: it has zeros at both ends itself and would hide
            // weights that fail to cancel there.
            const double peak = std::abs(bandResponse(bank, j, centre));
            EXPECT_LT(std::abs(bandResponse(bank, j, 0.0)), 1e-9 * peak) << rate << " band " << j;
            EXPECT_LT(std::abs(bandResponse(bank, j, pi)), 1e-9 * peak) << rate << " band " << j;
            const double dof = bank.bandDesigns[j].dofRatio;
            EXPECT_GT(dof, 0.0) << j;
            EXPECT_LE(dof, 1.0) << j;
        }
    }
}

// The normalisation averages over 0..pi only, while the complex bands pass almost nothing at negative
// frequencies: the full-circle power of unit white noise comes out near one half and the degrees of freedom
// near twice the full-circle value.
TEST(SingingFilterBank, NormalisationAveragesOverThePositiveHalfOfTheCircle)
{
    const auto bank = preparedBank(48000.0);
    for (int j : {0, 10, 20, 30, 39})
    {
        const auto& d = bank.bandDesigns[j];
        const auto [half1, half2] = uniformMeans(bank, j, 0.0, pi);
        EXPECT_NEAR(d.powerNorm * half1, 1.0, 1e-4) << j;
        // The degrees of freedom are the squared mean of the gain over the mean of its square.
        // This is 1 for a flat gain and smaller the narrower the band.
        EXPECT_NEAR(d.dofRatio, half1 * half1 / half2, 2e-3 * d.dofRatio) << j;

        // Doubling the range while adding almost no power halves both means, so the power becomes
        // 1/2 and the ratio (m/2)^2 / (q/2) is half of m^2 / q.
        const auto [full1, full2] = uniformMeans(bank, j, -pi, pi);
        EXPECT_NEAR(d.powerNorm * full1, 0.5, 0.005) << j;
        EXPECT_NEAR(d.dofRatio / (full1 * full1 / full2), 2.0, 0.02) << j;
    }
}

TEST(SingingFilterBank, WhiteNoiseThroughTheResonatorsGivesTheNormalisedPowerOfTheFullCircle)
{
    const double rate = 48000.0;
    const auto bank = preparedBank(rate);
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    Complex state[SingingFilterBank::numResonators]{};
    double sums[numBands]{};
    double prev1 = 0.0, prev2 = 0.0;
    const int n = 10 * 48000;
    for (int i = 0; i < n; ++i)
    {
        const double x = noise(rng);
        // The difference reaches two samples back, so it has to be taken before the history is
        // shifted.
        const double d = x - prev2;
        prev2 = prev1;
        prev1 = x;
        // All resonators advance before any band is formed, because a band reads three
        // neighbouring states of the same sample.
        for (int k = 0; k < SingingFilterBank::numResonators; ++k)
            state[k] = d - bank.poles[k] * state[k];
        for (int j = 0; j < numBands; ++j)
        {
            const auto& w = bank.bandDesigns[j];
            sums[j] += std::norm(state[j + 1] + w.weightPrev * state[j] + w.weightNext * state[j + 2]);
        }
    }
    for (int j : {0, 10, 20, 30, 39})
    {
        // For unit white noise the mean output power equals the mean gain over the full circle.
        // The 6 % margin leaves room for the random spread that remains after ten seconds.
        const double expected = bank.bandDesigns[j].powerNorm * uniformMeans(bank, j, -pi, pi).first;
        EXPECT_NEAR(bank.bandDesigns[j].powerNorm * sums[j] / n, expected, 0.06 * expected) << j;
    }
}
