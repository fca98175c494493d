#pragma once

#include "engine/analysis/GainBuffer.h"
#include "engine/analysis/SingingFilterBank.h"
#include "engine/analysis/VoiceFilterBank.h"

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

    /** Band `b`'s gain at piece sample `k` from the curve's value `target`. */
    void store(int b, int k, double target) const noexcept
    {
        smoothed[b] = smoothed[b] + (target - smoothed[b]) * smoothing;
        gains.at(b, k) = smoothed[b];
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

    /** Band `b`'s gain at piece sample `k` from the curve's value `target`. */
    void store(int b, int k, double target) const noexcept { gains.at(b, k) = target; }
};

} // namespace velsa
