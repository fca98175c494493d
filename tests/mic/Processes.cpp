/*
 * Starts child programs with fork and execvp and looks after them until they are reaped. A
 * foreground run collects both output streams through pipes, then waits for the exit status. A
 * background child is known only by its process id: the check for life and the stop both go
 * through waitpid, which gives the status out once, so they discard it.
 */
#include "tests/mic/Processes.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velsa::mictest
{

namespace
{

// The pointers borrow from `argv`, which must outlive the result; execvp needs the closing null.
std::vector<char*> argvOf(const std::vector<std::string>& argv)
{
    std::vector<char*> v;
    for (const auto& a : argv)
        v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    return v;
}

// Exit code 3 gives 3; death by SIGKILL (9) gives 137.
int statusOf(int raw)
{
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    return WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
}

} // namespace

RunResult run(const std::vector<std::string>& argv)
{
    int out[2], err[2];
    RunResult r;
    // Close-on-exec, so that only the two ends moved onto stdout and stderr reach the program: a daemon it
    // leaves running must not hold the pipes open.
    if (pipe2(out, O_CLOEXEC) != 0)
        return r;
    if (pipe2(err, O_CLOEXEC) != 0)
    {
        close(out[0]);
        close(out[1]);
        return r;
    }
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
        dup2(null, 0);
        // dup2 clears close-on-exec on the copy, so descriptors 1 and 2 survive execvp while the
        // originals close.
        dup2(out[1], 1);
        dup2(err[1], 2);
        auto v = argvOf(argv);
        execvp(v[0], v.data());
        // Reached only when execvp fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // While the parent held a write end, its own reads would never see end of file.
    close(out[1]);
    close(err[1]);
    // Both pipes read together, so that a child filling one of them never waits on the other.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&r.out, &r.err};
    int open = 2;
    while (open > 0)
    {
        if (::poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i)
        {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0)
                texts[i]->append(buffer, static_cast<size_t>(n));
            else
            {
                close(fds[i].fd);
                // poll skips negative descriptors, so the finished pipe stays in the array
                // harmlessly.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int raw = 0;
    // After a failed fork both pipes end at once and the status stays -1.
    if (pid > 0 && waitpid(pid, &raw, 0) == pid)
        r.status = statusOf(raw);
    return r;
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& logPath)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        dup2(null, 0);
        dup2(log, 1);
        dup2(log, 2);
        auto v = argvOf(argv);
        execvp(v[0], v.data());
        _exit(127);
    }
    return pid;
}

bool running(pid_t pid)
{
    if (pid <= 0)
        return false;
    int raw = 0;
    // 0 means not ended yet; a child reaped earlier gives -1, so repeated calls keep answering
    // false.
    return waitpid(pid, &raw, WNOHANG) == 0;
}

void stop(pid_t pid)
{
    if (!running(pid))
        return;
    kill(pid, SIGTERM);
    if (!pollUntil([&] { return !running(pid); }, 20.0))
    {
        kill(pid, SIGKILL);
        int raw = 0;
        waitpid(pid, &raw, 0);
    }
}

bool pollUntil(const std::function<bool()>& done, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        if (done())
            return true;
        // Asks once more, as the condition may have come true during the last sleep.
        if (std::chrono::steady_clock::now() > end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace velsa::mictest
