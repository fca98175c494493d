// The repaint ticker on the headless layer's clock: coalesced ticks, and the slow rate while nothing shows.
#include "tests/editor/EditorFixture.h"

namespace
{

using namespace velsa;
using namespace velsa::editortest;

TEST(FrameTicker, CoalescesTicksAndIdlesWhileTheHostIsMinimised)
{
    FakeHost fake;
    OpenEditor editor(createEditorView(fake, nullptr));
    constexpr UINT tick = WM_APP + 63;

    // Nobody handles messages for a tenth of a second: still one tick waits.
    for (int i = 0; i < 10; ++i)
        win32::advanceClock(10);
    EXPECT_EQ(win32::queuedCount(editor.window, tick), 1);
    win32::pump(0);
    EXPECT_EQ(win32::queuedCount(editor.window, tick), 0);

    // About 60 frames a second while visible.
    int ticks = win32::receivedCount(editor.window, tick), paints = win32::paintCount(editor.window);
    OpenEditor::run(1000);
    EXPECT_NEAR(win32::receivedCount(editor.window, tick) - ticks, 60, 1);
    EXPECT_NEAR(win32::paintCount(editor.window) - paints, 60, 1);

    // Minimised: ten wake-ups a second and no painting.
    ShowWindow(editor.host, SW_MINIMIZE);
    OpenEditor::run(200); // the first idle tick switches to the slow rate
    ticks = win32::receivedCount(editor.window, tick);
    paints = win32::paintCount(editor.window);
    OpenEditor::run(1000);
    EXPECT_NEAR(win32::receivedCount(editor.window, tick) - ticks, 10, 1);
    EXPECT_EQ(win32::paintCount(editor.window), paints);

    // Restored: painting resumes within one slow period, then at the fast rate again.
    ShowWindow(editor.host, SW_RESTORE);
    OpenEditor::run(100);
    EXPECT_GT(win32::paintCount(editor.window), paints);
    paints = win32::paintCount(editor.window);
    OpenEditor::run(500);
    EXPECT_NEAR(win32::paintCount(editor.window) - paints, 30, 1);

    // A hidden editor idles the same way.
    ShowWindow(editor.host, SW_HIDE);
    OpenEditor::run(200);
    paints = win32::paintCount(editor.window);
    OpenEditor::run(500);
    EXPECT_EQ(win32::paintCount(editor.window), paints);
}

} // namespace
