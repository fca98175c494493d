#pragma once

#include "engine/ModeSwitch.h"
#include "engine/SingingChannel.h"
#include "engine/VoiceChannel.h"
#include "engine/analysis/FilterBanks.h"
#include "engine/stages/BalancedEqualizer.h"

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
    ModeSwitch modeSwitch;                               ///< the mode heard and the cross-fade between modes
    int singPhase = 0;                                   ///< position within the sing period
    int singPeriod = 256; ///< host's maximum block size: Sing pieces cut at its multiples

    /** Every field (engine/StateFields.h), in the stored order: the mode switch, the sing period, the six
        channel objects (talk, balance and sing of audio channel 0, then of channel 1), the equalizer. */
    template <class Visitor> void fields(Visitor& v)
    {
        using namespace carry;
        v.record(running, modeSwitch);
        v(running, singPeriod, 1, largestBlock);
        v(running, singPhase, 0, (std::int64_t)singPeriod - 1);
        for (int c = 0; c < 2; ++c)
        {
            v.owned(learned, talkChannels[c]);
            v.owned(learned, balanceChannels[c]);
            v.owned(learned, singChannels[c]);
        }
        v.record(running, equalizer);
        v(rebuilt, fadeScratch);
        v(rebuilt, ready);
    }

    /** Creates and prepares the six channel objects (zero-filled, then constructed) and the equalizer.
        False when a channel refuses the rate (outside [38000, 192000] Hz) or memory runs out; process
        then leaves the audio untouched until a later prepare succeeds. */
    bool prepare(double sampleRate, int maxBlockSize);

    /** The same for the rate `designs` were designed for, their banks copied into the channels; false as
        for a refused rate when they have not been designed. */
    bool prepare(const FilterBanks& designs, int maxBlockSize);

    /** De-noises `numSamples` samples of 1 or 2 channels in place. `amount` is Noise Reduction 0..100 (0 when
        bypassed); `mode` is clamped into 0..2. A mode change at amount > 0 cross-fades over 5 ms; at
        amount 0 it switches at once. The newly selected mode always learns afresh. */
    void process(float* const* channels, int numChannels, int numSamples, float amount, int mode) noexcept;

    /** Runs one mode (0..2) over a piece of audio in place, cut at the channels' frame boundaries. */
    void processMode(float* const* channels, int numChannels, int numSamples, float amount,
                     int mode) noexcept;

    /** Clears the signal (not the learned) state of the mode's processing objects. */
    void resetModeSignal(int mode) noexcept;

    /** Relearning: every channel object learns afresh (talk, balance, sing of channel 0, then of channel 1),
        its estimates gliding from their current values; the signal path goes on. */
    void resetLearning() noexcept;

    /** The output delay in samples, the same in every mode (14 at 44.1 or 48 kHz); 0 before prepare. */
    int lookahead() const noexcept;

    /** How far `mode` (0..2) has learned over the first `channels` audio channels, 0..1: the better-learned
        channel's seconds over learningSeconds (0 before prepare). */
    double learningProgress(int mode, int channels) const noexcept;

    /** The channel objects of the first `channels` audio channels whose learning is complete: bit c talk
        channel c, bit 2 + c sing channel c, bit 4 + c balance channel c. */
    int frozenMask(int channels) const noexcept;

    /** Takes over what `source` has learned, whatever its sample rate: in every band both noise models'
        learned values and the estimate (the estimate also as the blend origin), and each channel's
        completion, learned seconds and detector progress. A `source` used with one audio channel
        (`sourceChannels` 1) teaches both of this engine's channels. Band b goes to band b; signal state,
        equalizer and mode switch stay. */
    void transferLearning(const MainDenoiser& source, int sourceChannels) noexcept;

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
    void applyChanges(const ModeSwitch::Changes& changes, int numChannels) noexcept;
    void processVoice(VoiceChannel* const* pair, float* const* channels, int numChannels, int numSamples,
                      double strength) noexcept;
    void processSing(float* const* channels, int numChannels, int numSamples, double strength) noexcept;
};

} // namespace velsa
