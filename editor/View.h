// The editor view: the host's IPlugView, made of its parts (the main window, the repaint ticker, the
// animation, the gesture tracker, the settings menu and the help tooltip), which it wires together and
// whose window messages it passes on. Private to the editor; the plug-in sees only EditorView. On Linux
// hosts its windows are X windows and the host's run loop drives it.
#pragma once

#include "editor/EditorView.h"
#include "editor/FrameAnimation.h"
#include "editor/FrameTicker.h"
#include "editor/GestureTracker.h"
#include "editor/HelpTooltip.h"
#include "editor/MainWindow.h"
#include "editor/SettingsMenu.h"
#include "model/SharedState.h"
#include "render/EditorRenderer.h"

#include <atomic>

namespace velsa
{

class View final : public EditorView,
#if !defined(_WIN32)
                   public vst3::IPlugViewContentScaleSupport,
#endif
                   private GestureTracker::Owner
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

    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK menuProc(HWND popup, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK helpProc(HWND popup, UINT message, WPARAM wParam, LPARAM lParam);

private:
    // The window and its frames.
    void frameTick();
    void paint(HDC dc);
    /** min(height / 600, width / 1068) of the current size, in single precision. */
    float windowScale() const;
    /** Stores a new size and resizes the window, as onSize does after checking it. */
    void applySize(const vst3::ViewRect& size);
    /** A new UI scale: asked of the host's frame while attached to one (the old scale stays when it
        refuses), else applied at once. */
    void applyScale(float scale);
    void closeWindows();

    // The mouse, between the gesture tracker and the help tooltip.
    /** Window pixels of a mouse message in base coordinates, truncated. */
    POINT position(LPARAM lParam) const;
    void onMouseMove(LPARAM lParam);
    void onButtonDown(LPARAM lParam);
    void onDoubleClick(LPARAM lParam);
    void onButtonUp(LPARAM lParam);
    void onMouseWheel(WPARAM wParam, LPARAM lParam);
    void onMouseLeave();

    // GestureTracker::Owner, and the menu's choices.
    void advanceVisuals() override;
    void toggleMenu() override;
    /** Carries out the action of menu row `row` and closes the menu. */
    void chooseMenu(int row);

    // Every field belongs to the user-interface thread except refCount (any thread) and what the parts
    // note of their own.
    std::atomic<std::int32_t> refCount{1};
    EditorHost* host;
    EditorShare shared;
    HINSTANCE module;
    vst3::IPlugFrame* frame = nullptr;
    vst3::ViewRect rect{};
    float uiScale = 1.0f;
    ovalin_ui::EditorRenderer renderer;
    ovalin_ui::EditorState state;
    MainWindow mainWindow;
    FrameTicker ticker;
    FrameAnimation animation;
    GestureTracker gestures;
    SettingsMenu menu;
    HelpTooltip help;
};

} // namespace velsa
