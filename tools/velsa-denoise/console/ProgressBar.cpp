/*
 * Works out a percentage, draws it as text, and keeps one bar on a terminal line by rewriting it
 * when the percentage changes.
 */
#include "tools/velsa-denoise/console/ProgressBar.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <utility>

namespace velsa::tool
{

int percentDone(std::int64_t done, std::int64_t total)
{
    // Rounds down, so 199 of 200 is 99 and 100 appears only at the end; the clamp holds a `done`
    // outside 0..total.
    return total > 0 ? static_cast<int>(100 * std::clamp<std::int64_t>(done, 0, total) / total) : 100;
}

std::string barText(int percent)
{
    // 42 % fills 1260 / 100 = 12 of 30 places. `percent` must be within 0..100, or one of the
    // string lengths turns negative.
    const int width = 30, filled = percent * width / 100;
    std::ostringstream s;
    s << "[" << std::string(filled, '#') << std::string(width - filled, '.') << "] " << std::setw(3)
      << percent << "%";
    return s.str();
}

ProgressBar::ProgressBar(std::ostream& err, bool enabled, std::string label)
    : err(err), enabled(enabled), label(std::move(label))
{
}

ProgressBar::~ProgressBar()
{
    // `shown` is still -1 when nothing was drawn, and then there is no line to erase.
    if (enabled && shown >= 0)
        err << "\r\033[K" << std::flush;
}

void ProgressBar::update(std::int64_t done, std::int64_t total)
{
    if (!enabled)
        return;
    const int percent = percentDone(done, total);
    if (percent == shown)
        return;
    shown = percent;
    err << "\r" << label << " " << barText(percent) << std::flush;
}

} // namespace velsa::tool
