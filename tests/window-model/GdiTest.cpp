// The window model's GDI behaves as the Win32 calls it stands for: blits that keep what a window shows.
#include "platform/headless-driver/HeadlessDriver.h"
#include "tests/window-model/PlainWindow.h"

#include <gtest/gtest.h>

namespace
{

using namespace velsa;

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
    const HWND popup =
        windowtest::plainWindow(L"HeadlessLayered", WS_EX_LAYERED, WS_POPUP | WS_VISIBLE, 0, 0, 1, 1, host);
    const HWND plain = windowtest::plainWindow(L"HeadlessPlain", 0, WS_POPUP | WS_VISIBLE, 0, 0, 1, 1, host);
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

} // namespace
