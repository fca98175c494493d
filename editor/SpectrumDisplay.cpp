/*
 * Moves each displayed band part of the way to its new value, by a share computed from the elapsed
 * time.
 */
#include "editor/SpectrumDisplay.h"

#include <algorithm>
#include <cmath>

namespace velsa
{

void SpectrumDisplay::advance(const SpectrumValues& v, float time)
{
    const float dt = lastTime < 0.0f ? 1.0f / 60.0f : std::clamp(time - lastTime, 0.0f, 0.1f);
    lastTime = time;
    // The exponential makes the speed independent of the frame rate: a step of 1/60 s covers about
    // 49 % of a rise.
    const float attack = 1.0f - std::exp(-dt / 0.025f);
    const float levelRelease = 1.0f - std::exp(-dt / 0.2f);
    const float reductionRelease = 1.0f - std::exp(-4.0f * dt);
    for (int j = 0; j < displayBands; ++j)
    {
        level[j] += (v.level[j] - level[j]) * (v.level[j] > level[j] ? attack : levelRelease);
        reduction[j] +=
            (v.reduction[j] - reduction[j]) * (v.reduction[j] > reduction[j] ? attack : reductionRelease);
    }
    hasSignal = v.hasSignal;
}

} // namespace velsa
