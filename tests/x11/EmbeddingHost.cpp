/*
 * Plays the host's side of an embedded editor for the X11 tests. RunLoop::run sleeps until the
 * nearest timer or the end of its time, then serves readable descriptors, due timers and the idle
 * callback, in that order. Frame hands out that loop through queryInterface and turns a resize
 * request into a new parent window size plus onSize. PutImageCounter controls a recording on one
 * connection and receives it on another, and its count advances as poll() processes replies.
 */
#include "tests/x11/EmbeddingHost.h"

#include <X11/Xproto.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shmproto.h>

#include <algorithm>
#include <poll.h>

namespace velsa::x11test
{

using namespace vst3;

tresult RunLoop::queryInterface(const TUID iid, void** obj)
{
    *obj = nullptr;
    if (!FUnknown::iid.matches(iid) && !IRunLoop::iid.matches(iid))
        return kNoInterface;
    *obj = static_cast<IRunLoop*>(this);
    addRef();
    return kResultOk;
}

tresult RunLoop::registerEventHandler(IEventHandler* handler, int fd)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    descriptors.push_back({handler, fd});
    return kResultOk;
}

tresult RunLoop::unregisterEventHandler(IEventHandler* handler)
{
    // One handler may hold several descriptors; a single call drops them all, and a handler with
    // none gets kInvalidArgument.
    const auto removed =
        std::erase_if(descriptors, [&](const Descriptor& d) { return d.handler == handler; });
    return removed > 0 ? kResultOk : kInvalidArgument;
}

tresult RunLoop::registerTimer(ITimerHandler* handler, uint64 ms)
{
    if (handler == nullptr || ms == 0)
        return kInvalidArgument;
    // The first call comes a full period after registration: 16 ms registered at time 100 is due
    // at 116.
    timers.push_back({handler, ms, Clock::now() + std::chrono::milliseconds(ms)});
    // Unregistering leaves this list alone, so it still shows timers that are gone.
    registeredPeriods.push_back(ms);
    return kResultOk;
}

tresult RunLoop::unregisterTimer(ITimerHandler* handler)
{
    const auto removed = std::erase_if(timers, [&](const Timer& t) { return t.handler == handler; });
    return removed > 0 ? kResultOk : kInvalidArgument;
}

void RunLoop::run(int ms)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;)
    {
        const Clock::time_point now = Clock::now();
        if (now >= end)
            break;
        Clock::time_point wake = end;
        for (const Timer& t : timers)
            wake = std::min(wake, t.due);
        // Built in the order of `descriptors`, so that index i names the same entry in both lists.
        // With reportDescriptors off it stays empty and poll is just a sleep.
        std::vector<pollfd> fds;
        if (reportDescriptors)
            for (const Descriptor& d : descriptors)
                fds.push_back({d.fd, POLLIN, 0});
        // An overdue timer gives a negative wait, which poll would take as "forever", hence the
        // floor of 0. The cast drops fractions: 0.4 ms left becomes 0, and the loop goes round
        // again until the timer is due.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
        ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, wait)));
        // Handlers may register and unregister from inside their calls: work from copies and look again.
        const std::vector<Descriptor> ready = descriptors;
        // A handler that an earlier call in this round unregistered is skipped, since its pointer
        // may no longer be valid.
        for (std::size_t i = 0; i < fds.size() && i < ready.size(); ++i)
            if ((fds[i].revents & POLLIN) != 0 &&
                std::any_of(descriptors.begin(), descriptors.end(),
                            [&](const Descriptor& d) { return d.handler == ready[i].handler; }))
                ready[i].handler->onFDIsSet(ready[i].fd);
        const std::vector<Timer> due = timers;
        for (const Timer& t : due)
        {
            // The copy supplies only the handler; the due time is read and advanced in the live
            // entry.
            const auto it = std::find_if(timers.begin(), timers.end(),
                                         [&](const Timer& live) { return live.handler == t.handler; });
            if (it == timers.end() || it->due > Clock::now())
                continue;
            // Must come before onTimer, which may change `timers` and invalidate `it`. Adding to
            // the old due time keeps the rhythm: due at 100 with period 16 and served at 103, the
            // next is 116. Served at 150, 116 has passed, so it restarts at 166 and the missed
            // ticks are dropped.
            it->due += std::chrono::milliseconds(it->ms);
            if (it->due < Clock::now())
                it->due = Clock::now() + std::chrono::milliseconds(it->ms);
            t.handler->onTimer();
        }
        if (idle != nullptr)
            idle(idleContext);
    }
}

tresult Frame::queryInterface(const TUID iid, void** obj)
{
    *obj = nullptr;
    if (FUnknown::iid.matches(iid) || IPlugFrame::iid.matches(iid))
        *obj = static_cast<IPlugFrame*>(this);
    else if (runLoop != nullptr && IRunLoop::iid.matches(iid))
        return runLoop->queryInterface(iid, obj);
    else
        return kNoInterface;
    // Reached only for the frame's own interfaces; a run loop request has already been counted on
    // the loop itself.
    addRef();
    return kResultOk;
}

tresult Frame::resizeView(IPlugView* view, ViewRect* newSize)
{
    // Recorded before any refusal, so refused requests show up too.
    requests.push_back(*newSize);
    // `resizing_` is set only during onSize in the onlyWhenChanged mode. With alwaysFromInside a
    // nested request goes through and calls onSize again.
    if (resizing == Resizing::refusing || resizing_)
        return kResultFalse;
    // Only width and height count: going from (0, 0, 400, 300) to (10, 10, 410, 310) is no change.
    const bool changed = newSize->right - newSize->left != last.right - last.left ||
                         newSize->bottom - newSize->top != last.bottom - last.top;
    XResizeWindow(x, window, static_cast<unsigned>(newSize->right - newSize->left),
                  static_cast<unsigned>(newSize->bottom - newSize->top));
    // The server has handled the resize before the view hears of it.
    XSync(x, False);
    // Stored before onSize, so that a nested request is compared with the new size.
    last = *newSize;
    if (resizing == Resizing::alwaysFromInside || changed)
    {
        resizing_ = resizing == Resizing::onlyWhenChanged;
        view->onSize(newSize);
        resizing_ = false;
    }
    return kResultOk;
}

PutImageCounter::PutImageCounter()
{
    control = XOpenDisplay(nullptr);
    data = XOpenDisplay(nullptr);
    int major = 0, minor = 0, shmOpcode = 0, event = 0, error = 0;
    // Leaving here keeps `context` at 0, which makes recording() false and poll() do nothing; the
    // destructor still closes what was opened.
    if (control == nullptr || data == nullptr || !XRecordQueryVersion(control, &major, &minor) ||
        !XQueryExtension(control, "MIT-SHM", &shmOpcode, &event, &error))
        return;
    XRecordRange* ranges[2] = {XRecordAllocRange(), XRecordAllocRange()};
    ranges[0]->core_requests.first = ranges[0]->core_requests.last = X_PutImage;
    // The server assigns extension opcodes at run time, so this one comes from the query above.
    ranges[1]->ext_requests.ext_major.first = ranges[1]->ext_requests.ext_major.last =
        static_cast<unsigned char>(shmOpcode);
    ranges[1]->ext_requests.ext_minor.first = ranges[1]->ext_requests.ext_minor.last = X_ShmPutImage;
    XRecordClientSpec clients = XRecordAllClients;
    context = XRecordCreateContext(control, 0, &clients, 1, ranges, 2);
    XFree(ranges[0]);
    XFree(ranges[1]);
    // The context must exist on the server before the other connection enables it.
    XSync(control, False);
    if (context != 0 && !XRecordEnableContextAsync(data, context, onData, reinterpret_cast<XPointer>(this)))
        context = 0;
}

PutImageCounter::~PutImageCounter()
{
    if (context != 0)
    {
        // Stop the recording first, let the server finish that, take in what is left, and only
        // then free the context.
        XRecordDisableContext(control, context);
        XSync(control, False);
        poll();
        XRecordFreeContext(control, context);
    }
    if (data != nullptr)
        XCloseDisplay(data);
    if (control != nullptr)
        XCloseDisplay(control);
}

void PutImageCounter::poll()
{
    if (context != 0)
        XRecordProcessReplies(data);
}

void PutImageCounter::onData(XPointer self, XRecordInterceptData* d)
{
    // The stream also carries markers such as its start and end, which are not requests.
    if (d->category == XRecordFromClient)
        ++reinterpret_cast<PutImageCounter*>(self)->puts;
    // The callback owns every record, counted or not.
    XRecordFreeData(d);
}

void Pointer::moveTo(int rootX, int rootY) const
{
    // Screen -1 is the one the pointer is on. The last argument is a delay, and CurrentTime is 0,
    // so there is none.
    XTestFakeMotionEvent(x, -1, rootX, rootY, CurrentTime);
    XSync(x, False);
}

void Pointer::press(unsigned button) const
{
    XTestFakeButtonEvent(x, button, True, CurrentTime);
    XSync(x, False);
}

void Pointer::release(unsigned button) const
{
    XTestFakeButtonEvent(x, button, False, CurrentTime);
    XSync(x, False);
}

void Pointer::type(unsigned long keySymbol) const
{
    // Modifiers are left as they are: where two symbols share a key, the current Shift state
    // decides which one arrives.
    const KeyCode code = XKeysymToKeycode(x, keySymbol);
    XTestFakeKeyEvent(x, code, True, CurrentTime);
    XTestFakeKeyEvent(x, code, False, CurrentTime);
    XSync(x, False);
}

std::vector<::Window> childrenOf(Display* x, ::Window window)
{
    ::Window root = 0, parent = 0, *list = nullptr;
    unsigned count = 0;
    std::vector<::Window> out;
    if (XQueryTree(x, window, &root, &parent, &list, &count) != 0)
    {
        // Copied out because Xlib owns the list; a failed query returns an empty vector.
        out.assign(list, list + count);
        XFree(list);
    }
    return out;
}

} // namespace velsa::x11test
