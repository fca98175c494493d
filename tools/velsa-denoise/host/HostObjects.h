// The host-side objects a plug-in calls back into: a memory byte stream for state chunks and the
// parameter-change queues handed to process().
#pragma once

#include "platform/vst3/Vst3.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace velsa::host
{

/** An IBStream over a growable byte vector. The host owns it (stack or member); reference counting only
    follows the protocol and never deletes. Used on one thread at a time. */
class MemoryStream : public vst3::IBStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> initial) : data(std::move(initial)) {}

    vst3::tresult VELSA_VST_CALL queryInterface(const vst3::TUID interfaceId, void** obj) override;
    vst3::uint32 VELSA_VST_CALL addRef() override { return ++refCount; }
    vst3::uint32 VELSA_VST_CALL release() override { return --refCount; }

    /** Copies at most `numBytes` from the position; fewer at the end, reported in `numBytesRead`. */
    vst3::tresult VELSA_VST_CALL read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead) override;
    /** Writes at the position, growing the stream; fails only for a negative count or a null buffer. */
    vst3::tresult VELSA_VST_CALL write(void* buffer, vst3::int32 numBytes,
                                       vst3::int32* numBytesWritten) override;
    /** A position before the start is refused; one past the end is allowed (a later write fills zeros). */
    vst3::tresult VELSA_VST_CALL seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override;
    vst3::tresult VELSA_VST_CALL tell(vst3::int64* pos) override;

    const std::vector<std::uint8_t>& bytes() const { return data; }
    /** Moves the position back to the start (the bytes stay). */
    void rewind() { position = 0; }

private:
    std::vector<std::uint8_t> data;
    std::size_t position = 0;
    std::atomic<vst3::uint32> refCount{1};
};

/** One parameter's points for one block; fixed capacity, so filling it never allocates. */
class ParamValueQueue final : public vst3::IParamValueQueue
{
public:
    static constexpr int maxPoints = 16;

    vst3::tresult VELSA_VST_CALL queryInterface(const vst3::TUID interfaceId, void** obj) override;
    vst3::uint32 VELSA_VST_CALL addRef() override { return 1; }
    vst3::uint32 VELSA_VST_CALL release() override { return 1; }

    vst3::ParamID VELSA_VST_CALL getParameterId() override { return id; }
    vst3::int32 VELSA_VST_CALL getPointCount() override { return count; }
    /** kInvalidArgument for an index outside 0..count-1. */
    vst3::tresult VELSA_VST_CALL getPoint(vst3::int32 index, vst3::int32& sampleOffset,
                                          vst3::ParamValue& value) override;
    /** kResultFalse when the queue is full. */
    vst3::tresult VELSA_VST_CALL addPoint(vst3::int32 sampleOffset, vst3::ParamValue value,
                                          vst3::int32& index) override;

    void reset(vst3::ParamID newId)
    {
        id = newId;
        count = 0;
    }

private:
    vst3::ParamID id = 0;
    vst3::int32 count = 0;
    std::array<vst3::int32, maxPoints> offsets{};
    std::array<vst3::ParamValue, maxPoints> values{};
};

/** The parameter changes of one block: up to `maxQueues` parameters. */
class ParameterChanges final : public vst3::IParameterChanges
{
public:
    static constexpr int maxQueues = 16;

    vst3::tresult VELSA_VST_CALL queryInterface(const vst3::TUID interfaceId, void** obj) override;
    vst3::uint32 VELSA_VST_CALL addRef() override { return 1; }
    vst3::uint32 VELSA_VST_CALL release() override { return 1; }

    vst3::int32 VELSA_VST_CALL getParameterCount() override { return count; }
    /** Null for an index outside 0..count-1. */
    vst3::IParamValueQueue* VELSA_VST_CALL getParameterData(vst3::int32 index) override;
    /** The queue of `id`, added if new; null when every queue is taken. */
    vst3::IParamValueQueue* VELSA_VST_CALL addParameterData(const vst3::ParamID& id,
                                                            vst3::int32& index) override;

    /** Removes every queue, ready for the next block. */
    void clear() { count = 0; }
    /** One point at sample offset 0; false when no queue or point is left. */
    bool set(vst3::ParamID id, vst3::ParamValue value);

private:
    vst3::int32 count = 0;
    std::array<ParamValueQueue, maxQueues> queues{};
};

} // namespace velsa::host
