// The velsa-denoise program: a host that runs one file through the plug-in module.
#pragma once

#include "tools/velsa-denoise/Failure.h"
#include "tools/velsa-denoise/Options.h"

#include <ostream>

namespace velsa::tool
{

/** Runs the program with parsed options. `out` gets --info and --json, `err` the "velsa-denoise: ..."
    error line and, when `progressBar` is set, the progress bar. Returns the exit status. */
int run(const Options& options, std::ostream& out, std::ostream& err, bool progressBar);

} // namespace velsa::tool
