// A small Linux host for the editor, on the test's main thread: a run loop of its own (poll on the
// registered descriptors, timers by the monotonic clock), a frame that offers it and resizes like one of two
// real hosts, a top-level parent window on the private X server, pointer input through XTest, and a count of
// the images every client puts on the server (through RECORD).
#pragma once

#include "platform/vst3/Vst3.h"

#include <X11/Xlib.h>
#include <X11/extensions/record.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace velsa::x11test
{

/** The host's run loop. Handlers are held by pointer without references, as some hosts do. */
class RunLoop : public vst3::IRunLoop
{
public:
    using Clock = std::chrono::steady_clock;

    vst3::tresult VELSA_VST_CALL queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VELSA_VST_CALL addRef() override { return ++references; }
    vst3::uint32 VELSA_VST_CALL release() override { return --references; }

    vst3::tresult VELSA_VST_CALL registerEventHandler(vst3::IEventHandler* handler, int fd) override;
    vst3::tresult VELSA_VST_CALL unregisterEventHandler(vst3::IEventHandler* handler) override;
    vst3::tresult VELSA_VST_CALL registerTimer(vst3::ITimerHandler* handler, vst3::uint64 ms) override;
    vst3::tresult VELSA_VST_CALL unregisterTimer(vst3::ITimerHandler* handler) override;

    /** Runs the loop for `ms` milliseconds of real time: timers that come due, descriptors that are readable
        (unless `reportDescriptors` is off, as in a host whose polling misses them), and `idle` after each
        round. */
    void run(int ms);

    struct Timer
    {
        vst3::ITimerHandler* handler;
        vst3::uint64 ms;
        Clock::time_point due;
    };
    struct Descriptor
    {
        vst3::IEventHandler* handler;
        int fd;
    };

    std::vector<Timer> timers;
    std::vector<Descriptor> descriptors;
    bool reportDescriptors = true;
    /** Called after every round, for what the test watches meanwhile. */
    void (*idle)(void*) = nullptr;
    void* idleContext = nullptr;
    vst3::uint32 references = 1;
    /** Timer periods in the order they were registered. */
    std::vector<vst3::uint64> registeredPeriods;
};

/** The host's frame. `resizeView` resizes the parent window and answers with `onSize` either from inside
    every time, or only when the size changed and never re-entered. */
class Frame : public vst3::IPlugFrame
{
public:
    enum class Resizing
    {
        alwaysFromInside, ///< onSize from inside resizeView, every time
        onlyWhenChanged,  ///< onSize only for a new size; a resizeView from inside onSize is refused
        refusing,
    };

    Frame(Display* display, ::Window parent, RunLoop* loop) : x(display), window(parent), runLoop(loop) {}

    vst3::tresult VELSA_VST_CALL queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VELSA_VST_CALL addRef() override { return ++references; }
    vst3::uint32 VELSA_VST_CALL release() override { return --references; }
    vst3::tresult VELSA_VST_CALL resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;

    Resizing resizing = Resizing::alwaysFromInside;
    std::vector<vst3::ViewRect> requests;
    vst3::uint32 references = 1;

private:
    Display* x;
    ::Window window;
    RunLoop* runLoop; ///< null: the frame offers no run loop
    bool resizing_ = false;
    vst3::ViewRect last{};
};

/** Counts PutImage and ShmPutImage requests of every client while it lives. */
class PutImageCounter
{
public:
    PutImageCounter();
    ~PutImageCounter();
    PutImageCounter(const PutImageCounter&) = delete;
    PutImageCounter& operator=(const PutImageCounter&) = delete;

    bool recording() const { return context != 0; }
    /** Takes in what the server has recorded so far. */
    void poll();
    int count() const { return puts; }

private:
    static void onData(XPointer self, XRecordInterceptData* data);

    Display* control = nullptr;
    Display* data = nullptr;
    XRecordContext context = 0;
    int puts = 0;
};

/** The test's pointer, moved and pressed through XTest on its own connection. */
struct Pointer
{
    Display* x;

    void moveTo(int rootX, int rootY) const;
    void press(unsigned button = 1) const;
    void release(unsigned button = 1) const;
    void click(unsigned button = 1) const
    {
        press(button);
        release(button);
    }
    /** Presses and releases the key of an X key symbol. */
    void type(unsigned long keySymbol) const;
};

/** The children of an X window, bottom to top. */
std::vector<::Window> childrenOf(Display* x, ::Window window);

} // namespace velsa::x11test
