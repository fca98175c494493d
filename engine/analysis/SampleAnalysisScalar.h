#pragma once

#include "engine/analysis/BandAnalysis.h"
#include "engine/analysis/ResonatorDesign.h"

#include <algorithm>

namespace velsa
{

/** One sample of band analysis, band by band: the scalar form of the vector kernel (analysis::analyzeSample
    in SampleAnalysisKernel.h), the same operations in the same order. Advances the resonators of `analysis`
   (poles from `bank`) with the differenced `input`, adds each band's power to `bandPowerSum`, follows the
   band level against `bandNorm` and hands the gain curve's value to `stage` (TalkGainStage or SingGainStage)
   for row `sampleIndex`. */
template <class Stage, int Slots, int Bands, int Resonators, class Design>
inline void analyzeSampleScalar(BandAnalysis<Slots, Bands>& analysis,
                                const ResonatorBank<Resonators, Design>& bank, const Stage& stage,
                                double input, const double* bandNorm, double* bandPowerSum,
                                int sampleIndex) noexcept
{
    static_assert(Resonators == Bands + 2);
    const double* pr = bank.poleRe;
    const double* pi = bank.poleIm;
    double* zRe = analysis.resonatorRe;
    double* zIm = analysis.resonatorIm;
    for (int j = 0; j < Resonators; ++j)
    {
        const double zr = zRe[j], zi = zIm[j];
        zRe[j] = input - (pr[j] * zr - pi[j] * zi);
        zIm[j] = -(pr[j] * zi + pi[j] * zr);
    }
    for (int b = 0; b < Bands; ++b)
    {
        const double* zr = zRe + b;
        const double* zi = zIm + b;
        const double yr = (zr[1] + (analysis.weightPrevRe[b] * zr[0] - analysis.weightPrevIm[b] * zi[0])) +
                          (analysis.weightNextRe[b] * zr[2] - analysis.weightNextIm[b] * zi[2]);
        const double yi = (zi[1] + (analysis.weightPrevRe[b] * zi[0] + analysis.weightPrevIm[b] * zr[0])) +
                          (analysis.weightNextRe[b] * zi[2] + analysis.weightNextIm[b] * zr[2]);
        const double p = yr * yr + yi * yi;
        bandPowerSum[b] += p;

        // Instant rise, exponential fall; the lowest bands rise through their attack coefficient.
        const double u = std::min(1.0, p * bandNorm[b]) - 1.0;
        const double before = stage.level[b];
        const double release = analysis.releaseCoefs[b];
        double next = release * std::max(before, u) + (1.0 - release) * u;
        if (b >= Stage::firstRiseBand)
            next -= std::max(0.0, u - before) * stage.rise(b);
        stage.level[b] = next;

        const double m = (analysis.gainLinear[b] - analysis.gainQuadratic[b] * next) * next + 1.0;
        const double m2 = m * m;
        stage.store(b, sampleIndex, m2 * m2);
    }
}

} // namespace velsa
