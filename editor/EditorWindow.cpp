/*
 * Works out the editor's window size for a UI scale and wraps the Win32 calls its windows share:
 * cursor, popup class, bitmap header, monitor work area and clock. The functions keep no state
 * between calls.
 */
#include "editor/EditorWindow.h"

#include <cmath>
#include <cstring>

namespace velsa
{

namespace editor_window
{

int scaledWidth(float scale)
{
    // Under the default rounding mode a half goes to the even neighbour: a scale of 0.875 gives
    // 934.5, hence 934.
    return static_cast<int>(std::nearbyint(baseWidth * static_cast<double>(scale)));
}

int scaledHeight(float scale)
{
    return static_cast<int>(std::nearbyint(baseHeight * static_cast<double>(scale)));
}

HCURSOR arrowCursor()
{
    // IDC_ARROW in its wide form, whether or not the build defines UNICODE.
    return LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
}

void registerPopupClass(const wchar_t* name, WNDPROC procedure, HINSTANCE module, bool withArrow)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = module;
    windowClass.hCursor = withArrow ? arrowCursor() : nullptr;
    windowClass.lpszClassName = name;
    RegisterClassW(&windowClass);
}

void describe32BitTopDown(BITMAPINFO& info, int width, int height)
{
    std::memset(&info, 0, sizeof(info));
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the first row in memory the top one.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
}

RECT workAreaAt(POINT p)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    // If the query fails, the result is an empty rectangle at the point itself.
    if (GetMonitorInfoW(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), &info) == FALSE)
        return {p.x, p.y, p.x, p.y};
    return info.rcWork;
}

} // namespace editor_window

double editorClockMs()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

} // namespace velsa
