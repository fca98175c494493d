/*
 * Locates the plug-in bundle, loads its library and holds the factory that creates its objects.
 * Helpers with the same names exist for Windows and for other systems, so the class code below
 * them is shared. load opens the library, runs its entry function and then asks for the factory,
 * stopping at the first failure. The destructor goes the opposite way and copes with a load that
 * stopped at any of these steps.
 */
#include "tools/velsa-denoise/host/PluginModule.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#if defined(_WIN32)
#include "platform/win32/Win32.h"
#include "tools/velsa-denoise/system/PlatformFiles.h"
#else
#include <dlfcn.h>
#include <sys/utsname.h>
#endif

namespace velsa::host
{

namespace
{
using ExitProc = bool (*)();

#if defined(_WIN32)
constexpr const char* exitName = "ExitDll";

void* lookUpSymbol(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library)
{
    FreeLibrary(static_cast<HMODULE>(library));
}

/** LoadLibraryW, then InitDll, which may refuse: the host then unloads the module at once. */
void* openLibrary(const std::string& path, std::string& error)
{
    void* library = LoadLibraryW(tool::widen(path).c_str());
    if (library == nullptr)
    {
        error =
            "cannot load the plug-in module " + path + ": Windows error " + std::to_string(GetLastError());
        return nullptr;
    }
    // The entry function is optional: a module without InitDll counts as started, and only an
    // answer of false is a refusal.
    if (auto entry = reinterpret_cast<bool (*)()>(lookUpSymbol(library, "InitDll"));
        entry != nullptr && !entry())
    {
        // With the library closed and null returned, the destructor has no handle and does not
        // call ExitDll.
        closeLibrary(library);
        error = "the plug-in module " + path + " refused to start (InitDll)";
        return nullptr;
    }
    return library;
}
#else
constexpr const char* exitName = "ModuleExit";

void* lookUpSymbol(void* library, const char* name)
{
    return dlsym(library, name);
}

void closeLibrary(void* library)
{
    dlclose(library);
}

/** dlopen, then ModuleEntry with the handle. */
void* openLibrary(const std::string& path, std::string& error)
{
    // RTLD_NOW resolves symbols at once, so a missing function fails here with a message and not
    // in the middle of processing. RTLD_LOCAL keeps the module's symbols out of the lookup for
    // other libraries.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* why = dlerror();
        error = "cannot load the plug-in module " + path + (why != nullptr ? std::string(": ") + why : "");
        return nullptr;
    }
    using EntryProc = bool (*)(void*);
    if (auto entry = reinterpret_cast<EntryProc>(lookUpSymbol(library, "ModuleEntry"));
        entry != nullptr && !entry(library))
    {
        // Still loaded: the destructor unloads it.
        error = "the plug-in module " + path + " refused to start (ModuleEntry)";
        return library;
    }
    return library;
}
#endif
} // namespace

std::vector<std::string> moduleCandidates()
{
    namespace fs = std::filesystem;
    std::vector<fs::path> bundles;
    const char* bundle = "Velsa De-Noise.vst3";
#if defined(_WIN32)
    // Long paths exceed the usual 260 characters, hence the large buffer. The call returns the
    // length without the zero, and resize cuts the string to it.
    std::wstring exe(32768, L'\0');
    exe.resize(GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size())));
    const fs::path dir = fs::path(exe).parent_path();
    const fs::path library = fs::path("Contents") / "x86_64-win" / bundle;
    bundles = {dir / bundle, dir / ".." / bundle, dir / ".." / "lib" / "vst3" / bundle};
    const wchar_t* common = _wgetenv(L"CommonProgramFiles");
    bundles.push_back(
        fs::path(common != nullptr && *common != 0 ? common : L"C:\\Program Files\\Common Files") / "VST3" /
        bundle);
    std::vector<std::string> out;
    for (const fs::path& b : bundles)
        out.push_back(tool::narrow((b / library).lexically_normal().wstring()));
    return out;
#else
    // The link names the running program whatever the working directory or argv[0]. If it cannot
    // be read, the current folder stands in for the program's.
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    const fs::path dir = ec ? fs::current_path() : exe.parent_path();
    utsname names{};
    // The bundle folder follows the machine name, so aarch64 gives "aarch64-linux".
    const std::string machine = uname(&names) == 0 ? names.machine : "x86_64";
    const fs::path library = fs::path("Contents") / (machine + "-linux") / "Velsa De-Noise.so";
    bundles = {dir / bundle, dir / ".." / bundle, dir / ".." / "lib" / "vst3" / bundle};
    // An empty or relative HOME is passed over, since the path would then depend on the working
    // directory.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        bundles.push_back(fs::path(home) / ".vst3" / bundle);
    bundles.push_back(fs::path("/usr/lib/vst3") / bundle);
    bundles.push_back(fs::path("/usr/local/lib/vst3") / bundle);
    std::vector<std::string> out;
    // Normalizing removes ".." by text alone, without following links: from /opt/velsa/bin, the
    // third bundle lies in /opt/velsa/lib/vst3.
    for (const fs::path& b : bundles)
        out.push_back((b / library).lexically_normal().string());
    return out;
#endif
}

std::string findModule()
{
    for (const std::string& candidate : moduleCandidates())
    {
        // With an error code, a folder that cannot be read counts as not found and the search goes
        // on, where the other overload would throw.
        std::error_code ec;
#if defined(_WIN32)
        // A plain std::string would be taken as ANSI text on Windows; the candidates are UTF-8.
        const bool found = std::filesystem::is_regular_file(tool::widen(candidate), ec);
#else
        const bool found = std::filesystem::is_regular_file(candidate, ec);
#endif
        if (found)
            return candidate;
    }
    return {};
}

// The factories' code lives in the library, so both references go before the exit function runs,
// and the library is closed last. A module that does not export the exit function is just closed.
PluginModule::~PluginModule()
{
    if (pluginFactory2 != nullptr)
        pluginFactory2->release();
    if (pluginFactory != nullptr)
        pluginFactory->release();
    if (handle != nullptr)
    {
        if (auto exitProc = reinterpret_cast<ExitProc>(symbol(exitName)))
            exitProc();
        closeLibrary(handle);
    }
}

void* PluginModule::symbol(const char* name) const
{
    return handle != nullptr ? lookUpSymbol(handle, name) : nullptr;
}

bool PluginModule::load(const std::string& path, std::string& error)
{
    // openLibrary can return a handle together with an error, so the check below also looks at the
    // text; a message left over from the caller would make a good load fail.
    error.clear();
    loadedPath = path;
    handle = openLibrary(path, error);
    if (handle == nullptr || !error.empty())
        return false;
    auto getFactory = reinterpret_cast<vst3::GetFactoryProc>(symbol("GetPluginFactory"));
    // The returned factory carries a reference that this object now owns. When there is none, the
    // handle stays set and the destructor unloads the library.
    if (getFactory == nullptr || (pluginFactory = getFactory()) == nullptr)
    {
        error = "the plug-in module " + path + " has no plug-in factory";
        return false;
    }
    void* second = nullptr;
    // The second interface is optional: without it the load still succeeds and factory2() stays
    // null.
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
        // The comparison is limited to the field's size because a full field has no terminating
        // zero. `info` is written only on a match.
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
