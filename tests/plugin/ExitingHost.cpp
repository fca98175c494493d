// A host that ends its process in the middle of a session, as hosts do on an error path: exit() runs the
// static destructors, the module's first (they were made after the session began), then the session's, which
// takes the editor away, releases the plug-in and leaves the module. Exits with 0 when all of that returns,
// with 2 when the session cannot be set up.
#include "tests/plugin/PluginHost.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include "tests/x11/EmbeddingHost.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace
{

using namespace velsa;

struct Session
{
    std::optional<testhost::Module> module;
    std::optional<testhost::Instance> plugin;
    vst3::IPlugView* view = nullptr;
#if defined(_WIN32)
    HWND parent = nullptr;
#else
    Display* display = nullptr;
    ::Window parent = 0;
    x11test::RunLoop loop;
    std::optional<x11test::Frame> frame;
#endif

    ~Session()
    {
        if (view != nullptr)
        {
            view->removed();
            view->setFrame(nullptr);
            view->release();
        }
        plugin.reset();
        module.reset(); // ModuleExit or ExitDll, then the library goes
    }
};

// Made before main, so destroyed after everything the module made for itself.
Session session;

int fail(const char* what)
{
    std::fprintf(stderr, "exiting host: %s\n", what);
    return 2;
}

} // namespace

int main()
{
    session.module.emplace();
    if (session.module->factory == nullptr)
        return fail("the module did not load");
    session.plugin.emplace(*session.module);
    if (session.plugin->controller == nullptr)
        return fail("no plug-in instance");
    if (session.plugin->start(48000.0, 512) != vst3::kResultOk)
        return fail("setupProcessing refused");
    session.view = session.plugin->controller->createView("editor");
    if (session.view == nullptr)
        return fail("no editor");
#if defined(_WIN32)
    session.parent = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1100, 650,
                                     nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (session.parent == nullptr ||
        session.view->attached(session.parent, vst3::kPlatformTypeHWND) != vst3::kResultOk)
        return fail("the editor did not attach");
    // A few frames go by.
    const DWORD until = GetTickCount() + 300;
    while (GetTickCount() < until)
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(5);
    }
#else
    session.display = XOpenDisplay(nullptr);
    if (session.display == nullptr)
        return fail("no X display");
    session.parent =
        XCreateSimpleWindow(session.display, DefaultRootWindow(session.display), 0, 0, 1068, 600, 0, 0, 0);
    XMapWindow(session.display, session.parent);
    XSync(session.display, False);
    session.frame.emplace(session.display, session.parent, &session.loop);
    if (session.view->setFrame(&*session.frame) != vst3::kResultOk ||
        session.view->attached(reinterpret_cast<void*>(session.parent),
                               vst3::kPlatformTypeX11EmbedWindowID) != vst3::kResultOk)
        return fail("the editor did not attach");
    session.loop.run(300); // a few frames go by
#endif
    std::exit(0);
}
