/*
 * Builds the grids of the plot while the audio streams past. The constructor assigns FFT bins to
 * log-spaced rows and third-octave bands; add queues input and output side by side and has analyse
 * handle a window whenever enough samples are waiting. analyse adds the powers to the column under
 * the window's centre, and finish averages those sums, converts them to decibels and fills columns
 * that got nothing. Sums stay linear until finish, since decibels cannot be averaged as power.
 */
#include "tools/velsa-denoise/report/Spectrogram.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace velsa::tool
{
namespace
{

// Lowest power relative to full scale that is shown, -200 dB; it keeps the logarithms finite.
constexpr double tiny = 1e-20;

} // namespace

// 0 at lowestHz and 1 at highestHz, with equal distances for equal frequency ratios. hz must be
// positive.
double SpectrogramPicture::axisPosition(double hz) const
{
    return std::log(hz / lowestHz) / std::log(highestHz / lowestHz);
}

// The inverse of axisPosition: between 20 and 20480 Hz, position 0.5 is 640 Hz.
double SpectrogramPicture::frequencyAt(double position) const
{
    return lowestHz * std::pow(highestHz / lowestHz, position);
}

// expected sets how time is spread over the columns and how far apart the spectra lie, so it
// should match the length that add will deliver. For 480000 frames and 980 columns the hop is 61.
// It is raised to at least 1 because analyse divides by it.
SpectrogramRecorder::SpectrogramRecorder(double rate, std::int64_t expected, int columns, int rows)
    : sampleRate(rate), expectedFrames(std::max<std::int64_t>(expected, 1))
{
    // Bins of about 12 Hz or finer keep the lowest octaves apart on the log axis.
    const int order = std::clamp(static_cast<int>(std::ceil(std::log2(rate / 12.0))), 8, 15);
    // At 48000 Hz the order is 12, so 4096 samples and bins of 11.72 Hz.
    size = 1 << order;
    // About eight spectra a column, overlapping by half or more.
    hop = static_cast<int>(
        std::clamp<std::int64_t>(expectedFrames / (std::int64_t(columns) * 8), 32, size / 2));
    fft = std::make_unique<juce::dsp::FFT>(order);
    window.resize(static_cast<std::size_t>(size));
    for (int k = 0; k < size; ++k)
        window[static_cast<std::size_t>(k)] =
            static_cast<float>(0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * k / size));
    // The JUCE transform works in place and needs room for twice its size.
    scratch.resize(static_cast<std::size_t>(2 * size));

    picture.columns = columns;
    picture.rows = rows;
    picture.lowestHz = lowestHz;
    picture.highestHz = rate / 2;
    const double binHz = rate / size;
    const int lastBin = size / 2;
    // Collects the bins from lo up to but not including hi, so neighbouring ranges share none. Bin
    // 0, the constant offset, is left out. With bins of 11.72 Hz, 100 to 130 Hz gives 9, 10 and
    // 11.
    auto binsIn = [&](double lo, double hi, std::vector<int>& bins)
    {
        bins.clear();
        for (int k = std::max(1, static_cast<int>(std::ceil(lo / binHz))); k <= lastBin && k * binHz < hi;
             ++k)
            bins.push_back(k);
    };
    std::vector<int> bins;
    rowBins.resize(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
    {
        // The weights of a row add up to 1, so a row shows the mean power of its bins, however
        // many it covers.
        binsIn(picture.frequencyAt(double(r) / rows), picture.frequencyAt(double(r + 1) / rows), bins);
        auto& row = rowBins[static_cast<std::size_t>(r)];
        if (!bins.empty())
            for (int k : bins)
                row.emplace_back(k, 1.0 / double(bins.size()));
        else
        {
            // A row narrower than a bin: between the two bins around its centre.
            const double at = picture.frequencyAt((r + 0.5) / rows) / binHz;
            // Held below the last bin so that k0 + 1 exists. A centre at 2.3 bins gives weight 0.7
            // to bin 2 and 0.3 to bin 3.
            const int k0 = std::min(static_cast<int>(at), lastBin - 1);
            const double w = std::clamp(at - k0, 0.0, 1.0);
            row = {{k0, 1.0 - w}, {k0 + 1, w}};
        }
    }
    const double third = std::pow(2.0, 1.0 / 3.0);
    // An edge is added only if more than half a band remains above it, so no sliver is left at the
    // top: the last band is between half and one and a half third-octaves wide.
    for (double edge = lowestHz; edge * std::sqrt(third) < picture.highestHz; edge *= third)
        picture.bandEdgesHz.push_back(edge);
    picture.bandEdgesHz.push_back(picture.highestHz);
    for (int b = 0; b < picture.bands(); ++b)
    {
        const double lo = picture.bandEdgesHz[static_cast<std::size_t>(b)];
        const double hi = picture.bandEdgesHz[static_cast<std::size_t>(b) + 1];
        binsIn(lo, hi, bins);
        // A band too narrow to hold a bin borrows the one nearest its geometric centre: 25.2 to
        // 31.7 Hz takes bin 2.
        const int nearest = std::clamp(static_cast<int>(std::lround(std::sqrt(lo * hi) / binHz)), 1, lastBin);
        bandFirst.push_back(bins.empty() ? nearest : bins.front());
        bandLast.push_back(bins.empty() ? nearest : bins.back());
    }

    const auto cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    const auto bandCells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(picture.bands());
    inputSum.assign(cells, 0.0);
    outputSum.assign(cells, 0.0);
    inputBands.assign(bandCells, 0.0);
    outputBands.assign(bandCells, 0.0);
    framesIn.assign(static_cast<std::size_t>(columns), 0);
}

SpectrogramRecorder::~SpectrogramRecorder() = default;

void SpectrogramRecorder::add(const float* const* input, const float* const* output, int channels, int frames)
{
    // The first call fixes the number of channels. It must be at least one, and later calls must
    // bring no fewer.
    if (pendingIn.empty())
    {
        pendingIn.resize(static_cast<std::size_t>(channels));
        pendingOut.resize(static_cast<std::size_t>(channels));
    }
    for (std::size_t c = 0; c < pendingIn.size(); ++c)
    {
        pendingIn[c].insert(pendingIn[c].end(), input[c], input[c] + frames);
        pendingOut[c].insert(pendingOut[c].end(), output[c], output[c] + frames);
    }
    received += frames;
    std::size_t used = 0;
    // The unsigned difference cannot wrap, because a pass needs size samples and moves on by hop,
    // which is at most half of that.
    while (pendingIn[0].size() - used >= static_cast<std::size_t>(size))
    {
        analyse(static_cast<std::int64_t>(used));
        used += static_cast<std::size_t>(hop);
    }
    // Removed once after the loop, not after each spectrum. The overlap stays queued: with size
    // 4096 and hop 61, 4200 samples give spectra at 0 and 61, and 4078 samples remain.
    if (used > 0)
    {
        for (auto* signal : {&pendingIn, &pendingOut})
            for (auto& ch : *signal)
                ch.erase(ch.begin(), ch.begin() + static_cast<std::ptrdiff_t>(used));
        // Keeps pendingStart at the file position of the first queued sample, from which analyse
        // finds the column.
        pendingStart += static_cast<std::int64_t>(used);
    }
}

// Gives the power per bin, averaged over the channels, of one window starting at offset. The
// offset must not lie beyond the queued samples.
void SpectrogramRecorder::spectrum(const std::vector<std::vector<float>>& signal, std::size_t offset,
                                   std::vector<double>& power)
{
    power.assign(static_cast<std::size_t>(size / 2 + 1), 0.0);
    for (const auto& ch : signal)
    {
        // The previous transform left its magnitudes here. Clearing also pads a window that runs
        // past the end of the signal.
        std::fill(scratch.begin(), scratch.end(), 0.0f);
        const std::size_t available =
            std::min<std::size_t>(static_cast<std::size_t>(size), ch.size() - offset);
        for (std::size_t k = 0; k < available; ++k)
            scratch[k] = ch[offset + k] * window[k];
        // Leaves magnitudes in scratch; true limits the work to bins 0 to size / 2, which are the
        // ones read below.
        fft->performFrequencyOnlyForwardTransform(scratch.data(), true);
        for (std::size_t k = 0; k < power.size(); ++k)
            power[k] += double(scratch[k]) * scratch[k] / double(signal.size());
    }
}

void SpectrogramRecorder::analyse(std::int64_t offset)
{
    analysedAny = true;
    spectrum(pendingIn, static_cast<std::size_t>(offset), powerIn);
    spectrum(pendingOut, static_cast<std::size_t>(offset), powerOut);
    const std::int64_t centre = pendingStart + offset + size / 2;
    // With 98000 expected frames and 980 columns, a centre at 2048 falls into column 20. Audio
    // beyond the expected length gathers in the last column.
    const auto column = static_cast<std::size_t>(
        std::clamp<std::int64_t>(centre * picture.columns / expectedFrames, 0, picture.columns - 1));
    const auto rows = static_cast<std::size_t>(picture.rows);
    for (std::size_t r = 0; r < rows; ++r)
        for (const auto& [bin, weight] : rowBins[r])
        {
            inputSum[column * rows + r] += weight * powerIn[static_cast<std::size_t>(bin)];
            outputSum[column * rows + r] += weight * powerOut[static_cast<std::size_t>(bin)];
        }
    const auto bands = static_cast<std::size_t>(picture.bands());
    // Bands add up their bins without weights; only the ratio of input to output is used later, so
    // the width of a band cancels out.
    for (std::size_t b = 0; b < bands; ++b)
        for (int k = bandFirst[b]; k <= bandLast[b]; ++k)
        {
            inputBands[column * bands + b] += powerIn[static_cast<std::size_t>(k)];
            outputBands[column * bands + b] += powerOut[static_cast<std::size_t>(k)];
        }
    // The divisor for the mean in finish.
    ++framesIn[column];
}

SpectrogramPicture SpectrogramRecorder::finish()
{
    // A file shorter than one spectrum gets one, padded with silence.
    if (!analysedAny && received > 0)
        analyse(0);
    picture.seconds = static_cast<double>(received) / sampleRate;
    // The magnitude of a full-scale sine at its bin through the Hann window.
    const double fullScale = std::pow(size / 4.0, 2.0);
    const auto rows = static_cast<std::size_t>(picture.rows);
    const auto bands = static_cast<std::size_t>(picture.bands());
    const auto columns = static_cast<std::size_t>(picture.columns);
    picture.inputDb.assign(columns * rows, 0.0f);
    picture.outputDb.assign(columns * rows, 0.0f);
    picture.reductionDb.assign(columns * bands, 0.0f);
    // Columns no spectrum fell into (in a file of fewer spectra than columns) show their neighbour's.
    std::vector<std::size_t> source(columns);
    // The value columns, one past the last index, means that no source was found.
    std::size_t last = columns;
    for (std::size_t c = 0; c < columns; ++c)
    {
        if (framesIn[c] > 0)
            last = c;
        source[c] = last;
    }
    // Only columns before the first spectrum are still open and take the one to their right.
    // Spectra in columns 2 and 5 of 8 give the sources 2 2 2 2 2 5 5 5.
    for (std::size_t c = columns; c-- > 0;)
        if (source[c] == columns)
            source[c] = c + 1 < columns ? source[c + 1] : columns;
    for (std::size_t c = 0; c < columns; ++c)
    {
        const std::size_t s = source[c];
        // Only when nothing was received. The levels are set to the silence floor, and the
        // reduction keeps its 0 dB.
        if (s == columns)
        {
            std::fill_n(picture.inputDb.begin() + static_cast<std::ptrdiff_t>(c * rows), rows, -200.0f);
            std::fill_n(picture.outputDb.begin() + static_cast<std::ptrdiff_t>(c * rows), rows, -200.0f);
            continue;
        }
        const double n = framesIn[s];
        for (std::size_t r = 0; r < rows; ++r)
        {
            picture.inputDb[c * rows + r] =
                static_cast<float>(10.0 * std::log10(std::max(inputSum[s * rows + r] / n / fullScale, tiny)));
            picture.outputDb[c * rows + r] = static_cast<float>(
                10.0 * std::log10(std::max(outputSum[s * rows + r] / n / fullScale, tiny)));
        }
        for (std::size_t b = 0; b < bands; ++b)
        {
            const double in = inputBands[s * bands + b], out = outputBands[s * bands + b];
            // Silent input shows no reduction. Otherwise a quarter of the power left reads 6 dB, a
            // louder output reads negative, and the floor of in * 1e-12 caps the figure at 120 dB.
            picture.reductionDb[c * bands + b] =
                in / n / fullScale < tiny
                    ? 0.0f
                    : static_cast<float>(10.0 * std::log10(in / std::max(out, in * 1e-12)));
        }
    }
    return picture;
}

} // namespace velsa::tool
