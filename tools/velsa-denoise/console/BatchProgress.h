// What a batch shows on stderr: one line a file and a summary. On a terminal the files in progress have a bar
// each at the bottom, redrawn in place; a finished file's line goes above them for good. Elsewhere a file's
// line appears when it is finished. Its methods may be called from any thread.
#pragma once

#include "tools/velsa-denoise/console/ProgressBar.h"

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace velsa::tool
{

class BatchProgress
{
public:
    /** `live`: stderr is a terminal; `quiet`: only the lines of files that failed. */
    BatchProgress(std::ostream& err, bool live, bool quiet, int files);
    ~BatchProgress();
    BatchProgress(const BatchProgress&) = delete;
    BatchProgress& operator=(const BatchProgress&) = delete;

    class Line final : public Progress
    {
    public:
        void update(std::int64_t done, std::int64_t total) override;

    private:
        friend class BatchProgress;
        Line(BatchProgress& owner, std::string label) : owner(owner), label(std::move(label)) {}
        BatchProgress& owner;
        std::string label;
        int percent = -1;
    };

    /** The line of file `index` (0-based, in the order given), from its start. */
    std::unique_ptr<Line> start(int index, const std::string& name);
    /** Ends a started line with its final text. */
    void finish(std::unique_ptr<Line> line, bool failed, const std::string& text);
    /** The final line of a file that never started. */
    void refuse(int index, const std::string& text);
    /** The line after all files. */
    void summary(const std::string& text);

private:
    std::string prefix(int index) const;
    void changed(Line& line, int percent);
    /** Prints `finished` for good, then the lines in progress; under `lock`. */
    void redraw(const std::string* finished);

    std::ostream& err;
    bool live, quiet;
    int files;
    std::mutex lock;
    std::vector<Line*> running; ///< under `lock`, in the order they started
    int shown = 0;              ///< lines of progress on the screen below the finished ones; under `lock`
};

} // namespace velsa::tool
