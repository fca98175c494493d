// The repaint tick source of an open editor: a thread asleep on a waitable timer between ticks or, inside a
// Linux host, the host's run loop.
#pragma once

#include "platform/vst3/RunLoop.h"
#include "platform/win32/Win32.h"

#include <atomic>
#include <thread>

namespace velsa
{

/** The repaint tick source: a thread that sleeps on a high-resolution waitable timer and posts at most
    one tick message at a time, about 60 per second while the editor is visible, 10 otherwise. Inside a
    Linux host the host's run loop takes the thread's place. */
class FrameTicker
{
public:
    FrameTicker() = default;
    ~FrameTicker() { stop(); }
    FrameTicker(const FrameTicker&) = delete;
    FrameTicker& operator=(const FrameTicker&) = delete;

    /** Stops a running ticker, then starts one posting to `target`; false when an event, both timer
        kinds or the thread cannot be made (nothing is left running then). UI thread. */
    bool start(HWND target);
#if !defined(_WIN32)
    /** Stops a running ticker, then has the host's run loop drive the editor on its user-interface
        thread: a timer posts the tick message (runLoopFrameMs, runLoopIdleMs while not active) and lets
        the window layer dispatch everything of `hostWindow`, and so does a handler for the connection's
        file descriptor `fd` (none for -1). Holds a reference to `loop` until stop(). False when the loop
        refuses the timer (nothing is left registered then). */
    bool start(HWND target, vst3::IRunLoop* loop, HWND hostWindow, int fd);
#endif
    /** Ends the thread and closes the handles, or unregisters from the run loop; harmless when nothing
        runs. UI thread. */
    void stop();

private:
    void run(HWND target);
    void closeHandles();

    HANDLE stopEvent = nullptr; ///< UI thread creates and closes; manual reset
    HANDLE timer = nullptr;     ///< UI thread creates and closes; armed by the ticker thread
    std::thread thread;         ///< UI thread starts and joins

#if !defined(_WIN32)
    // What the run loop calls. The ticker owns them: some hosts count no references on handlers.
    class TimerHandler final : public vst3::ITimerHandler
    {
    public:
        TimerHandler(FrameTicker& owner, int slot) : ticker(owner), index(slot) {}
        vst3::tresult VELSA_VST_CALL queryInterface(const vst3::TUID iid, void** obj) override;
        vst3::uint32 VELSA_VST_CALL addRef() override { return ++references; }
        vst3::uint32 VELSA_VST_CALL release() override { return --references; }
        void VELSA_VST_CALL onTimer() override { ticker.onTimer(index); }

    private:
        FrameTicker& ticker;
        int index;
        std::atomic<vst3::uint32> references{1};
    };
    class EventHandler final : public vst3::IEventHandler
    {
    public:
        explicit EventHandler(FrameTicker& owner) : ticker(owner) {}
        vst3::tresult VELSA_VST_CALL queryInterface(const vst3::TUID iid, void** obj) override;
        vst3::uint32 VELSA_VST_CALL addRef() override { return ++references; }
        vst3::uint32 VELSA_VST_CALL release() override { return --references; }
        void VELSA_VST_CALL onFDIsSet(int) override { ticker.onEvents(); }

    private:
        FrameTicker& ticker;
        std::atomic<vst3::uint32> references{1};
    };

    void onTimer(int slot);
    void onEvents();
    void leaveRunLoop();

    // All of the host's user-interface thread.
    vst3::IRunLoop* loop = nullptr;
    HWND tickTarget = nullptr;
    HWND host = nullptr;
    // A change of period registers the other timer, and the next call of the new one drops the old:
    // no handler is ever unregistered from inside its own call.
    TimerHandler timers[2]{{*this, 0}, {*this, 1}};
    int current = 0;
    bool retiredRegistered = false;
    vst3::uint64 period = 0;
    EventHandler events{*this};
    bool eventsRegistered = false;
#endif

public:
    std::atomic<bool> pending{false}; ///< ticker sets, UI thread clears: a tick message is queued
    std::atomic<bool> active{true};   ///< UI thread: the editor is visible, so the fast rate applies
};

} // namespace velsa
