// The editor's main window: the child window inside the host's, and the frames copied onto it.
#pragma once

#include "platform/win32/Win32.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace velsa
{

/** The window of class "OvalinProfessionalEditor" while the editor is attached, and inside a Linux host the
    window layer's stand-in for the host's X window it lives in. */
class MainWindow
{
public:
    /** Creates the window in `parent`, `width` x `height` at (0, 0), its class registered on `module` with
        `procedure`, which finds `view` in the window's user data. False when it cannot be made. */
    bool create(HWND parent, int width, int height, HINSTANCE module, WNDPROC procedure, void* view);
#if !defined(_WIN32)
    /** The window lives in `hostWindow`, the stand-in for a Linux host's X window, which destroy closes. */
    void embedIn(HWND hostWindow) noexcept
    {
        host = hostWindow;
    }
#endif
    /** Ends a gesture still held (its end edit comes with the lost capture), destroys the window and, inside
        a Linux host, closes the host's stand-in. Harmless when there is no window. */
    void destroy();

    /** The window, null while detached. Any thread. */
    HWND handle() const noexcept
    {
        return window.load();
    }
    /** Repaints the window soon; nothing while detached. Any thread. */
    void invalidate() const;
    void resize(int width, int height) const;
    /** Copies `image` to `dc` of the window at (0, 0). */
    static void show(HDC dc, const juce::Image& image);

private:
    std::atomic<HWND> window{nullptr}; ///< the user-interface thread writes; invalidate reads on any thread
#if !defined(_WIN32)
    HWND host = nullptr; ///< user-interface thread
#endif
};

} // namespace velsa
