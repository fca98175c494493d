// A PipeWire daemon of the test's own: its own XDG_RUNTIME_DIR and configuration, a null audio sink and
// source, a fixed rate and quantum, and no session manager, so the test makes ports and links itself.
// While it runs, this process's environment points PipeWire's clients (and the tool) at it.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace velsa::mictest
{

class PrivatePipeWire
{
public:
    PrivatePipeWire() = default;
    ~PrivatePipeWire() { stop(); }
    PrivatePipeWire(const PrivatePipeWire&) = delete;
    PrivatePipeWire& operator=(const PrivatePipeWire&) = delete;

    /** Starts the daemon at `rate` Hz with every cycle `quantum` samples long, and waits until it answers.
        False, with `error` set, when it cannot be started. */
    bool start(int rate, int quantum, std::string& error);
    void stop();

    /** The daemon's folder: its runtime directory, configuration and log, and room for the test's files. */
    const std::string& folder() const { return root; }

    /** The id of the node named `name`, or -1. */
    int nodeId(const std::string& name) const;
    /** The names of all ports, as pw-link lists them ("node:port"). */
    std::vector<std::string> ports() const;
    /** Gives the stream node `name` one DSP port per channel of `positions` ("MONO", or "FL", "FR") in
        `direction` ("Input" or "Output"), as a session manager would, and waits until they exist. */
    bool makePorts(const std::string& name, const std::string& direction,
                   const std::vector<std::string>& positions, std::string& error) const;
    bool link(const std::string& output, const std::string& input, std::string& error) const;
    /** The value of control `name` in the Props of node `node` (a filter chain's "label:port"); NaN when
        it is not there. */
    double control(const std::string& node, const std::string& name) const;

private:
    pid_t daemon = -1;
    std::string root;
    int clockRate = 0;
    std::vector<std::pair<std::string, std::string>> savedEnvironment;
};

} // namespace velsa::mictest
