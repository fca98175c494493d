#include "engine/analysis/SampleAnalysis.h"
#include "engine/CpuFeatures.h"
#include "engine/Lanes.h"
#include "engine/analysis/GainStage.h"
#include "engine/analysis/VoiceFilterBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <random>

// The 4-lane kernel, compiled for AVX as in the engine; the test calls it only when the processor has AVX.
VELSA_TARGET_AVX
#include "engine/analysis/SampleAnalysisKernel.h"
VELSA_TARGET_END

namespace
{
/** What the sing form of the vector analysis reads and writes: 42 resonators, 40 bands, envelopes
    without a gain smoother, a scalar rise coefficient for bands 33..39, gains stored band by band. */
struct SingLikeChannel
{
    velsa::SingingFilterBank filterBank; ///< only its poles are read, through the analysis' copies
    velsa::BandAnalysis<42, 40> analysis;
    double gainEnvelope[40] = {};
    double attackCoef = 0.0;
    velsa::SingGains gainBuffer;

    velsa::SingGainStage stage() { return {gainEnvelope, attackCoef, gainBuffer}; }
};

/** One sample of the 4-lane analysis in the sing form. */
__attribute__((target("avx"))) void vectorStep(SingLikeChannel& ch, double d, const double* scale,
                                               double* powerSum, int row)
{
    namespace a = velsa::analysis;
    const velsa::SingGainStage stage = ch.stage();
    const a::LaneStage<velsa::Lanes4, velsa::SingGainStage> view{stage};
    a::PortableGains<velsa::SingGains> sink(ch.gainBuffer, nullptr);
    a::LaneStates<velsa::Lanes4, 40, 42> states;
    states.load(ch.analysis, ch.gainEnvelope);
    a::analyzeSample(states, ch.analysis, view, sink, d, scale, powerSum, row);
    states.store(ch.analysis, ch.gainEnvelope);
}

/** The sing channel's per-sample analysis written out sample by sample, band by band. */
void referenceStep(SingLikeChannel& ch, double d, const double* scale, double* powerSum, int row)
{
    using C = std::complex<double>;
    C s[42];
    for (int k = 0; k < 42; ++k)
    {
        const C p(ch.filterBank.poleRe[k], ch.filterBank.poleIm[k]);
        s[k] = d - p * C(ch.analysis.resonatorRe[k], ch.analysis.resonatorIm[k]);
        ch.analysis.resonatorRe[k] = s[k].real();
        ch.analysis.resonatorIm[k] = s[k].imag();
    }
    for (int j = 0; j < 40; ++j)
    {
        const auto& a = ch.analysis;
        const C z = s[j + 1] + C(a.weightPrevRe[j], a.weightPrevIm[j]) * s[j] +
                    C(a.weightNextRe[j], a.weightNextIm[j]) * s[j + 2];
        const double p = std::norm(z);
        powerSum[j] += p;
        const double u = std::min(1.0, p * scale[j]) - 1.0;
        const double e = ch.gainEnvelope[j], r = a.releaseCoefs[j];
        double next = std::max(e, u) * r + (1.0 - r) * u;
        if (j >= 33)
            next -= std::max(0.0, u - e) * ch.attackCoef;
        ch.gainEnvelope[j] = next;
        ch.gainBuffer.at(j, row) = std::pow(1.0 + next * (a.gainLinear[j] - next * a.gainQuadratic[j]), 4.0);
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
    vector->analysis.takePoles(vector->filterBank);
    for (int j = 0; j < 40; ++j)
    {
        const auto& design = bank.bandDesigns[j + 20];
        auto& a = vector->analysis;
        a.weightPrevRe[j] = design.weightPrev.real();
        a.weightPrevIm[j] = design.weightPrev.imag();
        a.weightNextRe[j] = design.weightNext.real();
        a.weightNextIm[j] = design.weightNext.imag();
        a.releaseCoefs[j] = 0.995 + 0.0001 * j;
        a.releaseComplements[j] = 1.0 - a.releaseCoefs[j];
        a.gainLinear[j] = 0.2 + 0.002 * j;
        a.gainQuadratic[j] = 0.05;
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
        vectorStep(*vector, d, scale, sumVector, row);
        referenceStep(*reference, d, scale, sumReference, row);
        for (int j = 0; j < 40; ++j)
            worst =
                std::max(worst, std::abs(vector->gainBuffer.at(j, row) - reference->gainBuffer.at(j, row)));
    }
    EXPECT_LT(worst, 1e-12);
    for (int j = 0; j < 40; ++j)
    {
        EXPECT_NEAR(vector->gainEnvelope[j], reference->gainEnvelope[j], 1e-12) << j;
        EXPECT_NEAR(sumVector[j], sumReference[j], 1e-9 * sumReference[j]) << j;
    }
    // The comparison covered gains well away from 1 and both envelope directions.
    const double* band0 = &reference->gainBuffer.at(0, 0);
    EXPECT_LT(*std::min_element(band0, band0 + 999), 0.9);
}
