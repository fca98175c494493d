/*
 * Turns UTF-8 names into paths and back, replaces files and tells whether two names mean one file.
 * On Windows names are converted to and from UTF-16 around each system call; elsewhere their bytes
 * pass through unchanged.
 */
#include "tools/velsa-denoise/system/PlatformFiles.h"

#if defined(_WIN32)
#include "platform/win32/Win32.h"
#else
#include <cstdio>
#endif

namespace velsa::tool
{

#if defined(_WIN32)
// The first call only measures and the second fills. The length is passed explicitly, so no
// terminator is counted: an é goes from 2 bytes to 1 wide unit. Empty text returns early because
// the call rejects a length of 0.
std::wstring widen(const std::string& text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    std::wstring wide(
        static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

std::string narrow(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    std::string bytes(static_cast<std::size_t>(
                          WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr)),
                      '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                        nullptr);
    return bytes;
}

std::filesystem::path filePath(const std::string& utf8)
{
    return widen(utf8);
}

std::string utf8Of(const std::filesystem::path& path)
{
    return narrow(path.wstring());
}

bool replaceFile(const std::string& from, const std::string& to)
{
    // No flag allows copying, so a move to another volume fails.
    return MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}
#else
std::filesystem::path filePath(const std::string& utf8)
{
    return utf8;
}

std::string utf8Of(const std::filesystem::path& path)
{
    return path.string();
}

bool replaceFile(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}
#endif

// When both exist, the file system decides, so links to one file count as the same; otherwise the
// cleaned-up names are compared.
bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    const auto pa = filePath(a), pb = filePath(b);
    if (std::filesystem::exists(pa, ec) && std::filesystem::exists(pb, ec))
        return std::filesystem::equivalent(pa, pb, ec);
    return std::filesystem::weakly_canonical(pa, ec) == std::filesystem::weakly_canonical(pb, ec);
}

} // namespace velsa::tool
