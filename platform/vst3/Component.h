// IComponent with its bus structures.
#pragma once

#include "platform/vst3/PluginFactory.h"
#include "platform/vst3/Stream.h"

#include <cstddef>

namespace vst3
{

// The host reads this by byte offset. Three 4-byte fields put name at 12, its 128 two-byte
// characters end at 268, and two more fields give 276 without padding.
struct BusInfo
{
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo
{
    MediaType mediaType;
    int32 busIndex;
    int32 channel; // -1 = all
};

static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268 &&
              offsetof(BusInfo, flags) == 272);
static_assert(sizeof(RoutingInfo) == 12);

// Slots continue after three of FUnknown and two of IPluginBase, so getControllerClassId is slot 5
// counted from 0.
class IComponent : public IPluginBase
{
public:
    static constexpr Uid iid = Uid::fromWords(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

    // The array parameter is really a pointer: the callee writes 16 bytes into the caller's
    // buffer.
    virtual tresult VELSA_VST_CALL getControllerClassId(TUID classId) = 0;
    virtual tresult VELSA_VST_CALL setIoMode(IoMode mode) = 0;
    virtual int32 VELSA_VST_CALL getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult VELSA_VST_CALL getBusInfo(MediaType type, BusDirection dir, int32 index,
                                              BusInfo& bus) = 0;
    virtual tresult VELSA_VST_CALL getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult VELSA_VST_CALL activateBus(MediaType type, BusDirection dir, int32 index,
                                               TBool state) = 0;
    virtual tresult VELSA_VST_CALL setActive(TBool state) = 0;
    // The stream written by getState comes back here, and the host also hands it to
    // IEditController::setComponentState, so a change of format concerns both readers.
    virtual tresult VELSA_VST_CALL setState(IBStream* state) = 0;
    virtual tresult VELSA_VST_CALL getState(IBStream* state) = 0;
};

} // namespace vst3
