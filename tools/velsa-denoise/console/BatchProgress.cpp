/*
 * Prints a batch's file lines and keeps the block of running files at the bottom of a terminal up
 * to date. A started line sits in `running` as a raw pointer while the caller owns the object; its
 * updates reach redraw through changed, and finish takes it off the list before it is destroyed.
 * So a started line has to come back through finish as long as others still draw. `running` and
 * `shown` are shared under the lock, which redraw expects its caller to hold.
 */
#include "tools/velsa-denoise/console/BatchProgress.h"

#include <algorithm>

namespace velsa::tool
{
namespace
{

// More lines in progress than this are summed up in one, so that the block fits a terminal.
constexpr int mostLinesShown = 16;

} // namespace

// Quiet also turns the live block off, so on a terminal a quiet run prints its failures as plain
// lines.
BatchProgress::BatchProgress(std::ostream& err, bool live, bool quiet, int files)
    : err(err), live(live && !quiet), quiet(quiet), files(files)
{
}

BatchProgress::~BatchProgress()
{
    // Emptying the list first makes the redraw erase the bars left on screen without reading any
    // Line.
    std::lock_guard guard(lock);
    running.clear();
    if (live)
        redraw(nullptr);
}

std::string BatchProgress::prefix(int index) const
{
    const auto total = std::to_string(files);
    auto number = std::to_string(index + 1);
    // Pads to the width of the total: index 6 of 120 files gives "[  7/120] ". The min keeps the
    // unsigned subtraction from wrapping when the number is the longer one.
    number.insert(0, total.size() - std::min(total.size(), number.size()), ' ');
    return "[" + number + "/" + total + "] ";
}

void BatchProgress::Line::update(std::int64_t done, std::int64_t total)
{
    // A repeated percentage returns here without a lock or a redraw; start sets 0, so a first
    // report of 0 % draws nothing.
    const int p = percentDone(done, total);
    if (p != percent)
        owner.changed(*this, p);
}

std::unique_ptr<BatchProgress::Line> BatchProgress::start(int index, const std::string& name)
{
    std::unique_ptr<Line> line(new Line(*this, prefix(index) + name));
    std::lock_guard guard(lock);
    line->percent = 0;
    if (live)
    {
        running.push_back(line.get());
        redraw(nullptr);
    }
    return line;
}

void BatchProgress::changed(Line& line, int percent)
{
    std::lock_guard guard(lock);
    line.percent = percent;
    if (live)
        redraw(nullptr);
}

void BatchProgress::finish(std::unique_ptr<Line> line, bool failed, const std::string& text)
{
    std::lock_guard guard(lock);
    running.erase(std::remove(running.begin(), running.end(), line.get()), running.end());
    const auto final = line->label + ": " + text;
    if (live)
        redraw(&final);
    else if (!quiet || failed)
        err << final << "\n" << std::flush;
}

void BatchProgress::refuse(int index, const std::string& text)
{
    // Does not look at `quiet`, because a refused file counts as a failure.
    std::lock_guard guard(lock);
    const auto final = prefix(index) + text;
    if (live)
        redraw(&final);
    else
        err << final << "\n" << std::flush;
}

void BatchProgress::summary(const std::string& text)
{
    std::lock_guard guard(lock);
    if (live)
        redraw(&text);
    else if (!quiet)
        err << text << "\n" << std::flush;
}

void BatchProgress::redraw(const std::string* finished)
{
    // Back to the first line in progress, then everything from there down again.
    if (shown > 0)
        err << "\r\033[" << shown << "A";
    if (finished != nullptr)
        err << "\033[K" << *finished << "\n";
    const int count = static_cast<int>(running.size());
    // The summing line takes one of the 16 places: 20 running files give 15 bars and "... and 5
    // more", so `shown` becomes 16.
    const int drawn = count > mostLinesShown ? mostLinesShown - 1 : count;
    for (int i = 0; i < drawn; ++i)
        err << "\033[K" << running[static_cast<std::size_t>(i)]->label << " "
            << barText(running[static_cast<std::size_t>(i)]->percent) << "\n";
    if (drawn < count)
        err << "\033[K  ... and " << count - drawn << " more\n";
    // Erases what is left of a longer block, such as the old bars when nothing is running any
    // more.
    err << "\033[J" << std::flush;
    shown = std::min(count, mostLinesShown);
}

} // namespace velsa::tool
