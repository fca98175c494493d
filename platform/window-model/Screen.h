// What the window model keeps of the screen besides its windows: the monitors, and what each window showed
// (the only trace of a headless window's pixels). The headless driver sets the one and reads the other.
#pragma once

#include "platform/win32/Win32.h"

#if !defined(_WIN32)

#include <cstdint>
#include <vector>

namespace velsa::win32
{

/** What a window last showed: its client area as painted through a window device context, or the content of
    its last UpdateLayeredWindow. Pixels are 32-bit words as GDI holds them (0xAARRGGBB), rows top down. */
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    int updates = 0; ///< blits into the window so far
    POINT origin{};  ///< screen position of the window's client origin at the last update
};

/** One monitor: its rectangle and its work area (without the task bar), in screen coordinates. */
struct Monitor
{
    RECT area;
    RECT work;
};

} // namespace velsa::win32

#endif
