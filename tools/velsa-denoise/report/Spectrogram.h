// The spectrograms of --plot: power spectra of the input and the output gathered into the columns and rows of
// a picture, and the reduction per third-octave band over time.
#pragma once

#include "tools/velsa-denoise/run/PassEnds.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace juce::dsp
{
class FFT;
}

namespace velsa::tool
{

/** Columns split the file's duration evenly; rows split a log-frequency axis from `lowestHz` up to the
   Nyquist frequency evenly, row 0 lowest. Levels are dBFS per spectrum bin, a full-scale sine 0 dB at its
   bin. */
struct SpectrogramPicture
{
    int columns = 0;
    int rows = 0;
    double lowestHz = 0;
    double highestHz = 0;
    double seconds = 0;
    std::vector<float> inputDb;  ///< [column * rows + row]
    std::vector<float> outputDb; ///< [column * rows + row]
    /** Third-octave bands from `lowestHz` up; the last ends at `highestHz`. */
    std::vector<double> bandEdgesHz;
    /** Input over output power per band, dB: [column * bands + band]; 0 where the input is silent. */
    std::vector<float> reductionDb;

    int bands() const { return static_cast<int>(bandEdgesHz.size()) - 1; }
    /** Where `hz` lies on the frequency axis, 0 at `lowestHz`, 1 at `highestHz`. */
    double axisPosition(double hz) const;
    /** The frequency at axis position 0..1. */
    double frequencyAt(double position) const;
};

class SpectrogramRecorder final : public SignalObserver
{
public:
    /** `expectedFrames` places the columns; `finish` takes the frames there were. */
    SpectrogramRecorder(double sampleRate, std::int64_t expectedFrames, int columns, int rows);
    ~SpectrogramRecorder() override;

    void add(const float* const* input, const float* const* output, int channels, int frames) override;
    SpectrogramPicture finish();

    static constexpr double lowestHz = 20.0;

private:
    void analyse(std::int64_t start);
    void spectrum(const std::vector<std::vector<float>>& signal, std::size_t offset,
                  std::vector<double>& power);

    double sampleRate;
    std::int64_t expectedFrames;
    int size;
    int hop;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> window, scratch;
    /** Per row, the bins it averages or interpolates, with weights that add up to 1. */
    std::vector<std::vector<std::pair<int, double>>> rowBins;
    std::vector<int> bandFirst, bandLast;
    SpectrogramPicture picture;
    std::vector<double> inputSum, outputSum, inputBands, outputBands;
    std::vector<int> framesIn;
    std::vector<std::vector<float>> pendingIn, pendingOut;
    std::int64_t pendingStart = 0; ///< file frame of the first pending one
    std::int64_t received = 0;
    bool analysedAny = false;
    std::vector<double> powerIn, powerOut;
};

} // namespace velsa::tool
