/*
 * Gives an embedded view its resize and run-loop services without a thread of its own. Registering
 * only adds to two lists; handlers are called from poll(), which serves readable descriptors
 * before due timers. How often poll() runs therefore limits how punctual a timer can be.
 */
#include "lv2/ViewFrame.h"

#include <poll.h>

#include <algorithm>

namespace velsa::lv2
{

using namespace vst3;

tresult ViewFrame::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    // FUnknown is answered through the IPlugFrame base, so asking for it repeatedly yields the
    // same pointer.
    if (FUnknown::iid.matches(iid) || IPlugFrame::iid.matches(iid))
        *obj = static_cast<IPlugFrame*>(this);
    else if (IRunLoop::iid.matches(iid))
        *obj = static_cast<IRunLoop*>(this);
    else
        return kNoInterface;
    return kResultOk;
}

tresult ViewFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
    // The host is asked first, and the view hears of the new size only once it agreed.
    if (view == nullptr || newSize == nullptr ||
        !resizeHost(newSize->right - newSize->left, newSize->bottom - newSize->top))
        return kResultFalse;
    return view->onSize(newSize);
}

tresult ViewFrame::registerEventHandler(IEventHandler* handler, int fd)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    descriptors.push_back({handler, fd});
    return kResultOk;
}

tresult ViewFrame::unregisterEventHandler(IEventHandler* handler)
{
    // Removes every entry of the handler, whatever its descriptor.
    return std::erase_if(descriptors, [&](const Descriptor& d) { return d.handler == handler; }) > 0
               ? kResultOk
               : kInvalidArgument;
}

tresult ViewFrame::registerTimer(ITimerHandler* handler, uint64 ms)
{
    if (handler == nullptr || ms == 0)
        return kInvalidArgument;
    timers.push_back({handler, ms, Clock::now() + std::chrono::milliseconds(ms)});
    return kResultOk;
}

tresult ViewFrame::unregisterTimer(ITimerHandler* handler)
{
    return std::erase_if(timers, [&](const Timer& t) { return t.handler == handler; }) > 0 ? kResultOk
                                                                                           : kInvalidArgument;
}

void ViewFrame::poll()
{
    // Handlers may register and unregister from inside their calls: each round works on a copy and skips
    // what went meanwhile.
    std::vector<pollfd> fds;
    for (const Descriptor& d : descriptors)
        fds.push_back({d.fd, POLLIN, 0});
    if (!fds.empty() && ::poll(fds.data(), fds.size(), 0) > 0)
    {
        const std::vector<Descriptor> ready = descriptors;
        // Both lists were filled from `descriptors` before any handler ran, so fds[i] belongs to
        // ready[i].
        for (std::size_t i = 0; i < fds.size() && i < ready.size(); ++i)
            if ((fds[i].revents & POLLIN) != 0 &&
                std::any_of(descriptors.begin(), descriptors.end(),
                            [&](const Descriptor& d) { return d.handler == ready[i].handler; }))
                ready[i].handler->onFDIsSet(ready[i].fd);
    }
    const Clock::time_point now = Clock::now();
    const std::vector<Timer> due = timers;
    for (const Timer& t : due)
    {
        if (t.due > now)
            continue;
        auto it = std::find_if(timers.begin(), timers.end(),
                               [&](const Timer& x) { return x.handler == t.handler && x.ms == t.ms; });
        if (it == timers.end())
            continue;
        // Set before the call, since onTimer may change `timers` and invalidate `it`. Counting
        // from now drops missed periods: a 16 ms timer polled after 50 ms fires once, then waits
        // another 16.
        it->due = now + std::chrono::milliseconds(it->ms);
        t.handler->onTimer();
    }
}

} // namespace velsa::lv2
