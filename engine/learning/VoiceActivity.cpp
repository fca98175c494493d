/*
 * Turns raw input, one sample at a time, into a running verdict on whether the audio looks like
 * noise. Each push credits time to the previous verdict, averages the input down to 8 kHz, applies
 * two high-pass stages and fills a ring. Once the ring is full, every 40th decimated sample
 * compares its newer and older halves by periodicity and energy. reset must run first, since push
 * divides by the sample rate it sets.
 */
#include "engine/learning/VoiceActivity.h"

#include "engine/CpuFeatures.h"
#include "engine/learning/Periodicity.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace velsa
{
namespace
{
constexpr double kDcBlock = 0.9391013674242926; // exp(-2 pi 80 / 8000): an 80 Hz corner at 8 kHz
} // namespace

void VoiceActivity::reset(double rate) noexcept
{
    // Cleared bytewise so that copies compare equal, padding included.
    static_assert(std::is_trivially_copyable_v<VoiceActivity>);
    std::memset(static_cast<void*>(this), 0, sizeof(VoiceActivity));
    sampleRate = rate;
    vectorLevel = cpu::active().level();
}

void VoiceActivity::push(double x) noexcept
{
    if (activeSeconds >= 20.0 || noiseSeconds >= 4.0)
        return;
    const double dt = 1.0 / sampleRate;
    if (active)
    {
        activeSeconds += dt;
        if (noiseLike && hold <= 0.0)
            noiseSeconds += dt;
    }
    decimationSum += x;
    decimationCount += 1;
    hold = std::max(0.0, hold - dt);

    // At 44.1 kHz each step adds about 0.181, so a decimated sample averages 5 or 6 inputs; the
    // remainder carries over and keeps the mean rate at 8 kHz.
    decimationPhase += 8000.0 / sampleRate;
    if (decimationPhase < 1.0)
        return;
    decimationPhase -= 1.0;
    const double v = decimationSum / decimationCount;
    const double s1 = kDcBlock * (stage1Output + v - stage1Input);
    stage1Input = v;
    stage1Output = s1;
    const double s2 = kDcBlock * (stage2Output + s1 - stage2Input);
    stage2Input = s1;
    stage2Output = s2;
    history[writeIndex] = s2;
    writeIndex = (writeIndex + 1) % ringSize;
    decimationSum = 0.0;
    decimationCount = 0;
    const int filledBefore = filled;
    filled = std::min(filled + 1, ringSize);

    hopCount += 1;
    if (hopCount < hopSize)
        return;
    hopCount = 0;
    // Hops fall on multiples of 40, so the first analysis comes at decimated sample 280, not 256.
    if (filledBefore < ringSize - 1)
        return;

    double sum = 0.0;
    for (int i = 0; i < ringSize; ++i)
        sum += history[i];
    const double mean = sum * 0.00390625;
    double centred[ringSize];
    // writeIndex has already moved on, so the newest sample sits one behind it; adding ringSize
    // keeps the index from going negative.
    for (int i = 0; i < ringSize; ++i)
        centred[i] = history[(writeIndex - 1 - i + ringSize) % ringSize] - mean;
    double recent = 0.0, older = 0.0;
    for (int i = 0; i < windowSize; ++i)
        recent += centred[i] * centred[i];
    for (int i = windowSize; i < ringSize; ++i)
        older += centred[i] * centred[i];
    active = recent + older >= 1e-10;
    // The hold, the periodic run and noiseLike keep their values through silence.
    if (!active)
        return;

    const double c = activityPeriodicityAt(vectorLevel, centred, recent);
    if (c > 0.55)
    {
        periodicRun += 1;
        // A correlation of 0.6 needs a second periodic analysis in a row, while 0.9 starts the
        // hold at once.
        if (periodicRun > 1 || c > 0.85)
            hold = 0.2;
    }
    else
    {
        periodicRun = 0;
    }
    const double ratio = recent / std::max(1e-30, older);
    if (ratio > 3.0 || ratio < 1.0 / 3.0)
        hold = std::max(hold, 0.05);
    noiseLike = hold <= 0.0;
}

double activityPeriodicity(const double* centred, double recentEnergy) noexcept
{
    double best = 0.0;
    for (int lag = periodicity::minLag; lag <= periodicity::maxLag; ++lag)
        best = std::max(best, periodicity::correlationAtLag(centred, lag, recentEnergy));
    return best;
}

double activityPeriodicityAt(cpu::Level level, const double* centred, double recentEnergy) noexcept
{
    if (level == cpu::Level::avx512)
        return activityPeriodicityAvx512(centred, recentEnergy);
    if (level == cpu::Level::avx)
        return activityPeriodicityAvx(centred, recentEnergy);
    return activityPeriodicity(centred, recentEnergy);
}

} // namespace velsa
