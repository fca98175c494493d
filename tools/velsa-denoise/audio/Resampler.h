// Sample-rate conversion with libsoxr (very high quality, linear phase), and the source and sink that put it
// between a file and the plug-in: its output is time-aligned with its input, so a file taken to the plug-in's
// rate and back stays aligned to the sample.
#pragma once

#include "tools/velsa-denoise/audio/AudioStreams.h"

#include <cstddef>
#include <string>
#include <vector>

namespace velsa::tool
{

class Resampler
{
public:
    Resampler() = default;
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    /** False with `error` set when libsoxr refuses the rates. */
    bool prepare(double fromRate, double toRate, int channels, std::string& error);
    /** Takes up to `frames` frames of `in` (null once the input has ended, which drains what is held) and
       gives up to `capacity` frames to `out`. A drained stream has given round(input frames * ratio) frames.
     */
    void process(const float* const* in, std::size_t frames, std::size_t& consumed, float* const* out,
                 std::size_t capacity, std::size_t& produced);

private:
    void* converter = nullptr;
    int channels = 0;
};

/** Another source at another rate. */
class ResamplingSource final : public AudioSource
{
public:
    ResamplingSource(AudioSource& upstream, double rate);
    bool prepare(std::string& error);

    double sampleRate() const override { return rate; }
    int channelCount() const override { return upstream.channelCount(); }
    std::int64_t expectedFrames() const override;
    int read(float* const* channels, int frames) override;

private:
    AudioSource& upstream;
    double rate;
    Resampler resampler;
    std::vector<std::vector<float>> input;
    std::vector<float*> inputPointers;
    std::size_t held = 0, used = 0;
    bool upstreamEnded = false, drained = false;
};

/** Takes audio at one rate and writes it on to `downstream` at another; `finish` writes what the converter
    still holds. */
class ResamplingSink final : public AudioSink
{
public:
    ResamplingSink(AudioSink& downstream, double fromRate, double toRate, int channels);
    bool prepare(std::string& error);

    bool write(const float* const* channels, int frames) override;
    bool finish();

private:
    bool pass(const float* const* in, std::size_t frames);

    AudioSink& downstream;
    double fromRate, toRate;
    int channels;
    Resampler resampler;
    std::vector<std::vector<float>> output;
    std::vector<float*> outputPointers;
};

} // namespace velsa::tool
