// An editor opened in a stand-in host window, with the host objects the tests watch: a component handler
// that records every edit, a frame that may accept or refuse new sizes, and a fake plug-in side for tests
// that need the shared block itself. On Linux the windows are the headless layer's, driven on its clock; on
// Windows they are the system's, driven in real time under the same names.
#pragma once

#include "editor/EditorView.h"
#include "platform/vst3/Vst3.h"
#if defined(_WIN32)
#include "tests/editor-windows/SystemDriver.h"
#else
#include "platform/headless-driver/HeadlessDriver.h"
#endif
#include "model/SharedState.h"
#include "tests/editor/RecordingHandler.h"
#include "tests/plugin/HostObjects.h"
#include "tests/plugin/LinkedInstance.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace velsa::editortest
{

/** A host frame: resizeView either calls the view's onSize with the new size and accepts, or refuses. */
class Frame : public vst3::IPlugFrame
{
public:
    vst3::tresult VELSA_VST_CALL queryInterface(const vst3::TUID, void** obj) override
    {
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    vst3::uint32 VELSA_VST_CALL addRef() override { return ++references; }
    vst3::uint32 VELSA_VST_CALL release() override { return --references; }
    vst3::tresult VELSA_VST_CALL resizeView(vst3::IPlugView* view, vst3::ViewRect* size) override
    {
        ++requests;
        if (!accepts)
            return vst3::kResultFalse;
        view->onSize(size);
        return vst3::kResultOk;
    }

    bool accepts = true;
    int requests = 0;
    vst3::uint32 references = 1;
};

/** The plug-in side of an editor without a plug-in: its own shared block with snapshots the test publishes,
    edits recorded. */
class FakeHost : public EditorHost
{
public:
    EditorShare editorShare() override
    {
        const EditorShare share = shared->editorShare();
        return {share.parameters, share.preferences, share.monitoring, share.learning,
                SnapshotReader(*snapshots)};
    }
    void beginEdit(std::uint32_t id) override { edits.push_back({'b', id, 0.0}); }
    void performEdit(std::uint32_t id, double value) override { edits.push_back({'p', id, value}); }
    void endEdit(std::uint32_t id) override { edits.push_back({'e', id, 0.0}); }
    void markDirty() override { ++dirtyMarks; }
    void addHostReference() override { ++references; }
    void releaseHostReference() override { --references; }
    void viewClosed(EditorView* view) override { closed = view; }

    std::unique_ptr<State> shared = std::make_unique<State>();
    std::unique_ptr<SnapshotHandOver> snapshots = std::make_unique<SnapshotHandOver>();
    std::vector<Edit> edits;
    int dirtyMarks = 0;
    int references = 0;
    EditorView* closed = nullptr;
};

using testhost::LinkedInstance;

#if defined(_WIN32)
// Real time: on a busy machine a tick may come late, and the system notices a mouse that left a window only
// on a timer of its own.
inline constexpr int lateTickMs = 300;
inline constexpr int leaveNoticeMs = 1000;
#else
// The stepped clock: a tick comes within one period, and a leave notification is posted at once.
inline constexpr int lateTickMs = 20;
inline constexpr int leaveNoticeMs = 0;
#endif

/** Where the host window sits on the screen. */
inline constexpr int hostX = 100, hostY = 80;

/** Where a host's plug-in area sits in its main window, for editors opened in one. */
inline constexpr int areaX = 20, areaY = 30;

/** An editor attached to a host window of its own size, or to a child window of that size in the host's
    main window (as most hosts do); either way the editor's top-left corner is at (hostX, hostY). */
struct OpenEditor
{
    vst3::IPlugView* view = nullptr;
    HWND host = nullptr;   ///< the host's top-level window
    HWND parent = nullptr; ///< the window the editor is attached to
    HWND window = nullptr;

    explicit OpenEditor(vst3::IPlugView* v, bool inChildArea = false) : view(v)
    {
        win32::resetInput();
        vst3::ViewRect size{};
        view->getSize(&size);
        if (!inChildArea)
            parent = host = win32::createHostWindow(hostX, hostY, size.right, size.bottom);
        else
        {
            host = win32::createHostWindow(hostX - areaX, hostY - areaY, size.right + 2 * areaX,
                                           size.bottom + 2 * areaY);
            WNDCLASSW areaClass{};
            areaClass.lpfnWndProc = DefWindowProcW;
            areaClass.lpszClassName = L"VelsaTestPluginArea";
            RegisterClassW(&areaClass); // fails harmlessly when the class exists
            parent = CreateWindowExW(0, areaClass.lpszClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                     areaX, areaY, size.right, size.bottom, host, nullptr, nullptr, nullptr);
        }
        EXPECT_EQ(view->attached(parent, vst3::kPlatformTypeHWND), vst3::kResultOk);
        window = FindWindowExW(parent, nullptr, L"OvalinProfessionalEditor", nullptr);
    }

    ~OpenEditor()
    {
        win32::resetInput();
        view->removed();
        view->release();
        DestroyWindow(host);
        win32::pump(0);
    }

    /** Window scale of the current size. */
    float scale() const
    {
        vst3::ViewRect size{};
        view->getSize(&size);
        return std::min(size.bottom / 600.0f, size.right / 1068.0f);
    }

    /** Moves the mouse to a point given in base coordinates of the editor. */
    void moveTo(double x, double y) const
    {
        win32::moveMouse(hostX + static_cast<int>(std::floor(x * scale())),
                         hostY + static_cast<int>(std::floor(y * scale())));
    }

    void clickAt(double x, double y) const
    {
        moveTo(x, y);
        win32::pressLeft();
        win32::releaseLeft();
    }

    /** Runs `ms` of the layer's clock in 1 ms steps (on Windows `ms` of real time), dispatching and painting
        as it goes. */
    static void run(int ms)
    {
#if defined(_WIN32)
        win32::pump(static_cast<unsigned>(ms));
#else
        for (int i = 0; i < ms; ++i)
            win32::pump(1);
#endif
    }

    win32::Picture picture() const
    {
        return win32::picture(window);
    }
};

/** The spectrum panel's part of an editor picture at 100 % (base 100..471 x 253..500); empty when the
    picture is smaller. */
inline std::vector<std::uint32_t> spectrumPanel(const win32::Picture& p)
{
    std::vector<std::uint32_t> area;
    if (p.width < 471 || p.height < 500)
        return area;
    for (int y = 253; y < 500; ++y)
        area.insert(area.end(), p.pixels.begin() + y * p.width + 100, p.pixels.begin() + y * p.width + 471);
    return area;
}

#if defined(_WIN32)
// Read back from the system: a window device context holds no alpha, a layered popup's fully transparent
// pixels show what lies beneath it, and a system's blits may differ at glyph edges. A small share of
// differing pixels is allowed.
inline constexpr std::uint32_t comparedBits = 0x00FFFFFFu;
inline constexpr double pictureTolerance = 0.02;
#else
inline constexpr std::uint32_t comparedBits = 0xFFFFFFFFu;
inline constexpr double pictureTolerance = 0.0;
#endif

/** The share of the picture's pixels that differ from the image; 1 when the sizes differ. */
inline double differingShare(const win32::Picture& shown, const juce::Image& image)
{
    if (shown.width != image.getWidth() || shown.height != image.getHeight() || shown.width == 0 ||
        shown.pixels.size() != static_cast<std::size_t>(shown.width) * static_cast<std::size_t>(shown.height))
        return 1.0;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    std::size_t different = 0;
    for (int y = 0; y < shown.height; ++y)
    {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data.getLinePointer(y));
        const std::uint32_t* picture = &shown.pixels[static_cast<std::size_t>(y) * shown.width];
        for (int x = 0; x < shown.width; ++x)
            different += ((row[x] ^ picture[x]) & comparedBits) != 0 ? 1 : 0;
    }
    return static_cast<double>(different) / static_cast<double>(shown.pixels.size());
}

/** The work area of the monitor nearest to a screen point. */
inline RECT workAreaAt(POINT p)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

/** The top-level popup of that class, or null. */
inline HWND popup(const wchar_t* className)
{
    return FindWindowExW(nullptr, nullptr, className, nullptr);
}

} // namespace velsa::editortest
