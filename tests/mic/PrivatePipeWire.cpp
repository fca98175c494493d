/*
 * Runs a PipeWire daemon out of a temporary folder and drives it through the command-line tools
 * pw-cli, pw-link and pw-dump, whose text output is parsed line by line. start() has to come
 * first: it makes the folder, redirects the process environment to it and spawns the daemon, and
 * the tools run later find the daemon through that environment. stop() puts the saved variables
 * back and deletes the folder. For a stream node the usual order is makePorts(), which waits for
 * the ports, then link(), which needs them to exist.
 */
#include "tests/mic/PrivatePipeWire.h"

#include "tests/mic/Processes.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace velsa::mictest
{

namespace
{

// The variables that would point a client elsewhere than at the private daemon.
const char* const steeringVariables[] = {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME",     "PIPEWIRE_RUNTIME_DIR",
                                         "PIPEWIRE_REMOTE", "PIPEWIRE_CONFIG_DIR", "PIPEWIRE_DEBUG"};

// Builds the text of daemon.conf. The rate is the sole entry in allowed-rates, and the default,
// minimum and maximum quantum are all the same number, so a client asking for another rate or
// latency cannot shift the graph's timing.
std::string daemonConfiguration(int rate, int quantum)
{
    std::ostringstream c;
    c << "context.properties = {\n"
         "    core.daemon = true\n"
         "    core.name = pipewire-0\n"
         "    support.dbus = false\n"
         "    default.clock.rate = "
      << rate << "\n    default.clock.allowed-rates = [ " << rate
      << " ]\n    default.clock.quantum = " << quantum << "\n    default.clock.min-quantum = " << quantum
      << "\n    default.clock.max-quantum = " << quantum
      << "\n}\n"
         "context.spa-libs = {\n"
         "    audio.convert.* = audioconvert/libspa-audioconvert\n"
         "    support.*       = support/libspa-support\n"
         "}\n"
         "context.modules = [\n"
         "    { name = libpipewire-module-protocol-native }\n"
         "    { name = libpipewire-module-metadata }\n"
         "    { name = libpipewire-module-spa-node-factory }\n"
         "    { name = libpipewire-module-client-node }\n"
         "    { name = libpipewire-module-access args = { } }\n"
         "    { name = libpipewire-module-adapter }\n"
         "    { name = libpipewire-module-link-factory }\n"
         "]\n"
         "context.objects = [\n"
         "    { factory = metadata args = { metadata.name = default } }\n"
         "    { factory = adapter args = { factory.name = support.null-audio-sink node.name = test-sink\n"
         "        media.class = Audio/Sink audio.position = [ MONO ] object.linger = true\n"
         "        adapter.auto-port-config = { mode = dsp monitor = true position = preserve } } }\n"
         "    { factory = adapter args = { factory.name = support.null-audio-sink node.name = test-source\n"
         "        media.class = Audio/Source/Virtual audio.position = [ MONO ] object.linger = true\n"
         "        adapter.auto-port-config = { mode = dsp position = preserve } } }\n"
         "]\n";
    return c.str();
}

} // namespace

bool PrivatePipeWire::start(int rate, int quantum, std::string& error)
{
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable
    // string; afterwards `name` holds the real path.
    std::string name = "/tmp/velsa-pipewire-XXXXXX";
    if (!mkdtemp(name.data()))
    {
        error = "cannot make a folder for the daemon";
        return false;
    }
    root = name;
    clockRate = rate;
    std::filesystem::create_directories(root + "/runtime");
    std::filesystem::create_directories(root + "/config");
    std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
    // The temporary stream is closed at the end of this statement, so the configuration is written
    // out before the daemon is spawned to read it.
    std::ofstream(root + "/daemon.conf") << daemonConfiguration(rate, quantum);

    for (const char* v : steeringVariables)
    {
        const char* value = std::getenv(v);
        // An unset variable is stored as a string of one NUL character. No environment value can
        // contain that, so stop() can tell "was unset" from "was set but empty".
        savedEnvironment.emplace_back(v, value ? value : std::string(1, '\0'));
        unsetenv(v);
    }
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
#ifdef VELSA_FOREIGN_HOST_PRELOAD
    // A sanitized plug-in needs the sanitizer's runtime first in PipeWire and the tools around it; their own
    // leaks are not ours to report.
    setenv("LD_PRELOAD", VELSA_FOREIGN_HOST_PRELOAD, 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
#endif

    // Spawned only after the environment has been changed, so that the daemon puts its socket
    // under the private runtime directory.
    daemon = spawn({"pipewire", "-c", root + "/daemon.conf"}, root + "/daemon.log");
    const bool answers = pollUntil(
        [&] {
            // A daemon that has died also ends the wait, so a bad configuration fails at once
            // instead of using up the timeout. That is why running() is tested again below.
            return !running(daemon) || run({"pw-cli", "info", "0"}).status == 0;
        });
    if (!answers || !running(daemon))
    {
        // The log has to be read before stop(), which deletes the folder it is in.
        error = "the private PipeWire daemon did not start: " + readText(root + "/daemon.log");
        if (error.size() > 600)
            error.resize(600);
        stop();
        return false;
    }
    return true;
}

// Can be called repeatedly, and the destructor relies on this: the daemon id, the saved variables
// and the folder are each reset once dealt with, so a second call finds nothing to do.
void PrivatePipeWire::stop()
{
    if (daemon > 0)
        mictest::stop(daemon);
    daemon = -1;
    for (const auto& [variable, value] : savedEnvironment)
    {
        if (value == std::string(1, '\0'))
            unsetenv(variable.c_str());
        else
            setenv(variable.c_str(), value.c_str(), 1);
    }
    savedEnvironment.clear();
    if (!root.empty())
    {
        // With an error code remove_all reports failure without throwing, which matters because
        // stop() also runs from the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        root.clear();
    }
}

// Remembers the id of the latest heading line and returns it when the wanted name turns up among
// the properties below. After "id 31, type ..." a matching node.name line gives 31. The closing
// quote in the search text keeps "test" from matching "test-sink".
int PrivatePipeWire::nodeId(const std::string& name) const
{
    // pw-cli lists "id N, type ..." and then the node's properties, one a line.
    std::istringstream lines(run({"pw-cli", "ls", "Node"}).out);
    std::string line;
    int id = -1;
    const std::string wanted = "node.name = \"" + name + "\"";
    while (std::getline(lines, line))
    {
        const auto at = line.find("id ");
        if (at != std::string::npos && line.find(", type ") != std::string::npos)
            id = std::atoi(line.c_str() + at + 3);
        else if (line.find(wanted) != std::string::npos)
            return id;
    }
    return -1;
}

std::vector<std::string> PrivatePipeWire::ports() const
{
    std::vector<std::string> names;
    std::istringstream lines(run({"pw-link", "--output", "--input"}).out);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty())
            names.push_back(line);
    return names;
}

bool PrivatePipeWire::makePorts(const std::string& name, const std::string& direction,
                                const std::vector<std::string>& positions, std::string& error) const
{
    // Positions FL and FR give the list "FL", "FR" with the quotes included, and a channel count
    // of 2.
    std::string list;
    for (const auto& p : positions)
        list += (list.empty() ? "\"" : ", \"") + p + "\"";
    const std::string config = "{ \"direction\": \"" + direction +
                               "\", \"mode\": \"dsp\", \"format\": { \"mediaType\": \"audio\", "
                               "\"mediaSubtype\": \"raw\", \"format\": \"F32P\", \"rate\": " +
                               std::to_string(clockRate) +
                               ", \"channels\": " + std::to_string(positions.size()) + ", \"position\": [ " +
                               list + " ] } }";
    const auto r = run({"pw-cli", "set-param", name, "PortConfig", config});
    if (r.status != 0)
    {
        error = "pw-cli set-param " + name + " PortConfig failed: " + r.err;
        return false;
    }
    const bool made = pollUntil(
        [&]
        {
            const auto all = ports();
            for (const auto& p : positions)
            {
                bool found = false;
                // A port counts when it starts with the node's name and a colon and ends with the
                // position, as "node:input_FL" does for FL. The size test keeps the subtraction
                // from wrapping below zero on a short port name.
                for (const auto& port : all)
                    found = found || (port.rfind(name + ":", 0) == 0 && port.size() >= p.size() &&
                                      port.compare(port.size() - p.size(), p.size(), p) == 0);
                if (!found)
                    return false;
            }
            return true;
        });
    if (!made)
        error = "the ports of " + name + " did not appear";
    return made;
}

bool PrivatePipeWire::link(const std::string& output, const std::string& input, std::string& error) const
{
    const auto r = run({"pw-link", output, input});
    if (r.status != 0)
        error = "pw-link " + output + " " + input + " failed: " + r.err;
    return r.status == 0;
}

// The value line is read inside the condition, so it is consumed even when it holds no number; the
// search then goes on from the line after it.
double PrivatePipeWire::control(const std::string& node, const std::string& name) const
{
    // pw-dump writes the Props' params as a list: the name on one line, its value on the next.
    std::istringstream lines(run({"pw-dump", node}).out);
    std::string line;
    const std::string wanted = "\"" + name + "\",";
    while (std::getline(lines, line))
        if (line.find(wanted) != std::string::npos && std::getline(lines, line))
        {
            char* end = nullptr;
            const double v = std::strtod(line.c_str(), &end);
            // strtod leaves `end` at the start when it converts nothing, which tells a missing
            // number from a real 0. A trailing comma, as in "0.5,", just ends the conversion.
            if (end != line.c_str())
                return v;
        }
    return std::numeric_limits<double>::quiet_NaN();
}

} // namespace velsa::mictest
