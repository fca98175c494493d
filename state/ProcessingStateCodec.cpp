/*
 * Turns a prepared state into bytes and back through one shared body walk, so both directions
 * follow the same field order. Decoding checks the header, prepares a fresh state from it, fills
 * that state and hands it out only if every check passed.
 */
#include "state/ProcessingStateCodec.h"

#include "state/ProcessingStateSections.h"

#include <new>

namespace velsa::processing_state
{
namespace
{
bool hasChannelObjects(const ProcessingState& state) noexcept
{
    // Both channels are tested even for a mono state, because the sections walk all six objects
    // through their pointers.
    for (int c = 0; c < 2; ++c)
        if (!state.talk(c) || !state.balance(c) || !state.sing(c))
            return false;
    return true;
}
} // namespace

Bytes encode(const ProcessingState& constState)
{
    // The sections serve reading and writing alike, so they take the state by reference; Writer only reads.
    auto& state = const_cast<ProcessingState&>(constState);
    Bytes bytes;
    if (!state.prepared || !hasChannelObjects(state))
        return bytes;
    bytes.reserve(reservedBytes);
    Writer out(bytes);
    const std::uint32_t version = writtenVersion(state);
    header(out, state, version);
    body(out, state, version);
    return bytes;
}

std::unique_ptr<ProcessingState> decode(const Bytes& bytes)
{
    return decode(bytes.data(), bytes.size());
}

std::unique_ptr<ProcessingState> decode(const std::uint8_t* data, std::size_t size)
{
    FilterBanks designs;
    return decode(data, size, designs);
}

std::unique_ptr<ProcessingState> decode(const Bytes& bytes, FilterBanks& designs)
{
    return decode(bytes.data(), bytes.size(), designs);
}

std::unique_ptr<ProcessingState> decode(const std::uint8_t* data, std::size_t size, FilterBanks& designs)
{
    if (data == nullptr || size == 0 || size > maxBlockBytes)
        return nullptr;

    Reader in(data, size);
    std::int32_t version = 0, channelCount = 0, blockSize = 0;
    double sampleRate = 0.0;
    // The header takes 20 bytes: version at 0, rate at 4, channel count at 12, block size at 16.
    // The full range lets any version through here; the test below narrows it to 1 to 3.
    in.integer(version, INT32_MIN, INT32_MAX);
    in.number(sampleRate, 38000.0, 192000.0);
    if (!in.ok)
        return nullptr;
    in.integer(channelCount, 1, 2);
    in.integer(blockSize, 1, carry::largestBlock);
    if (!in.ok || version < 1 || version > 3)
        return nullptr;

    try
    {
        std::unique_ptr<ProcessingState> state(new (std::nothrow) ProcessingState);
        if (!state)
            return nullptr;
        if (!designs.designedFor(sampleRate) && !designs.design(sampleRate))
            return nullptr;
        // Must come before the body, which writes into the channel objects and does not store the
        // models' constants.
        if (!state->prepare(designs, channelCount, blockSize) || !hasChannelObjects(*state))
            return nullptr;

        body(in, *state, (std::uint32_t)version);
        // Version 1 has no completion section, so the flags are worked out from the learned values
        // just read.
        if (version == 1)
            for (int c = 0; c < 2; ++c)
            {
                for (VoiceChannel* v : {state->talk(c), state->balance(c)})
                    v->learningComplete = v->learnedEnough();
                state->sing(c)->learningComplete = state->sing(c)->learnedEnough();
            }
        // A failed read does not stop the walk, so its result is tested here, and one leftover
        // byte also rejects the block.
        if (!in.ok || in.position != size)
            return nullptr;
        return state;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

} // namespace velsa::processing_state
