// velsa-denoise run as a program in a folder of its own, with test files written and read back in-process.
#pragma once

#include "tests/tool/TemporaryFolder.h"
#include "tools/velsa-denoise/audio/AudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tools/velsa-denoise/system/PlatformFiles.h"

#if defined(_WIN32)
#include "platform/win32/Win32.h"
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace velsa::testsupport
{

using namespace velsa::tool;
namespace fs = std::filesystem;

// The status stays -1 when the program could not be started or, on POSIX, when a signal ended it.
// The tests expect 0, 1 or 2, so neither case can pass for a normal end.
struct RunResult
{
    int status = -1;
    std::string out;
    std::string err;
};

// Read in binary, so line ends and other bytes arrive as they are on disk. A file that cannot be
// opened gives an empty string, not an error.
inline std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// GoogleTest builds a new fixture for each test, so `dir` and the files in it are not shared
// between tests. The program runs with `dir` as its current folder, which lets tests pass it plain
// file names, while the test's own code must go through `file()` to reach the same files.
class ProgramTest : public ::testing::Test
{
protected:
    fs::path dir;

    void SetUp() override { dir = velsa::testsupport::makeTemporaryFolder("velsa-program"); }
    void TearDown() override { fs::remove_all(dir); }

    /** The UTF-8 path of `n` (UTF-8) in the test's folder, as the tool takes paths. */
    std::string file(const std::string& n) const { return utf8Of(dir / filePath(n)); }

#if defined(_WIN32)
    /** Runs the program in `dir`. */
    RunResult run(const std::vector<std::string>& args) const
    {
        const auto outPath = dir / "..stdout", errPath = dir / "..stderr";
        // Every argument quoted; none of the tests' arguments holds a quote or ends in a backslash.
        std::wstring command = L"\"" + widen(VELSA_DENOISE_EXE) + L"\"";
        for (const auto& a : args)
            command += L" \"" + widen(a) + L"\"";
        // The TRUE makes the two output handles inheritable. CreateProcessW must also be told to
        // inherit, as it is below; with either one missing the child could not write to them.
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        const auto create = [&](const fs::path& p)
        {
            return CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherited,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = INVALID_HANDLE_VALUE;
        startup.hStdOutput = create(outPath);
        startup.hStdError = create(errPath);
        PROCESS_INFORMATION process{};
        // CreateProcessW may write into the command line it is given, hence the mutable buffer of
        // `command`.
        const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                            dir.c_str(), &startup, &process) != 0;
        // The child has its own inherited copies by now, so the parent's are closed whether or not
        // the start succeeded.
        CloseHandle(startup.hStdOutput);
        CloseHandle(startup.hStdError);
        RunResult r;
        if (started)
        {
            // There is no time limit: a program that hangs also hangs the test.
            WaitForSingleObject(process.hProcess, INFINITE);
            DWORD code = 0;
            GetExitCodeProcess(process.hProcess, &code);
            r.status = static_cast<int>(code);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        r.out = slurp(outPath);
        r.err = slurp(errPath);
        // The captures lie in the test's folder, so they are removed before returning; otherwise
        // `entries()` would count them.
        fs::remove(outPath);
        fs::remove(errPath);
        return r;
    }
#else
    /** Runs the program in `dir`; `fileLimit` caps the size of every file it writes. */
    RunResult run(const std::vector<std::string>& args, rlim_t fileLimit = RLIM_INFINITY) const
    {
        const auto outPath = dir / "..stdout", errPath = dir / "..stderr";
        const pid_t pid = fork();
        if (pid == 0)
        {
            // The child leaves with `_exit`, so it neither flushes stdio buffers copied from the
            // test process nor runs its exit handlers. Status 127 is the shell's sign for a
            // command that could not be run.
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            // Opened after the change of folder, so `dir` has to be absolute for these to be the
            // files the parent reads below.
            const int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            if (fileLimit != RLIM_INFINITY)
            {
                // An ignored signal stays ignored across `execv`, and the limit is kept too, so
                // both apply to the program itself.
                std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of killing
                const rlimit limit{fileLimit, fileLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            std::vector<char*> argv{const_cast<char*>(VELSA_DENOISE_EXE)};
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached when `execv` has failed, as it does not return on success.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        RunResult r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(outPath);
        r.err = slurp(errPath);
        fs::remove(outPath);
        fs::remove(errPath);
        return r;
    }
#endif

    /** Writes the channels as they are. */
    void writeAudio(const std::string& name, const Encoding& encoding, double rate,
                    const std::vector<std::vector<float>>& data) const
    {
        // Takes one or two channels of equal length: the frame count comes from the first, and
        // there is no pointer for a third.
        const float* pointers[2] = {data[0].data(), data.size() > 1 ? data[1].data() : nullptr};
        AudioFileWriter w;
        std::string error;
        // A failed ASSERT returns from this helper but not from the test that called it, which
        // goes on.
        ASSERT_TRUE(w.open(file(name), encoding, rate, static_cast<int>(data.size()), error)) << error;
        ASSERT_TRUE(w.write(pointers, static_cast<int>(data[0].size())));
        ASSERT_TRUE(w.commit(error)) << error;
    }

    /** Deterministic white noise of the given peak, on the 16-bit grid so that every format holds it. */
    void writeNoise(const std::string& name, double rate, int channels, int frames, float peak = 0.3f,
                    int bits = 16, FileFormat kind = FileFormat::wav) const
    {
        // One seed runs on through the channels, so the second continues the sequence and differs
        // from the first.
        std::vector<std::vector<float>> data(static_cast<std::size_t>(channels), std::vector<float>(frames));
        std::uint32_t seed = 12345;
        for (auto& ch : data)
            for (auto& x : ch)
            {
                seed = seed * 1664525u + 1013904223u;
                // The top 24 bits map to -1 up to just below 1: 0 gives -1 and 8388608 gives 0.
                const double u = (static_cast<double>(seed >> 8) / 16777216.0) * 2.0 - 1.0;
                x = static_cast<float>(std::round(u * peak * 32768.0) / 32768.0);
            }
        writeAudio(name, {kind, bits, bits == 32}, rate, data);
    }

    struct Audio
    {
        AudioFormatInfo info;
        std::vector<std::vector<float>> channels;
    };
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. Like
    // `writeAudio`, it handles one or two channels.
    Audio readAudio(const std::string& name) const
    {
        Audio a;
        AudioFileReader r;
        std::string error;
        EXPECT_TRUE(r.open(file(name), error)) << error;
        a.info = r.info();
        a.channels.assign(static_cast<std::size_t>(a.info.channels), std::vector<float>(a.info.frames));
        float* p[2] = {a.channels[0].data(), a.info.channels > 1 ? a.channels[1].data() : nullptr};
        r.read(p, static_cast<int>(a.info.frames));
        return a;
    }

    // Counts files and folders directly in `dir`, which is how tests notice a temporary file left
    // behind.
    std::size_t entries() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
    }
};

/** The value of a top-level or nested JSON field, as text. */
inline std::string jsonField(const std::string& json, const std::string& key)
{
    // The first match in the text wins, whatever its nesting. A string keeps its quotes, so a mode
    // reads as "\"talk\"" in the tests; `true`, arrays and objects do not match. The key goes into
    // the expression unescaped and must hold no special characters.
    std::smatch m;
    if (std::regex_search(json, m, std::regex("\"" + key + "\": (\"[^\"]*\"|[-0-9.e+]+|null)")))
        return m[1];
    // A missing field gives an empty string, on which `std::stod` and `std::stoi` throw and so
    // fail the test.
    return {};
}

} // namespace velsa::testsupport
