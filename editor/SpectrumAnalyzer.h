// The display-side spectrum analysis: one audio snapshot of input and output into 384 bands of input level
// and of reduction, from 20 Hz to 20 kHz.
#pragma once

#include "model/SnapshotHandOver.h"
#include "render/EditorState.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace velsa
{

inline constexpr int displayBands = ovalin_ui::spectrumBands;

/** One analysis; all zero means "nothing to show". */
struct SpectrumValues
{
    float level[displayBands] = {};     ///< input level per band, normalized to 0..1
    float reduction[displayBands] = {}; ///< reduction per band in dB, 0..60
    bool hasSignal = false;             ///< the input arrays held a finite non-zero sample
};

/** Centre frequency of display band `j`: 20 x 1000^(j / 383) Hz. */
double displayBandFrequency(int j);

/** A 4096-point FFT with its Hann window and buffers; owned and run by the editor on its thread. */
class SpectrumAnalyzer
{
public:
    SpectrumAnalyzer();

    /** All-zero values for a snapshot without 4096 valid samples, without 1 or 2 channels, or without a
        finite positive sample rate. Non-finite samples count as silence. */
    SpectrumValues analyze(const AudioSnapshot& snapshot);

private:
    // Adds one array's windowed power spectrum, divided by the channel count, to `power`.
    void accumulate(const float* samples, int channels, float* power, bool& hasSignal);

    juce::dsp::FFT fft;
    std::array<float, snapshotLength> window{};
    float gain = 0.0f; ///< 2 / (sum of the window): a full-scale sine peaks at 1
    std::array<float, 2 * snapshotLength> work{};
    std::array<float, snapshotLength / 2 + 1> inputPower{};
    std::array<float, snapshotLength / 2 + 1> outputPower{};
};

} // namespace velsa
