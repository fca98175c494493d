// What the editor's windows have in common: their sizes, classes and tick constants (for the editor's parts
// and for tests that drive it), the bitmap header of their pixels, and the clock their animations run on.
#pragma once

#include "platform/vst3/RunLoop.h"
#include "platform/win32/Win32.h"

namespace velsa
{

namespace editor_window
{
inline constexpr int baseWidth = 1068;
inline constexpr int baseHeight = 600;
inline constexpr const wchar_t* editorClass = L"OvalinProfessionalEditor";
inline constexpr const wchar_t* menuClass = L"OvalinSettingsPopup";
inline constexpr const wchar_t* helpClass = L"OvalinHelpPopup";
inline constexpr const wchar_t* title = L"Velsa De-Noise";
/** Posted by the ticker once per frame; WM_TIMER of the fallback timer does the same. */
inline constexpr UINT tickMessage = WM_APP + 63;
/** Periods of the host's run-loop timer on Linux: frames while visible, idle ticks while hidden. */
inline constexpr vst3::uint64 runLoopFrameMs = 16;
inline constexpr vst3::uint64 runLoopIdleMs = 100;
inline constexpr UINT_PTR fallbackTimerId = 1;
inline constexpr UINT fallbackTimerMs = 16;
/** The window size for a UI scale: round(1068 s) x round(600 s), halves to even. */
int scaledWidth(float scale);
int scaledHeight(float scale);
/** The system's arrow cursor. */
HCURSOR arrowCursor();
/** Registers a popup's window class on `module`; fails harmlessly when the class exists. */
void registerPopupClass(const wchar_t* name, WNDPROC procedure, HINSTANCE module, bool withArrow);
/** The header of a 32-bit top-down device-independent bitmap of `width` x `height` pixels. */
void describe32BitTopDown(BITMAPINFO& info, int width, int height);
/** The work area of the monitor nearest to a screen point. */
RECT workAreaAt(POINT p);
} // namespace editor_window

/** Milliseconds of the system's high-resolution clock. */
double editorClockMs();

} // namespace velsa
