// The window model's kernel objects: its clock, events, waitable timers and waits. Any thread may call
// these; only the driver advances the clock, so a waiting thread wakes exactly when a test says time passed.
// A process that embeds windows in an X11 host has no driver: there the clock follows the system's from the
// first host window on (the waitable timers are not used there).
#include "platform/window-model/WindowRegistry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <set>

namespace velsa::win32::detail
{

namespace
{

enum class Kind
{
    event,
    timer,
};

struct KernelObject
{
    Kind kind;
    bool manualReset = false;
    bool signalled = false;
    bool armed = false;         ///< timers: counting down to `due`
    std::int64_t due = 0;       ///< ticks
    std::int64_t period = 0;    ///< ticks; 0 for a one-shot timer
    bool neverWaitedOn = false; ///< timers: created and not yet part of a wait
    int waiters = 0;            ///< threads blocked in a wait that includes this object
};

// Starts at ten seconds of uptime, as a machine that has been on for a while.
std::atomic<std::int64_t> ticks{10000 * ticksPerMs};
// Once the clock follows the system's: the ticks to add to the monotonic clock's.
std::atomic<bool> systemClock{false};
std::atomic<std::int64_t> systemOffset{0};

std::int64_t monotonicTicks()
{
    using namespace std::chrono;
    return duration_cast<duration<std::int64_t, std::ratio<1, 1000 * ticksPerMs>>>(
               steady_clock::now().time_since_epoch())
        .count();
}

struct Kernel
{
    std::mutex mutex;
    std::condition_variable changed;
    std::set<KernelObject*> objects;
    int wokenByTimer = 0; ///< threads a timer woke that have not come back to a wait
};

Kernel& kernel()
{
    // Never destroyed, as the window registry: hosts call in from their own static destructors.
    static Kernel& k = *new Kernel;
    return k;
}

// Marks a thread that a timer woke until it waits again or ends; settle() waits for such threads.
struct TimerWake
{
    bool pending = false;

    void done()
    {
        if (!pending)
            return;
        pending = false;
        --kernel().wokenByTimer;
        kernel().changed.notify_all();
    }

    ~TimerWake()
    {
        if (!pending)
            return;
        std::lock_guard lock(kernel().mutex);
        done();
    }
};

thread_local TimerWake timerWake;

KernelObject* object(HANDLE handle)
{
    auto* o = static_cast<KernelObject*>(handle);
    return kernel().objects.count(o) != 0 ? o : nullptr;
}

// Callers hold the kernel mutex.
void fireDueTimers()
{
    const std::int64_t now = clockTicks();
    for (KernelObject* o : kernel().objects)
        if (o->kind == Kind::timer && o->armed && o->due <= now)
        {
            o->signalled = true;
            if (o->period > 0)
                while (o->due <= now)
                    o->due += o->period;
            else
                o->armed = false;
        }
}

HANDLE create(Kind kind, bool manualReset, bool signalled)
{
    auto* o = new KernelObject{kind};
    o->manualReset = manualReset;
    o->signalled = signalled;
    o->neverWaitedOn = kind == Kind::timer;
    std::lock_guard lock(kernel().mutex);
    kernel().objects.insert(o);
    return o;
}

} // namespace

std::int64_t clockTicks()
{
    if (systemClock.load(std::memory_order_acquire))
        return monotonicTicks() + systemOffset.load(std::memory_order_relaxed);
    return ticks.load();
}

void followSystemClock()
{
    std::lock_guard lock(kernel().mutex);
    if (systemClock.load())
        return;
    systemOffset.store(ticks.load() - monotonicTicks(), std::memory_order_relaxed);
    systemClock.store(true, std::memory_order_release);
}

void stepClock(std::int64_t step)
{
    std::lock_guard lock(kernel().mutex);
    ticks.fetch_add(step);
    systemOffset.fetch_add(step, std::memory_order_relaxed);
    fireDueTimers();
    kernel().changed.notify_all();
}

bool settleWaits()
{
    auto& k = kernel();
    std::unique_lock lock(k.mutex);
    timerWake.done(); // the thread that settles is not one of the workers it waits for
    return k.changed.wait_for(lock, std::chrono::seconds(2),
                              [&]
                              {
                                  if (k.wokenByTimer > 0)
                                      return false;
                                  return std::none_of(k.objects.begin(), k.objects.end(),
                                                      [](const KernelObject* o) {
                                                          return o->neverWaitedOn ||
                                                                 (o->kind == Kind::timer && o->signalled &&
                                                                  o->waiters > 0);
                                                      });
                              });
}

} // namespace velsa::win32::detail

using namespace velsa::win32::detail;

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR)
{
    return create(Kind::event, manualReset != FALSE, initialState != FALSE);
}

BOOL WINAPI SetEvent(HANDLE handle)
{
    std::lock_guard lock(kernel().mutex);
    KernelObject* o = object(handle);
    if (o == nullptr || o->kind != Kind::event)
        return FALSE;
    o->signalled = true;
    kernel().changed.notify_all();
    return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE handle)
{
    std::lock_guard lock(kernel().mutex);
    KernelObject* o = object(handle);
    if (o == nullptr || o->kind != Kind::event)
        return FALSE;
    o->signalled = false;
    return TRUE;
}

HANDLE WINAPI CreateWaitableTimerW(LPSECURITY_ATTRIBUTES, BOOL manualReset, LPCWSTR)
{
    return create(Kind::timer, manualReset != FALSE, false);
}

HANDLE WINAPI CreateWaitableTimerExW(LPSECURITY_ATTRIBUTES, LPCWSTR, DWORD flags, DWORD)
{
    if ((flags & ~(CREATE_WAITABLE_TIMER_MANUAL_RESET | CREATE_WAITABLE_TIMER_HIGH_RESOLUTION)) != 0)
        return nullptr;
    return create(Kind::timer, (flags & CREATE_WAITABLE_TIMER_MANUAL_RESET) != 0, false);
}

BOOL WINAPI SetWaitableTimer(HANDLE handle, const LARGE_INTEGER* dueTime, LONG periodMs, PTIMERAPCROUTINE,
                             LPVOID, BOOL)
{
    std::lock_guard lock(kernel().mutex);
    KernelObject* o = object(handle);
    if (o == nullptr || o->kind != Kind::timer || dueTime == nullptr || periodMs < 0)
        return FALSE;
    const std::int64_t now = clockTicks();
    o->due = dueTime->QuadPart < 0 ? now - dueTime->QuadPart : dueTime->QuadPart;
    o->period = static_cast<std::int64_t>(periodMs) * ticksPerMs;
    o->armed = true;
    o->signalled = false;
    fireDueTimers();
    kernel().changed.notify_all();
    return TRUE;
}

BOOL WINAPI CancelWaitableTimer(HANDLE handle)
{
    std::lock_guard lock(kernel().mutex);
    KernelObject* o = object(handle);
    if (o == nullptr || o->kind != Kind::timer)
        return FALSE;
    o->armed = false;
    return TRUE;
}

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs)
{
    if (count == 0 || count > 64 || handles == nullptr || waitAll != FALSE)
        return WAIT_FAILED;
    auto& k = kernel();
    std::unique_lock lock(k.mutex);
    timerWake.done();
    const std::int64_t deadline =
        timeoutMs == INFINITE ? -1 : clockTicks() + static_cast<std::int64_t>(timeoutMs) * ticksPerMs;
    // The objects count this thread as a waiter while it sleeps, so settle() can tell a wake is still owed.
    const auto countWaiter = [&](int change)
    {
        for (DWORD i = 0; i < count; ++i)
            if (KernelObject* o = object(handles[i]))
                o->waiters += change;
    };
    for (;;)
    {
        for (DWORD i = 0; i < count; ++i)
        {
            KernelObject* o = object(handles[i]);
            if (o == nullptr)
                return WAIT_FAILED;
            if (o->neverWaitedOn)
            {
                o->neverWaitedOn = false;
                k.changed.notify_all();
            }
        }
        for (DWORD i = 0; i < count; ++i)
        {
            KernelObject* o = object(handles[i]);
            if (!o->signalled)
                continue;
            if (!o->manualReset)
                o->signalled = false;
            if (o->kind == Kind::timer)
            {
                timerWake.pending = true;
                ++k.wokenByTimer;
            }
            return WAIT_OBJECT_0 + i;
        }
        if (deadline >= 0 && clockTicks() >= deadline)
            return WAIT_TIMEOUT;
        countWaiter(1);
        k.changed.wait(lock);
        countWaiter(-1);
    }
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD timeoutMs)
{
    return WaitForMultipleObjects(1, &handle, FALSE, timeoutMs);
}

BOOL WINAPI CloseHandle(HANDLE handle)
{
    std::lock_guard lock(kernel().mutex);
    KernelObject* o = object(handle);
    if (o == nullptr)
        return FALSE;
    kernel().objects.erase(o);
    delete o;
    kernel().changed.notify_all();
    return TRUE;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* counter)
{
    if (counter == nullptr)
        return FALSE;
    counter->QuadPart = clockTicks();
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (frequency == nullptr)
        return FALSE;
    frequency->QuadPart = 1000 * ticksPerMs;
    return TRUE;
}
