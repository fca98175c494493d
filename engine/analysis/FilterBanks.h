#pragma once

#include "engine/analysis/SingingFilterBank.h"
#include "engine/analysis/VoiceFilterBank.h"

namespace velsa
{

/** The design data of both channel kinds for one sample rate. Designing integrates every band's statistics,
    the bulk of preparing a channel, and the result depends on the rate alone: it is designed once and
    copied into every channel of every processing state prepared for that rate. Not for the audio thread. */
struct FilterBanks
{
    VoiceFilterBank voice;  ///< the Talk and Balance channels' bank
    SingingFilterBank sing; ///< the Sing channels' bank

    /** Designs both banks for `rate` Hz. False, leaving them as they were, for a rate they refuse (not
        finite or outside 38000..192000 Hz). */
    bool design(double rate) noexcept
    {
        return VoiceFilterBank::accepts(rate) && voice.prepare(rate) && sing.prepare(rate);
    }

    /** Both banks are designed for `rate` Hz. */
    bool designedFor(double rate) const noexcept
    {
        return voice.designed() && voice.sampleRate == rate && sing.sampleRate == rate;
    }
};

} // namespace velsa
