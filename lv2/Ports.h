// The outside of the LV2 plug-ins, for the plug-in and its UI alike: URIs, port indices and how a control
// port's value maps to a parameter's stored value.
#pragma once

#include "model/Parameters.h"

namespace velsa::lv2
{

inline constexpr const char* monoUri = "urn:orvane:velsa-de-noise:mono";
inline constexpr const char* stereoUri = "urn:orvane:velsa-de-noise:stereo";
inline constexpr const char* uiUri = "urn:orvane:velsa-de-noise:ui";
/** The state key under which the state chunk is saved. */
inline constexpr const char* chunkKeyUri = "urn:orvane:velsa-de-noise#chunk";

/** Ports after the audio ports, in index order. The first seven carry the parameters of the same index. */
enum ControlPort
{
    noiseReductionPort,
    voiceSensitivityPort,
    sfeThresholdPort,
    sfeRangePort,
    denoiseModePort,
    enabledPort,
    maximumReductionPort,
    relearnPort,
    latencyPort,
    reductionPort,
    controlPort,
    notifyPort,
    controlPortCount
};
static_assert(enabledPort == parameters::bypass && maximumReductionPort == parameters::maximumReduction);

/** Channel count of the plug-in `uri`: 1 or 2, 0 when it is not one of ours. */
int channelsOf(const char* uri) noexcept;

/** Index of control port `port` when the plug-in has `channels` channels: audio inputs, then outputs first.
 */
constexpr int portIndex(int channels, int port) noexcept
{
    return 2 * channels + port;
}

/** Stored (normalized) value of parameter `index` for control-port value `value`: physical units, except the
    enabled port, whose sense is the bypass parameter's inverted. */
double storedFromPort(int index, float value) noexcept;

/** The control-port value that shows stored value `normalized` of parameter `index`. */
float portFromStored(int index, double normalized) noexcept;

} // namespace velsa::lv2
