#pragma once

#include "engine/analysis/GainBuffer.h"
#include "engine/analysis/SingingFilterBank.h"
#include "engine/analysis/VoiceFilterBank.h"

#include <immintrin.h>

namespace velsa
{

// Where the two channel kinds' band analysis differs: how a band's level follower rises, and how the
// gain curve's value reaches the gain buffer. Each stage names the channel's own fields it works on.

/** Piece samples a gain buffer holds: a piece never exceeds a frame (960 samples at 192 kHz). */
constexpr int gainBufferRows = 1032;

using TalkGains = GainBuffer<GroupedLayout<VoiceFilterBank::bandCount, gainBufferRows>>;
using SingGains = GainBuffer<BandwiseLayout<SingingFilterBank::bandCount, gainBufferRows>>;

/** Talk: in bands 48..59 a band level's rise goes through the band's own attack coefficient (a 1 ms rise
    in bands 50..59, 0 in bands 48 and 49); the band gain follows the gain curve's value through a 0.25 ms
    one-pole smoother; gains are stored four bands to a row. */
struct TalkGainStage
{
    static constexpr int firstRiseBand = 48;

    double* level;        ///< band levels in [-1, 0] (the channel's levelState)
    const double* attack; ///< per-band rise coefficients (attackCoef)
    double* smoothed;     ///< smoothed band gains (gainState)
    double smoothing;     ///< the smoother's coefficient (gainSmoothing)
    TalkGains& gains;

    double rise(int b) const noexcept { return attack[b]; }
    /** The rise coefficients of bands b .. b + 3. */
    [[gnu::always_inline]] __attribute__((target("avx"))) __m256d rise4(int b) const noexcept
    {
        return _mm256_loadu_pd(attack + b);
    }

    /** Band `b`'s gain at piece sample `k` from the curve's value `target`. */
    void store(int b, int k, double target) const noexcept
    {
        smoothed[b] = smoothed[b] + (target - smoothed[b]) * smoothing;
        gains.at(b, k) = smoothed[b];
    }
    /** The same for the four bands from `b` (a multiple of 4). */
    [[gnu::always_inline]] __attribute__((target("avx"))) void store4(int b, int k,
                                                                      __m256d target) const noexcept
    {
        const __m256d state = _mm256_loadu_pd(smoothed + b);
        const __m256d next =
            _mm256_add_pd(state, _mm256_mul_pd(_mm256_sub_pd(target, state), _mm256_set1_pd(smoothing)));
        _mm256_storeu_pd(smoothed + b, next);
        TalkGains::Portable::store4(gains.values, b / 4, k, next);
    }
};

/** Sing: in the seven lowest bands (33..39) a band envelope's rise goes through one attack coefficient
    (a 4 ms rise); the gain curve's value is the band gain, stored band by band. */
struct SingGainStage
{
    static constexpr int firstRiseBand = 33;

    double* level; ///< band envelopes in [-1, 0] (the channel's gainEnvelope)
    double attack; ///< rise coefficient of the lowest bands (attackCoef)
    SingGains& gains;

    double rise(int) const noexcept { return attack; }
    /** The rise coefficients of bands b .. b + 3, a group that reaches the lowest bands. */
    [[gnu::always_inline]] __attribute__((target("avx"))) __m256d rise4(int b) const noexcept
    {
        return _mm256_setr_pd(b >= firstRiseBand ? attack : 0.0, b + 1 >= firstRiseBand ? attack : 0.0,
                              b + 2 >= firstRiseBand ? attack : 0.0, attack);
    }

    /** Band `b`'s gain at piece sample `k` from the curve's value `target`. */
    void store(int b, int k, double target) const noexcept { gains.at(b, k) = target; }
    /** The same for the four bands from `b` (a multiple of 4). */
    [[gnu::always_inline]] __attribute__((target("avx"))) void store4(int b, int k,
                                                                      __m256d target) const noexcept
    {
        SingGains::Portable::store4(gains.values, b / 4, k, target);
    }
};

} // namespace velsa
