/*
 * Judges sample by sample whether the input is active and whether it resembles noise, and adds up
 * the seconds of each. Input is averaged down to 8 kHz, high-passed twice and kept in a ring. Once
 * the ring is full, each hop compares its newer part with its older part: a periodic waveform or a
 * jump in energy starts a hold time, and only active input without a hold counts as noise-like.
 * Between hops the last verdict stands.
 */
#include "engine/learning/VoiceActivity.h"

#include "engine/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <type_traits>

namespace velsa
{
namespace
{
constexpr double kDcBlock = 0.9391013674242926; // exp(-2 pi 80 / 8000): an 80 Hz corner at 8 kHz
constexpr int kMinLag = 16;                     // 2 ms at 8 kHz: 500 Hz
constexpr int kMaxLag = 128;                    // 16 ms: 62.5 Hz

double lagCorrelation(double cross, double olderEnergy, double recentEnergy) noexcept
{
    // The floor keeps a silent window from dividing by zero; the result is then 0.
    return cross / std::sqrt(std::max(1e-30, recentEnergy * olderEnergy));
}

/** The correlation at one lag, summed in sample order. */
double correlationAtLag(const double* centred, int lag, double recentEnergy) noexcept
{
    double cross = 0.0, energy = 0.0;
    for (int i = 0; i < VoiceActivity::windowSize; ++i)
    {
        // Index 0 is the newest sample, so adding the lag reaches back in time. The array must
        // hold windowSize + kMaxLag values.
        const double o = centred[i + lag];
        cross += centred[i] * o;
        energy += o * o;
    }
    return lagCorrelation(cross, energy, recentEnergy);
}
} // namespace

void VoiceActivity::reset(double rate) noexcept
{
    // Cleared bytewise so that copies compare equal, padding included.
    static_assert(std::is_trivially_copyable_v<VoiceActivity>);
    std::memset(static_cast<void*>(this), 0, sizeof(VoiceActivity));
    // Set after the clear, which would wipe it. push divides by the rate, so reset must come
    // first.
    sampleRate = rate;
    vectorLevel = cpu::active().level();
}

void VoiceActivity::push(double x) noexcept
{
    // Once either total reaches its limit the whole state freezes until the next reset.
    if (activeSeconds >= 20.0 || noiseSeconds >= 4.0)
        return;
    const double dt = 1.0 / sampleRate;
    // Time is credited per input sample on the verdict of the last analysed hop.
    if (active)
    {
        activeSeconds += dt;
        if (noiseLike && hold <= 0.0)
            noiseSeconds += dt;
    }
    decimationSum += x;
    decimationCount += 1;
    hold = std::max(0.0, hold - dt);

    // The remainder carries over, so rates that are no multiple of 8 kHz keep the right average:
    // at 44.1 kHz one output takes 5 or 6 inputs, 5.5125 on average.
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
    // Passes from the sample that fills the ring onward, so no analysis sees the zeros left by
    // reset.
    if (filledBefore < ringSize - 1)
        return;

    double sum = 0.0;
    for (int i = 0; i < ringSize; ++i)
        sum += history[i];
    // 0.00390625 is 1/256, which is the mean only while ringSize is 256.
    const double mean = sum * 0.00390625;
    double centred[ringSize];
    // Newest first; adding ringSize keeps the index from going negative before the modulo.
    for (int i = 0; i < ringSize; ++i)
        centred[i] = history[(writeIndex - 1 - i + ringSize) % ringSize] - mean;
    double recent = 0.0, older = 0.0;
    for (int i = 0; i < windowSize; ++i)
        recent += centred[i] * centred[i];
    for (int i = windowSize; i < ringSize; ++i)
        older += centred[i] * centred[i];
    // A sum over the ring, not a mean, so the threshold depends on ringSize. A hop below it leaves
    // periodicRun and noiseLike as they were.
    active = recent + older >= 1e-10;
    if (!active)
        return;

    const double c = activityPeriodicityAt(vectorLevel, centred, recent);
    if (c > 0.55)
    {
        periodicRun += 1;
        // Moderate periodicity must last two analysed hops, while a strong one counts at once: 0.6
        // then 0.6 starts the hold on the second, 0.9 on the first.
        if (periodicRun > 1 || c > 0.85)
            hold = 0.2;
    }
    else
    {
        periodicRun = 0;
    }
    const double ratio = recent / std::max(1e-30, older);
    // Energy that trebles or falls below a third marks an onset or a decay. The maximum keeps this
    // short hold from cutting a longer one.
    if (ratio > 3.0 || ratio < 1.0 / 3.0)
        hold = std::max(hold, 0.05);
    noiseLike = hold <= 0.0;
}

double activityPeriodicity(const double* centred, double recentEnergy) noexcept
{
    // Starting at 0 makes the result 0 when every lag correlates negatively.
    double best = 0.0;
    for (int lag = kMinLag; lag <= kMaxLag; ++lag)
        best = std::max(best, correlationAtLag(centred, lag, recentEnergy));
    return best;
}

// Each lane sums its lag in the same order as the scalar loop, without fusing, so both agree exactly.
__attribute__((target("avx"))) double activityPeriodicityAvx(const double* centred,
                                                             double recentEnergy) noexcept
{
    double best = 0.0;
    alignas(32) double cross[4], energy[4];
    // The last group starts at lag 124 and covers 124 to 127.
    for (int lag = kMinLag; lag + 3 < kMaxLag; lag += 4)
    {
        __m256d crossSum = _mm256_setzero_pd();
        __m256d energySum = _mm256_setzero_pd();
        for (int i = 0; i < VoiceActivity::windowSize; ++i)
        {
            // Lane n holds the sample for lag + n. The address moves by one double per step, so
            // the load must be unaligned.
            const __m256d o = _mm256_loadu_pd(centred + i + lag);
            crossSum = _mm256_add_pd(crossSum, _mm256_mul_pd(_mm256_set1_pd(centred[i]), o));
            energySum = _mm256_add_pd(energySum, _mm256_mul_pd(o, o));
        }
        _mm256_store_pd(cross, crossSum);
        _mm256_store_pd(energy, energySum);
        // The division and square root go through the scalar helper, as in the plain version.
        for (int lane = 0; lane < 4; ++lane)
            best = std::max(best, lagCorrelation(cross[lane], energy[lane], recentEnergy));
    }
    // 113 lags: 28 groups of four, then the last one alone.
    return std::max(best, correlationAtLag(centred, kMaxLag, recentEnergy));
}

// The same with eight lags per register.
__attribute__((target("avx512f"))) double activityPeriodicityAvx512(const double* centred,
                                                                    double recentEnergy) noexcept
{
    double best = 0.0;
    alignas(64) double cross[8], energy[8];
    // The last group starts at lag 120 and ends at 127.
    for (int lag = kMinLag; lag + 7 < kMaxLag; lag += 8)
    {
        __m512d crossSum = _mm512_setzero_pd();
        __m512d energySum = _mm512_setzero_pd();
        for (int i = 0; i < VoiceActivity::windowSize; ++i)
        {
            const __m512d o = _mm512_loadu_pd(centred + i + lag);
            crossSum = _mm512_add_pd(crossSum, _mm512_mul_pd(_mm512_set1_pd(centred[i]), o));
            energySum = _mm512_add_pd(energySum, _mm512_mul_pd(o, o));
        }
        _mm512_store_pd(cross, crossSum);
        _mm512_store_pd(energy, energySum);
        for (int lane = 0; lane < 8; ++lane)
            best = std::max(best, lagCorrelation(cross[lane], energy[lane], recentEnergy));
    }
    // 113 lags: 14 groups of eight, then the last one alone.
    return std::max(best, correlationAtLag(centred, kMaxLag, recentEnergy));
}

// The level must be one the processor supports, since the wide versions would otherwise fault on
// an illegal instruction. Any level other than these two takes the scalar loop.
double activityPeriodicityAt(cpu::Level level, const double* centred, double recentEnergy) noexcept
{
    if (level == cpu::Level::avx512)
        return activityPeriodicityAvx512(centred, recentEnergy);
    if (level == cpu::Level::avx)
        return activityPeriodicityAvx(centred, recentEnergy);
    return activityPeriodicity(centred, recentEnergy);
}

} // namespace velsa
