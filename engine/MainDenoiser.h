#pragma once

#include "engine/BalancedEqualizer.h"
#include "engine/SingingChannel.h"
#include "engine/VoiceChannel.h"

#include <memory>

namespace velsa
{

/** The de-noising engine: one processing object per mode (0 Talk, 1 Sing, 2 Balance) and audio channel,
    the Balance equalizer, and the 5 ms linear cross-fade between modes. Works in place on the host's float
    buffers. prepare runs on a control thread while audio is stopped; process runs on the audio thread and
    never allocates or waits. At most two audio channels. */
struct MainDenoiser
{
    static constexpr int fadeChunk = 1024; ///< samples per cross-fade chunk (size of fadeScratch)

    std::unique_ptr<VoiceChannel> talkChannels[2];       ///< Talk mode, audio channel 0 and 1
    std::unique_ptr<VoiceChannel> balanceChannels[2];    ///< Balance mode, behind the equalizer
    std::unique_ptr<SingingChannel> singChannels[2];     ///< Sing mode
    BalancedEqualizer equalizer = unpreparedEqualizer(); ///< first stage of the Balance mode
    float fadeScratch[2][fadeChunk]{};                   ///< input copy on which the incoming mode runs
    double fadePosition = 0.0;                           ///< progress of the running fade, 0 when none
    double fadeStep = 0.0;                               ///< fadePosition increment per sample
    int activeMode = 0;                                  ///< mode heard when no fade runs
    int fadingMode = -1;                                 ///< outgoing mode of a running fade, -1 for none
    int targetMode = 0;                                  ///< mode last requested (incoming during a fade)
    int singPhase = 0;                                   ///< position within the sing period
    int singPeriod = 256; ///< host's maximum block size: Sing pieces cut at its multiples
    bool started = false; ///< false until the first process after prepare

    /** Creates and prepares the six channel objects (zero-filled, then constructed) and the equalizer.
        False when a channel refuses the rate (outside [38000, 192000] Hz) or memory runs out; process
        then leaves the audio untouched until a later prepare succeeds. */
    bool prepare(double sampleRate, int maxBlockSize);

    /** De-noises `numSamples` samples of 1 or 2 channels in place. `amount` is Noise Reduction 0..100 (0 when
        bypassed); `mode` is clamped into 0..2. A mode change at amount > 0 cross-fades over 5 ms; at
        amount 0 it switches at once. The newly selected mode always learns afresh. */
    void process(float* const* channels, int numChannels, int numSamples, float amount, int mode) noexcept;

    /** Runs one mode (0..2) over a piece of audio in place, cut at the channels' frame boundaries. */
    void processMode(float* const* channels, int numChannels, int numSamples, float amount,
                     int mode) noexcept;

    /** Clears the signal (not the learned) state of the mode's processing objects. */
    void resetModeSignal(int mode) noexcept;

private:
    /** Before any prepare the engine's equalizer reads as designed for 48 kHz: a 240-sample ramp. */
    static BalancedEqualizer unpreparedEqualizer() noexcept
    {
        BalancedEqualizer eq;
        eq.sampleRate = 48000.0;
        eq.rampLength = 240;
        return eq;
    }

    bool ready = false; ///< the last prepare succeeded: process does nothing otherwise

    void resetModeLearning(int mode) noexcept;
    void processVoice(VoiceChannel* const* pair, float* const* channels, int numChannels, int numSamples,
                      double strength) noexcept;
    void processSing(float* const* channels, int numChannels, int numSamples, double strength) noexcept;
};

} // namespace velsa
