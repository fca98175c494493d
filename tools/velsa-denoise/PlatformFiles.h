// The file operations whose system calls differ between Linux and Windows.
#pragma once

#include <string>

namespace velsa::tool
{

/** Moves `from` onto `to`, replacing an existing `to` in one step (rename on Linux; on Windows, whose rename
    refuses an existing target, MoveFileExW with MOVEFILE_REPLACE_EXISTING). Both paths in UTF-8. */
bool replaceFile(const std::string& from, const std::string& to);

#if defined(_WIN32)
/** UTF-8 to the UTF-16 that the wide Windows calls take, and back. */
std::wstring widen(const std::string& text);
std::string narrow(const std::wstring& text);
#endif

} // namespace velsa::tool
