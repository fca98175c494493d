// The window model's windows, headless ones driven by the pump: creation messages, user data, timers, paints
// and destruction.
#include "platform/headless-driver/HeadlessPump.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Shared by both tests and filled by recordingProc, so a test clears it just before the step whose
// messages it compares; otherwise messages of earlier steps would count too.
std::vector<UINT> seen;
WPARAM lastTimer = 0;

// Notes each message before DefWindowProcW handles it, so the list holds them in order of arrival.
// The default answer to WM_NCCREATE is TRUE, which lets creation go on.
LRESULT recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    seen.push_back(message);
    if (message == WM_NCCREATE)
    {
        // For WM_NCCREATE, lParam points to the CREATESTRUCTW whose lpCreateParams is the last
        // argument of CreateWindowExW. Storing it at this first message makes it readable from
        // WM_CREATE on.
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (message == WM_TIMER)
        lastTimer = wParam;
    return DefWindowProcW(window, message, wParam, lParam);
}

// FALSE in answer to WM_NCCREATE aborts the creation, so CreateWindowExW returns null.
LRESULT refusingProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_NCCREATE ? FALSE : 0;
}

TEST(HeadlessWindows, ClassesRegisterOnceAndWindowsGetTheirCreationParameter)
{
    WNDCLASSW c{};
    c.lpfnWndProc = recordingProc;
    c.lpszClassName = L"HeadlessTestClass";
    EXPECT_NE(RegisterClassW(&c), 0);
    EXPECT_EQ(RegisterClassW(&c), 0);
    EXPECT_EQ(
        CreateWindowExW(0, L"NoSuchClass", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr),
        nullptr);

    seen.clear();
    int marker = 0;
    HWND w = CreateWindowExW(0, L"HeadlessTestClass", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                             &marker);
    ASSERT_NE(w, nullptr);
    // Both messages are sent from inside CreateWindowExW, so they are in the list without any
    // pump.
    EXPECT_EQ((std::vector<UINT>{WM_NCCREATE, WM_CREATE}), seen);
    EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&marker));

    seen.clear();
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_EQ((std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}), seen);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(DestroyWindow(w));
    EXPECT_TRUE(UnregisterClassW(L"HeadlessTestClass", nullptr));

    WNDCLASSW refusing{};
    refusing.lpfnWndProc = refusingProc;
    refusing.lpszClassName = L"HeadlessRefusing";
    RegisterClassW(&refusing);
    // The count is taken after registering and compared after the refused creation, so a half-made
    // window left behind would show as one more.
    const int before = velsa::win32::windowCount();
    EXPECT_EQ(CreateWindowExW(0, L"HeadlessRefusing", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                              nullptr),
              nullptr);
    EXPECT_EQ(velsa::win32::windowCount(), before);
}

TEST(HeadlessWindows, TimersFireByTheirPeriodAndCoalesce)
{
    WNDCLASSW c{};
    c.lpfnWndProc = recordingProc;
    c.lpszClassName = L"HeadlessTimerClass";
    RegisterClassW(&c);
    HWND w = CreateWindowExW(0, L"HeadlessTimerClass", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                             nullptr);
    ASSERT_EQ(SetTimer(w, 7, 100, nullptr), 7u);
    seen.clear();
    // 99 ms stay just short of the 100 ms period; the next 1 ms completes it.
    velsa::win32::pump(99);
    EXPECT_TRUE(seen.empty());
    velsa::win32::pump(1);
    EXPECT_EQ((std::vector<UINT>{WM_TIMER}), seen);
    EXPECT_EQ(lastTimer, 7u);
    // Five periods in one pump give one message, as a busy message loop would see.
    seen.clear();
    velsa::win32::pump(500);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(KillTimer(w, 7));
    EXPECT_FALSE(KillTimer(w, 7));
    seen.clear();
    velsa::win32::pump(1000);
    EXPECT_TRUE(seen.empty());

    // Only a window that can be seen paints, once however often it was invalidated.
    HWND shown = CreateWindowExW(0, L"HeadlessTimerClass", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 10, 10,
                                 nullptr, nullptr, nullptr, nullptr);
    // w is a message-only window and so never visible: its invalidation must give no paint, while
    // the two of shown merge into one.
    InvalidateRect(w, nullptr, FALSE);
    InvalidateRect(shown, nullptr, FALSE);
    InvalidateRect(shown, nullptr, FALSE);
    velsa::win32::pump(0);
    EXPECT_EQ(velsa::win32::paintCount(shown), 1);
    EXPECT_EQ(velsa::win32::paintCount(w), 0);
    DestroyWindow(shown);
    // Posted but not pumped while w lives, so the message is still queued when the window goes.
    EXPECT_TRUE(PostMessageW(w, WM_USER, 1, 2));
    // Cleared after shown is destroyed, because that window records into the same list. A WM_USER
    // delivered by the last pump would appear as a third entry.
    seen.clear();
    DestroyWindow(w);
    velsa::win32::pump(0);
    EXPECT_EQ((std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}), seen); // the posted message died with the window
}

} // namespace
