// The host's run loop on Linux, offered through the IPlugFrame: file-descriptor handlers and timers, all
// called back on the host's user-interface thread.
#pragma once

#include "platform/vst3/FUnknown.h"

namespace vst3
{

/** Implemented by the plug-in: `fd` is readable. */
class IEventHandler : public FUnknown
{
public:
    static constexpr Uid iid = Uid::fromWords(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);

    virtual void VELSA_VST_CALL onFDIsSet(int fd) = 0;
};

/** Implemented by the plug-in: a registered timer's period passed. */
class ITimerHandler : public FUnknown
{
public:
    static constexpr Uid iid = Uid::fromWords(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

    virtual void VELSA_VST_CALL onTimer() = 0;
};

/** Implemented by the host. Not every host counts references on the handlers: the plug-in keeps them alive
    until it has unregistered them. Unregistering removes every registration of that handler. */
class IRunLoop : public FUnknown
{
public:
    static constexpr Uid iid = kIRunLoopIid;

    virtual tresult VELSA_VST_CALL registerEventHandler(IEventHandler* handler, int fd) = 0;
    virtual tresult VELSA_VST_CALL unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult VELSA_VST_CALL registerTimer(ITimerHandler* handler, uint64 milliseconds) = 0;
    virtual tresult VELSA_VST_CALL unregisterTimer(ITimerHandler* handler) = 0;
};

} // namespace vst3
