// Host-side objects of our test host: a memory stream, parameter-change queues and a component handler.
#pragma once

#include "platform/vst3/Vst3.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace velsa::testhost
{

/** Objects owned by the test on its stack: reference counting is a no-op. */
template <typename Interface> class StackObject : public Interface
{
public:
    vst3::tresult VELSA_VST_CALL queryInterface(const vst3::TUID iid, void** obj) override
    {
        if (vst3::FUnknown::iid.matches(iid) || Interface::iid.matches(iid))
        {
            *obj = this;
            return vst3::kResultOk;
        }
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    vst3::uint32 VELSA_VST_CALL addRef() override { return ++references; }
    vst3::uint32 VELSA_VST_CALL release() override { return --references; }

    vst3::uint32 references = 1;
};

class MemoryStream : public StackObject<vst3::IBStream>
{
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : data(std::move(bytes)) {}

    vst3::tresult VELSA_VST_CALL read(void* buffer, vst3::int32 count, vst3::int32* got) override
    {
        const auto n =
            static_cast<vst3::int32>(std::min<std::size_t>(count < 0 ? 0 : count, data.size() - position));
        std::memcpy(buffer, data.data() + position, static_cast<std::size_t>(n));
        position += static_cast<std::size_t>(n);
        if (got != nullptr)
            *got = n;
        return vst3::kResultOk;
    }

    vst3::tresult VELSA_VST_CALL write(void* buffer, vst3::int32 count, vst3::int32* written) override
    {
        ++writeCalls;
        if (failWritesAfter >= 0 && writeCalls > failWritesAfter)
        {
            if (written != nullptr)
                *written = 0;
            return vst3::kResultFalse;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        if (position + static_cast<std::size_t>(count) > data.size())
            data.resize(position + static_cast<std::size_t>(count));
        std::memcpy(data.data() + position, bytes, static_cast<std::size_t>(count));
        position += static_cast<std::size_t>(count);
        if (written != nullptr)
            *written = count;
        return vst3::kResultOk;
    }

    vst3::tresult VELSA_VST_CALL seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override
    {
        const vst3::int64 base = mode == vst3::kIBSeekSet   ? 0
                                 : mode == vst3::kIBSeekCur ? static_cast<vst3::int64>(position)
                                                            : static_cast<vst3::int64>(data.size());
        const vst3::int64 target = base + pos;
        if (target < 0)
            return vst3::kInvalidArgument;
        position = static_cast<std::size_t>(target);
        if (result != nullptr)
            *result = target;
        return vst3::kResultOk;
    }

    vst3::tresult VELSA_VST_CALL tell(vst3::int64* pos) override
    {
        *pos = static_cast<vst3::int64>(position);
        return vst3::kResultOk;
    }

    void rewind() { position = 0; }

    std::vector<std::uint8_t> data;
    std::size_t position = 0;
    int writeCalls = 0;
    int failWritesAfter = -1; ///< fail every write after this many, -1 never
};

class ValueQueue : public StackObject<vst3::IParamValueQueue>
{
public:
    ValueQueue(vst3::ParamID parameter, std::vector<std::pair<vst3::int32, double>> values)
        : id(parameter), points(std::move(values))
    {
    }

    vst3::ParamID VELSA_VST_CALL getParameterId() override { return id; }
    vst3::int32 VELSA_VST_CALL getPointCount() override { return static_cast<vst3::int32>(points.size()); }
    vst3::tresult VELSA_VST_CALL getPoint(vst3::int32 index, vst3::int32& offset, double& value) override
    {
        if (index < 0 || index >= getPointCount())
            return vst3::kInvalidArgument;
        offset = points[static_cast<std::size_t>(index)].first;
        value = points[static_cast<std::size_t>(index)].second;
        return vst3::kResultOk;
    }
    vst3::tresult VELSA_VST_CALL addPoint(vst3::int32 offset, double value, vst3::int32& index) override
    {
        index = getPointCount();
        points.emplace_back(offset, value);
        return vst3::kResultOk;
    }

    vst3::ParamID id;
    std::vector<std::pair<vst3::int32, double>> points;
};

class ParameterChanges : public StackObject<vst3::IParameterChanges>
{
public:
    vst3::int32 VELSA_VST_CALL getParameterCount() override
    {
        return static_cast<vst3::int32>(queues.size());
    }
    vst3::IParamValueQueue* VELSA_VST_CALL getParameterData(vst3::int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? queues[static_cast<std::size_t>(index)] : nullptr;
    }
    vst3::IParamValueQueue* VELSA_VST_CALL addParameterData(const vst3::ParamID&, vst3::int32& index) override
    {
        index = -1;
        return nullptr;
    }

    std::vector<vst3::IParamValueQueue*> queues;
};

/** Records the host calls a plug-in makes; answers IComponentHandler2 when `offersHandler2`. */
class ComponentHandler : public vst3::IComponentHandler, public vst3::IComponentHandler2
{
public:
    vst3::tresult VELSA_VST_CALL queryInterface(const vst3::TUID iid, void** obj) override
    {
        *obj = nullptr;
        if (vst3::FUnknown::iid.matches(iid) || vst3::IComponentHandler::iid.matches(iid))
            *obj = static_cast<vst3::IComponentHandler*>(this);
        else if (offersHandler2 && vst3::IComponentHandler2::iid.matches(iid))
            *obj = static_cast<vst3::IComponentHandler2*>(this);
        else
            return vst3::kNoInterface;
        addRef();
        return vst3::kResultOk;
    }
    vst3::uint32 VELSA_VST_CALL addRef() override { return ++references; }
    vst3::uint32 VELSA_VST_CALL release() override { return --references; }

    vst3::tresult VELSA_VST_CALL beginEdit(vst3::ParamID) override { return vst3::kResultOk; }
    vst3::tresult VELSA_VST_CALL performEdit(vst3::ParamID, double) override { return vst3::kResultOk; }
    vst3::tresult VELSA_VST_CALL endEdit(vst3::ParamID) override { return vst3::kResultOk; }
    vst3::tresult VELSA_VST_CALL restartComponent(vst3::int32) override
    {
        ++restarts;
        return vst3::kResultOk;
    }

    vst3::tresult VELSA_VST_CALL setDirty(vst3::TBool state) override
    {
        if (state != 0)
            ++dirtyCalls;
        return vst3::kResultOk;
    }
    vst3::tresult VELSA_VST_CALL requestOpenEditor(vst3::FIDString) override { return vst3::kResultOk; }
    vst3::tresult VELSA_VST_CALL startGroupEdit() override { return vst3::kResultOk; }
    vst3::tresult VELSA_VST_CALL finishGroupEdit() override { return vst3::kResultOk; }

    vst3::uint32 references = 1;
    bool offersHandler2 = true;
    int dirtyCalls = 0;
    int restarts = 0;
};

} // namespace velsa::testhost
