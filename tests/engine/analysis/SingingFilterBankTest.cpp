#include "engine/analysis/SingingFilterBank.h"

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
using velsa::SectionType;
using velsa::SingingFilterBank;
using Complex = std::complex<double>;
constexpr double pi = std::numbers::pi;
constexpr int numBands = SingingFilterBank::bandCount;

// Band response of the resonator triple (without the input difference) at z = e^(i w).
Complex bandResponse(const SingingFilterBank& bank, int j, double w)
{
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
    EXPECT_TRUE(bank.prepare(rate));
    return bank;
}

double centreFromRelease(const SingingFilterBank& bank, int j, double rate)
{
    const double tau = -1.0 / (rate * std::log(bank.bandDesigns[j].releaseCoef));
    return 25.0 / (tau - 0.04);
}
} // namespace

TEST(SingingFilterBank, AcceptsOnlyFiniteRatesFrom38To192Kilohertz)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (double rate : {37999.9, 192000.1, std::nan(""), inf, -inf, 0.0})
    {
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
        EXPECT_EQ(d.sectionType, SectionType::peaking);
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
    EXPECT_EQ(bank.bandDesigns[0].sectionType, SectionType::highShelf);
    EXPECT_EQ(bank.bandDesigns[numBands - 1].sectionType, SectionType::lowShelf);
    for (int j = 1; j < numBands - 1; ++j)
        EXPECT_EQ(bank.bandDesigns[j].sectionType, SectionType::peaking) << j;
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
        EXPECT_NEAR(d.dofRatio, half1 * half1 / half2, 2e-3 * d.dofRatio) << j;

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
    Complex state[SingingFilterBank::resonatorCount]{};
    double sums[numBands]{};
    double prev1 = 0.0, prev2 = 0.0;
    const int n = 10 * 48000;
    for (int i = 0; i < n; ++i)
    {
        const double x = noise(rng);
        const double d = x - prev2;
        prev2 = prev1;
        prev1 = x;
        for (int k = 0; k < SingingFilterBank::resonatorCount; ++k)
            state[k] = d - bank.poles[k] * state[k];
        for (int j = 0; j < numBands; ++j)
        {
            const auto& w = bank.bandDesigns[j];
            sums[j] += std::norm(state[j + 1] + w.weightPrev * state[j] + w.weightNext * state[j + 2]);
        }
    }
    for (int j : {0, 10, 20, 30, 39})
    {
        const double expected = bank.bandDesigns[j].powerNorm * uniformMeans(bank, j, -pi, pi).first;
        EXPECT_NEAR(bank.bandDesigns[j].powerNorm * sums[j] / n, expected, 0.06 * expected) << j;
    }
}

namespace
{
// Band edges derived afresh: equally spaced on u = ln(1 + f / 500) from 10 Hz to 19 kHz, highest first.
std::vector<double> edgeAngles(double rate)
{
    const double lowest = std::log1p(10.0 / 500.0), highest = std::log1p(19000.0 / 500.0);
    std::vector<double> e(SingingFilterBank::resonatorCount + 1);
    for (int i = 0; i <= SingingFilterBank::resonatorCount; ++i)
    {
        const double u = lowest + (highest - lowest) * i / SingingFilterBank::resonatorCount;
        e[(size_t)(SingingFilterBank::resonatorCount - i)] = 2.0 * pi * 500.0 * std::expm1(u) / rate;
    }
    return e;
}

// Impulse response of one synthesis section at constant gain g, run sample by sample in the channel's form.
std::vector<double> sectionImpulse(const velsa::SingingBandDesign& d, double g, int n)
{
    std::vector<double> h((size_t)n);
    const double alpha = d.sectionA1, beta = d.sectionC;
    double a = 0.0, b = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double x = i == 0 ? 1.0 : 0.0;
        double y;
        if (d.sectionType == SectionType::peaking)
        {
            const double w = x - alpha * b - beta * a;
            y = x + (g - 1.0) * (1.0 - beta) / 2.0 * (w - a);
            a = b;
            b = w;
        }
        else
        {
            // Two first-order all-pass stages; the high shelf adds its high-pass part, the low shelf its
            // low-pass part.
            const double sign = d.sectionType == SectionType::highShelf ? -1.0 : 1.0;
            const double c = (g - 1.0) * (1.0 + sign * beta) / 2.0;
            const double e1 = x - beta * a;
            const double t = x + c * (e1 + sign * a);
            a = e1;
            const double e2 = t - beta * b;
            y = t + c * (e2 + sign * b);
            b = e2;
        }
        h[(size_t)i] = y;
    }
    return h;
}

// Sum of h[n] e^(-i w n), by Horner's rule.
Complex measuredResponse(const std::vector<double>& h, double w)
{
    const Complex back = std::polar(1.0, -w);
    Complex sum = 0.0;
    for (size_t i = h.size(); i-- > 0;)
        sum = sum * back + h[i];
    return sum;
}

// Angle between lo and hi where the increasing (or decreasing) function f crosses level.
template <typename F> double crossing(F f, double lo, double hi, double level)
{
    const bool rising = f(lo) < f(hi);
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        if ((f(mid) < level) == rising)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}
} // namespace

// The resonator 1 / (1 + p z^-1) peaks at the angle of -p; its radius makes the power fall to one half
// exactly at the two edges of its span.
TEST(SingingFilterBank, EachResonatorPeaksAtItsSpanCentreAndIsHalfPowerAtItsEdges)
{
    for (double rate : {38000.0, 48000.0, 192000.0})
    {
        const auto bank = preparedBank(rate);
        const auto e = edgeAngles(rate);
        EXPECT_NEAR(e[0], 2.0 * pi * 19000.0 / rate, 1e-12);
        EXPECT_NEAR(e[42], 2.0 * pi * 10.0 / rate, 1e-15);
        for (int k = 0; k < SingingFilterBank::resonatorCount; ++k)
        {
            const Complex p = bank.poles[k];
            EXPECT_EQ(bank.poleRe[k], p.real());
            EXPECT_EQ(bank.poleIm[k], p.imag());
            EXPECT_LT(std::abs(p), 1.0) << k;
            const auto power = [&](double w) { return 1.0 / std::norm(1.0 + p * std::polar(1.0, -w)); };
            const double centre = 0.5 * (e[(size_t)k] + e[(size_t)k + 1]);
            EXPECT_NEAR(std::arg(-p), centre, 1e-12 * centre) << rate << " resonator " << k;
            EXPECT_NEAR(power(e[(size_t)k]) / power(centre), 0.5, 1e-9) << rate << " resonator " << k;
            EXPECT_NEAR(power(e[(size_t)k + 1]) / power(centre), 0.5, 1e-9) << rate << " resonator " << k;
        }
    }
}

// A peaking section adds (g - 1) times the band-pass part of a second-order all-pass. Its centre is the
// geometric mean of the band edges on the bilinear scale tan(w / 2), where the response is exactly g; the
// band-pass part's half-power points sit symmetric about that centre on the same scale, 2 atan(M) apart,
// with M = 3.866888681853015 tan(band width / 2).
TEST(SingingFilterBank, PeakingSectionsApplyTheirGainAtTheBilinearCentreOfTheBandEdges)
{
    for (double rate : {38000.0, 48000.0, 192000.0})
    {
        const auto bank = preparedBank(rate);
        const auto e = edgeAngles(rate);
        for (int j = 1; j < numBands - 1; ++j)
        {
            const auto& d = bank.bandDesigns[j];
            const double upper = e[(size_t)j + 1], lower = e[(size_t)j + 2];
            const double centreTan = std::sqrt(std::tan(upper / 2.0) * std::tan(lower / 2.0));
            const double centre = 2.0 * std::atan(centreTan);
            for (double g : {0.25, 2.0})
            {
                const auto h = sectionImpulse(d, g, 1 << 15);
                EXPECT_LT(std::abs(measuredResponse(h, centre) - g), 1e-9)
                    << rate << " band " << j << " g " << g;
                EXPECT_LT(std::abs(measuredResponse(h, 0.0) - 1.0), 1e-9) << rate << " band " << j;
                EXPECT_LT(std::abs(measuredResponse(h, pi) - 1.0), 1e-9) << rate << " band " << j;
            }

            const auto bandPass = [&](double w)
            {
                const Complex z1 = std::polar(1.0, -w);
                return std::abs((1.0 - d.sectionC) / 2.0 * (1.0 - z1 * z1) /
                                (1.0 + d.sectionA1 * z1 + d.sectionC * z1 * z1));
            };
            const double halfPower = std::sqrt(0.5);
            const double below = crossing(bandPass, 0.0, centre, halfPower);
            const double above = crossing(bandPass, centre, pi, halfPower);
            EXPECT_NEAR(std::tan(below / 2.0) * std::tan(above / 2.0), centreTan * centreTan,
                        1e-9 * centreTan * centreTan)
                << rate << " band " << j;
            const double m = 3.866888681853015 * std::tan((upper - lower) / 2.0);
            EXPECT_NEAR(above - below, 2.0 * std::atan(m), 1e-9 * m) << rate << " band " << j;
        }
    }
}

// Each shelf stage adds (g - 1) times the first-order high-pass s / (s + M) (band 0) or low-pass
// M / (s + M) (band 39) on the bilinear scale s = i tan(w / 2); two stages give g^2 at the shelf's end.
// The corners: M = tan(lower edge of band 0 / 2) / 3.866888681853015 and 3.866888681853015 tan(upper edge
// of band 39 / 2).
TEST(SingingFilterBank, ShelvesApplyTheSquaredGainFarFromTheirCornersAndFollowFirstOrderStages)
{
    for (double rate : {38000.0, 48000.0, 192000.0})
    {
        const auto bank = preparedBank(rate);
        const auto e = edgeAngles(rate);
        struct Shelf
        {
            int band;
            double corner; ///< M: the stage's half-power point on the tan(w / 2) scale
            bool high;
        };
        for (const Shelf s : {Shelf{0, std::tan(e[2] / 2.0) / 3.866888681853015, true},
                              Shelf{numBands - 1, 3.866888681853015 * std::tan(e[40] / 2.0), false}})
        {
            for (double g : {0.25, 2.0})
            {
                const auto h = sectionImpulse(bank.bandDesigns[s.band], g, 1 << 15);
                const auto expected = [&](double w)
                {
                    const Complex sw(0.0, std::tan(w / 2.0));
                    const Complex part = s.high ? sw / (sw + s.corner) : s.corner / (sw + s.corner);
                    return (1.0 + (g - 1.0) * part) * (1.0 + (g - 1.0) * part);
                };
                const double endGain = std::abs(measuredResponse(h, s.high ? pi : 0.0));
                const double otherEnd = std::abs(measuredResponse(h, s.high ? 0.0 : pi));
                EXPECT_NEAR(endGain, g * g, 1e-9) << rate << " band " << s.band;
                EXPECT_NEAR(otherEnd, 1.0, 1e-9) << rate << " band " << s.band;
                for (double scale : {1.0 / 30.0, 0.3, 1.0, 3.0, 30.0})
                {
                    const double w = 2.0 * std::atan(s.corner * scale);
                    EXPECT_LT(std::abs(measuredResponse(h, w) - expected(w)), 1e-9)
                        << rate << " band " << s.band << " g " << g << " at " << scale << " x corner";
                }
            }
        }
    }
}
