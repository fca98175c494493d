// The X11 back end's painting: device-independent bitmaps go to the server with XPutImage, through shared
// memory (MIT-SHM) where the server offers it; layered popups show their premultiplied pixels through a
// 32-bit visual, or blended onto an opaque backdrop where no compositing manager could blend them.
#include "platform/x11/X11Backend.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace velsa::win32::detail
{

namespace
{

// The server takes our 0xAARRGGBB words as they are: 32 bits a pixel, red, green and blue where the words
// have them, in our byte order.
bool takesWordsAsTheyAre(const XImage& image, const Visual& visual)
{
    const int ours = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    return image.bits_per_pixel == 32 && image.byte_order == ours && visual.red_mask == 0xff0000 &&
           visual.green_mask == 0xff00 && visual.blue_mask == 0xff;
}

// One 8-bit channel scaled into a visual's mask.
unsigned long channel(unsigned value, unsigned long mask)
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long top = mask >> shift;
    return ((static_cast<unsigned long>(value) * top + 127) / 255) << shift;
}

void freeImage(X11Window& x)
{
    if (x.image == nullptr)
        return;
    Display* display = x.connection->display;
    if (x.shared)
    {
        XShmDetach(display, &x.segment);
        x.image->data = nullptr; // ours to detach, not Xlib's to free
        XDestroyImage(x.image);
        shmdt(x.segment.shmaddr);
    }
    else
        XDestroyImage(x.image); // frees the pixels too
    x.image = nullptr;
    x.shared = false;
    x.putPending = false;
    x.segment = {};
}

XImage* sharedImage(X11Window& x, int width, int height)
{
    X11Connection& c = *x.connection;
    // The image keeps a pointer to the segment's description: it lives in the window's part.
    XShmSegmentInfo& segment = x.segment;
    segment = {};
    XImage* image = XShmCreateImage(c.display, x.visual, static_cast<unsigned>(x.depth), ZPixmap, nullptr,
                                    &segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr)
        return nullptr;
    segment.shmid =
        shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
    void* address = segment.shmid >= 0 ? shmat(segment.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
    if (address == reinterpret_cast<void*>(-1))
    {
        if (segment.shmid >= 0)
            shmctl(segment.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        segment = {};
        return nullptr;
    }
    segment.shmaddr = image->data = static_cast<char*>(address);
    segment.readOnly = False;
    // A server elsewhere, or in another IPC namespace, cannot attach: then plain requests carry the pixels.
    X11ErrorTrap trap;
    const bool attached =
        XShmAttach(c.display, &segment) != 0 && (XSync(c.display, False), trap.errors() == 0);
    shmctl(segment.shmid, IPC_RMID, nullptr); // gone once both sides detach
    if (!attached)
    {
        image->data = nullptr;
        XDestroyImage(image);
        shmdt(address);
        segment = {};
        c.sharedMemory = false;
        return nullptr;
    }
    x.shared = true;
    return image;
}

XImage* plainImage(X11Window& x, int width, int height)
{
    Display* display = x.connection->display;
    XImage* image = XCreateImage(display, x.visual, static_cast<unsigned>(x.depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr)
        return nullptr;
    image->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * height));
    if (image->data == nullptr)
    {
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

// The kept image, sized to the window; false when none can be made.
bool ensureImage(X11Window& x, int width, int height)
{
    if (x.image != nullptr && x.image->width == width && x.image->height == height)
    {
        if (!x.putPending)
            return true;
        // The server reads a shared image when it gets to the put: wait for that before writing into it. A
        // server that could not read it there gets the pixels in plain requests from now on.
        X11ErrorTrap trap;
        XSync(x.connection->display, False);
        x.putPending = false;
        if (trap.errors() == 0)
            return true;
        x.connection->sharedMemory = false;
    }
    freeImage(x);
    if (width <= 0 || height <= 0)
        return false;
    if (x.connection->sharedMemory)
        x.image = sharedImage(x, width, height);
    if (x.image == nullptr)
        x.image = plainImage(x, width, height);
    return x.image != nullptr;
}

// Writes a block of words into the kept image at (x, y).
void write(X11Window& x, int left, int top, const std::uint32_t* from, int fromWidth, int width, int height)
{
    XImage& image = *x.image;
    if (takesWordsAsTheyAre(image, *x.visual))
    {
        for (int row = 0; row < height; ++row)
            std::memcpy(image.data + static_cast<std::size_t>(top + row) * image.bytes_per_line +
                            static_cast<std::size_t>(left) * 4,
                        from + static_cast<std::size_t>(row) * fromWidth,
                        static_cast<std::size_t>(width) * 4);
        return;
    }
    const Visual& v = *x.visual;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
        {
            const std::uint32_t p = from[static_cast<std::size_t>(row) * fromWidth + col];
            const unsigned long pixel = channel((p >> 16) & 0xff, v.red_mask) |
                                        channel((p >> 8) & 0xff, v.green_mask) |
                                        channel(p & 0xff, v.blue_mask);
            XPutPixel(&image, left + col, top + row, pixel);
        }
}

// A premultiplied pixel over an opaque backdrop.
std::uint32_t over(std::uint32_t p, std::uint32_t backdrop)
{
    const std::uint32_t a = p >> 24;
    std::uint32_t out = 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const std::uint32_t s = (p >> shift) & 0xff, b = (backdrop >> shift) & 0xff;
        out |= std::min<std::uint32_t>(255, s + (b * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

} // namespace

void x11ReleaseImage(X11Window& x)
{
    freeImage(x);
}

void x11Put(X11Window& x, int left, int top, int width, int height)
{
    Display* display = x.connection->display;
    if (x.shared)
    {
        XShmPutImage(display, x.id, x.gc, x.image, left, top, left, top, static_cast<unsigned>(width),
                     static_cast<unsigned>(height), False);
        x.putPending = true;
    }
    else
        XPutImage(display, x.id, x.gc, x.image, left, top, left, top, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    XFlush(display);
}

bool X11BackEnd::blit(Window& w, int x, int y, const std::uint32_t* from, int fromWidth, int fromHeight,
                      int x1, int y1, int cx, int cy)
{
    X11Window& xw = *w.x11;
    if (xw.foreign || !xw.alive)
        return false;
    const int width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
    // Clip against the source, then against the window, moving both corners together.
    const auto clip = [](int& a, int& b, int& length, int limitA, int limitB)
    {
        const int skip = std::max({0, -a, -b});
        a += skip;
        b += skip;
        length = std::min({length - skip, limitA - a, limitB - b});
    };
    clip(x, x1, cx, width, fromWidth);
    clip(y, y1, cy, height, fromHeight);
    if (cx <= 0 || cy <= 0)
        return true;
    X11ErrorTrap trap;
    if (!ensureImage(xw, width, height))
        return false;
    write(xw, x, y, from + static_cast<std::size_t>(y1) * fromWidth + x1, fromWidth, cx, cy);
    x11Put(xw, x, y, cx, cy);
    return true;
}

void x11PutContent(X11Window& x)
{
    if (!x.mapped || !x.alive || x.content.empty())
        return;
    X11ErrorTrap trap;
    if (!ensureImage(x, x.contentWidth, x.contentHeight))
        return;
    if (x.argb)
        write(x, 0, 0, x.content.data(), x.contentWidth, x.contentWidth, x.contentHeight);
    else
    {
        std::vector<std::uint32_t> opaque(x.content.size());
        std::transform(x.content.begin(), x.content.end(), opaque.begin(),
                       [&](std::uint32_t p) { return over(p, x.backdrop); });
        write(x, 0, 0, opaque.data(), x.contentWidth, x.contentWidth, x.contentHeight);
    }
    x11Put(x, 0, 0, x.contentWidth, x.contentHeight);
}

bool X11BackEnd::layered(Window& w, const std::uint32_t* pixels, int width, int height)
{
    X11Window& x = *w.x11;
    if (!x.popup || !x.alive)
        return false;
    x.content.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
    x.contentWidth = width;
    x.contentHeight = height;
    x11PutContent(x);
    return true;
}

} // namespace velsa::win32::detail
