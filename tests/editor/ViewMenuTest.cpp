// The settings menu by mouse and keys, where it opens, what it shows and the size changes it asks of the
// host.
#include "tests/editor/EditorFixture.h"

#include "render/EditorRenderer.h"
#include "resources/Resources.h"

#include <cmath>

namespace
{

using namespace velsa;
using namespace velsa::editortest;
using namespace vst3;
using ovalin_ui::EditorRenderer;

constexpr double settingsButton[2] = {999, 72};
constexpr const wchar_t* menuClass = L"OvalinSettingsPopup";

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
    const RECT work = workAreaAt({hostX, hostY});
    EXPECT_EQ(shown.origin.x, std::min<int>(hostX + 1529 + 6, work.right - shown.width));
    EXPECT_EQ(shown.origin.y, hostY + 78);

    // Once the opening animation is over, the menu shows the renderer's finished menu. The menu opened under
    // the pointer, and the system may have told it so: the pointer moves off it first.
    editor.moveTo(300, 400);
    OpenEditor::run(600);
    m.time = 1.0f;
    EditorRenderer renderer(velsa::resource);
    EXPECT_LE(differingShare(win32::picture(menu), renderer.renderMenu(m, 1.5f, &layout)), pictureTolerance);

    // A second click on the button closes it again (the press lands outside the menu).
    win32::pump(600);
    editor.clickAt(settingsButton[0], settingsButton[1]);
    EXPECT_EQ(popup(menuClass), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST(SettingsMenu, IsPushedBackOntoTheWorkArea)
{
    FakeHost fake;
    OpenEditor editor(createEditorView(fake, nullptr));
    // The host window low at the right of the monitor: the menu would reach past its right and bottom edges.
    const RECT work = workAreaAt({hostX, hostY});
    const int x = work.right - 1068, y = work.bottom - 200;
    SetWindowPos(editor.host, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    win32::moveMouse(x + 999, y + 72);
    win32::pressLeft();
    win32::releaseLeft();
    const HWND menu = popup(menuClass);
    ASSERT_NE(menu, nullptr);
    RECT r{};
    GetWindowRect(menu, &r);
    EXPECT_EQ(r.right, work.right);
    EXPECT_EQ(r.bottom, work.bottom);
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

} // namespace
