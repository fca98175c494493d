// Loading a VST 3 module the way a Linux host does: dlopen, ModuleEntry, GetPluginFactory.
#pragma once

#include "platform/vst3/Vst3.h"

#include <string>

namespace velsa::host
{

/** The bundle's library beside the executable: `<dir of exe>/../Velsa De-Noise.vst3/Contents/<arch>-linux/
    Velsa De-Noise.so`. */
std::string defaultModulePath();

/** One loaded module and its factory. Unloads (factory release, ModuleExit, dlclose) on destruction. */
class PluginModule
{
public:
    PluginModule() = default;
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    /** False with `error` set when the library, its entry or its factory is missing. */
    bool load(const std::string& path, std::string& error);

    vst3::IPluginFactory* factory() const { return pluginFactory; }
    /** The dlopen handle of the loaded library, or null. */
    void* library() const { return handle; }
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
