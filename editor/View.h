// The editor view: the host's IPlugView, its child window, two layered popups, the repaint ticker, input,
// the settings menu, the help tooltip and the per-frame animation. Private to the editor; the plug-in sees
// only EditorView. On Linux hosts its windows are X windows and the host's run loop drives it.
#pragma once

#include "editor/EditorView.h"
#include "editor/SpectrumDisplay.h"
#include "model/SharedState.h"
#include "platform/vst3/RunLoop.h"
#include "render/EditorRenderer.h"

#include <atomic>
#include <thread>

namespace velsa
{

/** Window and tick constants of the editor, shared by its sources and by tests that drive it. */
namespace editor_window
{
inline constexpr int baseWidth = 1068;
inline constexpr int baseHeight = 600;
inline constexpr const wchar_t* editorClass = L"OvalinProfessionalEditor";
inline constexpr const wchar_t* menuClass = L"OvalinSettingsPopup";
inline constexpr const wchar_t* helpClass = L"OvalinHelpPopup";
inline constexpr const wchar_t* title = L"Velsa De-Noise";
/** Posted by the ticker once per frame; WM_TIMER of the fallback timer does the same. */
inline constexpr UINT tickMessage = WM_APP + 63;
/** Periods of the host's run-loop timer on Linux: frames while visible, idle ticks while hidden. */
inline constexpr vst3::uint64 runLoopFrameMs = 16;
inline constexpr vst3::uint64 runLoopIdleMs = 100;
inline constexpr UINT_PTR fallbackTimerId = 1;
inline constexpr UINT fallbackTimerMs = 16;
/** The window size for a UI scale: round(1068 s) x round(600 s), halves to even. */
int scaledWidth(float scale);
int scaledHeight(float scale);
/** The system's arrow cursor. */
HCURSOR arrowCursor();
} // namespace editor_window

/** Milliseconds of the system's high-resolution clock. */
double editorClockMs();

class View final : public EditorView
#if !defined(_WIN32)
    ,
                   public vst3::IPlugViewContentScaleSupport
#endif
{
public:
    View(EditorHost& host, HINSTANCE module);
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // FUnknown
    vst3::tresult VELSA_VST_CALL queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VELSA_VST_CALL addRef() override;
    vst3::uint32 VELSA_VST_CALL release() override;

    // IPlugView
    vst3::tresult VELSA_VST_CALL isPlatformTypeSupported(vst3::FIDString type) override;
    vst3::tresult VELSA_VST_CALL attached(void* parent, vst3::FIDString type) override;
    vst3::tresult VELSA_VST_CALL removed() override;
    vst3::tresult VELSA_VST_CALL onWheel(float distance) override;
    vst3::tresult VELSA_VST_CALL onKeyDown(vst3::char16 key, vst3::int16 keyCode,
                                           vst3::int16 modifiers) override;
    vst3::tresult VELSA_VST_CALL onKeyUp(vst3::char16 key, vst3::int16 keyCode,
                                         vst3::int16 modifiers) override;
    vst3::tresult VELSA_VST_CALL getSize(vst3::ViewRect* size) override;
    vst3::tresult VELSA_VST_CALL onSize(vst3::ViewRect* newSize) override;
    vst3::tresult VELSA_VST_CALL onFocus(vst3::TBool state) override;
    vst3::tresult VELSA_VST_CALL setFrame(vst3::IPlugFrame* frame) override;
    vst3::tresult VELSA_VST_CALL canResize() override;
    vst3::tresult VELSA_VST_CALL checkSizeConstraint(vst3::ViewRect* rect) override;

#if !defined(_WIN32)
    // IPlugViewContentScaleSupport
    /** Takes the nearest of the three UI scales, as the settings menu would; kInvalidArgument for a factor
        that is not a positive number. */
    vst3::tresult VELSA_VST_CALL setContentScaleFactor(float factor) override;
#endif

    void invalidate() override;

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

    /** A memory device context with a 32-bit top-down DIB section, kept between frames of a popup. */
    struct LayeredSurface
    {
        HDC dc = nullptr;
        HBITMAP bitmap = nullptr;
        HGDIOBJ previous = nullptr;
        void* pixels = nullptr;
        int width = 0;
        int height = 0;

        void release();
    };

    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK menuProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK helpProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    // Window lifecycle and painting (View.cpp).
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void frameTick();
    void paint(HDC dc);
    void paintLayered(HWND target, const juce::Image& image, LayeredSurface& surface, HDC dc);
    /** min(height / 600, width / 1068) of the current size, in single precision. */
    float windowScale() const;
    /** Stores a new size and resizes the window, as onSize does after checking it. */
    void applySize(const vst3::ViewRect& size);
    /** A new UI scale: asked of the host's frame while attached to one (the old scale stays when it
        refuses), else applied at once. */
    void applyScale(float scale);
    void closeWindows();

    // Input (ViewInput.cpp).
    POINT position(LPARAM lParam) const;
    /** The control under a point in base coordinates, null for none. */
    static const ovalin_ui::ControlInfo* controlAt(POINT point);
    static bool isKind(const ovalin_ui::ControlInfo* control, ovalin_ui::ControlKind kind);
    /** The parameter of the knob under the point, -1 for none. */
    static int hit(POINT point);
    /** The solo signal of the solo button under the point, 0 for none. */
    static int auditionHit(POINT point);
    /** The help text index of the control under the point, -1 for none. */
    static int helpTarget(POINT point);
    void clickValue(int index, double value);
    void storeParameter(int index, double value);
    void onMouseMove(LPARAM lParam);
    void onButtonDown(LPARAM lParam);
    void onDoubleClick(LPARAM lParam);
    void onButtonUp(LPARAM lParam);
    void onMouseWheel(WPARAM wParam, LPARAM lParam);
    void onMouseLeave();
    void onCaptureLost();
    void requestRelearn();

    // Settings menu and help tooltip (ViewMenu.cpp).
    void openMenu();
    void closeMenu();
    void animateMenu();
    void renderMenuNow(HDC dc);
    void chooseMenu(int row);
    LRESULT handleMenu(HWND popup, UINT message, WPARAM wParam, LPARAM lParam);
    int menuRowAt(LPARAM lParam) const;
    void moveMenuHighlight(int step);
    void updateHelp();
    void closeHelp();
    /** closeHelp, and the help target starts over: nothing under the mouse as of now. */
    void resetHelp();

    // The animation step (ViewVisuals.cpp).
    void advanceVisuals();
    void takeSnapshot(double now);

    // Every field belongs to the user-interface thread except refCount (any thread), `window` (read by
    // invalidate on any thread) and the ticker's flags.
    std::atomic<std::int32_t> refCount{1};
    EditorHost* host;
    EditorShare shared;
    HINSTANCE module;
    std::atomic<HWND> window{nullptr};
#if !defined(_WIN32)
    HWND hostWindow = nullptr; ///< the window layer's stand-in for a Linux host's X window while attached
#endif
    vst3::IPlugFrame* frame = nullptr;
    vst3::ViewRect rect{};
    ovalin_ui::EditorRenderer renderer;
    ovalin_ui::EditorState state;
    SpectrumAnalyzer analyzer;
    AudioSnapshot snapshot{};
    SpectrumValues analysis;
    SpectrumDisplay display;
    double lastAnalysisMs = 0.0;
    double openedMs = 0.0;
    double lastFrameMs = 0.0;
    FrameTicker ticker;
    int dragIndex = -1;
    int lastKnob = 0;
    POINT dragStart{};
    double dragStartValue = 0.0;
    HWND menuWindow = nullptr;
    ovalin_ui::MenuState menuState;
    ovalin_ui::MenuLayout menuLayout;
    double menuOpenedMs = 0.0;
    double menuAnimatedMs = 0.0;
    bool menuDirty = false;
    int menuHighlight = -1;
    int menuPressed = -1;
    float uiScale = 1.0f;
    float menuScale = 1.0f;
    bool helpTooltips = true;
    HWND helpWindow = nullptr;
    juce::Image helpImage;
    int helpIndex = -1;
    POINT helpPoint{};
    double helpChangedMs = 0.0;
    bool buttonDown = false;
    LayeredSurface menuSurface;
    LayeredSurface helpSurface;
};

} // namespace velsa
