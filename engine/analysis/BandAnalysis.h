#pragma once

#include "engine/StateFields.h"
#include "engine/analysis/BandDesign.h"

#include <algorithm>
#include <iterator>

namespace velsa
{

/** What the per-sample band analysis of a channel works on, in both channel kinds: the states of the
    complex resonators (`ResonatorSlots` stored, two more than `Bands` used), plain copies of the bank's
    poles, band weights and release coefficients, from which the vector paths load four or eight bands at
    a time, and the gain curve M = (gainLinear - gainQuadratic A) A + 1 over the band level A, whose fourth
    power is the band gain. The gain curve's shape is the channel kind's own.

    The copies are padded with zeros to whole groups of eight and 64-byte aligned, so that the 8-lane path
    loads every group whole; padded lanes compute finite values that nothing reads. */
template <int ResonatorSlots, int Bands> struct BandAnalysis
{
    static constexpr int bandCount = Bands;
    static constexpr int resonatorCount = Bands + 2;
    static constexpr int paddedBands = (Bands + 7) / 8 * 8;
    static constexpr int paddedResonators = (resonatorCount + 7) / 8 * 8;
    static_assert(ResonatorSlots >= resonatorCount);

    alignas(64) double resonatorRe[ResonatorSlots] = {}; ///< resonator states, real parts
    alignas(64) double resonatorIm[ResonatorSlots] = {}; ///< imaginary parts
    alignas(64) double poleRe[paddedResonators] = {};    ///< the bank's poles, real parts
    alignas(64) double poleIm[paddedResonators] = {};
    alignas(64) double weightPrevRe[paddedBands] = {}; ///< the band designs' weightPrev, real parts
    alignas(64) double weightPrevIm[paddedBands] = {};
    alignas(64) double weightNextRe[paddedBands] = {}; ///< their weightNext
    alignas(64) double weightNextIm[paddedBands] = {};
    alignas(64) double releaseCoefs[paddedBands] = {};       ///< their releaseCoef: per-sample level decay
    alignas(64) double releaseComplements[paddedBands] = {}; ///< 1 - releaseCoef, as the level step forms it
    alignas(64) double powerNorms[paddedBands] = {};         ///< their powerNorm
    alignas(64) double gainLinear[Bands] = {};               ///< gain curve, linear term
    alignas(64) double gainQuadratic[Bands] = {};            ///< gain curve, quadratic term

    // Its fields (engine/StateFields.h), in the parts the channel records place.

    /** The resonator states, which open both channel records. */
    template <class Visitor> void resonatorFields(Visitor& v)
    {
        v(carry::running, resonatorRe, -carry::bound, carry::bound);
        v(carry::running, resonatorIm, -carry::bound, carry::bound);
    }

    /** The gain curve. */
    template <class Visitor> void gainCurveFields(Visitor& v)
    {
        v(carry::running, gainLinear, -carry::bound, carry::bound);
        v(carry::running, gainQuadratic, -carry::bound, carry::bound);
    }

    /** The plain copies of the design. */
    template <class Visitor> void designFields(Visitor& v)
    {
        for (auto* copies : {&poleRe, &poleIm})
            v(carry::kept, *copies);
        for (auto* copies : {&weightPrevRe, &weightPrevIm, &weightNextRe, &weightNextIm, &releaseCoefs,
                             &releaseComplements, &powerNorms})
            v(carry::kept, *copies);
    }

    /** Takes the plain copies of band `b` from its design record. */
    void takeDesign(int b, const BandDesign& design) noexcept
    {
        weightPrevRe[b] = design.weightPrev.real();
        weightPrevIm[b] = design.weightPrev.imag();
        weightNextRe[b] = design.weightNext.real();
        weightNextIm[b] = design.weightNext.imag();
        releaseCoefs[b] = design.releaseCoef;
        releaseComplements[b] = 1.0 - design.releaseCoef;
        powerNorms[b] = design.powerNorm;
    }

    /** Takes the plain copies of the bank's poles. */
    template <class Bank> void takePoles(const Bank& bank) noexcept
    {
        std::copy(bank.poleRe, bank.poleRe + resonatorCount, poleRe);
        std::copy(bank.poleIm, bank.poleIm + resonatorCount, poleIm);
    }

    /** Silences the resonators. */
    void clearResonators() noexcept
    {
        std::fill(std::begin(resonatorRe), std::end(resonatorRe), 0.0);
        std::fill(std::begin(resonatorIm), std::end(resonatorIm), 0.0);
    }
};

} // namespace velsa
