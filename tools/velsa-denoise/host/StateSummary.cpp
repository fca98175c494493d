/*
 * Reads learning status from saved bytes without creating a plug-in instance: summarizeState
 * unpacks the chunk and hands its learned part to summarizeLearnedBytes for decoding.
 */
#include "tools/velsa-denoise/host/StateSummary.h"

#include "tools/velsa-denoise/host/HostObjects.h"

#include "processor/StateChunk.h"
#include "state/ProcessingState.h"
#include "state/ProcessingStateCodec.h"

#include <new>

namespace velsa::host
{

std::optional<LearningSummary> summarizeLearnedBytes(const std::uint8_t* bytes, std::size_t size)
{
    const auto state = processing_state::decode(bytes, size);
    if (state == nullptr)
        return std::nullopt;
    LearningSummary summary;
    summary.learnedModes = state->frozenMask();
    // The result has three slots, so modeCount must not exceed 3.
    for (int mode = 0; mode < modeCount; ++mode)
        summary.learnProgress[mode] = state->denoiser.learningProgress(mode, state->channelCount);
    return summary;
}

std::optional<LearningSummary> summarizeState(const std::vector<std::uint8_t>& chunk)
{
    MemoryStream stream(chunk);
    state_chunk::Contents contents;
    try
    {
        if (!state_chunk::read(stream, contents))
            return std::nullopt;
    }
    catch (const std::bad_alloc&)
    {
        // Running out of memory while reading is treated like a chunk that was refused.
        return std::nullopt;
    }
    // Nothing learned yet is a valid answer, with mask 0 and zero progress, and differs from
    // nullopt.
    if (contents.learned.empty())
        return LearningSummary{};
    return summarizeLearnedBytes(contents.learned.data(), contents.learned.size());
}

} // namespace velsa::host
