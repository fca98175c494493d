#include "editor/MainWindow.h"

#include "editor/EditorWindow.h"

#if !defined(_WIN32)
#include "platform/x11/X11Embedding.h"
#endif

#include <cstdint>
#include <cstring>
#include <vector>

namespace velsa
{

using namespace editor_window;

bool MainWindow::create(HWND parent, int width, int height, HINSTANCE module, WNDPROC procedure, void* view)
{
    WNDCLASSW windowClass{};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = module;
    windowClass.hCursor = arrowCursor();
    windowClass.lpszClassName = editorClass;
    RegisterClassW(&windowClass); // fails harmlessly when the class exists
    const HWND created =
        CreateWindowExW(WS_EX_CONTROLPARENT, editorClass, title, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                        0, width, height, parent, nullptr, module, view);
    // Stored only once creation has returned, so messages sent during CreateWindowExW do not find
    // the new window through handle() yet.
    window = created;
    return created != nullptr;
}

void MainWindow::destroy()
{
    if (const HWND w = window; w != nullptr)
    {
        KillTimer(w, fallbackTimerId);
        // A gesture still held ends here with its end edit, before the window goes.
        if (GetCapture() == w)
            ReleaseCapture();
        // The handle is cleared after this call, so messages sent during the destruction still see
        // the window.
        DestroyWindow(w);
        window = nullptr;
    }
#if !defined(_WIN32)
    if (host != nullptr)
    {
        win32::x11::closeHostWindow(host);
        host = nullptr;
    }
#endif
}

void MainWindow::invalidate() const
{
    if (const HWND w = window.load(); w != nullptr)
        InvalidateRect(w, nullptr, FALSE);
}

void MainWindow::resize(int width, int height) const
{
    if (const HWND w = window; w != nullptr)
        SetWindowPos(w, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::show(HDC dc, const juce::Image& image)
{
    if (!image.isValid())
        return;
    const int width = image.getWidth(), height = image.getHeight();
    BITMAPINFO info;
    describe32BitTopDown(info, width, height);
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    const void* pixels = data.data;
    std::vector<std::uint8_t> packed;
    // SetDIBitsToDevice expects the 32-bit rows back to back, so an image with another stride is
    // repacked first: at a width of 100 and a stride of 416 bytes, each row is copied as 400.
    if (data.lineStride != width * 4)
    {
        packed.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        for (int y = 0; y < height; ++y)
            std::memcpy(&packed[static_cast<std::size_t>(y) * width * 4], data.getLinePointer(y),
                        static_cast<std::size_t>(width) * 4);
        pixels = packed.data();
    }
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(height), pixels, &info, DIB_RGB_COLORS);
}

} // namespace velsa
