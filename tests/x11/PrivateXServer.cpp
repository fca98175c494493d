/*
 * Brings up a throwaway Xvfb for the test process and takes it down again. start() writes the
 * cookie into a fresh folder, forks the server, waits on a pipe for its display number and then
 * sets the environment, so clients must connect after it returns. stop() ends the process and
 * removes the folder; start() also calls it when no number arrives.
 */
#include "tests/x11/PrivateXServer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <random>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velsa::x11test
{

namespace
{

// Limits each wait for output, not the whole start.
constexpr int startSeconds = 20;

void appendField(std::vector<unsigned char>& out, const std::string& field)
{
    // The length goes first, high byte before low: the 18 characters of the protocol name give
    // 0x00 0x12.
    out.push_back(static_cast<unsigned char>(field.size() >> 8));
    out.push_back(static_cast<unsigned char>(field.size() & 0xff));
    out.insert(out.end(), field.begin(), field.end());
}

// One authority entry for any address and any display number (family "wild", empty number), so that it can be
// written before the server has chosen its display.
bool writeCookie(const std::string& path)
{
    std::random_device random;
    std::string cookie(16, '\0');
    for (char& c : cookie)
        c = static_cast<char>(random() & 0xff);
    std::vector<unsigned char> entry{0xff, 0xff};
    appendField(entry, "");
    appendField(entry, "");
    appendField(entry, "MIT-MAGIC-COOKIE-1");
    appendField(entry, cookie);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The entry is 44 bytes: 2 for the family, 4 for two empty fields, 2 + 18 for the name and 2 +
    // 16 for the cookie. A short write counts as failure.
    const bool written = write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
    // close comes first in the test so that it runs even after a failed write.
    return close(fd) == 0 && written;
}

} // namespace

bool PrivateXServer::start(std::string& error)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "velsa-xvfb-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
    {
        error = "cannot make a folder for the cookie";
        return false;
    }
    // mkdtemp has filled in the real name; from here on stop() can remove the folder.
    folder = pattern;
    const std::string cookie = folder + "/authority";
    if (!writeCookie(cookie))
    {
        error = "cannot write the cookie";
        return false;
    }
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
    {
        error = "no pipe";
        return false;
    }
    const pid_t parent = getpid();
    server = fork();
    if (server < 0)
    {
        error = "cannot fork";
        return false;
    }
    if (server == 0)
    {
        // The server goes with the test process, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would come, so the child checks
        // for itself.
        if (getppid() != parent)
            _exit(1);
        const int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, 0);
        dup2(quiet, 1);
        dup2(quiet, 2);
        const int fd = dup(ready[1]); // without close-on-exec: Xvfb writes its display number there
        const std::string fdText = std::to_string(fd);
        execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-nolisten", "tcp", "-auth", cookie.c_str(),
               "-screen", "0", "1920x1080x24", "-br", "-noreset", static_cast<char*>(nullptr));
        // _exit skips the exit handlers inherited from the test process.
        _exit(127);
    }
    // While this copy stayed open, the death of Xvfb would not show as end of file, and the wait
    // would run its full time.
    close(ready[1]);
    std::string number;
    pollfd p{ready[0], POLLIN, 0};
    // The number may come in pieces, "12" and then "3\n"; only the newline shows that it is
    // complete.
    while (number.find('\n') == std::string::npos && poll(&p, 1, startSeconds * 1000) > 0)
    {
        char buffer[32];
        const ssize_t n = read(ready[0], buffer, sizeof(buffer));
        if (n <= 0)
            break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    close(ready[0]);
    if (number.find('\n') == std::string::npos)
    {
        error = "Xvfb did not start (scripts/setup.sh installs xvfb)";
        stop();
        return false;
    }
    char display[16];
    // "99\n" becomes ":99", as atoi stops at the newline.
    std::snprintf(display, sizeof(display), ":%d", std::atoi(number.c_str()));
    name.assign(display, std::strlen(display));
    setenv("DISPLAY", name.c_str(), 1);
    setenv("XAUTHORITY", cookie.c_str(), 1);
    return true;
}

void PrivateXServer::stop()
{
    if (server > 0)
    {
        kill(server, SIGTERM);
        int status = 0;
        // Repeats when a signal interrupts the wait, so that the child is reaped.
        while (waitpid(server, &status, 0) < 0 && errno == EINTR)
        {
        }
        // Makes a second call harmless, such as the destructor's after TearDown.
        server = -1;
    }
    if (!folder.empty())
    {
        // The file goes first because rmdir removes only an empty folder.
        unlink((folder + "/authority").c_str());
        rmdir(folder.c_str());
        folder.clear();
    }
}

void XServerEnvironment::SetUp()
{
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
}

void XServerEnvironment::TearDown()
{
    server.stop();
}

} // namespace velsa::x11test
