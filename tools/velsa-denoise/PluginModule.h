// Loading a VST 3 module the way a host does: dlopen, ModuleEntry, GetPluginFactory on Linux; LoadLibraryW,
// InitDll, GetPluginFactory on Windows.
#pragma once

#include "platform/vst3/Vst3.h"

#include <string>

namespace velsa::host
{

/** The bundle's library beside the executable: `<dir of exe>/../Velsa De-Noise.vst3/Contents/<arch>-linux/
    Velsa De-Noise.so`, on Windows `.../Contents/x86_64-win/Velsa De-Noise.vst3`. UTF-8. */
std::string defaultModulePath();

/** One loaded module and its factory. Unloads (factory release, ModuleExit or ExitDll, then the library) on
    destruction. */
class PluginModule
{
public:
    PluginModule() = default;
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    /** `path` in UTF-8. False with `error` set when the library, its entry or its factory is missing. */
    bool load(const std::string& path, std::string& error);

    vst3::IPluginFactory* factory() const { return pluginFactory; }
    /** The handle of the loaded library (dlopen handle, or HMODULE on Windows), or null. */
    void* library() const { return handle; }
    /** The address the library exports under `name`, or null. */
    void* symbol(const char* name) const;
    /** The factory's IPluginFactory2 side, or null when it has none. */
    vst3::IPluginFactory2* factory2() const { return pluginFactory2; }
    /** The first class of category "Audio Module Class"; false when there is none. */
    bool findEffectClass(vst3::PClassInfo& info) const;

private:
    void* handle = nullptr;
    vst3::IPluginFactory* pluginFactory = nullptr;
    vst3::IPluginFactory2* pluginFactory2 = nullptr;
};

} // namespace velsa::host
