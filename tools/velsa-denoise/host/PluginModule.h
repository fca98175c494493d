// Loading a VST 3 module the way a host does: dlopen, ModuleEntry, GetPluginFactory on Linux; LoadLibraryW,
// InitDll, GetPluginFactory on Windows.
#pragma once

#include "platform/vst3/Vst3.h"

#include <string>
#include <vector>

namespace velsa::host
{

/** Where the bundle's library may be, in the order they are tried (`Contents/<arch>-linux/Velsa De-Noise.so`,
    on Windows `Contents/x86_64-win/Velsa De-Noise.vst3`, inside `Velsa De-Noise.vst3`): beside the program
    or one folder up (an unpacked archive, a build tree), below the prefix it is installed in
    (`<dir>/../lib/vst3/`), then the folders hosts scan: `~/.vst3/`, `/usr/lib/vst3/`, `/usr/local/lib/vst3/`
    on Linux, `%CommonProgramFiles%\VST3\` on Windows. UTF-8. */
std::vector<std::string> moduleCandidates();

/** The first of the candidates that exists, or an empty string when none does. */
std::string findModule();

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
    /** The path it was loaded from (UTF-8). */
    const std::string& path() const { return loadedPath; }
    /** The handle of the loaded library (dlopen handle, or HMODULE on Windows), or null. */
    void* library() const { return handle; }
    /** The address the library exports under `name`, or null. */
    void* symbol(const char* name) const;
    /** The factory's IPluginFactory2 side, or null when it has none. */
    vst3::IPluginFactory2* factory2() const { return pluginFactory2; }
    /** The first class of category "Audio Module Class"; false when there is none. */
    bool findEffectClass(vst3::PClassInfo& info) const;

private:
    std::string loadedPath;
    void* handle = nullptr;
    vst3::IPluginFactory* pluginFactory = nullptr;
    vst3::IPluginFactory2* pluginFactory2 = nullptr;
};

} // namespace velsa::host
