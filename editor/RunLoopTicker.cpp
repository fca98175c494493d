// The repaint ticker inside a Linux host: the host's run loop calls us on its user-interface thread, the only
// thread that may talk to the X server, so its timer takes the place of the ticker thread and its file
// descriptor handler brings the X connection's events in.
#include "editor/FrameTicker.h"

#include "editor/EditorWindow.h"
#include "platform/x11/X11Embedding.h"

namespace velsa
{

using namespace editor_window;

namespace
{

template <typename Interface> vst3::tresult answer(Interface* self, const vst3::TUID iid, void** obj)
{
    if (obj == nullptr)
        return vst3::kInvalidArgument;
    if (vst3::FUnknown::iid.matches(iid) || Interface::iid.matches(iid))
    {
        *obj = self;
        self->addRef();
        return vst3::kResultOk;
    }
    *obj = nullptr;
    return vst3::kNoInterface;
}

} // namespace

vst3::tresult FrameTicker::TimerHandler::queryInterface(const vst3::TUID iid, void** obj)
{
    return answer<vst3::ITimerHandler>(this, iid, obj);
}

vst3::tresult FrameTicker::EventHandler::queryInterface(const vst3::TUID iid, void** obj)
{
    return answer<vst3::IEventHandler>(this, iid, obj);
}

bool FrameTicker::start(HWND target, vst3::IRunLoop* runLoop, HWND hostWindow, int fd)
{
    stop();
    pending = false;
    active = true;
    current = 0;
    period = runLoopFrameMs;
    if (runLoop->registerTimer(&timers[0], period) != vst3::kResultOk)
    {
        runLoop->unregisterTimer(&timers[0]);
        return false;
    }
    runLoop->addRef();
    loop = runLoop;
    tickTarget = target;
    host = hostWindow;
    // The timer alone would do (it drains the connection too); the handler answers input at once.
    eventsRegistered = fd >= 0 && loop->registerEventHandler(&events, fd) == vst3::kResultOk;
    return true;
}

void FrameTicker::leaveRunLoop()
{
    if (loop == nullptr)
        return;
    loop->unregisterTimer(&timers[current]);
    if (retiredRegistered)
        loop->unregisterTimer(&timers[1 - current]);
    if (eventsRegistered)
        loop->unregisterEventHandler(&events);
    retiredRegistered = eventsRegistered = false;
    vst3::IRunLoop* released = loop;
    loop = nullptr;
    tickTarget = host = nullptr;
    released->release();
}

void FrameTicker::onTimer(int slot)
{
    if (loop == nullptr || slot != current)
        return; // the timer a change of period retired, until it is unregistered
    if (retiredRegistered)
    {
        loop->unregisterTimer(&timers[1 - current]);
        retiredRegistered = false;
    }
    // At most one tick waits, as with the thread.
    if (!pending.exchange(true) && PostMessageW(tickTarget, tickMessage, 0, 0) == FALSE)
        pending = false;
    win32::x11::dispatch(host);
    if (loop == nullptr)
        return; // the host took the editor away meanwhile
    const vst3::uint64 wanted = active ? runLoopFrameMs : runLoopIdleMs;
    if (wanted == period || retiredRegistered)
        return;
    const int next = 1 - current;
    if (loop->registerTimer(&timers[next], wanted) == vst3::kResultOk)
    {
        current = next;
        period = wanted;
        retiredRegistered = true;
    }
}

void FrameTicker::onEvents()
{
    if (loop != nullptr)
        win32::x11::dispatch(host);
}

} // namespace velsa
