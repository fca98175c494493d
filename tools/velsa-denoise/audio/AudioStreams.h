// Audio passed along in blocks of split channels: from a file, through a resampler, to the plug-in and back.
#pragma once

#include <cstdint>

namespace velsa::tool
{

class AudioSource
{
public:
    virtual ~AudioSource() = default;
    virtual double sampleRate() const = 0;
    virtual int channelCount() const = 0;
    /** What the source expects to deliver, for progress; the end a read shows is what counts. */
    virtual std::int64_t expectedFrames() const = 0;
    /** Fills `frames` frames of every channel, with zeros past the end. Returns the frames that were real
        (fewer than asked only at the end), or -1 when reading failed. */
    virtual int read(float* const* channels, int frames) = 0;
};

class AudioSink
{
public:
    virtual ~AudioSink() = default;
    /** False when the frames could not be taken. */
    virtual bool write(const float* const* channels, int frames) = 0;
};

} // namespace velsa::tool
