// velsa-denoise: de-noises audio files through the Velsa De-Noise VST 3 module.
#include "tools/velsa-denoise/audio/AudioFiles.h"
#include "tools/velsa-denoise/run/Run.h"

#include <iostream>

#if defined(_WIN32)
#include "platform/win32/Win32.h"
#include "tools/velsa-denoise/system/PlatformFiles.h"
#include <shellapi.h>
#include <string>
#include <vector>
#else
#include <unistd.h>
#endif

namespace
{
/** Whether standard error is a terminal that shows a progress line. */
bool stderrIsTerminal()
{
#if defined(_WIN32)
    // The C runtime's isatty also says yes for NUL; only a console has a console mode.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

#if defined(_WIN32)
/** The command line as Windows holds it, in UTF-16, turned into UTF-8: argv itself is in the ANSI code page,
    where a name like 采访.flac has no spelling. */
std::vector<std::string> wideArguments()
{
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> out;
    for (int i = 0; wide != nullptr && i < count; ++i)
        out.push_back(velsa::tool::narrow(wide[i]));
    LocalFree(wide);
    return out;
}
#endif
} // namespace

int main(int argc, char** argv)
{
    using namespace velsa::tool;
#if defined(_WIN32)
    // Text, file names included, goes out as UTF-8; a console shows it as such.
    SetConsoleOutputCP(CP_UTF8);
    const std::vector<std::string> arguments = wideArguments();
    std::vector<const char*> pointers;
    for (const std::string& a : arguments)
        pointers.push_back(a.c_str());
    if (!pointers.empty())
    {
        argc = static_cast<int>(pointers.size());
        argv = const_cast<char**>(pointers.data());
    }
#endif
    const auto parsed = parseOptions(argc, argv);
    if (!parsed.error.empty())
    {
        std::cerr << "velsa-denoise: " << parsed.error << "\n";
        return exitBadInput;
    }
    removeTemporaryFilesOnInterrupt();
    return run(parsed.options, std::cout, std::cerr, !parsed.options.info && stderrIsTerminal());
}
