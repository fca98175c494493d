// The headless layer behaves as the Win32 calls it stands for: timers and waits on its clock, blits that
// keep what a window shows, and mouse input routed to the window the system would pick.
#include "platform/headless-driver/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

using namespace velsa;

TEST(HeadlessKernel, TimersAndTimeOutsRunOnTheLayersClock)
{
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    EXPECT_EQ(frequency.QuadPart, 10000000);
    QueryPerformanceCounter(&before);
    win32::advanceClock(2.5);
    QueryPerformanceCounter(&after);
    EXPECT_EQ(after.QuadPart - before.QuadPart, 25000);

    // A one-shot timer 10 ms ahead: signalled exactly then, and a wait takes the signal (auto reset).
    HANDLE timer =
        CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(CreateWaitableTimerExW(nullptr, nullptr, 0x100, TIMER_ALL_ACCESS), nullptr);
    LARGE_INTEGER due;
    due.QuadPart = -100000;
    ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);
    win32::advanceClock(9.9);
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);
    win32::advanceClock(0.1);
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);
    // Cancelled before it is due, it never fires.
    ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
    EXPECT_TRUE(CancelWaitableTimer(timer));
    win32::advanceClock(20);
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);

    // A manual-reset event stays signalled for every wait; the first signalled handle in the list wins.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
    win32::advanceClock(10);
    SetEvent(event);
    const HANDLE both[2] = {event, timer};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
    ResetEvent(event);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_FAILED); // wait-all is not offered

    // A thread waiting with a time-out wakes when the clock passes it, not before. The new timer in its
    // wait lets settle() see the thread arrive there.
    HANDLE fresh = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    std::atomic<DWORD> result{0xDEAD};
    std::thread waiter(
        [&]
        {
            const HANDLE handles[2] = {event, fresh};
            result = WaitForMultipleObjects(2, handles, FALSE, 50);
        });
    ASSERT_TRUE(win32::settle());
    win32::advanceClock(49);
    EXPECT_EQ(result.load(), 0xDEADu);
    win32::advanceClock(1);
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);
    CloseHandle(fresh);

    EXPECT_TRUE(CloseHandle(timer));
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
}

LRESULT CALLBACK plainProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    return DefWindowProcW(w, m, wp, lp);
}

HWND window(const wchar_t* className, DWORD exStyle, DWORD style, int x, int y, int cx, int cy, HWND parent)
{
    WNDCLASSW c{};
    c.lpfnWndProc = plainProc;
    c.lpszClassName = className;
    RegisterClassW(&c);
    return CreateWindowExW(exStyle, className, nullptr, style, x, y, cx, cy, parent, nullptr, nullptr,
                           nullptr);
}

TEST(HeadlessGdi, BlitsKeepWhatEachWindowShows)
{
    const HWND host = win32::createHostWindow(10, 20, 8, 6);
    // A bottom-up 4 x 2 DIB set at (1, 1): its last row in memory is the top row on screen.
    const std::uint32_t bits[8] = {5, 6, 7, 8, 1, 2, 3, 4};
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const HDC dc = GetDC(host);
    EXPECT_EQ(SetDIBitsToDevice(dc, 1, 1, 4, 2, 0, 0, 0, 2, bits, &info, DIB_RGB_COLORS), 2);
    info.bmiHeader.biBitCount = 24;
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 2, 0, 0, 0, 2, bits, &info, DIB_RGB_COLORS), 0);
    ReleaseDC(host, dc);
    win32::Picture p = win32::picture(host);
    ASSERT_EQ(p.width, 8);
    ASSERT_EQ(p.height, 6);
    EXPECT_EQ(p.updates, 1);
    EXPECT_EQ(p.pixels[1 * 8 + 1], 1u);
    EXPECT_EQ(p.pixels[2 * 8 + 4], 8u);
    EXPECT_EQ(p.pixels[0], 0u);

    // A layered popup shows its memory bitmap where UpdateLayeredWindow puts it, clipped blits included.
    const HWND popup = window(L"HeadlessLayered", WS_EX_LAYERED, WS_POPUP | WS_VISIBLE, 0, 0, 1, 1, host);
    const HWND plain = window(L"HeadlessPlain", 0, WS_POPUP | WS_VISIBLE, 0, 0, 1, 1, host);
    BITMAPINFO top{};
    top.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, -3, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const HDC memory = CreateCompatibleDC(nullptr);
    void* pixels = nullptr;
    const HBITMAP bitmap = CreateDIBSection(memory, &top, DIB_RGB_COLORS, &pixels, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    for (int i = 0; i < 9; ++i)
        static_cast<std::uint32_t*>(pixels)[i] = 0x80000000u + i;
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    POINT at{300, 200}, origin{0, 0};
    SIZE size{3, 3};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    EXPECT_FALSE(UpdateLayeredWindow(plain, nullptr, &at, &size, memory, &origin, 0, &blend, ULW_ALPHA));
    ASSERT_TRUE(UpdateLayeredWindow(popup, nullptr, &at, &size, memory, &origin, 0, &blend, ULW_ALPHA));
    p = win32::picture(popup);
    EXPECT_EQ(p.origin.x, 300);
    EXPECT_EQ(p.origin.y, 200);
    EXPECT_EQ(p.pixels[4], 0x80000004u);
    RECT r{};
    GetWindowRect(popup, &r);
    EXPECT_EQ(r.right - r.left, 3);
    EXPECT_FALSE(DeleteObject(bitmap)); // still selected
    const HDC target = GetDC(host);
    EXPECT_TRUE(BitBlt(target, 6, 4, 3, 3, memory, 0, 0, SRCCOPY)); // only its top-left 2 x 2 fits
    ReleaseDC(host, target);
    p = win32::picture(host);
    EXPECT_EQ(p.pixels[4 * 8 + 6], 0x80000000u);
    EXPECT_EQ(p.pixels[5 * 8 + 7], 0x80000004u);
    SelectObject(memory, previous);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(memory));
    DestroyWindow(host);
    EXPECT_FALSE(IsWindow(popup)); // owned windows go with their owner
}

TEST(HeadlessInput, TheMouseReachesTheWindowTheSystemWouldPick)
{
    win32::resetInput();
    const HWND host = win32::createHostWindow(0, 0, 400, 300);
    const HWND child = window(L"HeadlessChild", 0, WS_CHILD | WS_VISIBLE, 50, 50, 100, 100, host);
    // A click-through layered popup over the child changes nothing.
    const HWND glass = window(L"HeadlessGlass", WS_EX_LAYERED | WS_EX_TRANSPARENT, WS_POPUP | WS_VISIBLE, 0,
                              0, 400, 300, host);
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
