// The block shared by the plug-in object, its audio thread and its editor.
#pragma once

#include "model/Parameters.h"
#include "model/Solo.h"

#include <atomic>
#include <cstdint>

namespace velsa
{

inline constexpr int snapshotLength = 4096;
inline constexpr int displayRingLength = 8192;
inline constexpr int snapshotSlotCount = 3;

/** Aligned input and output audio for the editor's spectrum, published by the audio thread. */
struct AudioSnapshot
{
    float input[2][snapshotLength];  ///< input channel 0, 1; aligned with the output beside it
    float output[2][snapshotLength]; ///< output channel 0, 1
    double sampleRate;               ///< Hz
    std::int32_t channelCount;       ///< 0 for the blank snapshot of a reset
    std::int32_t validSamples;       ///< audio is present only when this is snapshotLength
    float amount;                    ///< Noise Reduction amount of the block, 0 when bypassed
    std::uint64_t sequence;          ///< grows by one with every publication, so a reader sees what is new
};

/** A snapshot with its hand-over word: 0 free, 1 being written by the audio thread, 2 being read. */
struct SnapshotSlot
{
    std::atomic<std::int32_t> lock{0};
    AudioSnapshot snapshot{};
};

/** Everything the plug-in object, the audio thread and the editor share. Fields noted "audio" are written
    only by the audio thread (and by set-up calls while processing is stopped). */
struct State
{
    State() noexcept
    {
        for (int i = 0; i < parameters::count; ++i)
            parameters[i].store(parameters::defaults[i]);
        for (auto& s : snapshots)
        {
            s.snapshot.channelCount = 2;
            s.snapshot.sampleRate = 48000.0;
        }
    }

    std::atomic<double> parameters[parameters::count]; ///< normalized; host, audio, editor, state loading
    std::atomic<bool> darkTheme{true};                 ///< editor, state loading
    std::atomic<bool> chineseText{true};               ///< editor, state loading
    std::atomic<bool> helpTooltips{true};              ///< editor, state loading
    std::atomic<float> uiScale{1.0f};                  ///< editor, state loading
    /// editor; reset by the plug-in: the solo signal the user hears, solo::Signal 0 (none)..3
    std::atomic<std::int32_t> monitorMode{0};
    std::atomic<float> reductionDb{0.0f}; ///< audio: measured reduction, 0..60 dB

    SnapshotSlot snapshots[snapshotSlotCount];     ///< audio, set-up
    std::atomic<std::int32_t> latestSnapshot{-1};  ///< audio, set-up: newest published slot
    float displayRings[4][displayRingLength] = {}; ///< audio: input 0, input 1, output 0, output 1
    std::int32_t ringWritePosition = 0;            ///< audio: next write index
    std::int32_t ringFill = 0;                     ///< audio: valid samples, at most displayRingLength
    std::uint64_t snapshotSequence = 0;            ///< audio, set-up
    std::int32_t samplesUntilSnapshot = 0;         ///< audio, set-up

    std::atomic<std::int64_t> studyRequests{0}; ///< editor: incremented to ask for relearning
    std::atomic<std::int32_t> learnedModes{0};  ///< audio, control calls, editor: frozen mask
    std::atomic<float> learnProgress[3] = {};   ///< audio, editor: 0..1 per mode number
};

/** Empties the display rings and publishes one blank snapshot, so the editor shows nothing stale; the next
    processed block publishes at once. */
void resetDisplayFeed(State& state) noexcept;

/** Records one frame into the display rings: `input` into rings 0/1 and `output` into rings 2/3. */
void recordDisplayFrame(State& state, const float* input, const float* output, int channels) noexcept;

/** Publishes a snapshot when one is due: about 60 per second at `sampleRate`. The input is taken `delay`
    samples earlier than the output so that each input sample sits beside the output it produced.
    Never waits: when no slot is free nothing is published. */
void publishSnapshotIfDue(State& state, double sampleRate, int channels, float amount, int delay) noexcept;

} // namespace velsa
