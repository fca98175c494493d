// The plug-in parameters the program sets from its options, found and written as a host does.
#pragma once

#include "tools/velsa-denoise/console/Failure.h"
#include "tools/velsa-denoise/console/Options.h"
#include "tools/velsa-denoise/host/PluginInstance.h"

#include "model/Parameters.h"

#include <optional>

namespace velsa::tool
{

/** The IDs of the parameters the program sets (all but Voice Sensitivity), found by their titles as the
    controller lists them. */
struct ParameterIds
{
    vst3::ParamID of[parameters::count] = {};

    /** Fails when the plug-in lists one of them under no such title. */
    Failure find(const host::PluginInstance& p);

    vst3::ParamID operator[](int index) const { return of[index]; }
};

/** Sends the options' values to an instance; values not given keep what a loaded state holds, or take the
    program's defaults when nothing was loaded (Balance, reduction 50, threshold -60 dB, range 0 dB, no
    bypass, no limit). `forceRangeDb` replaces the SFE Range. */
Failure applyParameters(host::PluginInstance& p, const ParameterIds& ids, const Options& o, bool stateLoaded,
                        std::optional<double> forceRangeDb = std::nullopt);

/** The physical value (whole numbers, dB, mode number) the plug-in reads from parameter `index` now. */
float physicalParameter(const host::PluginInstance& p, const ParameterIds& ids, int index);

} // namespace velsa::tool
