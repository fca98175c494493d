// The smoothed form of the spectrum analysis that the editor draws: fast attack, slower release.
#pragma once

#include "editor/SpectrumAnalyzer.h"

namespace velsa
{

struct SpectrumDisplay
{
    float level[displayBands] = {};
    float reduction[displayBands] = {};
    bool hasSignal = false;
    float lastTime = -1.0f; ///< seconds of the editor's clock at the last step; -1 before the first

    /** One step towards `values` at editor time `time` (seconds): the first step counts as 1/60 s, later ones
        as the time since the previous step, at most 0.1 s. */
    void advance(const SpectrumValues& values, float time);
};

} // namespace velsa
