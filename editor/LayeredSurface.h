// The pixels of a layered popup: a memory device context kept between its frames, and how an image gets
// onto the popup.
#pragma once

#include "platform/win32/Win32.h"

#include <juce_graphics/juce_graphics.h>

namespace velsa
{

/** A memory device context with a 32-bit top-down DIB section, kept between frames of a popup. All of the
    user-interface thread. */
struct LayeredSurface
{
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    void* pixels = nullptr;
    int width = 0;
    int height = 0;

    void release();
};

/** Puts `image` on the layered popup `target` through `surface`, or blits it into `dc` when one is given
    (a WM_PRINTCLIENT request); nothing for a null target or an invalid image. `dark` picks the backdrop of
    an X server without a compositing manager, which shows the popup opaque. */
void paintLayered(HWND target, const juce::Image& image, LayeredSurface& surface, HDC dc, bool dark);

} // namespace velsa
