// Many files with the same settings: each INPUT into the output folder, several at once.
#pragma once

#include "tools/velsa-denoise/run/Job.h"

#include <ostream>
#include <string>
#include <vector>

namespace velsa::tool
{

/** A job of a batch: where it writes its input; `refused` says why it does not, when it does not (without the
    input's name). */
struct BatchJob
{
    std::string input;
    std::string output;
    std::string refused;
};

/** OUTDIR/<the input's name> for each input, with .wav for its extension where it is written as WAV instead
    of its own format: an MP3, or any input with --float. An output that is an input, a file the run reads
    (--learn, --state-in) or another input's output is refused. */
std::vector<BatchJob> planBatch(const Options& options);

/** Processes every input of `run.options`, `jobs` at a time (one a processor for 0), with one line a job on
    `err` (`terminal`: stderr is one) and a summary; --json and --report lines go to `out` in the order of the
    inputs. Returns 0 when every job was done, 1 when any failed, 2 when the folder cannot be made. */
int runBatch(RunContext& run, std::ostream& out, std::ostream& err, bool terminal);

} // namespace velsa::tool
