// The two ends of a pass at the file's rate: the input as read, and the output as written, which holds
// exactly as many frames as the input and is shown, frame by frame beside the input frame it belongs to, to
// whatever measures the two.
#pragma once

#include "tools/velsa-denoise/audio/AudioStreams.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velsa::tool
{

/** Looks at the input and the output of a file together, aligned to the sample, at the file's rate. */
class SignalObserver
{
public:
    virtual ~SignalObserver() = default;
    virtual void add(const float* const* input, const float* const* output, int channels, int frames) = 0;
};

/** Reads the file and counts its frames; keeps what it read for the output side when `keep` is set. */
class InputTap final : public AudioSource
{
public:
    InputTap(AudioSource& file, bool keep);

    double sampleRate() const override { return file.sampleRate(); }
    int channelCount() const override { return file.channelCount(); }
    std::int64_t expectedFrames() const override { return file.expectedFrames(); }
    int read(float* const* channels, int frames) override;

    std::int64_t framesRead() const { return count; }
    /** Hands out the oldest `frames` kept frames (there are as many). */
    void take(float* const* channels, int frames);

private:
    AudioSource& file;
    bool keep;
    std::int64_t count = 0;
    std::vector<std::vector<float>> kept;
    std::size_t keptStart = 0;
};

/** Writes the output to the file: never more frames than the input had, and with `finish`, as many. */
class OutputStage final : public AudioSink
{
public:
    OutputStage(InputTap& tap, AudioSink& file, std::vector<SignalObserver*> observers);

    bool write(const float* const* channels, int frames) override;
    /** Pads the output with silence up to the input's length; false when writing failed. */
    bool finish();

private:
    InputTap& tap;
    AudioSink& file;
    std::vector<SignalObserver*> observers;
    std::int64_t written = 0;
    std::vector<std::vector<float>> input;
};

} // namespace velsa::tool
