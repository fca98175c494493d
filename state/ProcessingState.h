#pragma once

#include "engine/MainDenoiser.h"
#include "engine/stages/MaximumReduction.h"
#include "engine/stages/SfeExpander.h"
#include "state/ProcessingStateAccess.h"

#include <cstdint>

namespace velsa
{

/** Everything the plug-in processes with and everything it has learned: the engine with its six channel
    objects, the output-path expander and reduction limiter, and bookkeeping. Held by value in the two
    slots of ProcessingStateAccess; written only by the holder of its slot (see there). Moved between
    owners only by pointer, never copied as a whole: copyFrom makes a working copy. */
class ProcessingState
{
public:
    MainDenoiser denoiser;             ///< the engine; owns the six channel objects once prepared
    SfeExpander expander;              ///< the output-path expander
    MaximumReduction maximumReduction; ///< the reduction limiter
    double sampleRate = 48000.0;       ///< rate the state is prepared for, Hz
    std::int32_t channelCount = 2;     ///< audio channels the state is prepared for, 1 or 2
    std::int32_t maxBlockSeen = 0;     ///< largest block the audio thread has processed in this state
    std::int32_t blockSize = 512;      ///< maximum block size of the set-up the state is prepared for
    bool prepared = false;             ///< MainDenoiser::prepare succeeded for this state
    bool sfeArmed = false;             ///< the expander was working in the last block
    std::int64_t samplesProcessed = 0; ///< samples processed in this state and its predecessors
    std::int64_t generation = 0;       ///< relearn generation this state's learning belongs to

    /** Every field (engine/StateFields.h), in the order of the learned-state bytes: the configuration, which
        their header holds and decoding prepares the state for, then the runtime section, then the limiter,
        which only some versions store. */
    template <class Visitor> void fields(Visitor& v)
    {
        using namespace carry;
        v(kept, sampleRate);
        v(kept, channelCount);
        v(kept, blockSize);
        v(running, maxBlockSeen, 0, largestBlock);
        v(running, samplesProcessed);
        v(running, sfeArmed);
        v.record(learned, denoiser);
        v.record(running, expander);
        v.record(trailing, maximumReduction);
        v(kept, prepared);
        v(kept, generation);
    }

    /** Unprepared: no channel objects; the engine's mode switch and equalizer hold their unprepared
        defaults (sing period 256, equalizer ramp 240 samples at 48 kHz). */
    ProcessingState() noexcept = default;
    ProcessingState(const ProcessingState&) = delete;
    ProcessingState& operator=(const ProcessingState&) = delete;

    /** Prepares the state afresh for `rate` Hz, `channels` audio channels (1 or 2) and host blocks of at
        most `maxBlock` samples: the engine, the expander and the limiter, with nothing learned, processed
        or seen. False, with `prepared` clear, when the engine refuses the rate or memory runs out. */
    bool prepare(double rate, std::int32_t channels, std::int32_t maxBlock) noexcept;

    /** The same for the rate `designs` were designed for, their banks copied into every channel object
        (several states of one rate share one design); false as for a refused rate when they have not been
        designed. */
    bool prepare(const FilterBanks& designs, std::int32_t channels, std::int32_t maxBlock) noexcept;

    /** Makes this state a working copy of `source`, which must be prepared for the same sample rate and
        channel count (the design data is then identical and is not copied). No allocation: safe on the
        audio thread. Channel objects missing on either side are skipped. */
    void copyFrom(const ProcessingState& source) noexcept;

    /** Takes over what `source` has learned (noise models and estimates, completion, learned seconds,
        detector progress) into this prepared state, whatever the two configurations: band b goes to
        band b, and a mono source teaches both channels. Signal state, equalizer, expander, limiter and
        mode-switch fields stay as they are. */
    void transferLearning(const ProcessingState& source) noexcept;

    /** Bit mask of the channel objects whose learning is complete: bit c talk channel c, bit 2 + c sing
        channel c, bit 4 + c balance channel c, for c < channelCount (63 for a fully learned stereo state). */
    int frozenMask() const noexcept;

    VoiceChannel* talk(int c) const noexcept;    ///< talk channel object c, or null before prepare
    VoiceChannel* balance(int c) const noexcept; ///< balance channel object c, or null before prepare
    SingingChannel* sing(int c) const noexcept;  ///< sing channel object c, or null before prepare
};

} // namespace velsa
