// The settings menu by mouse and keys, the size changes it asks of the host, and the help tooltip's timing.
#include "tests/editor/EditorFixture.h"

#include "render/EditorRenderer.h"
#include "resources/Resources.h"

#include <cstring>

namespace
{

using namespace velsa;
using namespace velsa::editortest;
using namespace vst3;
using ovalin_ui::EditorRenderer;

constexpr double settingsButton[2] = {999, 72};
constexpr double mainKnob[2] = {684, 300}, maxKnob[2] = {853, 468};
constexpr const wchar_t* menuClass = L"OvalinSettingsPopup";
constexpr const wchar_t* helpClass = L"OvalinHelpPopup";

// Rows of the menu in its base pixels: 0 Light, 1 Dark, 2 English, 3 Chinese, 4..6 the scales, 7 help.
constexpr double rowMiddle[8] = {30, 75, 130, 175, 230, 275, 320, 375};

HWND openMenu(const OpenEditor& editor)
{
    win32::pump(600); // so that this click is not the second of a double click
    editor.clickAt(settingsButton[0], settingsButton[1]);
    return popup(menuClass);
}

// Moves the mouse onto a menu row (given in the menu's base pixels) at the editor's scale.
void moveToRow(const OpenEditor& editor, HWND menu, int row)
{
    RECT r{};
    GetWindowRect(menu, &r);
    win32::moveMouse(r.left + static_cast<int>(100 * editor.scale()),
                     r.top + static_cast<int>(rowMiddle[row] * editor.scale()));
}

void chooseRow(const OpenEditor& editor, int row)
{
    const HWND menu = openMenu(editor);
    ASSERT_NE(menu, nullptr);
    moveToRow(editor, menu, row);
    win32::pressLeft();
    win32::releaseLeft();
}

bool samePixels(const win32::Picture& shown, const juce::Image& image)
{
    if (shown.width != image.getWidth() || shown.height != image.getHeight())
        return false;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        if (std::memcmp(data.getLinePointer(y), &shown.pixels[static_cast<std::size_t>(y) * shown.width],
                        static_cast<std::size_t>(shown.width) * 4) != 0)
            return false;
    return true;
}

TEST(SettingsMenu, OpensBesideTheButtonHoldingMouseAndKeys)
{
    FakeHost fake;
    fake.shared->uiScale.store(1.5f);
    OpenEditor editor(createEditorView(fake, nullptr));
    const HWND menu = openMenu(editor);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(IsWindowVisible(menu));
    EXPECT_EQ(GetCapture(), menu);
    EXPECT_EQ(GetFocus(), menu);
    ovalin_ui::MenuState m;
    m.dark = m.chinese = m.helpTooltips = true;
    m.scale = 1.5f;
    const auto layout = EditorRenderer::menuLayout(m);
    const win32::Picture shown = win32::picture(menu);
    EXPECT_EQ(shown.width, static_cast<int>(std::ceil(layout.width * 1.5)));
    EXPECT_EQ(shown.height, static_cast<int>(std::ceil(456 * 1.5)));
    // Right of the button's right edge (1019) plus 6, level with its top (52), kept on the monitor.
    EXPECT_EQ(shown.origin.x, std::min(hostX + 1529 + 6, 1920 - shown.width));
    EXPECT_EQ(shown.origin.y, hostY + 78);

    // Once the opening animation is over, the menu shows the renderer's finished menu, pixel for pixel.
    OpenEditor::run(600);
    m.time = 1.0f;
    EditorRenderer renderer(velsa::resource);
    EXPECT_TRUE(samePixels(win32::picture(menu), renderer.renderMenu(m, 1.5f, &layout)));

    // A second click on the button closes it again (the press lands outside the menu).
    win32::pump(600);
    editor.clickAt(settingsButton[0], settingsButton[1]);
    EXPECT_EQ(popup(menuClass), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST(SettingsMenu, IsPushedBackOntoTheWorkArea)
{
    FakeHost fake;
    win32::setMonitors({{{0, 0, 1200, 800}, {0, 0, 1200, 760}}});
    {
        OpenEditor editor(createEditorView(fake, nullptr));
        // The host window low on a small monitor: the menu would reach past its right and bottom edges.
        SetWindowPos(editor.host, nullptr, hostX, 400, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        win32::moveMouse(hostX + 999, 400 + 72);
        win32::pressLeft();
        win32::releaseLeft();
        const HWND menu = popup(menuClass);
        ASSERT_NE(menu, nullptr);
        RECT r{};
        GetWindowRect(menu, &r);
        EXPECT_EQ(r.right, 1200);
        EXPECT_EQ(r.bottom, 760);
    }
    win32::setMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}});
}

TEST(SettingsMenu, RowsActOnlyWhenPressedAndReleasedOnTheSameRow)
{
    FakeHost fake;
    State& s = *fake.shared;
    OpenEditor editor(createEditorView(fake, nullptr));
    chooseRow(editor, 0); // Light
    EXPECT_EQ(popup(menuClass), nullptr);
    EXPECT_FALSE(s.darkTheme.load());
    EXPECT_EQ(GetFocus(), editor.window);
    EXPECT_EQ(fake.dirtyMarks, 0); // saved with the next save

    // Pressing "Dark", moving to "English" and releasing changes nothing; the menu stays.
    const HWND menu = openMenu(editor);
    moveToRow(editor, menu, 1);
    win32::pressLeft();
    moveToRow(editor, menu, 2);
    win32::releaseLeft();
    EXPECT_EQ(popup(menuClass), menu);
    EXPECT_FALSE(s.darkTheme.load());
    EXPECT_TRUE(s.chineseText.load());
    // A click beside the menu closes it, and so does another window taking the focus.
    editor.clickAt(300, 400);
    EXPECT_EQ(popup(menuClass), nullptr);
    openMenu(editor);
    SetFocus(editor.host);
    EXPECT_EQ(popup(menuClass), nullptr);

    chooseRow(editor, 2); // English: the project is marked at once
    EXPECT_FALSE(s.chineseText.load());
    EXPECT_EQ(fake.dirtyMarks, 1);
    EXPECT_TRUE(fake.edits.empty());
}

TEST(SettingsMenu, KeysMoveTheHighlightOverEnabledRowsAndChoose)
{
    FakeHost fake;
    State& s = *fake.shared;
    OpenEditor editor(createEditorView(fake, nullptr));
    // With nothing highlighted Up starts at "Help tooltips", the last row that can be chosen.
    openMenu(editor);
    win32::pressKey(VK_UP);
    win32::pressKey(VK_RETURN);
    EXPECT_FALSE(s.helpTooltips.load());
    EXPECT_TRUE(s.darkTheme.load());
    // Down from "Help tooltips" wraps to "Light".
    openMenu(editor);
    win32::pressKey(VK_UP);
    win32::pressKey(VK_DOWN);
    win32::pressKey(VK_SPACE);
    EXPECT_FALSE(s.darkTheme.load());
    // Down with nothing highlighted is "Light" too; Escape leaves without a change and gives the focus back.
    openMenu(editor);
    win32::pressKey(VK_DOWN);
    win32::pressKey(VK_DOWN);
    win32::pressKey(VK_ESCAPE);
    EXPECT_EQ(popup(menuClass), nullptr);
    EXPECT_EQ(GetFocus(), editor.window);
    EXPECT_FALSE(s.darkTheme.load());
    // Return with nothing highlighted only closes.
    openMenu(editor);
    win32::pressKey(VK_RETURN);
    EXPECT_EQ(popup(menuClass), nullptr);
    EXPECT_FALSE(s.helpTooltips.load());
}

TEST(SettingsMenu, ScaleRowsResizeThroughTheHostOrDirectly)
{
    enum class Host
    {
        withoutFrame, // the editor resizes itself
        accepting,    // the host resizes its window and tells the view
        refusing,     // the old size stays, and the scale with it
    };
    struct Case
    {
        Host host;
        int row;
        int width, height;
        float scale;
    };
    for (const Case c : {Case{Host::withoutFrame, 5, 1335, 750, 1.25f},
                         Case{Host::accepting, 6, 1602, 900, 1.5f}, Case{Host::refusing, 6, 1068, 600, 1.0f}})
    {
        SCOPED_TRACE(static_cast<int>(c.host));
        FakeHost fake;
        Frame frame;
        frame.accepts = c.host == Host::accepting;
        OpenEditor editor(createEditorView(fake, nullptr));
        if (c.host != Host::withoutFrame)
            editor.view->setFrame(&frame);
        chooseRow(editor, c.row);
        EXPECT_EQ(frame.requests, c.host == Host::withoutFrame ? 0 : 1);
        ViewRect size{};
        editor.view->getSize(&size);
        EXPECT_EQ(size.right, c.width);
        EXPECT_EQ(size.bottom, c.height);
        RECT client{};
        GetClientRect(editor.window, &client);
        EXPECT_EQ(client.right, c.width);
        EXPECT_EQ(fake.shared->uiScale.load(), c.scale);
        ViewRect constrained{0, 0, 0, 0};
        editor.view->checkSizeConstraint(&constrained);
        EXPECT_EQ(constrained.right, c.width);
        editor.view->setFrame(nullptr);
    }
}

// The help tooltip of a resting mouse, as the renderer draws it for that point.
struct Tooltip
{
    juce::Rectangle<int> bounds;
    juce::Image image;
};

Tooltip expectedTooltip(int index, bool chinese, POINT at)
{
    EditorRenderer renderer(velsa::resource);
    const juce::String text = EditorRenderer::helpText(index, chinese);
    const juce::Rectangle<int> work(0, 0, 1920, 1040);
    const auto bounds = renderer.helpBounds(text, chinese, true, 1.0f, {at.x, at.y}, work);
    return {bounds,
            renderer.renderHelp(text, chinese, true, 1.0f, bounds.getWidth(), bounds.getHeight(), 1920)};
}

TEST(HelpTooltip, OpensAfterTheMouseRestsForOnePointTwoSeconds)
{
    FakeHost fake;
    fake.shared->chineseText.store(false);
    OpenEditor editor(createEditorView(fake, nullptr));
    editor.moveTo(mainKnob[0], mainKnob[1]);
    OpenEditor::run(1180);
    EXPECT_EQ(popup(helpClass), nullptr);
    OpenEditor::run(40);
    const HWND help = popup(helpClass);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(IsWindowVisible(help));
    EXPECT_NE(GetFocus(), help);

    const POINT at{hostX + 684, hostY + 300};
    const Tooltip expected = expectedTooltip(3, false, at);
    const win32::Picture shown = win32::picture(help);
    EXPECT_EQ(shown.origin.x, expected.bounds.getX());
    EXPECT_EQ(shown.origin.y, expected.bounds.getY());
    EXPECT_TRUE(samePixels(shown, expected.image));

    // The popup lets the mouse through to the editor below it.
    RECT r{};
    GetWindowRect(help, &r);
    const int moves = win32::receivedCount(editor.window, WM_MOUSEMOVE);
    win32::moveMouse(r.left + 5, r.top + 5);
    EXPECT_EQ(win32::receivedCount(editor.window, WM_MOUSEMOVE), moves + 1);
}

TEST(HelpTooltip, ClosesOnAMoveOfMoreThanTwelvePixelsAndWaitsAgain)
{
    FakeHost fake;
    OpenEditor editor(createEditorView(fake, nullptr));
    editor.moveTo(mainKnob[0], mainKnob[1]);
    OpenEditor::run(1250);
    ASSERT_NE(popup(helpClass), nullptr);
    editor.moveTo(mainKnob[0] + 12, mainKnob[1]);
    OpenEditor::run(20);
    EXPECT_NE(popup(helpClass), nullptr);
    editor.moveTo(mainKnob[0] + 25, mainKnob[1]); // 13 pixels from where it rested
    EXPECT_EQ(popup(helpClass), nullptr);
    OpenEditor::run(1150);
    EXPECT_EQ(popup(helpClass), nullptr);
    OpenEditor::run(100);
    EXPECT_NE(popup(helpClass), nullptr);

    // A press closes it and keeps it closed while the button is held.
    win32::pressLeft();
    EXPECT_EQ(popup(helpClass), nullptr);
    OpenEditor::run(1500);
    EXPECT_EQ(popup(helpClass), nullptr);
    win32::releaseLeft();
    OpenEditor::run(1250);
    EXPECT_NE(popup(helpClass), nullptr);

    // Leaving the editor closes it.
    win32::moveMouse(5, 5);
    win32::pump(0);
    EXPECT_EQ(popup(helpClass), nullptr);
    OpenEditor::run(1500);
    EXPECT_EQ(popup(helpClass), nullptr);
}

TEST(HelpTooltip, ShowsTheLimitTextInChineseAndNothingWhenSwitchedOff)
{
    {
        FakeHost fake;
        OpenEditor editor(createEditorView(fake, nullptr));
        editor.moveTo(maxKnob[0], maxKnob[1]);
        OpenEditor::run(1250);
        const HWND help = popup(helpClass);
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(
            samePixels(win32::picture(help), expectedTooltip(10, true, {hostX + 853, hostY + 468}).image));
    }
    FakeHost fake;
    fake.shared->helpTooltips.store(false);
    OpenEditor editor(createEditorView(fake, nullptr));
    editor.moveTo(maxKnob[0], maxKnob[1]);
    OpenEditor::run(1500);
    EXPECT_EQ(popup(helpClass), nullptr);
}

} // namespace
