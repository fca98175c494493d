// The audio files through juce_audio_formats, for the Windows build: WAV and AIFF.
#include "tools/velsa-denoise/audio/AudioCodecs.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <vector>

namespace velsa::tool
{
namespace
{

// Resolves a relative path against the working directory, because juce::File needs an absolute
// one; an absolute path stays as it is.
juce::File fileFor(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str()));
}

/** Forwards to a file stream and remembers any failure, also one in the header the writer emits while it is
    destroyed, when the caller can no longer ask the stream. */
class CheckedFileStream final : public juce::OutputStream
{
public:
    // The flag is shared with the encoder because it must outlive this stream, which the writer
    // destroys. Construction resets it to the result of opening the file.
    CheckedFileStream(const juce::File& file, std::shared_ptr<bool> failedFlag)
        : stream(file), failed(std::move(failedFlag))
    {
        *failed = stream.failedToOpen();
    }
    // Flushing here brings out errors of data still buffered, while the flag can still be set.
    ~CheckedFileStream() override
    {
        stream.flush();
        if (stream.getStatus().failed())
            *failed = true;
    }
    void flush() override
    {
        stream.flush();
        note(stream.getStatus().wasOk());
    }
    bool setPosition(juce::int64 pos) override { return note(stream.setPosition(pos)); }
    juce::int64 getPosition() override { return stream.getPosition(); }
    bool write(const void* data, size_t bytes) override { return note(stream.write(data, bytes)); }
    bool writeRepeatedByte(juce::uint8 byte, size_t count) override
    {
        return note(stream.writeRepeatedByte(byte, count));
    }

private:
    // Records a failure for good: a later success does not clear the flag. The stream's status is
    // checked too, so an error that the call itself did not return is also kept.
    bool note(bool ok)
    {
        if (!ok || stream.getStatus().failed())
            *failed = true;
        return ok;
    }
    juce::FileOutputStream stream;
    std::shared_ptr<bool> failed;
};

// Turns the positioned reads of JUCE into sequential ones by keeping the next frame's position.
// The caller must supply a channel pointer for every channel of the reader.
class JuceDecoder final : public AudioDecoder
{
public:
    explicit JuceDecoder(std::unique_ptr<juce::AudioFormatReader> r) : reader(std::move(r)) {}

    int read(float* const* channels, int frames) override
    {
        // Clamping at 0 keeps the count from turning negative. With 1000 frames, position 900 and
        // a request for 512, 100 are read; at the end the result is 0, not an error.
        const auto left = std::max<std::int64_t>(0, reader->lengthInSamples - position);
        const int real = static_cast<int>(std::min<std::int64_t>(left, frames));
        if (real > 0 && !reader->read(channels, static_cast<int>(reader->numChannels), position, real))
            return -1;
        // The position moves only after a successful read.
        position += real;
        return real;
    }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::int64_t position = 0;
};

// Owns the writer, which in turn owns the checked stream. Samples go out as float bits or as
// left-justified integers depending on the writer, for at most two channels.
class JuceEncoder final : public AudioEncoder
{
public:
    JuceEncoder(std::unique_ptr<juce::AudioFormatWriter> w, std::shared_ptr<bool> streamFailed)
        : writer(std::move(w)), streamFailed(std::move(streamFailed))
    {
    }

    bool write(const float* const* channels, int frames) override
    {
        const int count = static_cast<int>(writer->getNumChannels());
        if (writer->isFloatingPoint())
        {
            // A floating-point writer takes the float bits through its integer interface.
            const int* data[2] = {reinterpret_cast<const int*>(channels[0]),
                                  count > 1 ? reinterpret_cast<const int*>(channels[1]) : nullptr};
            // The flag is tested after the write, so a stream error fails the call even when the
            // writer reports success, and every later call as well.
            return writer->write(data, frames) && !*streamFailed;
        }
        const int bits = writer->getBitsPerSample();
        for (int c = 0; c < count; ++c)
        {
            // The scratch buffers stay between calls, so blocks of equal size allocate only once.
            // At 16 bits a sample of 0.5 becomes 16384, stored in the upper half as 1073741824.
            scratch[c].resize(static_cast<std::size_t>(frames));
            toLeftJustified(channels[c], scratch[c].data(), frames, bits);
        }
        const int* data[2] = {scratch[0].data(), count > 1 ? scratch[1].data() : nullptr};
        return writer->write(data, frames) && !*streamFailed;
    }

    bool finish() override
    {
        // Destroying the writer also destroys its stream, whose last errors land in the shared
        // flag; it must therefore be read after this line. No write may follow, since the writer
        // is gone.
        writer.reset(); // writes the header and closes the file
        return !*streamFailed;
    }

private:
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::shared_ptr<bool> streamFailed;
    std::vector<int> scratch[2];
};

} // namespace

bool codecReads(FileFormat format)
{
    return format == FileFormat::wav || format == FileFormat::aiff;
}

bool codecWrites(FileFormat format)
{
    return codecReads(format);
}

// Probes the content as WAV first and then as AIFF, so the file's name plays no part in the
// choice. info is filled only on success.
std::unique_ptr<AudioDecoder> openDecoder(const std::string& path, AudioFormatInfo& info, std::string& error)
{
    auto stream = std::make_unique<juce::FileInputStream>(fileFor(path));
    if (stream->failedToOpen())
    {
        error = path + ": cannot be read";
        return nullptr;
    }
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    std::unique_ptr<juce::AudioFormatReader> reader;
    FileFormat format = FileFormat::wav;
    for (juce::AudioFormat* f :
         {static_cast<juce::AudioFormat*>(&wav), static_cast<juce::AudioFormat*>(&aiff)})
    {
        // With false JUCE leaves the stream alive when the format does not match, so the next
        // format can try the same one.
        if (auto* r = f->createReaderFor(stream.get(), false))
        {
            // Without the release the stream would be deleted twice, by the reader and by this
            // pointer.
            stream.release(); // the reader owns it now
            reader.reset(r);
            format = f == &wav ? FileFormat::wav : FileFormat::aiff;
            break;
        }
        // The failed attempt has consumed bytes, so the next format must start from the beginning
        // again.
        stream->setPosition(0);
    }
    if (reader == nullptr || reader->sampleRate <= 0 || reader->numChannels < 1)
    {
        error = path + ": not an audio file that can be read (this build reads WAV and AIFF only)";
        return nullptr;
    }
    // The properties must be taken before the reader moves into the decoder.
    info.sampleRate = reader->sampleRate;
    info.channels = static_cast<int>(reader->numChannels);
    info.frames = reader->lengthInSamples;
    info.encoding = {format, static_cast<int>(reader->bitsPerSample), reader->usesFloatingPointData};
    return std::make_unique<JuceDecoder>(std::move(reader));
}

std::unique_ptr<AudioEncoder> openEncoder(const std::string& file, const std::string& target,
                                          const Encoding& encoding, double sampleRate, int channels,
                                          std::string& error)
{
    // JUCE writes 32 bits as float only: 32-bit integer and 64-bit float input become 32-bit float.
    const bool floating = encoding.floatingPoint || encoding.bits == 32;
    // 24-bit integer stays at 24, while 32-bit integer and 64-bit float both give 32. For AIFF the
    // float case is refused below, so 32-bit integer AIFF is refused too.
    const int bits = floating ? 32 : encoding.bits;
    if (!codecWrites(encoding.format) || (encoding.format == FileFormat::aiff && floating) ||
        encoding.compressed())
    {
        error = target + ": " + formatName(encoding.format) + " cannot be written with " +
                (floating ? std::string("float") : std::to_string(bits) + "-bit") +
                " samples here; give OUTPUT a .wav name";
        return nullptr;
    }
    // This second owner of the flag lets an open error be seen here and is later handed to the
    // encoder.
    auto streamFailed = std::make_shared<bool>(false);
    auto stream = std::make_unique<CheckedFileStream>(fileFor(file), streamFailed);
    if (*streamFailed)
    {
        error = target + ": cannot create a file in its folder";
        return nullptr;
    }
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::AudioFormat& f = encoding.format == FileFormat::wav ? static_cast<juce::AudioFormat&>(wav) : aiff;
    // The writer gets a bare pointer, and ownership passes only when it is created. On failure the
    // unique_ptr still holds the stream and closes it, so the release must wait until after the
    // null check.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        f.createWriterFor(stream.get(), sampleRate, static_cast<unsigned>(channels), bits, {}, 0));
    if (writer == nullptr)
    {
        error = target + ": cannot write " + std::to_string(bits) + "-bit audio in this format";
        return nullptr;
    }
    stream.release(); // the writer owns it now
    return std::make_unique<JuceEncoder>(std::move(writer), std::move(streamFailed));
}

} // namespace velsa::tool
