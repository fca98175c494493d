// What only the system's own windows show: the classes and styles the editor's three windows are made with,
// who owns the popups, the repaint ticker's rates on a real clock, and the editor of the loaded module
// (which shares this process's windows only here). The host gives the editor a child window of its main
// window, as hosts do.
#include "tests/editor/EditorFixture.h"
#include "tests/plugin/PluginHost.h"

#include <cstring>
#include <string>

namespace
{

using namespace velsa;
using namespace velsa::editortest;

constexpr UINT tick = WM_APP + 63;
constexpr double settingsButton[2] = {999, 72}, mainKnob[2] = {684, 300};

struct WindowLook
{
    UINT classStyle;
    bool arrowCursor;
    LONG_PTR style;
    LONG_PTR extendedStyle;
};

WindowLook lookOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    WNDCLASSW windowClass{};
    GetClassInfoW(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE)), name, &windowClass);
    return {windowClass.style, windowClass.hCursor == LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)),
            GetWindowLongPtrW(window, GWL_STYLE), GetWindowLongPtrW(window, GWL_EXSTYLE)};
}

std::wstring titleOf(HWND window)
{
    wchar_t text[64] = {};
    GetWindowTextW(window, text, 64);
    return text;
}

TEST(SystemWindows, TheEditorAndItsPopupsAreMadeWithTheirClassesAndStyles)
{
    FakeHost fake;
    OpenEditor editor(createEditorView(fake, GetModuleHandleW(nullptr)), true);
    ASSERT_NE(editor.window, nullptr);
    const WindowLook main = lookOf(editor.window);
    EXPECT_EQ(main.classStyle, static_cast<UINT>(CS_DBLCLKS));
    EXPECT_TRUE(main.arrowCursor);
    constexpr LONG_PTR childStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
    EXPECT_EQ(main.style & childStyle, childStyle);
    EXPECT_EQ(main.style & (WS_POPUP | WS_CAPTION | WS_BORDER), 0);
    EXPECT_NE(main.extendedStyle & WS_EX_CONTROLPARENT, 0);
    EXPECT_EQ(GetParent(editor.window), editor.parent);
    EXPECT_EQ(GetWindowLongPtrW(editor.window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(editor.view));
    EXPECT_EQ(titleOf(editor.window), L"Velsa De-Noise");
    RECT placed{};
    GetWindowRect(editor.window, &placed);
    EXPECT_EQ(placed.left, hostX);
    EXPECT_EQ(placed.top, hostY);
    EXPECT_EQ(placed.right - placed.left, 1068);
    EXPECT_EQ(placed.bottom - placed.top, 600);

    // The help popup: click-through, never activated, owned by the host's main window (the editor's top
    // level window).
    editor.moveTo(mainKnob[0], mainKnob[1]);
    OpenEditor::run(1200 + 2 * lateTickMs);
    const HWND help = popup(L"OvalinHelpPopup");
    ASSERT_NE(help, nullptr);
    const WindowLook tip = lookOf(help);
    EXPECT_EQ(tip.classStyle, 0u);
    EXPECT_FALSE(tip.arrowCursor);
    EXPECT_EQ(tip.style & (WS_POPUP | WS_CHILD), WS_POPUP);
    constexpr LONG_PTR tipExtended = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;
    EXPECT_EQ(tip.extendedStyle & tipExtended, tipExtended);
    EXPECT_EQ(GetWindow(help, GW_OWNER), editor.host);
    EXPECT_EQ(titleOf(help), L"Velsa De-Noise");
    EXPECT_EQ(GetForegroundWindow(), editor.host);

    // The settings menu: layered, a tool window, with an arrow.
    OpenEditor::run(600);
    editor.clickAt(settingsButton[0], settingsButton[1]);
    const HWND menu = popup(L"OvalinSettingsPopup");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(popup(L"OvalinHelpPopup"), nullptr);
    const WindowLook settings = lookOf(menu);
    EXPECT_EQ(settings.classStyle, 0u);
    EXPECT_TRUE(settings.arrowCursor);
    EXPECT_EQ(settings.style & (WS_POPUP | WS_CHILD), WS_POPUP);
    constexpr LONG_PTR menuExtended = WS_EX_LAYERED | WS_EX_TOOLWINDOW;
    EXPECT_EQ(settings.extendedStyle & menuExtended, menuExtended);
    EXPECT_EQ(settings.extendedStyle & (WS_EX_NOACTIVATE | WS_EX_TRANSPARENT), 0);
    EXPECT_EQ(GetWindow(menu, GW_OWNER), editor.host);
    EXPECT_EQ(GetForegroundWindow(), menu);
}

int ticksOver(HWND window, unsigned ms)
{
    const int before = win32::receivedCount(window, tick);
    win32::pump(ms);
    return win32::receivedCount(window, tick) - before;
}

int paintsOver(HWND window, unsigned ms)
{
    const int before = win32::paintCount(window);
    win32::pump(ms);
    return win32::paintCount(window) - before;
}

// Ticks and paints over `ms` of pumping, and the share of that time the thread spent handling them.
struct Frames
{
    int ticks, paints;
    double busyShare;
};

Frames framesOver(HWND window, unsigned ms)
{
    const int ticks = win32::receivedCount(window, tick), paints = win32::paintCount(window);
    const double busy = win32::busyMs();
    win32::pump(ms);
    return {win32::receivedCount(window, tick) - ticks, win32::paintCount(window) - paints,
            (win32::busyMs() - busy) / ms};
}

TEST(SystemWindows, TheTickerPostsSixtyTicksASecondOneAtATimeAndIdlesWhileNothingShows)
{
    FakeHost fake;
    OpenEditor editor(createEditorView(fake, nullptr), true);
    OpenEditor::run(200);

    // About 60 frames a second while visible, one paint each: never faster, and slower only when painting
    // takes the thread's time (a machine too busy to paint 60 frames a second gets one per tick it can
    // take, never a queue of them).
    const Frames visible = framesOver(editor.window, 1000);
    EXPECT_LE(visible.ticks, 62);
    EXPECT_NEAR(visible.paints, visible.ticks, 2);
    EXPECT_TRUE(visible.ticks >= 40 || visible.busyShare > 0.8)
        << visible.ticks << " ticks while the thread was busy " << visible.busyShare << " of the time";

    // Nobody takes messages for a while: still one tick waits.
    Sleep(150);
    int queued = 0;
    MSG msg;
    while (PeekMessageW(&msg, editor.window, tick, tick, PM_REMOVE))
    {
        ++queued;
        DispatchMessageW(&msg);
    }
    EXPECT_EQ(queued, 1);

    // The main window minimised (the editor itself still counts as visible): ten wake-ups a second and no
    // painting.
    ShowWindow(editor.host, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(editor.host));
    EXPECT_TRUE(IsWindowVisible(editor.window));
    OpenEditor::run(300); // the first idle tick switches to the slow rate
    const int idle = ticksOver(editor.window, 1000);
    EXPECT_LE(idle, 12);
    EXPECT_GE(idle, 5);
    EXPECT_EQ(paintsOver(editor.window, 500), 0);

    // Restored: painting resumes within one slow period, then at the fast rate again.
    ShowWindow(editor.host, SW_RESTORE);
    EXPECT_GT(paintsOver(editor.window, 100 + lateTickMs), 0);
    const Frames restored = framesOver(editor.window, 500);
    EXPECT_TRUE(restored.paints >= 20 || restored.busyShare > 0.8)
        << restored.paints << " paints while the thread was busy " << restored.busyShare << " of the time";

    // A hidden plug-in area idles the same way.
    ShowWindow(editor.parent, SW_HIDE);
    OpenEditor::run(300);
    EXPECT_EQ(paintsOver(editor.window, 500), 0);
    EXPECT_LE(ticksOver(editor.window, 500), 7);
}

TEST(SystemWindows, TheLoadedModulesEditorRegistersItsClassOnTheModuleAndPaintsWithTheModulesResources)
{
    // The frame of the plug-in linked into this program, whose font and mark are this program's resources.
    win32::Picture linked;
    {
        LinkedInstance plugin;
        OpenEditor editor(plugin.controller->createView("editor"), true);
        OpenEditor::run(100);
        linked = editor.picture();
    }
    testhost::Module module;
    ASSERT_NE(module.handle, nullptr);
    const auto instance = static_cast<HINSTANCE>(module.handle);
    testhost::Instance plugin(module);
    ASSERT_NE(plugin.controller, nullptr);
    OpenEditor editor(plugin.controller->createView("editor"), true);
    ASSERT_NE(editor.window, nullptr);
    EXPECT_EQ(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(editor.window, GWLP_HINSTANCE)), instance);
    WNDCLASSW registered{};
    EXPECT_NE(GetClassInfoW(instance, L"OvalinProfessionalEditor", &registered), FALSE);

    OpenEditor::run(100);
    const win32::Picture shown = editor.picture();
    ASSERT_GT(shown.updates, 0);
    ASSERT_EQ(shown.width, linked.width);
    ASSERT_EQ(shown.height, linked.height);
    // Both frames went the same way to the screen and back, so nothing allows them to differ (the mark alone
    // covers less than the tolerance for a picture against the renderer's image).
    std::size_t different = 0;
    for (std::size_t i = 0; i < shown.pixels.size(); ++i)
        different += shown.pixels[i] != linked.pixels[i] ? 1 : 0;
    EXPECT_EQ(different, 0u);
}

TEST(SystemWindows, AHostThatTakesTheEditorAwayFromItsStaticDestructorsEndsCleanly)
{
    std::wstring command =
        L"\"" + std::wstring(VELSA_EXITING_HOST, VELSA_EXITING_HOST + std::strlen(VELSA_EXITING_HOST)) +
        L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_NE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process),
              0);
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(code, 0u);
}

} // namespace
