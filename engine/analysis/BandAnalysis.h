#pragma once

#include "engine/analysis/BandDesign.h"

#include <algorithm>
#include <iterator>

namespace velsa
{

/** What the per-sample band analysis of a channel works on, in both channel kinds: the states of the
    complex resonators (`ResonatorSlots` stored, two more than `Bands` used), plain copies of the bank's
    band weights and release coefficients, from which the vector path loads four bands at a time, and the
    gain curve M = (gainLinear - gainQuadratic A) A + 1 over the band level A, whose fourth power is the
    band gain. The gain curve's shape is the channel kind's own. */
template <int ResonatorSlots, int Bands> struct BandAnalysis
{
    static constexpr int bandCount = Bands;
    static constexpr int resonatorCount = Bands + 2;
    static_assert(ResonatorSlots >= resonatorCount);

    alignas(32) double resonatorRe[ResonatorSlots] = {}; ///< resonator states, real parts
    alignas(32) double resonatorIm[ResonatorSlots] = {}; ///< imaginary parts
    alignas(32) double weightPrevRe[Bands] = {};         ///< the band designs' weightPrev, real parts
    alignas(32) double weightPrevIm[Bands] = {};
    alignas(32) double weightNextRe[Bands] = {}; ///< their weightNext
    alignas(32) double weightNextIm[Bands] = {};
    alignas(32) double releaseCoefs[Bands] = {};  ///< their releaseCoef: per-sample decay of the band levels
    alignas(32) double gainLinear[Bands] = {};    ///< gain curve, linear term
    alignas(32) double gainQuadratic[Bands] = {}; ///< gain curve, quadratic term

    /** Takes the plain copies of band `b` from its design record. */
    void takeDesign(int b, const BandDesign& design) noexcept
    {
        weightPrevRe[b] = design.weightPrev.real();
        weightPrevIm[b] = design.weightPrev.imag();
        weightNextRe[b] = design.weightNext.real();
        weightNextIm[b] = design.weightNext.imag();
        releaseCoefs[b] = design.releaseCoef;
    }

    /** Silences the resonators. */
    void clearResonators() noexcept
    {
        std::fill(std::begin(resonatorRe), std::end(resonatorRe), 0.0);
        std::fill(std::begin(resonatorIm), std::end(resonatorIm), 0.0);
    }
};

} // namespace velsa
