// A new empty folder for one test, below the system's folder for temporary files.
#pragma once

#include <filesystem>
#include <random>
#include <string>

#if !defined(_WIN32)
#include <cstdlib>
#endif

namespace velsa::testsupport
{

/** Creates "<temp>/<stem>-XXXXXX" with a fresh random suffix; the caller removes it. */
inline std::filesystem::path makeTemporaryFolder(const std::string& stem)
{
#if defined(_WIN32)
    // No mkdtemp here: create_directory fails on a name that exists, so a race cannot hand out a taken one.
    std::random_device random;
    for (;;)
    {
        const auto candidate =
            std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(random() % 1000000000u));
        if (std::filesystem::create_directory(candidate))
            return candidate;
    }
#else
    std::string name = "/tmp/" + stem + "-XXXXXX";
    return mkdtemp(name.data());
#endif
}

} // namespace velsa::testsupport
