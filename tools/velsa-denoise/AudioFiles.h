// Reading and writing WAV and AIFF files through juce_audio_formats; output goes to a temporary file beside
// the target and replaces it only when complete.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace juce
{
class AudioFormatReader;
class AudioFormatWriter;
} // namespace juce

namespace velsa::tool
{

enum class FileFormat
{
    wav,
    aiff,
};

/** The format a file name asks for: .wav/.wave or .aif/.aiff/.aifc (any case); nullopt otherwise. */
std::optional<FileFormat> formatForName(const std::string& path);

struct AudioFormatInfo
{
    double sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0;
    /** 8, 16, 24 or 32. */
    int bitsPerSample = 0;
    bool floatingPoint = false;
};

class AudioFileReader
{
public:
    AudioFileReader();
    ~AudioFileReader();

    /** False with `error` set when the file cannot be read or holds no WAV or AIFF audio. */
    bool open(const std::string& path, std::string& error);
    const AudioFormatInfo& info() const { return format; }
    /** Reads the next `frames` frames as float (zeros past the end); returns the frames that were real. */
    int read(float* const* channels, int frames);

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    AudioFormatInfo format;
    std::int64_t position = 0;
};

/** Writes to "<dir>/.<name>.<pid>.tmp" and renames it onto the target in `commit`; destroyed without a
    successful commit, it removes the temporary file and leaves the target as it was. */
class AudioFileWriter
{
public:
    AudioFileWriter();
    ~AudioFileWriter();

    /** `bitsPerSample` 32 means float. False with `error` set when the format cannot be written. */
    bool open(const std::string& target, FileFormat kind, double sampleRate, int channels, int bitsPerSample,
              std::string& error);
    /** At most two channels; integer formats round to the nearest step and clip. False on a failed write. */
    bool write(const float* const* channels, int frames);
    /** Finishes the file and renames it onto the target. False with `error` set on any failure. */
    bool commit(std::string& error);

    const std::string& temporaryPath() const { return tempPath; }

private:
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::shared_ptr<bool> streamFailed;
    std::vector<int> scratch[2];
    std::string targetPath;
    std::string tempPath;
    bool committed = false;
};

/** From now on SIGINT, SIGTERM and SIGHUP (on Windows SIGINT, SIGTERM and SIGBREAK: Ctrl+C, Ctrl+Break) remove
    the temporary file of the open writer, so an interrupted run leaves no half-written file, and end the program
    with status 128 + the signal number. */
void removeTemporaryFilesOnInterrupt();

/** Writes `bytes` to `target` through a temporary file beside it; false with `error` set on failure. */
bool writeFileAtomically(const std::string& target, const void* bytes, std::size_t size, std::string& error);

} // namespace velsa::tool
