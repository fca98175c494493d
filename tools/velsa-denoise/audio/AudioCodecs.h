// The codec side of the audio files, one implementation a build: libsndfile, or juce_audio_formats in the
// Windows build.
#pragma once

#include "tools/velsa-denoise/audio/AudioFiles.h"

#include <memory>
#include <string>

namespace velsa::tool
{

class AudioDecoder
{
public:
    virtual ~AudioDecoder() = default;
    /** Reads up to `frames` frames into the channels; returns the frames read (fewer only at the end), -1
       when reading failed. */
    virtual int read(float* const* channels, int frames) = 0;
};

class AudioEncoder
{
public:
    virtual ~AudioEncoder() = default;
    virtual bool write(const float* const* channels, int frames) = 0;
    /** Completes and closes the file; false when anything failed on the way. */
    virtual bool finish() = 0;
};

/** Opens `path` (which exists) and fills `info`; null with `error` set when it holds no audio this build
    reads. */
std::unique_ptr<AudioDecoder> openDecoder(const std::string& path, AudioFormatInfo& info, std::string& error);

/** Creates `file` in `encoding`; null with `error` set (naming `target`, the file it will become) when the
    encoding, rate or channel count cannot be written. */
std::unique_ptr<AudioEncoder> openEncoder(const std::string& file, const std::string& target,
                                          const Encoding& encoding, double sampleRate, int channels,
                                          std::string& error);

/** Whether this build's codecs read or write the format. */
bool codecReads(FileFormat format);
bool codecWrites(FileFormat format);

/** Integer samples of `bits` bits as round(x * 2^(bits-1)), clipped to the format's range and left-justified
   in 32 bits: the exact inverse of how they are read, so an unchanged signal comes back bit for bit.
   Non-finite samples become 0. */
void toLeftJustified(const float* in, int* out, int frames, int bits);

} // namespace velsa::tool
