// The help tooltip: when it opens and closes, and what it shows.
#include "tests/editor/EditorFixture.h"

#include "render/EditorRenderer.h"
#include "resources/Resources.h"

namespace
{

using namespace velsa;
using namespace velsa::editortest;
using ovalin_ui::EditorRenderer;

// Rests, moves and presses a simulated mouse over an open editor, advances the clock and looks the
// tooltip up by its window class. Waits around the 1200 ms delay leave a margin of lateTickMs, so
// a tick that comes late does not fail a test. What the popup shows is compared with a picture
// drawn directly by the renderer for the same text, language and mouse position. Options in the
// shared state are set before the editor is created.
constexpr double mainKnob[2] = {684, 300}, maxKnob[2] = {853, 468};
constexpr const wchar_t* helpClass = L"OvalinHelpPopup";

// The help tooltip of a resting mouse, as the renderer draws it for that point.
struct Tooltip
{
    juce::Rectangle<int> bounds;
    juce::Image image;
};

// Takes `at` in screen coordinates and lets the renderer place the text within that point's work
// area, then draws it at the size found. The bounds are therefore on the screen too and can be
// compared with the popup's origin.
Tooltip expectedTooltip(int index, bool chinese, POINT at)
{
    EditorRenderer renderer(velsa::resource);
    const juce::String text = EditorRenderer::helpText(index, chinese);
    const RECT area = workAreaAt(at);
    const juce::Rectangle<int> work(area.left, area.top, area.right - area.left, area.bottom - area.top);
    const auto bounds = renderer.helpBounds(text, chinese, true, 1.0f, {at.x, at.y}, work);
    return {bounds, renderer.renderHelp(text, chinese, true, 1.0f, bounds.getWidth(), bounds.getHeight(),
                                        work.getWidth())};
}

TEST(HelpTooltip, OpensAfterTheMouseRestsForOnePointTwoSeconds)
{
    FakeHost fake;
    fake.shared->chineseText.store(false);
    OpenEditor editor(createEditorView(fake, nullptr));
    editor.moveTo(mainKnob[0], mainKnob[1]);
    OpenEditor::run(1200 - lateTickMs);
    EXPECT_EQ(popup(helpClass), nullptr);
    // Goes from one margin before 1200 ms to one margin after it.
    OpenEditor::run(2 * lateTickMs);
    const HWND help = popup(helpClass);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(IsWindowVisible(help));
    EXPECT_NE(GetFocus(), help);

    const POINT at{hostX + 684, hostY + 300};
    const Tooltip expected = expectedTooltip(3, false, at);
    const win32::Picture shown = win32::picture(help);
    EXPECT_EQ(shown.origin.x, expected.bounds.getX());
    EXPECT_EQ(shown.origin.y, expected.bounds.getY());
    EXPECT_LE(differingShare(shown, expected.image), pictureTolerance);

    // The popup lets the mouse through to the editor below it.
    RECT r{};
    GetWindowRect(help, &r);
    // The point is five pixels inside the popup's corner, yet the editor's window must get the
    // move.
    const int moves = win32::receivedCount(editor.window, WM_MOUSEMOVE);
    win32::moveMouse(r.left + 5, r.top + 5);
    EXPECT_EQ(win32::receivedCount(editor.window, WM_MOUSEMOVE), moves + 1);
}

TEST(HelpTooltip, ClosesOnAMoveOfMoreThanTwelvePixelsAndWaitsAgain)
{
    FakeHost fake;
    OpenEditor editor(createEditorView(fake, nullptr));
    editor.moveTo(mainKnob[0], mainKnob[1]);
    OpenEditor::run(1200 + 2 * lateTickMs);
    ASSERT_NE(popup(helpClass), nullptr);
    editor.moveTo(mainKnob[0] + 12, mainKnob[1]);
    OpenEditor::run(20);
    EXPECT_NE(popup(helpClass), nullptr);
    editor.moveTo(mainKnob[0] + 25, mainKnob[1]); // 13 pixels from where it rested
    EXPECT_EQ(popup(helpClass), nullptr);
    // The wait starts afresh at the move that closed the popup, so one margin short of 1200 ms
    // nothing is open.
    OpenEditor::run(1200 - lateTickMs);
    EXPECT_EQ(popup(helpClass), nullptr);
    OpenEditor::run(2 * lateTickMs);
    EXPECT_NE(popup(helpClass), nullptr);

    // A press closes it and keeps it closed while the button is held.
    win32::pressLeft();
    EXPECT_EQ(popup(helpClass), nullptr);
    // Longer than the 1200 ms wait, so it is the held button that keeps the popup closed.
    OpenEditor::run(1500);
    EXPECT_EQ(popup(helpClass), nullptr);
    win32::releaseLeft();
    OpenEditor::run(1200 + 2 * lateTickMs);
    EXPECT_NE(popup(helpClass), nullptr);

    // Leaving the editor closes it.
    win32::moveMouse(5, 5);
    win32::pump(leaveNoticeMs);
    EXPECT_EQ(popup(helpClass), nullptr);
    OpenEditor::run(1500);
    EXPECT_EQ(popup(helpClass), nullptr);
}

TEST(HelpTooltip, ShowsTheLimitTextInChineseAndNothingWhenSwitchedOff)
{
    {
        // This editor closes at the end of the block, so its popup can't be mistaken for one of
        // the second editor.
        FakeHost fake;
        OpenEditor editor(createEditorView(fake, nullptr));
        editor.moveTo(maxKnob[0], maxKnob[1]);
        OpenEditor::run(1200 + 2 * lateTickMs);
        const HWND help = popup(helpClass);
        ASSERT_NE(help, nullptr);
        EXPECT_LE(
            differingShare(win32::picture(help), expectedTooltip(10, true, {hostX + 853, hostY + 468}).image),
            pictureTolerance);
    }
    FakeHost fake;
    fake.shared->helpTooltips.store(false);
    OpenEditor editor(createEditorView(fake, nullptr));
    editor.moveTo(maxKnob[0], maxKnob[1]);
    // Long enough for a tooltip to have opened if it were switched on.
    OpenEditor::run(1500);
    EXPECT_EQ(popup(helpClass), nullptr);
}

} // namespace
