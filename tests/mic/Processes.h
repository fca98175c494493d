// Child processes for the microphone tests: programs run to the end with their output captured, and
// programs left running in the background, each stopped again by its own id.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace velsa::mictest
{

struct RunResult
{
    int status = -1; ///< exit status; 128 + the signal for a program that was killed
    std::string out;
    std::string err;
};

/** Runs `argv` to its end with this process's environment. */
RunResult run(const std::vector<std::string>& argv);

/** Starts `argv` in the background, its output appended to `logPath`. -1 when it cannot be started. */
pid_t spawn(const std::vector<std::string>& argv, const std::string& logPath);

/** Whether the child `pid` still runs (and reaps it when it has ended). */
bool running(pid_t pid);

/** Ends the child `pid`: SIGTERM, then SIGKILL if it outlives a generous wait. */
void stop(pid_t pid);

/** Calls `done` every 50 ms until it returns true or `seconds` have passed; the last answer. Generous
    limits: the tests run on loaded machines, and a wait that ends early costs nothing. */
bool pollUntil(const std::function<bool()>& done, double seconds = 30.0);

/** The whole text of a file; empty when it cannot be read. */
std::string readText(const std::string& path);

} // namespace velsa::mictest
