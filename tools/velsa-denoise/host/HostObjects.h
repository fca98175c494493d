// The host-side objects a plug-in calls back into: the parameter-change queues handed to process(), and the
// memory byte stream for state chunks.
#pragma once

#include "platform/vst3/Vst3.h"
#include "processor/MemoryStream.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace velsa::host
{

using velsa::MemoryStream;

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
