// The module's exported entry points and the library entry.
#include "plugin/ModuleEntry.h"

#include "platform/ProcessExit.h"

#include <juce_events/juce_events.h>

#include <atomic>

#if defined(_WIN32)
#define VELSA_EXPORT extern "C" __declspec(dllexport)
#else
#define VELSA_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace velsa
{

HINSTANCE module = nullptr;

namespace
{
// Hosts may enter the module more than once in one process (a scanner and the session, two hosts); only the
// last exit may delete the graphics framework's singletons.
std::atomic<int> moduleEntries{0};
} // namespace

} // namespace velsa

VELSA_EXPORT bool InitDll()
{
    return true;
}

VELSA_EXPORT bool ExitDll()
{
    // At exit the framework's list of singletons may have been destroyed with the other statics.
    if (!velsa::processExiting())
        juce::DeletedAtShutdown::deleteAll();
    return true;
}

VELSA_EXPORT vst3::IPluginFactory* GetPluginFactory()
{
    vst3::IPluginFactory2& factory = velsa::moduleFactory();
    factory.addRef();
    return &factory;
}

#if !defined(_WIN32)
VELSA_EXPORT bool ModuleEntry(void* handle)
{
    if (velsa::moduleEntries.fetch_add(1) == 0)
        velsa::module = static_cast<HINSTANCE>(handle);
    return true;
}

/** Balances one ModuleEntry; false, changing nothing, when there is none to balance. */
VELSA_EXPORT bool ModuleExit()
{
    int entries = velsa::moduleEntries.load();
    do
    {
        if (entries <= 0)
            return false;
    } while (!velsa::moduleEntries.compare_exchange_weak(entries, entries - 1));
    return entries == 1 ? ExitDll() : true;
}
#else
// C linkage, or the runtime's start-up code would call its own empty default instead.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
    {
        velsa::module = instance;
        // JUCE registers its window classes and finds its resources in this module, not the host's.
        juce::Process::setCurrentModuleInstanceHandle(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
#endif
