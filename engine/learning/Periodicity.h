#pragma once

#include "engine/learning/VoiceActivity.h"

#include <algorithm>
#include <cmath>

// The detector's periodicity measure, the parts its scalar and vector forms share.

namespace velsa::periodicity
{

inline constexpr int minLag = 16;  ///< 2 ms at 8 kHz: 500 Hz
inline constexpr int maxLag = 128; ///< 16 ms: 62.5 Hz

/** The normalised correlation of a lag from its sums. */
inline double lagCorrelation(double cross, double olderEnergy, double recentEnergy) noexcept
{
    return cross / std::sqrt(std::max(1e-30, recentEnergy * olderEnergy));
}

/** The correlation at one lag, summed in sample order. */
inline double correlationAtLag(const double* centred, int lag, double recentEnergy) noexcept
{
    double cross = 0.0, energy = 0.0;
    for (int i = 0; i < VoiceActivity::windowSize; ++i)
    {
        const double o = centred[i + lag];
        cross += centred[i] * o;
        energy += o * o;
    }
    return lagCorrelation(cross, energy, recentEnergy);
}

} // namespace velsa::periodicity
