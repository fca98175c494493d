#pragma once

#include "engine/CpuFeatures.h"
#include "engine/StateFields.h"

#include <algorithm>

namespace velsa
{

/** Voice activity detector: decimates the raw input to 8 kHz, high-passes it, keeps the last 32 ms and
    decides every 5 ms whether the audio looks like noise (no voice periodicity, no level jump).
    Plain data, copied into snapshots and stored field by field. */
struct VoiceActivity
{
    static constexpr int ringSize = 256;   ///< decimated samples kept (32 ms at 8 kHz)
    static constexpr int hopSize = 40;     ///< decimated samples between analyses (5 ms)
    static constexpr int windowSize = 128; ///< samples of each half-window compared

    double history[ringSize] = {};               ///< ring of decimated, high-passed samples
    int writeIndex = 0;                          ///< next ring position, 0..255
    int filled = 0;                              ///< valid ring entries, 0..256
    int hopCount = 0;                            ///< decimated samples since the last analysis, 0..39
    int decimationCount = 0;                     ///< input samples summed into the current decimated sample
    int periodicRun = 0;                         ///< consecutive analyses with periodicity above 0.55
    double decimationPhase = 0.0;                ///< fractional position of the 8 kHz clock, 0..1
    double decimationSum = 0.0;                  ///< sum of the input samples since the last decimated sample
    double activeSeconds = 0.0;                  ///< seconds of input seen while `active`
    double noiseSeconds = 0.0;                   ///< seconds of input seen while `noiseLike` with no hold
    double hold = 0.0;                           ///< seconds during which the audio is not called noise-like
    double sampleRate = 0.0;                     ///< input sample rate in Hz
    double stage1Input = 0.0;                    ///< first DC blocker: previous input
    double stage1Output = 0.0;                   ///< first DC blocker: previous output
    double stage2Input = 0.0;                    ///< second DC blocker: previous input
    double stage2Output = 0.0;                   ///< second DC blocker: previous output
    bool noiseLike = false;                      ///< result: the recent audio looks like noise
    bool active = false;                         ///< the ring holds more than a trace of signal
    cpu::Level vectorLevel = cpu::Level::scalar; ///< the periodicity's vector form; chosen by reset

    /** Every field (engine/StateFields.h), in the order of the stored detector record: its progress through
        the start-up is learned, the rest is signal state. */
    template <class Visitor> void fields(Visitor& v)
    {
        using namespace carry;
        v(running, history, -bound, bound);
        v(running, writeIndex, 0, ringSize - 1);
        v(running, filled, 0, ringSize);
        v(running, hopCount, 0, hopSize - 1);
        v(running, decimationCount, 0, 64);
        v(running, periodicRun, 0, 1000000);
        v(running, decimationPhase, 0.0, 1.0);
        v(running, decimationSum, -bound, bound);
        v(learned, activeSeconds, 0.0, 60.0);
        v(learned, noiseSeconds, 0.0, 60.0);
        v(learned, hold, 0.0, 1.0);
        v(kept, sampleRate);
        for (double* state : {&stage1Input, &stage1Output, &stage2Input, &stage2Output})
            v(running, *state, -bound, bound);
        v(running, noiseLike);
        v(running, active);
        v(rebuilt, vectorLevel);
    }

    /** Clears everything, sets the input sample rate (Hz, > 0) and picks the periodicity's vector form
        from the processor's features (velsa::cpu::active()). */
    void reset(double rate) noexcept;

    /** Start-up noise: fewer than 20 s of active and 4 s of noise-like input seen, and the audio is
       noise-like now with no hold. The learning channels then let their quick models adapt faster. */
    bool hearsStartupNoise() const noexcept
    {
        return activeSeconds < 20.0 && noiseSeconds < 4.0 && noiseLike && hold <= 0.0;
    }

    /** Share of the start-up speed-up still due: min(1, (4 - noiseSeconds) / 3), 1 for the first second of
        noise and 0 at 4 s. */
    double startupShare() const noexcept { return std::min(1.0, (4.0 - noiseSeconds) / 3.0); }

    /** Feeds one raw input sample. Does nothing once 20 s of active or 4 s of noise-like input were seen. */
    void push(double sample) noexcept;
};

/** Periodicity of the detector's window: the largest normalised correlation (and 0) between the newest 128
    values and the 128 values 16..128 samples older. `centred` holds 256 values minus their mean, newest
    first; `recentEnergy` is the sum of squares of the newest 128. */
double activityPeriodicity(const double* centred, double recentEnergy) noexcept;

/** The same as activityPeriodicity, four lags per AVX register; only call it when the processor has AVX. */
double activityPeriodicityAvx(const double* centred, double recentEnergy) noexcept;

/** The same, eight lags per AVX-512 register; only call it when the processor has AVX-512. */
double activityPeriodicityAvx512(const double* centred, double recentEnergy) noexcept;

/** activityPeriodicity in the vector form of `level`. */
double activityPeriodicityAt(cpu::Level level, const double* centred, double recentEnergy) noexcept;

} // namespace velsa
