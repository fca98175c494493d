/*
 * Carries the program's options into plug-in parameters. ParameterIds::find maps the program's
 * indices to the plug-in's IDs by title and must succeed before the other two functions use them.
 * applyParameters turns each value into the normalized range and sets it on the instance, where it
 * also waits for the next processed block.
 */
#include "tools/velsa-denoise/host/PluginParameters.h"

#include "engine/MainDenoiser.h"

#include <string_view>

namespace velsa::tool
{
namespace
{
// IDs are looked up for these indices alone; the slot of an index not listed here stays 0 and must
// not be used.
constexpr int setByTheProgram[] = {parameters::noiseReduction, parameters::sfeThreshold,
                                   parameters::sfeRange,       parameters::denoiseMode,
                                   parameters::bypass,         parameters::maximumReduction};
} // namespace

Failure ParameterIds::find(const host::PluginInstance& p)
{
    for (const int index : setByTheProgram)
    {
        const std::u16string_view title = parameters::names[index];
        const auto found = p.parameterId(title);
        if (!found)
            return failed("the plug-in has no parameter \"" + host::toUtf8(title.data(), title.size()) +
                          "\"");
        of[index] = *found;
    }
    return {};
}

Failure applyParameters(host::PluginInstance& p, const ParameterIds& ids, const Options& o, bool stateLoaded,
                        std::optional<double> forceRangeDb)
{
    using namespace parameters;
    // A value given goes to the plug-in as is; one not given keeps a loaded state's or takes the default.
    auto send = [&](int index, std::optional<double> normalized, double physicalDefault) -> bool
    {
        // Nothing is sent, which counts as success. With no reduction given, a loaded state keeps
        // its own, while a fresh instance gets 50 converted to the normalized scale.
        if (!normalized && stateLoaded)
            return true;
        return p.setParameter(ids[index],
                              normalized ? *normalized : normalizedOnScale(index, physicalDefault));
    };
    // Passes "not given" on as an empty value, so that send can still tell it from a real one.
    auto onScale = [](int index, std::optional<double> physical) -> std::optional<double>
    { return physical ? std::optional<double>(normalizedOnScale(index, *physical)) : std::nullopt; };
    const std::optional<double> mode = o.mode ? std::optional<double>(*o.mode) : std::nullopt;
    // The plug-in's controller converts this limit itself, so the value is already normalized and
    // skips onScale.
    const std::optional<double> maximum =
        o.maxReductionDb ? std::optional<double>(p.controller()->plainParamToNormalized(ids[maximumReduction],
                                                                                        *o.maxReductionDb))
                         : std::nullopt;
    // The chain stops at the first refusal, and values sent before it stay set. A forced range
    // wins over both the option and a loaded state. Bypass can only be switched on here: without
    // the option, a loaded state's bypass remains.
    const bool ok = send(denoiseMode, onScale(denoiseMode, mode), balanceMode) &&
                    send(noiseReduction, onScale(noiseReduction, o.reduction), 50.0) &&
                    send(sfeThreshold, onScale(sfeThreshold, o.sfeThresholdDb), -60.0) &&
                    send(sfeRange, onScale(sfeRange, forceRangeDb ? forceRangeDb : o.sfeRangeDb), 0.0) &&
                    send(bypass, o.bypass ? std::optional<double>(1.0) : std::nullopt, 0.0) &&
                    send(maximumReduction, maximum, 60.0);
    return ok ? Failure{} : failed("the plug-in refused a parameter value");
}

float physicalParameter(const host::PluginInstance& p, const ParameterIds& ids, int index)
{
    return parameters::physicalValue(index, p.parameter(ids[index]));
}

} // namespace velsa::tool
