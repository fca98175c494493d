// The file operations whose system calls differ between Linux and Windows.
#pragma once

#include <filesystem>
#include <string>

namespace velsa::tool
{

/** Moves `from` onto `to`, replacing an existing `to` in one step (rename on Linux; on Windows, whose rename
    refuses an existing target, MoveFileExW with MOVEFILE_REPLACE_EXISTING). Both paths in UTF-8. */
bool replaceFile(const std::string& from, const std::string& to);

/** A UTF-8 file name as a path (which on Windows holds UTF-16), and back. */
std::filesystem::path filePath(const std::string& utf8);
std::string utf8Of(const std::filesystem::path& path);

/** The same file, or, where either does not exist yet, the same name once made absolute and normal. */
bool sameFile(const std::string& a, const std::string& b);

#if defined(_WIN32)
/** UTF-8 to the UTF-16 that the wide Windows calls take, and back. */
std::wstring widen(const std::string& text);
std::string narrow(const std::wstring& text);
#endif

} // namespace velsa::tool
