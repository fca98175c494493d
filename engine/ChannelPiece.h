#pragma once

#include "engine/BandSynthesis.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velsa
{

// The bookkeeping around one analysed piece, the same for the Talk and the Sing channel.

/** Fills the channel's `signal` with the previous piece's last `lookahead` samples followed by the
    `count` new input samples, any non-finite sample (infinite or NaN) as 0. */
template <class Channel> void loadPiece(Channel& channel, const float* input, int count) noexcept
{
    const int delay = channel.filterBank.lookahead;
    std::copy(channel.lookaheadHistory, channel.lookaheadHistory + delay, channel.signal);
    for (int k = 0; k < count; ++k)
    {
        const double x = input[k];
        channel.signal[delay + k] = std::isfinite(x) ? x : 0.0;
    }
}

/** After the analysis of a piece: each band's gain at the piece's last sample becomes its `lastGain`, and
    the piece's last `lookahead` input samples the next piece's history. */
template <bool Singing, class Channel> void keepPieceEnd(Channel& channel, int count) noexcept
{
    int b = 0;
    for (auto& band : channel.bands)
        band.lastGain = synthesis::bandGain<Singing>(channel, b++, count - 1);
    const double* end = channel.signal + count;
    std::copy(end, end + channel.filterBank.lookahead, channel.lookaheadHistory);
}

/** Each band's mean normalised power over a piece of `count` samples with power sums `powerSum`, into
    `levels` and the band's `pieceLevel`. */
template <class Channel>
void measurePieceLevels(Channel& channel, const double* powerSum, int count, double* levels) noexcept
{
    int b = 0;
    for (auto& band : channel.bands)
    {
        levels[b] = band.design.powerNorm * powerSum[b] / count;
        band.pieceLevel = levels[b];
        ++b;
    }
}

/** Band `b`'s design from the channel's bank: the band's copy of its record, its two noise models prepared
    for the degrees of freedom of one frame, and the plain copies the vector analysis reads. */
template <class Channel> void takeBandDesign(Channel& channel, int b) noexcept
{
    auto& band = channel.bands[b];
    band.design = channel.filterBank.bandDesigns[b];
    band.steadyModel.prepare(channel.filterBank.frameLength * band.design.dofRatio + 0.5);
    band.quickModel = band.steadyModel;
    channel.weightPrevRe[b] = band.design.weightPrev.real();
    channel.weightPrevIm[b] = band.design.weightPrev.imag();
    channel.weightNextRe[b] = band.design.weightNext.real();
    channel.weightNextIm[b] = band.design.weightNext.imag();
    channel.releaseCoefs[b] = band.design.releaseCoef;
}

/** Clears what a channel carries from piece to piece: resonators, look-ahead history, frame position,
    input and energy filter states, pending observations and synthesis states. Nothing learned. */
template <class Channel> void clearSignalState(Channel& channel) noexcept
{
    std::fill(std::begin(channel.resonatorRe), std::end(channel.resonatorRe), 0.0);
    std::fill(std::begin(channel.resonatorIm), std::end(channel.resonatorIm), 0.0);
    std::fill(std::begin(channel.lookaheadHistory), std::end(channel.lookaheadHistory), 0.0);
    channel.frameFraction = 0.0;
    channel.bandCursor = 0;
    channel.samplesToFrame = channel.filterBank.frameLength;
    channel.inputPrev2 = channel.inputPrev1 = 0.0;
    channel.energyState1 = channel.energyState2 = 0.0;
    for (auto& band : channel.bands)
        band.observation = band.synthState1 = band.synthState2 = 0.0;
}

/** Whether the channel's noise estimates may freeze: 3.2 s of non-quiet input learned and no estimate
    glide still running. */
template <class Channel> bool learnedEnough(const Channel& channel) noexcept
{
    return channel.learnedSeconds >= 3.2 && channel.blendCountdown == 0;
}

} // namespace velsa
