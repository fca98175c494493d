// The progress bar on stderr while a file runs through the plug-in.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace velsa::tool
{

/** Where a pass reports how far it has come. */
class Progress
{
public:
    virtual ~Progress() = default;
    virtual void update(std::int64_t done, std::int64_t total) = 0;
};

/** How far `done` is along `total`, 0..100 (100 for an empty total). */
int percentDone(std::int64_t done, std::int64_t total);

/** "[#########.....................]  30%" */
std::string barText(int percent);

/** Reports nowhere. */
class NoProgress final : public Progress
{
public:
    void update(std::int64_t, std::int64_t) override {}
};

/** "label [#####.....]  42%", redrawn in place whenever the percentage changes and erased at the end.
    Draws nothing when not enabled (a quiet run, or stderr not a terminal). */
class ProgressBar final : public Progress
{
public:
    ProgressBar(std::ostream& err, bool enabled, std::string label);
    ~ProgressBar() override;
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(std::int64_t done, std::int64_t total) override;

private:
    std::ostream& err;
    bool enabled;
    std::string label;
    int shown = -1;
};

} // namespace velsa::tool
