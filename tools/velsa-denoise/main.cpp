// velsa-denoise: de-noises a WAV or AIFF file through the Velsa De-Noise VST 3 module.
#include "tools/velsa-denoise/AudioFiles.h"
#include "tools/velsa-denoise/Denoise.h"

#include <iostream>
#include <unistd.h>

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
    const bool progress = !parsed.options.quiet && !parsed.options.info && isatty(STDERR_FILENO) != 0;
    return run(parsed.options, std::cout, std::cerr, progress);
}
