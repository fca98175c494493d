// The progress bar on stderr while a file runs through the plug-in.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace velsa::tool
{

/** "label [#####.....]  42%", redrawn in place whenever the percentage changes and erased at the end.
    Draws nothing when not enabled (a quiet run, or stderr not a terminal). */
class ProgressBar
{
public:
    ProgressBar(std::ostream& err, bool enabled, std::string label);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(std::int64_t done, std::int64_t total);

private:
    std::ostream& err;
    bool enabled;
    std::string label;
    int shown = -1;
};

} // namespace velsa::tool
