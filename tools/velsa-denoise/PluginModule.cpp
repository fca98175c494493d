/*
 * Finds, loads and unloads the plug-in library on Linux. load starts the library and fetches its
 * factory, which findEffectClass then searches for the audio effect. A load that fails part-way
 * leaves what it got in the members, and the destructor releases it.
 */
#include "tools/velsa-denoise/PluginModule.h"

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <sys/utsname.h>

namespace velsa::host
{

std::string defaultModulePath()
{
    std::error_code ec;
    // The error code overload does not throw; when the link cannot be read, the current directory
    // takes the place of the executable's.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto dir = ec ? std::filesystem::current_path() : exe.parent_path();
    utsname names{};
    const std::string machine = uname(&names) == 0 ? names.machine : "x86_64";
    // The ".." is resolved on the text alone, without looking at the disk: /opt/velsa/bin/..
    // becomes /opt/velsa.
    return (dir / ".." / "Velsa De-Noise.vst3" / "Contents" / (machine + "-linux") / "Velsa De-Noise.so")
        .lexically_normal()
        .string();
}

PluginModule::~PluginModule()
{
    // The factories' code lives in the library, so both references must go before ModuleExit and
    // dlclose.
    if (pluginFactory2 != nullptr)
        pluginFactory2->release();
    if (pluginFactory != nullptr)
        pluginFactory->release();
    if (handle != nullptr)
    {
        using ExitProc = bool (*)();
        if (auto exitProc = reinterpret_cast<ExitProc>(dlsym(handle, "ModuleExit")))
            exitProc();
        dlclose(handle);
    }
}

bool PluginModule::load(const std::string& path, std::string& error)
{
    // RTLD_NOW makes an unresolved symbol fail here rather than at a later call, and RTLD_LOCAL
    // keeps the module's symbols out of the lookup of other libraries.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* why = dlerror();
        error = "cannot load the plug-in module " + path + (why != nullptr ? std::string(": ") + why : "");
        return false;
    }
    using EntryProc = bool (*)(void*);
    if (auto entry = reinterpret_cast<EntryProc>(dlsym(handle, "ModuleEntry"));
        entry != nullptr && !entry(handle))
    {
        error = "the plug-in module " + path + " refused to start (ModuleEntry)";
        return false;
    }
    auto getFactory = reinterpret_cast<vst3::GetFactoryProc>(dlsym(handle, "GetPluginFactory"));
    if (getFactory == nullptr || (pluginFactory = getFactory()) == nullptr)
    {
        error = "the plug-in module " + path + " has no plug-in factory";
        return false;
    }
    // The second interface is optional. A successful query adds a reference of its own, which the
    // destructor releases separately.
    void* second = nullptr;
    if (pluginFactory->queryInterface(vst3::IPluginFactory2::iid.bytes, &second) == vst3::kResultOk)
        pluginFactory2 = static_cast<vst3::IPluginFactory2*>(second);
    return true;
}

bool PluginModule::findEffectClass(vst3::PClassInfo& info) const
{
    if (pluginFactory == nullptr)
        return false;
    const auto count = pluginFactory->countClasses();
    for (vst3::int32 i = 0; i < count; ++i)
    {
        vst3::PClassInfo candidate{};
        // Classes whose info cannot be read are passed over. The comparison is bounded by the size
        // of the category field.
        if (pluginFactory->getClassInfo(i, &candidate) == vst3::kResultOk &&
            std::strncmp(candidate.category, vst3::kVstAudioEffectClass, sizeof(candidate.category)) == 0)
        {
            info = candidate;
            return true;
        }
    }
    return false;
}

} // namespace velsa::host
