/*
 * Implements the parameter changes a host passes to a plug-in for one block, in arrays of fixed
 * size. ParameterChanges hands out one queue per parameter and ParamValueQueue holds its points;
 * set does both steps for a single value. Between blocks, clear only forgets the queues, and each
 * is reset when it is next taken.
 */
#include "tools/velsa-denoise/host/HostObjects.h"

#include <cstring>
#include <limits>

namespace velsa::host
{
namespace
{

template <typename Interface, typename Object>
vst3::tresult answer(Object* self, const vst3::TUID interfaceId, void** obj)
{
    if (obj == nullptr)
        return vst3::kInvalidArgument;
    *obj = nullptr;
    if (!Interface::iid.matches(interfaceId) && !vst3::FUnknown::iid.matches(interfaceId))
        return vst3::kNoInterface;
    // addRef in these classes returns 1 and counts nothing, so the host must keep the object alive
    // while the plug-in uses the pointer.
    self->addRef();
    *obj = static_cast<Interface*>(self);
    return vst3::kResultOk;
}

} // namespace

vst3::tresult ParamValueQueue::queryInterface(const vst3::TUID interfaceId, void** obj)
{
    return answer<vst3::IParamValueQueue>(this, interfaceId, obj);
}

vst3::tresult ParamValueQueue::getPoint(vst3::int32 index, vst3::int32& sampleOffset, vst3::ParamValue& value)
{
    if (index < 0 || index >= count)
        return vst3::kInvalidArgument;
    sampleOffset = offsets[static_cast<std::size_t>(index)];
    value = values[static_cast<std::size_t>(index)];
    return vst3::kResultOk;
}

vst3::tresult ParamValueQueue::addPoint(vst3::int32 sampleOffset, vst3::ParamValue value, vst3::int32& index)
{
    // Points stay in the order they are added and are not sorted by offset. When the queue is
    // full, `index` is left unchanged.
    if (count >= maxPoints)
        return vst3::kResultFalse;
    offsets[static_cast<std::size_t>(count)] = sampleOffset;
    values[static_cast<std::size_t>(count)] = value;
    index = count++;
    return vst3::kResultOk;
}

vst3::tresult ParameterChanges::queryInterface(const vst3::TUID interfaceId, void** obj)
{
    return answer<vst3::IParameterChanges>(this, interfaceId, obj);
}

vst3::IParamValueQueue* ParameterChanges::getParameterData(vst3::int32 index)
{
    if (index < 0 || index >= count)
        return nullptr;
    return &queues[static_cast<std::size_t>(index)];
}

vst3::IParamValueQueue* ParameterChanges::addParameterData(const vst3::ParamID& id, vst3::int32& index)
{
    // A known id gets its existing queue, so a parameter takes up one queue however often it is
    // added.
    for (vst3::int32 i = 0; i < count; ++i)
        if (queues[static_cast<std::size_t>(i)].getParameterId() == id)
        {
            index = i;
            return &queues[static_cast<std::size_t>(i)];
        }
    if (count >= maxQueues)
        return nullptr;
    // The reset drops the id and points left from an earlier block, which clear does not touch.
    queues[static_cast<std::size_t>(count)].reset(id);
    index = count++;
    return &queues[static_cast<std::size_t>(index)];
}

bool ParameterChanges::set(vst3::ParamID id, vst3::ParamValue value)
{
    // Setting the same id again before clear adds another point at offset 0 instead of replacing
    // the first; the seventeenth returns false.
    vst3::int32 index = 0;
    auto* queue = addParameterData(id, index);
    vst3::int32 point = 0;
    return queue != nullptr && queue->addPoint(0, value, point) == vst3::kResultOk;
}

} // namespace velsa::host
