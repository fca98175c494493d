#pragma once

#include <algorithm>

namespace velsa
{

/** What a band's observation restarts from once its model has taken it: a trace above 0. */
constexpr double consumedObservation = 1e-20;

/** Frames with sound, after the frame clock restarts with empty observations, whose turns only restart
    the bands' observations. In the first, a band has gathered only from where the sound began to its turn,
    part of a frame, which would read low as noise; a band whose turn came before the sound began takes it
    late, in the first piece with sound, and then needs the second. From the third frame on every band has
    gathered from its own turn onward, a whole frame, wherever the sound began and however the host cut
    the blocks. */
constexpr int openingFrameCount = 2;

/** Where one analysed piece lies in its learning frame, and which bands take their noise-model turn in
    it. Each of `bands` bands is updated once per frame of `frameLength` samples, band b when the frame
    position first reaches round(bands x position / frameLength) >= b + 1; the last band waits for the
    frame's last sample, so the round-robin wraps only when the frame really ends. Positions are integer
    samples, so a band's turn never depends on how the host cut the frame into pieces. */
struct FramePiece
{
    int frameLength = 1; ///< samples per frame
    int bands = 1;       ///< bands sharing the frame
    int count = 0;       ///< samples in the piece
    int end = 0;         ///< frame position after the piece, 1..frameLength

    /** The piece of `count` samples that starts `samplesToFrame` samples before the frame ends (the
        channel's counter before the caller advances it). */
    static FramePiece locate(int samplesToFrame, int frameLength, int count, int bands) noexcept
    {
        const int start = frameLength - std::min(samplesToFrame, frameLength);
        return {frameLength, bands, count, std::min(frameLength, start + count)};
    }

    /** The piece closes its frame. */
    bool frameEnds() const noexcept { return end == frameLength; }

    /** Progress through the frame after the piece, in [0, 1): 0 once the frame is over. */
    double progress() const noexcept { return frameEnds() ? 0.0 : static_cast<double>(end) / frameLength; }

    /** One past the last band whose turn has come by the end of the piece: round(progress x bands) in
        integers, `bands` only at the frame end. */
    int turnEnd() const noexcept
    {
        return frameEnds() ? bands : std::min(bands - 1, (2 * bands * end + frameLength) / (2 * frameLength));
    }

    /** Frame position at which band `b` takes its turn. */
    int turnPosition(int b) const noexcept
    {
        if (b >= bands - 1)
            return frameLength;
        return (frameLength * (2 * b + 1) + 2 * bands - 1) / (2 * bands);
    }

    /** Samples of the piece that lie before band `b`'s turn (all of them when the turn came earlier). */
    int samplesBeforeTurn(int b) const noexcept
    {
        const int start = end - count;
        const int turn = turnPosition(b);
        return turn > start ? std::min(turn, end) - start : count;
    }

    /** Adds a waiting band's share of the piece (mean power `level` over `count` samples) to its
        observation, the band's mean power over one frame. */
    void gather(double& observation, double level) const noexcept
    {
        observation += level * count / frameLength;
    }

    /** For band `b` at its turn: completes the observation of the closing frame with the samples up to the
        turn and returns the share of the rest, which opens the next frame's observation (0 if none). */
    double closeTurn(double& observation, double level, int b) const noexcept
    {
        const int before = samplesBeforeTurn(b);
        observation += level * before / frameLength;
        return level * (count - before) / frameLength;
    }

    /** The observation a band starts its next frame with, from the share `carried` past its turn. */
    static double reopened(double carried) noexcept { return carried > 0.0 ? carried : consumedObservation; }
};

/** Where a channel stands in its 5 ms learning frames, in which every band takes one noise-model turn:
    the samples left in the frame, the next band whose turn may come, the progress through the frame and
    the opening frames after a restart. The engine cuts pieces at frame ends and advances the clock after
    each piece. */
struct FrameClock
{
    int samplesToFrame = 0;     ///< samples until the current frame ends, 1..frameLength once prepared
    int bandCursor = 0;         ///< first band whose turn the next piece may bring
    double frameFraction = 0.0; ///< progress through the current frame, 0..1 (follows samplesToFrame)
    int openingFrames = openingFrameCount; ///< frames left whose turns only restart observations (not stored)

    /** A new frame of `frameLength` samples from band 0, with its opening frames. */
    void restart(int frameLength) noexcept
    {
        samplesToFrame = frameLength;
        bandCursor = 0;
        frameFraction = 0.0;
        openingFrames = openingFrameCount;
    }

    /** The piece of `count` samples that starts now, in a frame of `frameLength` samples shared by
        `bands` bands. */
    FramePiece locate(int count, int frameLength, int bands) const noexcept
    {
        return FramePiece::locate(samplesToFrame, frameLength, count, bands);
    }

    /** Moves on by a piece of `count` samples, starting a new frame of `frameLength` when this one runs
        out. */
    void advance(int count, int frameLength) noexcept
    {
        samplesToFrame -= count;
        if (samplesToFrame <= 0)
            samplesToFrame = frameLength;
    }

    /** Follows `piece` without turns: at a frame end the bands still waiting skip this frame. */
    void skipTurns(const FramePiece& piece) noexcept
    {
        if (piece.frameEnds())
            bandCursor = 0;
    }

    /** After the turns of the bands before `end` in `piece`: the cursor moves past them, or back to band 0
        when the frame ends, which also counts off one of the opening frames. */
    void finishTurns(const FramePiece& piece, int end) noexcept
    {
        if (!piece.frameEnds())
        {
            bandCursor = std::max(bandCursor, end);
            return;
        }
        bandCursor = 0;
        if (openingFrames > 0)
            --openingFrames;
    }
};

} // namespace velsa
