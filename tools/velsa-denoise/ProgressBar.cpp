/*
 * Redraws one terminal line with a carriage return whenever the whole percentage changes.
 */
#include "tools/velsa-denoise/ProgressBar.h"

#include <algorithm>
#include <iomanip>
#include <utility>

namespace velsa::tool
{

ProgressBar::ProgressBar(std::ostream& err, bool enabled, std::string label)
    : err(err), enabled(enabled), label(std::move(label))
{
}

ProgressBar::~ProgressBar()
{
    // A bar that was never drawn leaves nothing to erase.
    if (enabled && shown >= 0)
        err << "\r\033[K" << std::flush;
}

void ProgressBar::update(std::int64_t done, std::int64_t total)
{
    if (!enabled)
        return;
    // Multiplying before dividing keeps the fraction in integer arithmetic. An empty total counts
    // as complete; 42 percent fills 42 * 30 / 100 = 12 of 30 cells.
    const int percent = total > 0 ? static_cast<int>(100 * std::min(done, total) / total) : 100;
    if (percent == shown)
        return;
    shown = percent;
    const int width = 30, filled = percent * width / 100;
    err << "\r" << label << " [" << std::string(filled, '#') << std::string(width - filled, '.') << "] "
        << std::setw(3) << percent << "%" << std::flush;
}

} // namespace velsa::tool
