#pragma once

#include "engine/BandSynthesis.h"
#include "engine/FrameSchedule.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velsa
{

// The bookkeeping the Talk and the Sing channel share: around each analysed piece, its learning, and the
// set-up and restarts of a channel.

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

/** An all-zero piece: no band has a level, and at a frame end the bands still waiting for their turn skip
    this frame. They keep what they gathered: a longer window only reads high, which the models take for
    signal, while a cut window would read low as noise. */
template <class Channel> void passSilentPiece(Channel& channel, const FramePiece& piece) noexcept
{
    for (auto& band : channel.bands)
        band.pieceLevel = 0.0;
    if (!channel.learningComplete)
        channel.clock.skipTurns(piece);
    channel.clock.frameFraction = piece.progress();
}

/** A piece after learning froze: no observation is gathered. */
template <class Channel> void passFrozenPiece(Channel& channel, const FramePiece& piece) noexcept
{
    for (auto& band : channel.bands)
        band.observation = consumedObservation;
    channel.clock.frameFraction = piece.progress();
}

/** The bookkeeping that opens a learning piece with high-passed energy `energy`: frame progress, the
    running estimate blend counted on, and the learned seconds advanced unless the piece was quiet (mean
    energy under 1e-9). Returns whether it was. */
template <class Channel>
bool beginLearningPiece(Channel& channel, const FramePiece& piece, double energy) noexcept
{
    channel.clock.frameFraction = piece.progress();
    channel.blend.countDown(piece.count);
    const bool quiet = energy / piece.count < 1e-9;
    if (!quiet)
        channel.learnedSeconds = std::min(60.0, channel.learnedSeconds + piece.count / channel.sampleRate);
    return quiet;
}

/** Each band's observation is its mean normalised power over the frame that ends at its turn: the bands
    whose turn does not fall in this piece (outside [cursor, end)) gather the whole piece. A piece that
    straddles a turn gives the rest of its samples to the next frame, whatever the host's block size. */
template <class Channel>
void gatherWaitingBands(Channel& channel, const FramePiece& piece, int end, const double* levels) noexcept
{
    int b = 0;
    for (auto& band : channel.bands)
    {
        if (b < channel.clock.bandCursor || b >= end)
            piece.gather(band.observation, levels[b]);
        ++b;
    }
}

/** Restarts a channel's learning: fresh noise models and detector, nothing learned, a new frame, and the
    50 ms blend of the estimates from their current values. Signal state and gains are kept. */
template <class Channel> void restartLearning(Channel& channel) noexcept
{
    channel.learningComplete = false;
    channel.activity.reset(channel.sampleRate);
    channel.learnedSeconds = 0.0;
    for (auto& band : channel.bands)
    {
        band.steadyModel.reset();
        band.quickModel.reset();
        band.blendOrigin = band.noiseEstimate;
        band.observation = consumedObservation;
    }
    channel.clock.restart(channel.filterBank.frameLength);
    channel.blend.start(channel.sampleRate);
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
    channel.clock.restart(channel.filterBank.frameLength);
    channel.conditioning.clear();
    for (auto& band : channel.bands)
        band.observation = band.synthState1 = band.synthState2 = 0.0;
}

/** Whether the channel's noise estimates may freeze: 3.2 s of non-quiet input learned and no estimate
    glide still running. */
template <class Channel> bool learnedEnough(const Channel& channel) noexcept
{
    return channel.learnedSeconds >= 3.2 && channel.blend.finished();
}

} // namespace velsa
