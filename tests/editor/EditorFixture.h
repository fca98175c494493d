// An editor opened in a stand-in host window on the headless window layer, with the host objects the tests
// watch: a component handler that records every edit, a frame that may accept or refuse new sizes, and a
// fake plug-in side for tests that need the shared block itself.
#pragma once

#include "editor/EditorView.h"
#include "platform/vst3/Vst3.h"
#include "platform/win32/HeadlessDriver.h"
#include "plugin/SharedState.h"
#include "tests/editor/RecordingHandler.h"
#include "tests/plugin/HostObjects.h"
#include "tests/plugin/LinkedInstance.h"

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

/** The plug-in side of an editor without a plug-in: its own shared block, edits recorded. */
class FakeHost : public EditorHost
{
public:
    State& sharedState() override { return *shared; }
    void beginEdit(std::uint32_t id) override { edits.push_back({'b', id, 0.0}); }
    void performEdit(std::uint32_t id, double value) override { edits.push_back({'p', id, value}); }
    void endEdit(std::uint32_t id) override { edits.push_back({'e', id, 0.0}); }
    void markDirty() override { ++dirtyMarks; }
    void addHostReference() override { ++references; }
    void releaseHostReference() override { --references; }
    void viewClosed(EditorView* view) override { closed = view; }

    std::unique_ptr<State> shared = std::make_unique<State>();
    std::vector<Edit> edits;
    int dirtyMarks = 0;
    int references = 0;
    EditorView* closed = nullptr;
};

using testhost::LinkedInstance;

/** Where the host window sits on the screen. */
inline constexpr int hostX = 100, hostY = 80;

/** An editor attached to a host window of its own size. */
struct OpenEditor
{
    vst3::IPlugView* view = nullptr;
    HWND host = nullptr;
    HWND window = nullptr;

    explicit OpenEditor(vst3::IPlugView* v) : view(v)
    {
        win32::resetInput();
        vst3::ViewRect size{};
        view->getSize(&size);
        host = win32::createHostWindow(hostX, hostY, size.right, size.bottom);
        EXPECT_EQ(view->attached(host, vst3::kPlatformTypeHWND), vst3::kResultOk);
        window = FindWindowExW(host, nullptr, L"OvalinProfessionalEditor", nullptr);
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

    /** Runs `ms` of the layer's clock in 1 ms steps, dispatching and painting as it goes. */
    static void run(int ms)
    {
        for (int i = 0; i < ms; ++i)
            win32::pump(1);
    }

    win32::Picture picture() const { return win32::picture(window); }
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

/** The top-level popup of that class, or null. */
inline HWND popup(const wchar_t* className)
{
    return FindWindowExW(nullptr, nullptr, className, nullptr);
}

} // namespace velsa::editortest
