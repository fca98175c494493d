/*
 * Turns one snapshot into display bands by way of a windowed FFT. The power of each channel is
 * averaged into one input and one output spectrum; each band then reads its level from the input
 * alone and its reduction from the ratio of the two. Levels stay in dB until the end, because the
 * scale depends on the loudest band. The work and power arrays are members reused by every call,
 * so one analyzer cannot serve two threads at once.
 */
#include "editor/SpectrumAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace velsa
{

namespace
{

// The transform length is 2 to this power, 4096, and must stay equal to the snapshot length.
constexpr int fftOrder = 12;
constexpr int bins = snapshotLength / 2; // highest bin index
// Half a band's width on the logarithmic axis: 1000^(1 / 383 / 2).
constexpr double bandHalfWidth = 1.0090587;
constexpr float missingLevel = -200.0f;

} // namespace

double displayBandFrequency(int j)
{
    return 20.0 * std::pow(1000.0, j / 383.0);
}

SpectrumAnalyzer::SpectrumAnalyzer() : fft(fftOrder)
{
    double sum = 0.0;
    window[0] = 0.0f;
    for (int i = 1; i < snapshotLength; ++i)
    {
        window[i] =
            static_cast<float>(0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / 4095.0));
        sum += window[i];
    }
    // The window sums to about 2047.5, and a full-scale sine on a bin reaches half that sum in the
    // transform, so this factor brings it to 1.
    gain = static_cast<float>(2.0 / sum);
}

void SpectrumAnalyzer::accumulate(const float* samples, int channels, float* power, bool& hasSignal)
{
    for (int i = 0; i < snapshotLength; ++i)
    {
        // A single NaN or infinity would otherwise spread through the transform into every bin.
        const float x = std::isfinite(samples[i]) ? samples[i] : 0.0f;
        hasSignal = hasSignal || x != 0.0f;
        work[i] = window[i] * x;
    }
    // The transform works in place on twice its length, so the upper half still holds leftovers of
    // the previous run.
    std::fill(work.begin() + snapshotLength, work.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform(work.data(), true);
    for (int k = 0; k <= bins; ++k)
    {
        const float m = work[k] * gain;
        power[k] += m * m / static_cast<float>(channels);
    }
}

SpectrumValues SpectrumAnalyzer::analyze(const AudioSnapshot& s)
{
    SpectrumValues v;
    if (s.validSamples != snapshotLength || (s.channelCount != 1 && s.channelCount != 2) ||
        !std::isfinite(s.sampleRate) || !(s.sampleRate > 0.0))
        return v;
    // Bands at or above half the sample rate keep this value and end up at 0 on the final scale.
    std::fill(std::begin(v.level), std::end(v.level), missingLevel);

    inputPower.fill(0.0f);
    outputPower.fill(0.0f);
    bool outputSignal = false; // only the input decides whether there is something to show
    for (int c = 0; c < s.channelCount; ++c)
    {
        accumulate(s.input[c], s.channelCount, inputPower.data(), v.hasSignal);
        accumulate(s.output[c], s.channelCount, outputPower.data(), outputSignal);
    }

    for (int j = 0; j < displayBands; ++j)
    {
        const double f = displayBandFrequency(j);
        if (!(f < s.sampleRate / 2.0))
            continue;
        // At 48 kHz, 1 kHz falls on bin 85.33, so the level is interpolated between bins 85 and 86
        // and then raised to the louder of the two. At 20 Hz the position is 1.71 and the range
        // below runs from 2 to 1, so it is empty and the interpolated value stands.
        const double b = snapshotLength * f / s.sampleRate;
        const int h = static_cast<int>(std::floor(b));
        const int h2 = std::min(h + 1, bins);
        const double t = b - h;
        double p = inputPower[h] + (static_cast<double>(inputPower[h2]) - inputPower[h]) * t;
        // A band narrower than a bin shows the interpolated bin; a wider one its loudest bin.
        const int first = std::max(1, static_cast<int>(std::ceil(b / bandHalfWidth)));
        const int last = std::min(bins, static_cast<int>(std::floor(b * bandHalfWidth)));
        for (int k = first; k <= last; ++k)
            p = std::max(p, static_cast<double>(inputPower[k]));
        // A tilt of 4.5 dB per octave around 1 kHz, so that a voice's falling spectrum looks level.
        v.level[j] = static_cast<float>(10.0 * std::log10(std::max(p, 1e-20)) + 4.5 * std::log2(f / 1000.0));

        // The reduction is summed over about 4.5 % to either side, at least one bin: 1 kHz at 48
        // kHz takes bins 82 to 88. This steadies the ratio against single bins.
        const int r = std::max(1, static_cast<int>(std::floor(b * 0.045)));
        double in = 0.0, out = 0.0;
        for (int k = std::max(0, h - r); k <= std::min(bins, h + r); ++k)
        {
            in += inputPower[k];
            out += outputPower[k];
        }
        // Near-silent input leaves the reduction at 0 instead of a ratio of rounding noise. An
        // input sum of 1e-4 against an output sum of 1e-6 gives 20 dB.
        if (in > 1e-11)
            v.reduction[j] =
                static_cast<float>(std::clamp(10.0 * std::log10(in / std::max(out, 1e-15)), 0.0, 60.0));
    }

    if (!v.hasSignal)
    {
        std::fill(std::begin(v.level), std::end(v.level), 0.0f);
        return v;
    }
    // The scale follows the loudest band but never spans less than 90 or more than 150 dB.
    const float loudest = *std::max_element(std::begin(v.level), std::end(v.level));
    // With the loudest band at -20 dB the floor is -90, and that band is drawn at 70 / 90 = 0.78.
    const float floor = std::clamp(loudest - 60.0f, -150.0f, -90.0f);
    for (float& l : v.level)
        l = std::isfinite(l) ? std::clamp((l - floor) / -floor, 0.0f, 1.0f) : 0.0f;
    return v;
}

} // namespace velsa
