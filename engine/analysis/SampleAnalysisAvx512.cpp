#include "engine/Lanes.h"
#include "engine/SingingChannel.h"
#include "engine/VoiceChannel.h"
#include "engine/analysis/SampleAnalysis.h"

#include <immintrin.h>
#include <type_traits>

// From here on compiled for AVX-512F, and only called when the processor has it. The engine's flags keep
// multiplications and additions apart, which AVX-512 would otherwise allow to fuse.
VELSA_TARGET_AVX512

#include "engine/analysis/SampleAnalysisKernel.h"

namespace velsa::analysis
{
namespace
{
/** Eight bands' gains at a time into the skewed layout, for the 8-lane wavefront synthesis, through the
    buffer's ring of the last eight samples' gains; the smoother's state, the bands' previous gains, is
    taken from `smoothed` at the start of a piece and given back at its end (none without a smoother). */
template <class Gains> struct SkewedGains
{
    using Skewed = typename Gains::Skewed;
    static constexpr int lanes = Skewed::lanes;
    static constexpr int groups = Skewed::groups;

    Gains& gains;
    double* smoothed;

    SkewedGains(Gains& buffer, double* smootherState) noexcept : gains(buffer), smoothed(smootherState)
    {
        gains.skewed = true;
        if (smoothed)
            for (int g = 0; g < groups; ++g)
                Lanes8::loadHeld(smoothed, g, Gains::bandCount).store(gains.recent[lanes - 1][g]);
    }

    [[gnu::always_inline]] Lanes8 previous(int g, int k) const noexcept
    {
        return Lanes8::load(gains.recent[(k - 1) & (lanes - 1)][g]);
    }

    /** Row `k` of plane `g` from the gains `gain` of sample k: lane i delayed by i samples, in three steps
        that delay the lanes with bit 0, 1 and 2 of i set by 1, 2 and 4 samples. */
    [[gnu::always_inline]] void put(int g, int k, const Lanes8& gain) noexcept
    {
        const __m512d before = previous(g, k).v;
        gain.store(gains.recent[k & (lanes - 1)][g]);
        _mm512_store_pd(gains.values + Skewed::row(g, k), skew(g, k, gain.v, before));
    }

    /** The skewed rows count .. count + 6 of a piece of `count` samples: the lanes whose sample lies in the
        piece come out of the delays; the others take 0. Then the smoother's state goes back. */
    void finish(int count) noexcept
    {
        for (int g = 0; g < groups; ++g)
        {
            __m512d before = previous(g, count).v;
            for (int row = count; row < count + lanes - 1; ++row)
            {
                const __m512d none = _mm512_setzero_pd();
                _mm512_store_pd(gains.values + Skewed::row(g, row), skew(g, row, none, before));
                before = none;
            }
        }
        if (smoothed)
            for (int g = 0; g < groups; ++g)
                previous(g, count).storeHeld(smoothed, g, Gains::bandCount);
    }

private:
    [[gnu::always_inline]] __m512d skew(int g, int k, __m512d gain, __m512d before) noexcept
    {
        const __m512d odd = _mm512_mask_blend_pd(0xAA, gain, before);
        double* oddSlot = gains.delayedOdd[k & 1][g];
        const __m512d pairs = _mm512_mask_blend_pd(0xCC, odd, _mm512_load_pd(oddSlot));
        _mm512_store_pd(oddSlot, odd);
        double* pairSlot = gains.delayedPairs[k & 3][g];
        const __m512d skewed = _mm512_mask_blend_pd(0xF0, pairs, _mm512_load_pd(pairSlot));
        _mm512_store_pd(pairSlot, pairs);
        return skewed;
    }
};
} // namespace

template <AnalysedChannel Channel>
void runPieceAvx512(Channel& channel, int count, bool feedActivity,
                    PieceSums<Channel::bandCount>& sums) noexcept
{
    runPieceOverLanes<Lanes8, SkewedGains<decltype(Channel::gainBuffer)>>(channel, count, feedActivity, sums);
}

template void runPieceAvx512<VoiceChannel>(VoiceChannel&, int, bool,
                                           PieceSums<VoiceChannel::bandCount>&) noexcept;
template void runPieceAvx512<SingingChannel>(SingingChannel&, int, bool,
                                             PieceSums<SingingChannel::bandCount>&) noexcept;

} // namespace velsa::analysis

VELSA_TARGET_END
