/*
 * Sets up a processing state and carries content between states, leaving the signal work to the
 * engine, the expander and the limiter and keeping only the bookkeeping here.
 */
#include "state/ProcessingState.h"

namespace velsa
{

VoiceChannel* ProcessingState::talk(int c) const noexcept
{
    // The mask makes the index 0 or 1 whatever c is: 2 gives channel 0, 3 gives channel 1.
    return denoiser.talkChannels[c & 1].get();
}
VoiceChannel* ProcessingState::balance(int c) const noexcept
{
    return denoiser.balanceChannels[c & 1].get();
}
SingingChannel* ProcessingState::sing(int c) const noexcept
{
    return denoiser.singChannels[c & 1].get();
}

bool ProcessingState::prepare(double rate, std::int32_t channels, std::int32_t maxBlock) noexcept
{
    FilterBanks designs;
    // The result is not tested here, because the overload called next refuses banks that were not
    // designed.
    designs.design(rate);
    const bool done = prepare(designs, channels, maxBlock);
    sampleRate = rate; // also what a refused rate leaves
    return done;
}

bool ProcessingState::prepare(const FilterBanks& designs, std::int32_t channels,
                              std::int32_t maxBlock) noexcept
{
    const double rate = designs.voice.sampleRate;
    // Cleared before the engine is prepared, so the early return below leaves the state marked
    // unprepared.
    prepared = false;
    sfeArmed = false;
    channelCount = channels;
    blockSize = maxBlock;
    sampleRate = rate;
    maxBlockSeen = 0;
    samplesProcessed = 0;
    generation = 0;
    if (!denoiser.prepare(designs, maxBlock))
        return false;
    expander.prepare(rate);
    maximumReduction.prepare(rate);
    prepared = true;
    return true;
}

void ProcessingState::copyFrom(const ProcessingState& source) noexcept
{
    carry::copyFields(*this, source);
}

void ProcessingState::transferLearning(const ProcessingState& source) noexcept
{
    if (&source == this)
        return;
    samplesProcessed = source.samplesProcessed;
    generation = source.generation;
    // Passes the source's own channel count, since a mono source has to teach both channels here.
    denoiser.transferLearning(source.denoiser, source.channelCount);
}

int ProcessingState::frozenMask() const noexcept
{
    return denoiser.frozenMask(channelCount);
}

} // namespace velsa
