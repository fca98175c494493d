#include "resources/Resources.h"

#if defined(_WIN32)
#include "platform/win32/Win32.h"
#include <juce_core/juce_core.h>
#endif

namespace velsa
{
#if defined(_WIN32)
std::vector<std::uint8_t> resource(int id)
{
    // The module the resource script was linked into: the plug-in module sets it when it is attached, a
    // program leaves it at its own executable.
    const auto instance = static_cast<HMODULE>(juce::Process::getCurrentModuleInstanceHandle());
    const HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10)); // RT_RCDATA
    if (found == nullptr)
        return {};
    const HGLOBAL loaded = LoadResource(instance, found);
    const auto* bytes = loaded != nullptr ? static_cast<const std::uint8_t*>(LockResource(loaded)) : nullptr;
    if (bytes == nullptr)
        return {};
    return {bytes, bytes + SizeofResource(instance, found)};
}
#else
std::vector<std::uint8_t> resource(int id)
{
    for (int i = 0; i < resource_data::entryCount; ++i)
    {
        const auto& entry = resource_data::entries[i];
        if (entry.id == id)
            return {entry.bytes, entry.bytes + entry.size};
    }
    return {};
}
#endif
} // namespace velsa
