// What --info prints: the module's factory and class records, the buses, latency and parameters.
#pragma once

#include "tools/velsa-denoise/console/Failure.h"
#include "tools/velsa-denoise/host/PluginModule.h"

#include <ostream>

namespace velsa::tool
{

/** Writes what the plug-in tells a host about itself to `out`, one record a line. */
Failure printPluginInfo(const host::PluginModule& module, const vst3::PClassInfo& effect, std::ostream& out);

} // namespace velsa::tool
