// What --report says about a file: the noise floor before and after, the change of the speech level and the
// gain in signal-to-noise ratio, from the levels of 50 ms windows.
#pragma once

#include "tools/velsa-denoise/run/PassEnds.h"

#include <optional>
#include <vector>

namespace velsa::tool
{

/** Levels in dBFS (mean square over the channels, a full-scale square wave 0 dB, digital silence -150 dB). */
struct LevelReport
{
    /** The quietest 10 % of the 50 ms windows of the input, and the same windows of the output. */
    double noiseFloorBeforeDb = 0;
    double noiseFloorAfterDb = 0;
    /** The loudest 10 % of the windows of the input, and the same windows of the output. */
    double speechLevelBeforeDb = 0;
    double speechLevelAfterDb = 0;

    double speechLevelChangeDb() const { return speechLevelAfterDb - speechLevelBeforeDb; }
    /** How much further the speech stands above the noise floor afterwards. */
    double snrGainDb() const
    {
        return (speechLevelAfterDb - noiseFloorAfterDb) - (speechLevelBeforeDb - noiseFloorBeforeDb);
    }
};

/** Measures the levels of whole 50 ms windows of input and output as they pass. */
class LevelMeter final : public SignalObserver
{
public:
    explicit LevelMeter(double sampleRate);

    void add(const float* const* input, const float* const* output, int channels, int frames) override;
    /** Nullopt while not one whole window has passed. */
    std::optional<LevelReport> report() const;

    static constexpr double windowSeconds = 0.05;
    static constexpr double share = 0.1;

private:
    struct Window
    {
        double input = 0, output = 0; ///< mean squares
    };
    std::vector<Window> windows;
    Window current;
    int windowFrames;
    int filled = 0;
};

} // namespace velsa::tool
