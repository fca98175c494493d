/*
 * Copies an image into a memory bitmap and from there to a layered window or a given device
 * context. The bitmap is rebuilt only when it is missing or the image size changes, and the caller
 * keeps it between calls and ends it with release.
 */
#include "editor/LayeredSurface.h"

#include "editor/EditorWindow.h"
#include "render/Palette.h"

#if !defined(_WIN32)
#include "platform/x11/X11Embedding.h"
#endif

#include <cstdint>
#include <cstring>

namespace velsa
{

void LayeredSurface::release()
{
    if (dc != nullptr)
    {
        // A bitmap cannot be deleted while it is selected into a context, so the original one goes
        // back first.
        if (previous != nullptr)
            SelectObject(dc, previous);
        if (bitmap != nullptr)
            DeleteObject(bitmap);
        DeleteDC(dc);
    }
    *this = LayeredSurface{};
}

void paintLayered(HWND target, const juce::Image& image, LayeredSurface& surface, HDC dc, bool dark)
{
    if (target == nullptr || !image.isValid())
        return;
    // JUCE keeps ARGB pixels premultiplied, which is what AC_SRC_ALPHA expects.
    const juce::Image argb = image.convertedToFormat(juce::Image::ARGB);
    const int width = argb.getWidth(), height = argb.getHeight();
    if (surface.dc == nullptr || surface.pixels == nullptr || surface.width != width ||
        surface.height != height)
    {
        surface.release();
        BITMAPINFO info;
        editor_window::describe32BitTopDown(info, width, height);
        surface.dc = CreateCompatibleDC(nullptr);
        if (surface.dc != nullptr)
            surface.bitmap = CreateDIBSection(surface.dc, &info, DIB_RGB_COLORS, &surface.pixels, nullptr, 0);
        if (surface.bitmap == nullptr || surface.pixels == nullptr)
        {
            // Drops whatever was half made, so the next call starts afresh.
            surface.release();
            return;
        }
        surface.previous = SelectObject(surface.dc, surface.bitmap);
        surface.width = width;
        surface.height = height;
    }
    {
        const juce::Image::BitmapData data(argb, juce::Image::BitmapData::readOnly);
        // Copied row by row because the image's line stride may differ from the bitmap's width * 4
        // bytes.
        for (int y = 0; y < height; ++y)
            std::memcpy(static_cast<std::uint8_t*>(surface.pixels) + static_cast<std::size_t>(y) * width * 4,
                        data.getLinePointer(y), static_cast<std::size_t>(width) * 4);
    }
    if (dc != nullptr)
    {
        BitBlt(dc, 0, 0, width, height, surface.dc, 0, 0, SRCCOPY);
        return;
    }
#if !defined(_WIN32)
    win32::x11::setOpaqueBackdrop(target, ovalin_ui::palette(dark).backgroundColour.getARGB());
#else
    static_cast<void>(dark);
#endif
    // UpdateLayeredWindow sets position and size together, so the current corner is passed back to
    // keep the popup in place while its size follows the image.
    RECT placed{};
    GetWindowRect(target, &placed);
    POINT topLeft{placed.left, placed.top};
    SIZE size{width, height};
    POINT origin{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(target, nullptr, &topLeft, &size, surface.dc, &origin, 0, &blend, ULW_ALPHA);
}

} // namespace velsa
