#include "engine/SampleAnalysis.h"
#include "engine/CpuFeatures.h"
#include "engine/VoiceFilterBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <random>

namespace
{
/** The fields the sing form of the vector analysis reads and writes: 42 resonators, 40 bands, envelopes
    without a gain smoother, a scalar rise coefficient for bands 33..39, gains stored band by band. */
struct SingLikeChannel
{
    struct
    {
        double poleRe[42], poleIm[42];
    } filterBank;
    double resonatorRe[42] = {}, resonatorIm[42] = {};
    double weightPrevRe[40], weightPrevIm[40], weightNextRe[40], weightNextIm[40];
    double releaseCoefs[40], gainEnvelope[40] = {}, gainLinear[40], gainQuadratic[40];
    double attackCoef = 0.0;
    double gainBuffer[40][1032] = {};
};

/** The sing channel's per-sample analysis written out sample by sample, band by band. */
void referenceStep(SingLikeChannel& ch, double d, const double* scale, double* powerSum, int row)
{
    using C = std::complex<double>;
    C s[42];
    for (int k = 0; k < 42; ++k)
    {
        const C p(ch.filterBank.poleRe[k], ch.filterBank.poleIm[k]);
        s[k] = d - p * C(ch.resonatorRe[k], ch.resonatorIm[k]);
        ch.resonatorRe[k] = s[k].real();
        ch.resonatorIm[k] = s[k].imag();
    }
    for (int j = 0; j < 40; ++j)
    {
        const C z = s[j + 1] + C(ch.weightPrevRe[j], ch.weightPrevIm[j]) * s[j] +
                    C(ch.weightNextRe[j], ch.weightNextIm[j]) * s[j + 2];
        const double p = std::norm(z);
        powerSum[j] += p;
        const double u = std::min(1.0, p * scale[j]) - 1.0;
        const double e = ch.gainEnvelope[j], r = ch.releaseCoefs[j];
        double next = std::max(e, u) * r + (1.0 - r) * u;
        if (j >= 33)
            next -= std::max(0.0, u - e) * ch.attackCoef;
        ch.gainEnvelope[j] = next;
        ch.gainBuffer[j][row] = std::pow(1.0 + next * (ch.gainLinear[j] - next * ch.gainQuadratic[j]), 4.0);
    }
}
} // namespace

TEST(SampleAnalysis, SingFormOfTheVectorAnalysisFollowsTheSampleByBandArithmetic)
{
    if (!velsa::cpu::detected().avx)
        GTEST_SKIP() << "the processor has no AVX";
    velsa::VoiceFilterBank bank;
    ASSERT_TRUE(bank.prepare(48000.0));
    auto vector = std::make_unique<SingLikeChannel>();
    for (int k = 0; k < 42; ++k)
    {
        vector->filterBank.poleRe[k] = bank.poleRe[k + 20];
        vector->filterBank.poleIm[k] = bank.poleIm[k + 20];
    }
    for (int j = 0; j < 40; ++j)
    {
        const auto& design = bank.bandDesigns[j + 20];
        vector->weightPrevRe[j] = design.weightPrev.real();
        vector->weightPrevIm[j] = design.weightPrev.imag();
        vector->weightNextRe[j] = design.weightNext.real();
        vector->weightNextIm[j] = design.weightNext.imag();
        vector->releaseCoefs[j] = 0.995 + 0.0001 * j;
        vector->gainLinear[j] = 0.2 + 0.002 * j;
        vector->gainQuadratic[j] = 0.05;
    }
    vector->attackCoef = std::exp(-1.0 / (0.004 * 48000.0));
    auto reference = std::make_unique<SingLikeChannel>(*vector);

    std::mt19937 generator(21);
    std::normal_distribution<double> noise(0.0, 0.1);
    double scale[40], sumVector[40] = {}, sumReference[40] = {};
    for (int j = 0; j < 40; ++j)
        scale[j] = 1.0 / (0.2 + 0.05 * j); // levels near the threshold: the envelope both rises and falls
    double worst = 0.0;
    for (int row = 0; row < 1000; ++row)
    {
        // Bursts and gaps so that the envelopes rise (with the 4 ms attack in bands 33..39) and release.
        const double d = (row / 100) % 2 == 0 ? noise(generator) : 0.01 * noise(generator);
        velsa::analyzeSampleAvx<true>(*vector, d, scale, sumVector, row);
        referenceStep(*reference, d, scale, sumReference, row);
        for (int j = 0; j < 40; ++j)
            worst = std::max(worst, std::abs(vector->gainBuffer[j][row] - reference->gainBuffer[j][row]));
    }
    EXPECT_LT(worst, 1e-12);
    for (int j = 0; j < 40; ++j)
    {
        EXPECT_NEAR(vector->gainEnvelope[j], reference->gainEnvelope[j], 1e-12) << j;
        EXPECT_NEAR(sumVector[j], sumReference[j], 1e-9 * sumReference[j]) << j;
    }
    // The comparison covered gains well away from 1 and both envelope directions.
    EXPECT_LT(*std::min_element(&reference->gainBuffer[0][0], &reference->gainBuffer[0][999]), 0.9);
}
