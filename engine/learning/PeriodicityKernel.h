#pragma once

// The detector's periodicity written once over a lane type (engine/Lanes.h). Compiled for the vector
// target of the file that includes it: include it only inside the target region of PeriodicityAvx.cpp or
// PeriodicityAvx512.cpp, after every header it needs (engine/Lanes.h, engine/learning/Periodicity.h), so
// that none of theirs is compiled for the vector instructions.

namespace velsa::periodicity
{

/** activityPeriodicity with `L::lanes` lags side by side: each lane sums its lag in the order of
    correlationAtLag, and the lags are compared in their order; the lags past the last whole group run
    alone. */
template <class L> double overLanes(const double* centred, double recentEnergy) noexcept
{
    constexpr int lanes = L::lanes;
    double best = 0.0;
    alignas(64) double cross[lanes], energy[lanes];
    int lag = minLag;
    for (; lag + lanes - 1 <= maxLag; lag += lanes)
    {
        L crossSum = L::zero(), energySum = L::zero();
        for (int i = 0; i < VoiceActivity::windowSize; ++i)
        {
            const L o = L::load(centred + i + lag);
            crossSum = crossSum + L::all(centred[i]) * o;
            energySum = energySum + o * o;
        }
        crossSum.store(cross);
        energySum.store(energy);
        for (int k = 0; k < lanes; ++k)
            best = std::max(best, lagCorrelation(cross[k], energy[k], recentEnergy));
    }
    for (; lag <= maxLag; ++lag)
        best = std::max(best, correlationAtLag(centred, lag, recentEnergy));
    return best;
}

} // namespace velsa::periodicity
