/*
 * Tells the plug-in variants apart by URI and converts control-port values to stored parameter
 * values and back.
 */
#include "lv2/Ports.h"

#include <cstring>

namespace velsa::lv2
{

int channelsOf(const char* uri) noexcept
{
    if (uri == nullptr)
        return 0;
    if (std::strcmp(uri, monoUri) == 0)
        return 1;
    return std::strcmp(uri, stereoUri) == 0 ? 2 : 0;
}

double storedFromPort(int index, float value) noexcept
{
    // The port says enabled, the parameter bypassed: 1.0 becomes 0.0 and 0.2 becomes 1.0, before
    // normalizing.
    if (index == parameters::bypass)
        value = value >= 0.5f ? 0.0f : 1.0f;
    return parameters::sanitize(index, parameters::normalizedFromPhysical(index, value));
}

float portFromStored(int index, double normalized) noexcept
{
    const float physical = parameters::physicalValue(index, normalized);
    if (index == parameters::bypass)
        return physical >= 0.5f ? 0.0f : 1.0f;
    return physical;
}

} // namespace velsa::lv2
