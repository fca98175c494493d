// Reading and writing audio files: WAV, AIFF, FLAC, Ogg Vorbis and Ogg Opus, and reading MP3, through
// libsndfile; the Windows build reads and writes WAV and AIFF through juce_audio_formats. Output goes to a
// temporary file beside the target and replaces it only when complete.
#pragma once

#include "tools/velsa-denoise/audio/AudioStreams.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velsa::tool
{

enum class FileFormat
{
    wav,
    aiff,
    flac,
    oggVorbis,
    oggOpus,
    mp3,
};

/** The format a file name asks for, by its extension (any case): .wav/.wave, .aif/.aiff/.aifc, .flac,
    .ogg/.oga (Vorbis), .opus, .mp3; nullopt otherwise. */
std::optional<FileFormat> formatForName(const std::string& path);

/** "WAV", "AIFF", "FLAC", "Ogg Vorbis", "Ogg Opus" or "MP3". */
const char* formatName(FileFormat format);

/** Whether this build reads or writes the format. */
bool canRead(FileFormat format);
bool canWrite(FileFormat format);

/** The extensions of the formats this build writes, for messages: ".wav, .aif/.aiff, ...". */
std::string writableExtensions();

/** How a file stores its samples. */
struct Encoding
{
    FileFormat format = FileFormat::wav;
    /** 8, 16, 24 or 32 for integer PCM; 32 or 64 for floating point; 0 for the compressed codecs (Vorbis,
        Opus, MP3), which have no sample format of their own. */
    int bits = 16;
    bool floatingPoint = false;

    bool compressed() const { return bits == 0; }
    bool operator==(const Encoding&) const = default;
};

/** The encoding of an output file in `format` for an input in `input`: the input's own when the format is
    the same; else its sample type where the format holds it (24-bit integer where it does not: float, or
    a compressed input, into FLAC or AIFF, or a compressed input into WAV); 32-bit float WAV for
    `floatOutput`. False with `error` set when the format cannot be written or cannot hold float. */
bool chooseEncoding(const Encoding& input, FileFormat format, bool floatOutput, Encoding& chosen,
                    std::string& error);

struct AudioFormatInfo
{
    double sampleRate = 0;
    int channels = 0;
    /** As the file's header says; a file may end earlier, which a read shows. */
    std::int64_t frames = 0;
    Encoding encoding;
};

class AudioDecoder;
class AudioEncoder;

class AudioFileReader final : public AudioSource
{
public:
    AudioFileReader();
    ~AudioFileReader() override;

    /** False with `error` set when the file cannot be read or holds no audio of a format this build reads. */
    bool open(const std::string& path, std::string& error);
    const AudioFormatInfo& info() const { return format; }
    double sampleRate() const override { return format.sampleRate; }
    int channelCount() const override { return format.channels; }
    std::int64_t expectedFrames() const override { return format.frames; }
    /** Reads the next `frames` frames as float (zeros past the end); returns the frames that were real, -1
        when reading failed. Integer samples come as x / 2^(bits-1), exactly up to 24 bits (32-bit ones are
        rounded to float's 24). */
    int read(float* const* channels, int frames) override;

private:
    std::unique_ptr<AudioDecoder> decoder;
    AudioFormatInfo format;
    std::vector<float> scratch;
};

/** Writes to "<dir>/.<name>.<pid>.tmp" and renames it onto the target in `commit`; destroyed without a
    successful commit, it removes the temporary file and leaves the target as it was. */
class AudioFileWriter final : public AudioSink
{
public:
    AudioFileWriter();
    ~AudioFileWriter() override;

    /** False with `error` set when the encoding cannot be written at this rate and channel count, or the
        file cannot be created. */
    bool open(const std::string& target, const Encoding& encoding, double sampleRate, int channels,
              std::string& error);
    /** At most two channels; integer formats round to the nearest step and clip. False on a failed write. */
    bool write(const float* const* channels, int frames) override;
    /** Finishes the file and renames it onto the target. False with `error` set on any failure. */
    bool commit(std::string& error);

    const std::string& temporaryPath() const { return tempPath; }

private:
    std::unique_ptr<AudioEncoder> encoder;
    std::string targetPath;
    std::string tempPath;
    int interruptSlot = -1;
    bool committed = false;
};

/** From now on SIGINT, SIGTERM and SIGHUP (on Windows SIGINT, SIGTERM and SIGBREAK: Ctrl+C, Ctrl+Break)
   remove the temporary files of the open writers, so an interrupted run leaves no half-written file, and end
   the program with status 128 + the signal number. */
void removeTemporaryFilesOnInterrupt();

/** Writes `bytes` to `target` through a temporary file beside it; false with `error` set on failure. */
bool writeFileAtomically(const std::string& target, const void* bytes, std::size_t size, std::string& error);

} // namespace velsa::tool
