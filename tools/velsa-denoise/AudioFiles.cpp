/*
 * Reads WAV and AIFF files block by block as float, and writes audio or raw bytes so that a
 * finished file replaces the target in one step. A writer is used as open, repeated write, then
 * commit; its data passes through a stream wrapper that shares a failure flag with it, since the
 * last error can occur while the stream is being destroyed. A writer destroyed before commit
 * deletes its temporary file. A process-wide buffer lets the signal handler do the same, and it
 * holds one path, so one writer should be open at a time.
 */
#include "tools/velsa-denoise/AudioFiles.h"
#include "tools/velsa-denoise/PlatformFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace velsa::tool
{
namespace
{

// The temporary file of the open writer, for the signal handler: a fixed buffer it can read safely (in the
// wide form the Windows calls take there).
#if defined(_WIN32)
wchar_t interruptedTemp[4096] = {};
#else
char interruptedTemp[4096] = {};
#endif
volatile std::sig_atomic_t interruptedTempSet = 0;

// Clears the flag before touching the buffer and sets it after the copy, so a signal arriving in
// between finds the flag at 0 and does not use a half-copied path.
void rememberTemporary(const std::string& path)
{
    interruptedTempSet = 0;
#if defined(_WIN32)
    const auto name = widen(path);
#else
    const auto& name = path;
#endif
    // Strictly less leaves room for the terminating zero: 4095 characters fit, 4096 do not. A
    // longer path is not registered and the flag stays 0.
    if (name.size() < std::size(interruptedTemp))
    {
        std::copy(name.c_str(), name.c_str() + name.size() + 1, interruptedTemp);
        interruptedTempSet = 1;
    }
}

void forgetTemporary()
{
    interruptedTempSet = 0;
}

// Restricted to what a signal handler may do: it reads the flag and the fixed buffer, then calls
// unlink and _exit, with no allocation, locks or destructors. SIGINT, number 2, ends the program
// with status 130.
extern "C" void onInterrupt(int signal)
{
    if (interruptedTempSet != 0)
    {
#if defined(_WIN32)
        ::_wunlink(interruptedTemp);
#else
        ::unlink(interruptedTemp);
#endif
    }
    ::_exit(128 + signal);
}

// For target "out/a.wav" and process 42 this gives "out/.a.wav.42.tmp". Staying in the target's
// folder keeps both names on one file system, which a rename needs, and the process number keeps
// two runs on the same target apart.
std::string temporaryBeside(const std::string& target)
{
    const std::filesystem::path p(target);
    std::string name(1, '.');
    name.append(p.filename().string()).append(1, '.').append(std::to_string(::getpid())).append(".tmp");
    return (p.parent_path() / name).string();
}

/** Forwards to a file stream and remembers any failure, also one in the header the writer emits while it is
    destroyed, when the caller can no longer ask the stream. */
class CheckedFileStream final : public juce::OutputStream
{
public:
    CheckedFileStream(const juce::File& file, std::shared_ptr<bool> failedFlag)
        : stream(file), failed(std::move(failedFlag))
    {
        *failed = stream.failedToOpen();
    }
    ~CheckedFileStream() override
    {
        // Pushes out what the stream still buffers, so that a full disk shows up in the status
        // while it can still be recorded in the shared flag.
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
    // Only ever raises the flag, so one failure sticks even if later calls succeed. The call's own
    // result is passed on unchanged.
    bool note(bool ok)
    {
        if (!ok || stream.getStatus().failed())
            *failed = true;
        return ok;
    }
    juce::FileOutputStream stream;
    std::shared_ptr<bool> failed;
};

} // namespace

std::optional<FileFormat> formatForName(const std::string& path)
{
    // Only the last extension counts: "Take.WAV" is a WAV name, "take.wav.bak" has no known
    // format.
    auto ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return (char)std::tolower(c); });
    if (ext == ".wav" || ext == ".wave")
        return FileFormat::wav;
    if (ext == ".aif" || ext == ".aiff" || ext == ".aifc")
        return FileFormat::aiff;
    return std::nullopt;
}

AudioFileReader::AudioFileReader() = default;
AudioFileReader::~AudioFileReader() = default;

bool AudioFileReader::open(const std::string& path, std::string& error)
{
    // juce::File expects an absolute path, so a relative one is resolved against the working
    // directory; getChildFile returns an absolute path as it is.
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path)));
    if (!file.existsAsFile())
    {
        error = path + ": no such file";
        return false;
    }
    auto stream = std::make_unique<juce::FileInputStream>(file);
    if (stream->failedToOpen())
    {
        error = path + ": cannot be read";
        return false;
    }
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    for (juce::AudioFormat* f :
         {static_cast<juce::AudioFormat*>(&wav), static_cast<juce::AudioFormat*>(&aiff)})
    {
        // The false argument leaves the stream alive when the format does not match, so the next
        // format can try it.
        if (auto* r = f->createReaderFor(stream.get(), false))
        {
            stream.release(); // the reader owns it now
            reader.reset(r);
            break;
        }
        // The failed attempt has consumed the start of the file, so the next one must begin again
        // at byte 0.
        stream->setPosition(0);
    }
    if (reader == nullptr || reader->sampleRate <= 0 || reader->numChannels < 1)
    {
        error = path + ": not a WAV or AIFF audio file";
        return false;
    }
    format.sampleRate = reader->sampleRate;
    format.channels = static_cast<int>(reader->numChannels);
    format.frames = reader->lengthInSamples;
    format.bitsPerSample = static_cast<int>(reader->bitsPerSample);
    format.floatingPoint = reader->usesFloatingPointData;
    return true;
}

// Channels must hold info().channels buffers of `frames` floats each. With 232 frames left and 512
// asked for, it returns 232 and leaves 280 zeros behind them; at the end it returns 0. A read
// error gives -1 and does not advance the position.
int AudioFileReader::read(float* const* channels, int frames)
{
    const auto left = std::max<std::int64_t>(0, format.frames - position);
    const int real = static_cast<int>(std::min<std::int64_t>(left, frames));
    for (int c = 0; c < format.channels; ++c)
        std::fill(channels[c], channels[c] + frames, 0.0f);
    if (real > 0 && !reader->read(channels, format.channels, position, real))
        return -1;
    position += real;
    return real;
}

AudioFileWriter::AudioFileWriter() = default;

AudioFileWriter::~AudioFileWriter()
{
    if (!committed)
    {
        // The writer holds the file open and emits its header on destruction, so it has to go
        // before the file is removed.
        writer.reset();
        if (!tempPath.empty())
            std::remove(tempPath.c_str());
        forgetTemporary();
    }
}

bool AudioFileWriter::open(const std::string& target, FileFormat kind, double sampleRate, int channels,
                           int bitsPerSample, std::string& error)
{
    targetPath = target;
    if (kind == FileFormat::aiff && bitsPerSample == 32)
    {
        error = target + ": 32-bit output is written as float WAV only; give OUTPUT a .wav name";
        return false;
    }
    tempPath = temporaryBeside(target);
    // Registered before the file is created, so there is no moment at which a signal would leave
    // it behind.
    rememberTemporary(tempPath);
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(tempPath)));
    // FileOutputStream appends to an existing file, so a leftover of the same name has to go
    // first.
    file.deleteFile();
    streamFailed = std::make_shared<bool>(false);
    auto stream = std::make_unique<CheckedFileStream>(file, streamFailed);
    if (*streamFailed)
    {
        error = target + ": cannot create a file in its folder";
        stream.reset();
        return false;
    }
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::AudioFormat& f = kind == FileFormat::wav ? static_cast<juce::AudioFormat&>(wav) : aiff;
    writer.reset(
        f.createWriterFor(stream.get(), sampleRate, static_cast<unsigned>(channels), bitsPerSample, {}, 0));
    // The stream still belongs to the local pointer here and closes on return; the destructor then
    // removes the file through tempPath.
    if (writer == nullptr)
    {
        error = target + ": cannot write " + std::to_string(bitsPerSample) + "-bit audio in this format";
        return false;
    }
    stream.release(); // the writer owns it now
    return true;
}

bool AudioFileWriter::write(const float* const* channels, int frames)
{
    if (writer == nullptr || frames < 0)
        return false;
    const int count = static_cast<int>(writer->getNumChannels());
    if (writer->isFloatingPoint())
    {
        // A floating-point writer takes the float bits through its integer interface.
        const int* data[2] = {reinterpret_cast<const int*>(channels[0]),
                              count > 1 ? reinterpret_cast<const int*>(channels[1]) : nullptr};
        return writer->write(data, frames) && !*streamFailed;
    }
    // Integer samples are written as round(x * 2^(bits-1)), the exact inverse of how they are read, so an
    // unchanged signal comes back bit for bit (left-justified in 32 bits for the writer).
    const int bits = writer->getBitsPerSample();
    // For 16 bits the scale is 32768 and the shift 16: 0.5 becomes 16384, stored as 16384 << 16.
    // An input of 1.0 scales to 32768 and is clipped to 32767, while -1.0 fits exactly as -32768.
    const double scale = std::ldexp(1.0, bits - 1);
    const int shift = 32 - bits;
    for (int c = 0; c < count; ++c)
    {
        scratch[static_cast<std::size_t>(c)].resize(static_cast<std::size_t>(frames));
        for (int k = 0; k < frames; ++k)
        {
            // NaN and infinities become silence, because neither has a meaningful integer value.
            const float x = std::isfinite(channels[c][k]) ? channels[c][k] : 0.0f;
            const double v = std::nearbyint(static_cast<double>(x) * scale);
            const auto q = static_cast<std::int64_t>(std::clamp(v, -scale, scale - 1.0));
            // Shifting as unsigned keeps the bit pattern of negative samples well defined.
            scratch[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)] =
                static_cast<int>(static_cast<std::uint32_t>(q) << shift);
        }
    }
    const int* data[2] = {scratch[0].data(), count > 1 ? scratch[1].data() : nullptr};
    return writer->write(data, frames) && !*streamFailed;
}

bool AudioFileWriter::commit(std::string& error)
{
    if (writer == nullptr)
    {
        error = targetPath + ": nothing was written";
        return false;
    }
    writer.reset(); // writes the header and closes the file
    // Checked only after the writer is gone, since the header is written during its destruction.
    // On this and the next failure `committed` stays false, so the destructor removes the
    // temporary file.
    if (*streamFailed)
    {
        error = targetPath + ": writing failed (disk full or file too large?)";
        return false;
    }
    if (!replaceFile(tempPath, targetPath))
    {
        error = targetPath + ": cannot replace it with the finished file";
        return false;
    }
    committed = true;
    forgetTemporary();
    return true;
}

// Installs the handler only. Which file it removes depends on the flag at the time of the signal,
// so this may run before a writer exists.
void removeTemporaryFilesOnInterrupt()
{
#if defined(_WIN32)
    // Ctrl+C and Ctrl+Break reach a console program as SIGINT and SIGBREAK.
    for (int s : {SIGINT, SIGTERM, SIGBREAK})
        std::signal(s, onInterrupt);
#else
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &action, nullptr);
#endif
}

bool writeFileAtomically(const std::string& target, const void* bytes, std::size_t size, std::string& error)
{
    const auto temp = temporaryBeside(target);
    {
        // A failed open needs no check of its own: it puts the stream in a failed state, the write
        // does nothing, and the test after the flush catches it.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
        // Without the flush a full disk might show only when the stream closes, after the check.
        // The enclosing block then closes the file before it is renamed.
        out.flush();
        if (!out)
        {
            out.close();
            std::remove(temp.c_str());
            error = target + ": writing failed";
            return false;
        }
    }
    if (!replaceFile(temp, target))
    {
        std::remove(temp.c_str());
        error = target + ": cannot replace it with the finished file";
        return false;
    }
    return true;
}

} // namespace velsa::tool
