// Windows that only need to be there: a class of their own whose procedure is DefWindowProcW.
#pragma once

#include "platform/win32/Win32.h"

namespace velsa::windowtest
{

inline LRESULT CALLBACK plainProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    return DefWindowProcW(w, m, wp, lp);
}

/** Registers the class `className` (once) and creates a window of it. */
inline HWND plainWindow(const wchar_t* className, DWORD exStyle, DWORD style, int x, int y, int cx, int cy,
                        HWND parent)
{
    WNDCLASSW c{};
    c.lpfnWndProc = plainProc;
    c.lpszClassName = className;
    RegisterClassW(&c);
    return CreateWindowExW(exStyle, className, nullptr, style, x, y, cx, cy, parent, nullptr, nullptr,
                           nullptr);
}

} // namespace velsa::windowtest
