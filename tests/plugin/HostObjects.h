// What the tests add to the command-line host's objects: a failing stream, queues in a given order and a
// component handler that records the calls.
#pragma once

#include "platform/vst3/Vst3.h"
#include "tools/velsa-denoise/host/HostObjects.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace velsa::testhost
{

using host::MemoryStream;

/** A memory stream whose writes fail after the first `allowedWrites` calls. */
class FailingStream : public MemoryStream
{
public:
    explicit FailingStream(int allowedWrites) : allowed(allowedWrites) {}

    vst3::tresult VELSA_VST_CALL write(void* buffer, vst3::int32 count, vst3::int32* written) override
    {
        if (calls++ < allowed)
            return MemoryStream::write(buffer, count, written);
        if (written != nullptr)
            *written = 0;
        return vst3::kResultFalse;
    }

private:
    int allowed;
    int calls = 0;
};

/** A queue holding `points` (sample offset, value), as the host fills it for one block. */
inline host::ParamValueQueue queue(vst3::ParamID id,
                                   std::initializer_list<std::pair<vst3::int32, double>> points)
{
    host::ParamValueQueue q;
    q.reset(id);
    vst3::int32 index = 0;
    for (const auto& [offset, value] : points)
        q.addPoint(offset, value, index);
    return q;
}

/** Parameter changes over queues the test owns, in the given order; a null entry is a queue the host
    failed to hand out. */
class QueueList : public vst3::IParameterChanges
{
public:
    explicit QueueList(std::vector<vst3::IParamValueQueue*> list) : queues(std::move(list)) {}

    vst3::tresult VELSA_VST_CALL queryInterface(const vst3::TUID, void** obj) override
    {
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    vst3::uint32 VELSA_VST_CALL addRef() override { return 1; }
    vst3::uint32 VELSA_VST_CALL release() override { return 1; }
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

private:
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
