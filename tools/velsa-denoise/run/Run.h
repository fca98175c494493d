// The velsa-denoise program: a host that runs files through the plug-in module.
#pragma once

#include "tools/velsa-denoise/console/Failure.h"
#include "tools/velsa-denoise/console/Options.h"

#include <ostream>

namespace velsa::tool
{

/** Runs the program with parsed options. `out` gets --info, --json and --report, `err` the "velsa-denoise:
   ..." error line, a batch's lines and, when `terminal` says it is a terminal and the run is not quiet, the
    progress bars. Returns the exit status. */
int run(const Options& options, std::ostream& out, std::ostream& err, bool terminal);

} // namespace velsa::tool
