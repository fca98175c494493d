/*
 * Plans an output for each input, then works through the plan on several threads. The whole plan
 * exists before the first job starts, so clashing names are found before a file is written.
 * Workers draw indices from one atomic counter and write only the result slot of the index they
 * drew, which is why `results` needs no lock. Once they are joined, the calling thread counts the
 * slots and prints JSON or report lines in input order, whatever order the jobs ended in.
 */
#include "tools/velsa-denoise/run/Batch.h"

#include "tools/velsa-denoise/audio/AudioFiles.h"
#include "tools/velsa-denoise/console/BatchProgress.h"
#include "tools/velsa-denoise/system/PlatformFiles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace velsa::tool
{
namespace
{

namespace fs = std::filesystem;

// `done` starts false and is set only after a run without a failure, so a refused job counts among
// the failed without further marking.
struct JobResult
{
    Failure failure;
    JobOutcome outcome;
    bool done = false;
};

// One decimal below 100 s, none from there on: 12.34 gives "12.3 s", 250.4 gives "250 s".
std::string seconds(double s)
{
    char text[32];
    std::snprintf(text, sizeof text, s < 100 ? "%.1f s" : "%.0f s", s);
    return text;
}

} // namespace

std::vector<BatchJob> planBatch(const Options& o)
{
    std::vector<BatchJob> jobs;
    const fs::path folder = filePath(o.outputFolder);
    for (const auto& input : o.inputs)
    {
        BatchJob f{input, {}, {}};
        fs::path name = filePath(input).filename();
        // What is not written in the input's own format is written as WAV: MP3, and anything as float.
        const auto format = formatForName(input);
        // With float output "a.flac" becomes "a.wav", while a name whose format is unknown keeps
        // its extension here.
        if (format == FileFormat::mp3 || (o.floatOutput && format && format != FileFormat::wav))
            name.replace_extension(".wav");
        f.output = utf8Of(folder / name);
        // A path that ends in a separator has an empty file name, and the output would be the
        // folder itself. The first reason found stands, since the later checks run only while
        // `refused` is empty.
        if (name.empty())
            f.refused = "not a file name";
        // The input itself is among those compared, so an output folder that is the input's own
        // folder is caught too.
        for (const auto& other : o.inputs)
            if (f.refused.empty() && sameFile(f.output, other))
                f.refused = "its output " + f.output + " would replace the input " + other;
        for (const auto* other : {&o.learnFile, &o.stateIn})
            if (f.refused.empty() && !other->empty() && sameFile(f.output, *other))
                f.refused = "its output " + f.output + " would replace " + *other;
        // Only jobs that were not refused claim their output. Of "x/a.wav" and "y/a.wav" the first
        // keeps "a.wav" and the second is refused.
        for (const auto& earlier : jobs)
            if (f.refused.empty() && earlier.refused.empty() && sameFile(f.output, earlier.output))
                f.refused = "its output " + f.output + " is already the output of " + earlier.input;
        jobs.push_back(std::move(f));
    }
    return jobs;
}

int runBatch(RunContext& run, std::ostream& out, std::ostream& err, bool terminal)
{
    const Options& o = run.options;
    std::error_code ec;
    const fs::path folder = filePath(o.outputFolder);
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec))
    {
        err << "velsa-denoise: " << o.outputFolder << ": not a folder, and none can be made there\n";
        return exitBadInput;
    }
    const auto plan = planBatch(o);
    const int count = static_cast<int>(plan.size());
    // The processor count may be reported as 0, hence the floor of 1. Three files with `jobs` at 8
    // give 3.
    const int atOnce = std::min(
        count, o.jobs > 0 ? o.jobs : std::max(1, static_cast<int>(std::thread::hardware_concurrency())));

    const auto began = std::chrono::steady_clock::now();
    std::vector<JobResult> results(plan.size());
    {
        BatchProgress display(err, terminal, o.quiet, count);
        std::atomic<int> next{0};
        auto work = [&]
        {
            for (int i = next++; i < count; i = next++)
            {
                const auto& f = plan[static_cast<std::size_t>(i)];
                auto& r = results[static_cast<std::size_t>(i)];
                if (!f.refused.empty())
                {
                    r.failure = badInput(f.input + ": " + f.refused);
                    display.refuse(i, f.input + ": failed: " + f.refused);
                    continue;
                }
                auto line = display.start(i, f.input);
                const auto t0 = std::chrono::steady_clock::now();
                // An exception that left a thread's function would end the whole program, so it
                // becomes this job's failure and the worker goes on to the next index.
                try
                {
                    r.failure = runJob(run, f.input, f.output, *line, r.outcome);
                }
                catch (const std::exception& e)
                {
                    r.failure = failed(f.input + ": " + e.what());
                }
                const double took =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                r.done = !r.failure;
                const auto& s = r.outcome.summary;
                // The line names the input already.
                auto reason = r.failure.message;
                if (reason.rfind(f.input + ": ", 0) == 0)
                    reason.erase(0, f.input.size() + 2);
                display.finish(std::move(line), !r.done,
                               r.done ? "done, " + seconds(double(s.frames) / s.sampleRate) +
                                            " of audio in " + seconds(took) + ", to " + f.output
                                      : "failed: " + reason);
            }
        };
        // The calling thread is a worker too, so 4 at once means 3 threads made here.
        std::vector<std::thread> workers;
        for (int j = 1; j < atOnce; ++j)
            workers.emplace_back(work);
        work();
        for (auto& w : workers)
            w.join();

        int done = 0;
        double audio = 0;
        for (const auto& r : results)
            if (r.done)
            {
                ++done;
                audio += double(r.outcome.summary.frames) / r.outcome.summary.sampleRate;
            }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        char line[256];
        std::snprintf(line, sizeof line,
                      "velsa-denoise: %d of %d files done, %d failed; %.1f min of audio in %s (%d at a time)",
                      done, count, count - done, audio / 60, seconds(wall).c_str(), atOnce);
        display.summary(line);
    }

    bool anyFailed = false;
    for (std::size_t i = 0; i < plan.size(); ++i)
    {
        const auto& r = results[i];
        anyFailed = anyFailed || !r.done;
        // JSON takes precedence over the text report and has a line for failed jobs as well; the
        // text report covers finished jobs only.
        if (o.json)
        {
            if (r.done)
                writeJsonSummary(out, r.outcome.summary);
            else
                writeJsonFailure(out, plan[i].input, plan[i].output, r.failure.message);
        }
        else if (o.report && r.done)
            out << plan[i].input << ": " << reportText(r.outcome.summary.report) << "\n";
    }
    return anyFailed ? exitFailed : exitOk;
}

} // namespace velsa::tool
