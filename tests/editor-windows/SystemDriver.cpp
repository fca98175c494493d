// The editor tests' driver on the real system: SendInput, the thread's message queue, and GDI read-backs.
#include "tests/editor-windows/SystemDriver.h"

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace velsa::win32
{

namespace
{

constexpr const wchar_t* hostClass = L"VelsaTestHost";
// Input is routed through the system and may reach the queue a little after SendInput returns.
constexpr DWORD inputQuietMs = 10;

std::map<std::pair<HWND, UINT>, int>& received()
{
    static std::map<std::pair<HWND, UINT>, int> counts;
    return counts;
}

LRESULT CALLBACK countSent(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION)
    {
        const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
        ++received()[{m->hwnd, m->message}];
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK countTaken(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && wParam == PM_REMOVE)
    {
        const auto* m = reinterpret_cast<const MSG*>(lParam);
        ++received()[{m->hwnd, m->message}];
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void watchMessages()
{
    static bool hooked = false;
    if (hooked)
        return;
    SetWindowsHookExW(WH_CALLWNDPROC, countSent, nullptr, GetCurrentThreadId());
    SetWindowsHookExW(WH_GETMESSAGE, countTaken, nullptr, GetCurrentThreadId());
    hooked = true;
}

double& dispatchingMs()
{
    static double total = 0.0;
    return total;
}

int drain(UINT kinds = 0)
{
    int n = 0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | kinds))
    {
        const double start = clockMs();
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        dispatchingMs() += clockMs() - start;
        ++n;
    }
    return n;
}

// Dispatches until no input has arrived for a short while: what the last SendInput caused is handled.
// Painting waits for the next pump, so that a busy machine does not stretch a double click.
void settleInput()
{
    constexpr UINT withoutPaint = PM_QS_INPUT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE;
    drain(withoutPaint);
    while (MsgWaitForMultipleObjectsEx(0, nullptr, inputQuietMs, QS_INPUT, MWMO_INPUTAVAILABLE) !=
           WAIT_TIMEOUT)
        drain(withoutPaint);
}

INPUT mouseInput(DWORD flags, DWORD data = 0)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = data;
    return input;
}

INPUT keyInput(int virtualKey, bool down)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(virtualKey);
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    return input;
}

// Keys the test holds down.
std::set<int>& heldKeys()
{
    static std::set<int> keys;
    return keys;
}

void send(INPUT input)
{
    SendInput(1, &input, sizeof(INPUT));
    settleInput();
}

// Wine's X11 driver takes the modifier keys' state from the X server whenever the pointer enters one of its
// windows, and the X server never saw the keys sent here: they are pressed again after each mouse input.
void sendMouse(INPUT input)
{
    send(input);
    for (const int key : heldKeys())
        if (GetAsyncKeyState(key) >= 0)
            send(keyInput(key, true));
}

BOOL CALLBACK countChild(HWND, LPARAM count)
{
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

BOOL CALLBACK countTopLevel(HWND window, LPARAM count)
{
    ++*reinterpret_cast<int*>(count);
    EnumChildWindows(window, countChild, count);
    return TRUE;
}

} // namespace

double clockMs()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

double busyMs()
{
    return dispatchingMs();
}

int pump(unsigned elapsedMs)
{
    const double end = clockMs() + elapsedMs;
    int n = drain();
    for (double left = end - clockMs(); left > 0.0; left = end - clockMs())
    {
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(std::ceil(left)), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
        n += drain();
    }
    return n;
}

HWND createHostWindow(int x, int y, int width, int height)
{
    watchMessages();
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    windowClass.lpszClassName = hostClass;
    RegisterClassW(&windowClass); // fails harmlessly when the class exists
    const HWND host = CreateWindowExW(0, hostClass, L"Host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, x, y,
                                      width, height, nullptr, nullptr, windowClass.hInstance, nullptr);
    SetForegroundWindow(host);
    SetActiveWindow(host);
    SetFocus(host);
    pump(0);
    return host;
}

Picture picture(HWND window)
{
    Picture p;
    RECT area{};
    HDC source = nullptr;
    POINT from{0, 0};
    // A layered window has no client area of its own to read: what it shows is on the screen.
    const bool layered = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
    if (layered)
    {
        GetWindowRect(window, &area);
        p.origin = {area.left, area.top};
        from = p.origin;
        source = GetDC(nullptr);
    }
    else
    {
        GetClientRect(window, &area);
        ClientToScreen(window, &p.origin);
        source = GetDC(window);
    }
    p.width = area.right - area.left;
    p.height = area.bottom - area.top;
    p.updates = paintCount(window);
    if (source == nullptr || p.width <= 0 || p.height <= 0)
        return p;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = p.width;
    info.bmiHeader.biHeight = -p.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC memory = CreateCompatibleDC(source);
    const HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (memory != nullptr && bitmap != nullptr)
    {
        const HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, p.width, p.height, source, from.x, from.y, SRCCOPY);
        GdiFlush();
        p.pixels.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
        std::memcpy(p.pixels.data(), bits, p.pixels.size() * 4);
        // A window device context holds no alpha; what reads back there is not the window's.
        for (std::uint32_t& pixel : p.pixels)
            pixel &= 0x00FFFFFFu;
        SelectObject(memory, previous);
    }
    if (bitmap != nullptr)
        DeleteObject(bitmap);
    if (memory != nullptr)
        DeleteDC(memory);
    ReleaseDC(layered ? nullptr : window, source);
    return p;
}

int windowCount()
{
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), countTopLevel, reinterpret_cast<LPARAM>(&count));
    return count;
}

int receivedCount(HWND window, UINT message)
{
    const auto found = received().find({window, message});
    return found == received().end() ? 0 : found->second;
}

int paintCount(HWND window)
{
    return receivedCount(window, WM_PAINT);
}

void moveMouse(int x, int y)
{
    // Absolute coordinates are in 1/65536 of the primary monitor; rounded up so that they map back exactly.
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input = mouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE);
    input.mi.dx = static_cast<LONG>((static_cast<long long>(x) * 65536 + width - 1) / width);
    input.mi.dy = static_cast<LONG>((static_cast<long long>(y) * 65536 + height - 1) / height);
    sendMouse(input);
}

void pressLeft()
{
    sendMouse(mouseInput(MOUSEEVENTF_LEFTDOWN));
}

void releaseLeft()
{
    sendMouse(mouseInput(MOUSEEVENTF_LEFTUP));
}

void wheel(int delta)
{
    sendMouse(mouseInput(MOUSEEVENTF_WHEEL, static_cast<DWORD>(delta)));
}

void setKeyDown(int virtualKey, bool down)
{
    if (down)
        heldKeys().insert(virtualKey);
    else
        heldKeys().erase(virtualKey);
    send(keyInput(virtualKey, down));
}

void pressKey(int virtualKey)
{
    setKeyDown(virtualKey, true);
    setKeyDown(virtualKey, false);
}

void resetInput()
{
    if (GetAsyncKeyState(VK_LBUTTON) < 0)
        releaseLeft();
    while (!heldKeys().empty())
        setKeyDown(*heldKeys().begin(), false);
    ReleaseCapture();
    moveMouse(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
}

} // namespace velsa::win32
