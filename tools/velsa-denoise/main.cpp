// velsa-denoise: de-noises audio files through the Velsa De-Noise VST 3 module.
#include "tools/velsa-denoise/audio/AudioFiles.h"
#include "tools/velsa-denoise/run/Run.h"

#include <iostream>

#if defined(_WIN32)
#include "platform/win32/Win32.h"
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
} // namespace

int main(int argc, char** argv)
{
    using namespace velsa::tool;
    const auto parsed = parseOptions(argc, argv);
    if (!parsed.error.empty())
    {
        std::cerr << "velsa-denoise: " << parsed.error << "\n";
        return exitBadInput;
    }
    removeTemporaryFilesOnInterrupt();
    return run(parsed.options, std::cout, std::cerr, !parsed.options.info && stderrIsTerminal());
}
