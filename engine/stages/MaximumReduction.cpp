/*
 * Keeps the de-noised signal from falling too far below the dry input, one frame at a time. Each
 * frame delays the dry samples through a ring, updates smoothed energies, advances the limit ramp
 * and solves for the share m of dry signal to mix in. Preparation comes first, as it clears the
 * stage, then a limit, then the frames.
 */
#include "engine/stages/MaximumReduction.h"
#include "engine/maths/ExpLog.h"
#include "engine/maths/Power.h"

#include <algorithm>
#include <cmath>

namespace velsa
{

bool MaximumReduction::prepare(double sampleRate) noexcept
{
    *this = MaximumReduction{};
    if (!std::isfinite(sampleRate) || sampleRate <= 0.0)
        return false;
    // At 48 kHz the time constant is 720 frames and the coefficient about 0.00139.
    smoothing = 1.0 - maths::exp(-1.0 / (0.015 * sampleRate));
    return true;
}

void MaximumReduction::setLimit(float reductionDb, int rampLength) noexcept
{
    const int r = std::isfinite(reductionDb) ? (int)std::clamp(reductionDb, 0.0f, 60.0f) : 60;
    // 20 dB gives 0.1 and 0 dB gives 1, which passes the dry signal; 60 gives 0, not 0.001.
    const double limit = r > 59 ? 0.0 : maths::pow(10.0, -r * 0.05);
    if (!initialised)
    {
        initialised = true;
        limitCurrent = limitTarget = limit;
        return;
    }
    if (limit != limitTarget)
    {
        rampLeft = std::max(1, rampLength);
        limitStep = (limit - limitCurrent) / rampLeft;
        limitTarget = limit;
    }
}

void MaximumReduction::process(const float* dry, float* wet, float* alignedDry, int channels,
                               int delay) noexcept
{
    channels = std::clamp(channels, 1, maxChannels);
    delay = std::clamp(delay, 0, historyLength - 1);
    // Adding historyLength keeps the remainder non-negative: writeIndex 3 with delay 10 reads slot
    // 57.
    const int readIndex = (writeIndex - delay + historyLength) % historyLength;

    double sdd = 0.0, sww = 0.0, sdw = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        dryHistory[c][writeIndex] = std::isfinite(dry[c]) ? dry[c] : 0.0f;
        const double a = dryHistory[c][readIndex];
        const double w = wet[c];
        alignedDry[c] = (float)a;
        sdd += a * a;
        sww += w * w;
        sdw += a * w;
    }
    writeIndex = (writeIndex + 1) % historyLength;

    dryEnergy += (sdd - dryEnergy) * smoothing;
    wetEnergy += (sww - wetEnergy) * smoothing;
    crossEnergy += (sdw - crossEnergy) * smoothing;

    if (rampLeft > 0)
    {
        limitCurrent += limitStep;
        if (--rampLeft == 0)
            limitCurrent = limitTarget;
    }

    const double limit = limitCurrent;
    double m = 0.0;
    if (limit >= 1.0)
        m = 1.0;
    else if (limit > 0.0)
    {
        // Mixing in m changes the energy to wetEnergy + 2 b m + d m^2, which is set equal to
        // limit^2 dryEnergy. With dry energy 1, no wet signal and limit 0.1, m is 0.1.
        const double e = limit * limit * dryEnergy - wetEnergy;
        // This is the smoothed energy of dry minus wet; rounding alone could take it below 0.
        const double d = std::max(0.0, dryEnergy + wetEnergy - 2.0 * crossEnergy);
        if (e > 0.0 && d > 1e-30)
        {
            // Positive root of d m^2 + 2 b m - e = 0, written to avoid cancellation.
            const double b = crossEnergy - wetEnergy;
            const double root = std::sqrt(b * b + e * d);
            // Each branch adds terms of like sign; root - b would lose digits for a large positive
            // b.
            m = b > 0.0 ? e / (b + root) : (root - b) / d;
            m = std::clamp(m, 0.0, 1.0);
        }
    }

    double so = 0.0;
    if (m >= 1.0)
    {
        for (int c = 0; c < channels; ++c)
        {
            wet[c] = alignedDry[c];
            so += (double)wet[c] * wet[c];
        }
    }
    else if (m > 0.0)
    {
        for (int c = 0; c < channels; ++c)
        {
            const double a = alignedDry[c];
            const double w = wet[c];
            wet[c] = (float)((a - w) * m + w);
            so += (double)wet[c] * wet[c];
        }
    }
    else
        so = sww;
    outputEnergy += (so - outputEnergy) * smoothing;
}

} // namespace velsa
