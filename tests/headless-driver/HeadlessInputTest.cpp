// The headless driver's input goes where the system would send it: mouse input routed to the window the
// system would pick, with the capture, leave tracking, double clicks and activation.
#include "platform/headless-driver/HeadlessDriver.h"
#include "tests/window-model/PlainWindow.h"

#include <gtest/gtest.h>

namespace
{

using namespace velsa;

TEST(HeadlessInput, TheMouseReachesTheWindowTheSystemWouldPick)
{
    win32::resetInput();
    const HWND host = win32::createHostWindow(0, 0, 400, 300);
    const HWND child =
        windowtest::plainWindow(L"HeadlessChild", 0, WS_CHILD | WS_VISIBLE, 50, 50, 100, 100, host);
    // A click-through layered popup over the child changes nothing.
    const HWND glass = windowtest::plainWindow(L"HeadlessGlass", WS_EX_LAYERED | WS_EX_TRANSPARENT,
                                               WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, host);
    ASSERT_NE(glass, nullptr);
    win32::moveMouse(60, 70);
    EXPECT_EQ(win32::receivedCount(child, WM_MOUSEMOVE), 1);
    EXPECT_EQ(win32::receivedCount(glass, WM_MOUSEMOVE), 0);

    // With the capture, messages outside go to the capture window in its own coordinates.
    SetCapture(child);
    win32::moveMouse(10, 10);
    EXPECT_EQ(win32::receivedCount(child, WM_MOUSEMOVE), 2);
    EXPECT_EQ(win32::receivedCount(host, WM_MOUSEMOVE), 0);
    SetCapture(host);
    EXPECT_EQ(win32::receivedCount(child, WM_CAPTURECHANGED), 1);
    ReleaseCapture();

    // Tracking: one WM_MOUSELEAVE once the mouse is over another window.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, child, 0};
    win32::moveMouse(60, 70);
    EXPECT_TRUE(TrackMouseEvent(&track));
    win32::moveMouse(300, 250);
    win32::moveMouse(310, 250);
    win32::pump(0);
    EXPECT_EQ(win32::receivedCount(child, WM_MOUSELEAVE), 1);

    // Without CS_DBLCLKS a quick second press is a press.
    win32::moveMouse(60, 70);
    win32::pressLeft();
    win32::releaseLeft();
    win32::pressLeft();
    win32::releaseLeft();
    EXPECT_EQ(win32::receivedCount(child, WM_LBUTTONDOWN), 2);
    EXPECT_EQ(win32::receivedCount(child, WM_LBUTTONDBLCLK), 0);

    // A click on a window that is not active activates its top-level window.
    const HWND other = win32::createHostWindow(500, 0, 100, 100);
    EXPECT_EQ(GetActiveWindow(), other);
    win32::pump(600);
    win32::moveMouse(60, 70);
    win32::pressLeft();
    win32::releaseLeft();
    EXPECT_EQ(GetActiveWindow(), host);
    EXPECT_EQ(GetFocus(), host);
    EXPECT_EQ(win32::receivedCount(other, WM_ACTIVATE), 2); // activated, then deactivated
    win32::resetInput();
    DestroyWindow(other);
    DestroyWindow(host);
}

} // namespace
