// The window model's GDI: the paint cycle, window and memory device contexts, 32-bit DIB sections, blits
// and layered windows. What reaches a headless window is kept as its Picture for the driver to read; what
// reaches a window of an X11 host goes to the X server.
#include "platform/window-model/WindowRegistry.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace velsa::win32::detail
{

namespace
{

struct Bitmap
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; ///< rows top down
    int selectedInto = 0;
};

struct DeviceContext
{
    HWND window = nullptr; ///< window contexts: the client area they draw into
    bool memory = false;
    bool screen = false;
    Bitmap* bitmap = nullptr; ///< memory contexts: the selected bitmap, null while the stock one is in
};

// The live contexts and bitmaps. Never destroyed, as the window registry: hosts call in from their own static
// destructors.
struct Objects
{
    Bitmap stockBitmap; ///< a memory context starts with a stock bitmap; selecting it back gives this token
    std::set<DeviceContext*> contexts;
    std::set<Bitmap*> bitmaps;
};

Objects& objects()
{
    static Objects& o = *new Objects;
    return o;
}

DeviceContext* context(HDC handle)
{
    auto* c = reinterpret_cast<DeviceContext*>(handle);
    return objects().contexts.count(c) != 0 ? c : nullptr;
}

HDC newContext(HWND window, bool memory, bool screen)
{
    auto* c = new DeviceContext{window, memory, screen, nullptr};
    objects().contexts.insert(c);
    return reinterpret_cast<HDC>(c);
}

// A surface a blit can read or write: a window's picture or a bitmap's pixels, `width` words per row.
struct Surface
{
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    Window* window = nullptr;
};

// The window's picture is sized to its client area before it is drawn into; callers hold the mutex.
Surface surfaceOf(DeviceContext& c)
{
    if (c.memory)
        return c.bitmap != nullptr
                   ? Surface{c.bitmap->pixels.data(), c.bitmap->width, c.bitmap->height, nullptr}
                   : Surface{};
    Window* w = find(c.window);
    if (w == nullptr)
        return {};
    const int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    Picture& p = w->picture;
    if (p.width != width || p.height != height)
    {
        p.width = width;
        p.height = height;
        p.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(std::max(0, height)), 0u);
    }
    return {p.pixels.data(), width, height, w};
}

void noteUpdate(Window* w)
{
    if (w == nullptr)
        return;
    ++w->picture.updates;
    w->picture.origin = clientOrigin(*w);
}

// Copies a cx x cy block, clipped to both surfaces.
void copyBlock(const Surface& to, int x, int y, const std::uint32_t* from, int fromWidth, int fromHeight,
               int x1, int y1, int cx, int cy)
{
    // Clip against the source, then against the target, moving both corners together.
    const auto clip = [&](int& a, int& b, int& length, int limitA, int limitB)
    {
        const int skip = std::max({0, -a, -b});
        a += skip;
        b += skip;
        length = std::min({length - skip, limitA - a, limitB - b});
    };
    clip(x, x1, cx, to.width, fromWidth);
    clip(y, y1, cy, to.height, fromHeight);
    if (cx <= 0 || cy <= 0)
        return;
    for (int row = 0; row < cy; ++row)
        std::memcpy(to.pixels + static_cast<std::size_t>(y + row) * to.width + x,
                    from + static_cast<std::size_t>(y1 + row) * fromWidth + x1, sizeof(std::uint32_t) * cx);
}

// The window of a window device context when it lives on an X server; callers hold the mutex.
Window* x11Target(const DeviceContext& c)
{
    Window* w = c.memory || c.screen ? nullptr : find(c.window);
    return w != nullptr && w->x11 != nullptr ? w : nullptr;
}

bool supportedHeader(const BITMAPINFO* info)
{
    return info != nullptr && info->bmiHeader.biSize >= sizeof(BITMAPINFOHEADER) &&
           info->bmiHeader.biWidth > 0 && info->bmiHeader.biHeight != 0 && info->bmiHeader.biPlanes == 1 &&
           info->bmiHeader.biBitCount == 32 && info->bmiHeader.biCompression == BI_RGB;
}

} // namespace

} // namespace velsa::win32::detail

using namespace velsa::win32::detail;

HDC WINAPI BeginPaint(HWND handle, LPPAINTSTRUCT paint)
{
    bool erase = false;
    RECT client{};
    {
        std::lock_guard lock(registry().mutex);
        Window* w = find(handle);
        if (w == nullptr || paint == nullptr)
            return nullptr;
        erase = w->erase;
        w->invalid = false;
        w->erase = false;
        client = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    }
    HDC dc = nullptr;
    {
        std::lock_guard lock(registry().mutex);
        dc = newContext(handle, false, false);
    }
    // The window says whether it erased; the layer itself never draws a background.
    const bool erased = erase && SendMessageW(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
    *paint = {};
    paint->hdc = dc;
    paint->fErase = erase && !erased ? TRUE : FALSE;
    paint->rcPaint = client;
    return dc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT* paint)
{
    return paint != nullptr && ReleaseDC(nullptr, paint->hdc) != 0 ? TRUE : FALSE;
}

HDC WINAPI GetDC(HWND handle)
{
    std::lock_guard lock(registry().mutex);
    if (handle != nullptr && find(handle) == nullptr)
        return nullptr;
    return newContext(handle, false, handle == nullptr);
}

int WINAPI ReleaseDC(HWND, HDC handle)
{
    std::lock_guard lock(registry().mutex);
    DeviceContext* c = context(handle);
    if (c == nullptr || c->memory)
        return 0;
    objects().contexts.erase(c);
    delete c;
    return 1;
}

HDC WINAPI CreateCompatibleDC(HDC reference)
{
    std::lock_guard lock(registry().mutex);
    if (reference != nullptr && context(reference) == nullptr)
        return nullptr;
    return newContext(nullptr, true, false);
}

BOOL WINAPI DeleteDC(HDC handle)
{
    std::lock_guard lock(registry().mutex);
    DeviceContext* c = context(handle);
    if (c == nullptr || !c->memory)
        return FALSE;
    if (c->bitmap != nullptr)
        --c->bitmap->selectedInto;
    objects().contexts.erase(c);
    delete c;
    return TRUE;
}

HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                DWORD)
{
    std::lock_guard lock(registry().mutex);
    if (bits != nullptr)
        *bits = nullptr;
    if ((hdc != nullptr && context(hdc) == nullptr) || !supportedHeader(info) || usage != DIB_RGB_COLORS ||
        section != nullptr)
        return nullptr;
    // Top-down sections only, so that the memory handed out is in the rows' order.
    if (info->bmiHeader.biHeight > 0)
        return nullptr;
    auto* b = new Bitmap;
    b->width = info->bmiHeader.biWidth;
    b->height = -info->bmiHeader.biHeight;
    b->pixels.assign(static_cast<std::size_t>(b->width) * static_cast<std::size_t>(b->height), 0u);
    objects().bitmaps.insert(b);
    if (bits != nullptr)
        *bits = b->pixels.data();
    return reinterpret_cast<HBITMAP>(b);
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ object)
{
    std::lock_guard lock(registry().mutex);
    DeviceContext* c = context(hdc);
    auto* b = static_cast<Bitmap*>(object);
    if (c == nullptr || !c->memory || (b != &objects().stockBitmap && objects().bitmaps.count(b) == 0))
        return nullptr;
    Bitmap* previous = c->bitmap != nullptr ? c->bitmap : &objects().stockBitmap;
    if (c->bitmap != nullptr)
        --c->bitmap->selectedInto;
    c->bitmap = b == &objects().stockBitmap ? nullptr : b;
    if (c->bitmap != nullptr)
        ++c->bitmap->selectedInto;
    return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ object)
{
    std::lock_guard lock(registry().mutex);
    auto* b = static_cast<Bitmap*>(object);
    if (objects().bitmaps.count(b) == 0 || b->selectedInto > 0)
        return FALSE;
    objects().bitmaps.erase(b);
    delete b;
    return TRUE;
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC source, int x1, int y1, DWORD rop)
{
    std::lock_guard lock(registry().mutex);
    DeviceContext* to = context(hdc);
    DeviceContext* from = context(source);
    if (to == nullptr || from == nullptr || rop != SRCCOPY || to->screen || from->screen)
        return FALSE;
    const Surface origin = surfaceOf(*from);
    if (Window* onServer = x11Target(*to))
        return origin.pixels != nullptr && registry().x11->blit(*onServer, x, y, origin.pixels, origin.width,
                                                                origin.height, x1, y1, cx, cy)
                   ? TRUE
                   : FALSE;
    const Surface target = surfaceOf(*to);
    if (target.pixels == nullptr || origin.pixels == nullptr)
        return FALSE;
    // Through a copy: source and target may be the same picture.
    const std::vector<std::uint32_t> copy(
        origin.pixels, origin.pixels + static_cast<std::size_t>(origin.width) * origin.height);
    copyBlock(target, x, y, copy.data(), origin.width, origin.height, x1, y1, cx, cy);
    noteUpdate(target.window);
    return TRUE;
}

int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                             UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage)
{
    std::lock_guard lock(registry().mutex);
    DeviceContext* c = context(hdc);
    if (c == nullptr || c->screen || bits == nullptr || !supportedHeader(info) || usage != DIB_RGB_COLORS)
        return 0;
    const int width = info->bmiHeader.biWidth, height = std::abs(info->bmiHeader.biHeight);
    // The whole DIB in one call, the way the editor passes it.
    if (startScan != 0 || lines != static_cast<UINT>(height))
        return 0;
    const auto* words = static_cast<const std::uint32_t*>(bits);
    std::vector<std::uint32_t> rows;
    if (info->bmiHeader.biHeight > 0)
    {
        // Bottom-up bits: turn them into rows top down.
        rows.resize(static_cast<std::size_t>(width) * height);
        for (int r = 0; r < height; ++r)
            std::memcpy(&rows[static_cast<std::size_t>(r) * width],
                        words + static_cast<std::size_t>(height - 1 - r) * width,
                        sizeof(std::uint32_t) * width);
        words = rows.data();
    }
    if (Window* onServer = x11Target(*c))
        return registry().x11->blit(*onServer, xDest, yDest, words, width, height, xSrc, ySrc,
                                    static_cast<int>(w), static_cast<int>(h))
                   ? static_cast<int>(lines)
                   : 0;
    const Surface target = surfaceOf(*c);
    if (target.pixels == nullptr)
        return 0;
    copyBlock(target, xDest, yDest, words, width, height, xSrc, ySrc, static_cast<int>(w),
              static_cast<int>(h));
    noteUpdate(target.window);
    return static_cast<int>(lines);
}

BOOL WINAPI UpdateLayeredWindow(HWND handle, HDC, POINT* destination, SIZE* size, HDC source,
                                POINT* sourcePoint, COLORREF, BLENDFUNCTION* blend, DWORD flags)
{
    std::lock_guard lock(registry().mutex);
    Window* w = find(handle);
    DeviceContext* from = context(source);
    if (w == nullptr || (w->exStyle & WS_EX_LAYERED) == 0 || flags != ULW_ALPHA || blend == nullptr ||
        blend->AlphaFormat != AC_SRC_ALPHA)
        return FALSE;
    const int width = size != nullptr ? size->cx : w->rect.right - w->rect.left;
    const int height = size != nullptr ? size->cy : w->rect.bottom - w->rect.top;
    const POINT at = sourcePoint != nullptr ? *sourcePoint : POINT{0, 0};
    if (from == nullptr || !from->memory || from->bitmap == nullptr || width < 0 || height < 0 || at.x < 0 ||
        at.y < 0 || at.x + width > from->bitmap->width || at.y + height > from->bitmap->height)
        return FALSE;
    if (destination != nullptr)
        w->rect = {destination->x, destination->y, destination->x + width, destination->y + height};
    w->rect.right = w->rect.left + width;
    w->rect.bottom = w->rect.top + height;
    if (w->x11 != nullptr)
    {
        std::vector<std::uint32_t> block(static_cast<std::size_t>(width) * height);
        copyBlock(Surface{block.data(), width, height, nullptr}, 0, 0, from->bitmap->pixels.data(),
                  from->bitmap->width, from->bitmap->height, at.x, at.y, width, height);
        registry().x11->sync(*w);
        return registry().x11->layered(*w, block.data(), width, height) ? TRUE : FALSE;
    }
    velsa::win32::Picture& p = w->picture;
    p.width = width;
    p.height = height;
    p.pixels.assign(static_cast<std::size_t>(width) * height, 0u);
    copyBlock(Surface{p.pixels.data(), width, height, w}, 0, 0, from->bitmap->pixels.data(),
              from->bitmap->width, from->bitmap->height, at.x, at.y, width, height);
    noteUpdate(w);
    return TRUE;
}
