/*
 * Chooses output encodings, reads audio through a decoder and writes results so that a target is
 * replaced only by a finished file. A writer is used in the order open, write, commit: the data
 * goes to a temporary file beside the target, which commit closes and then moves into place. Until
 * that succeeds, the destructor removes the temporary file. The open temporary files are also
 * listed in a table of static slots, shared by all writers and read by the signal handler, so that
 * an interrupt can remove them too. Small whole files take the same route in one call.
 */
#include "tools/velsa-denoise/audio/AudioFiles.h"

#include "tools/velsa-denoise/audio/AudioCodecs.h"
#include "tools/velsa-denoise/system/PlatformFiles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace velsa::tool
{
namespace
{

// The temporary files of the open writers, for the signal handler: fixed buffers it can read safely (in the
// wide form the Windows calls take there). A slot is 0 free, 1 being filled, 2 holding a path. With more
// writers open at once than slots, the extra ones are not removed on an interrupt.
#if defined(_WIN32)
using PathChar = wchar_t;
#else
using PathChar = char;
#endif
constexpr int temporarySlots = 128;
// Counted in characters and including the terminator.
constexpr std::size_t temporaryPathCapacity = 4096;
PathChar temporaryPaths[temporarySlots][temporaryPathCapacity] = {};
std::atomic<int> temporaryState[temporarySlots] = {};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

// Returns the slot taken, or -1 when the path is too long or the table is full. That is no error
// for the caller: forgetTemporary accepts -1, and the file merely goes unlisted.
int rememberTemporary(const std::string& path)
{
#if defined(_WIN32)
    const auto name = widen(path);
#else
    const auto& name = path;
#endif
    // The comparison is >= because the terminator needs a place: 4095 characters still fit.
    if (name.size() >= temporaryPathCapacity)
        return -1;
    for (int slot = 0; slot < temporarySlots; ++slot)
    {
        // Set anew for each slot, since a failed exchange overwrites it with the state it found.
        int expected = 0;
        // Moving from 0 to 1 in one atomic step claims the slot, so two threads cannot fill the
        // same one.
        if (temporaryState[slot].compare_exchange_strong(expected, 1))
        {
            std::copy(name.c_str(), name.c_str() + name.size() + 1, temporaryPaths[slot]);
            // Stored after the copy, so a handler that sees 2 finds a complete path.
            temporaryState[slot].store(2);
            return slot;
        }
    }
    return -1;
}

void forgetTemporary(int slot)
{
    if (slot >= 0)
        temporaryState[slot].store(0);
}

// Runs in signal context, so it keeps to lock-free loads, the unlink call and _exit, which runs no
// destructors and flushes no streams. SIGINT, number 2, ends the program with status 130.
extern "C" void onInterrupt(int signal)
{
    // A slot in state 1 may hold half a path and is skipped. Nothing is lost by that, because a
    // path is registered before its file is created.
    for (int slot = 0; slot < temporarySlots; ++slot)
        if (temporaryState[slot].load() == 2)
        {
#if defined(_WIN32)
            ::_wunlink(temporaryPaths[slot]);
#else
            ::unlink(temporaryPaths[slot]);
#endif
        }
    ::_exit(128 + signal);
}

// For "out/a.wav" in process 42 this gives "out/.a.wav.42.tmp". Staying in the target's folder
// keeps both names on one file system, which a rename needs, and the process id keeps programs
// running side by side apart.
std::string temporaryBeside(const std::string& target)
{
    const auto p = filePath(target);
    std::string name(1, '.');
    name.append(utf8Of(p.filename())).append(1, '.').append(std::to_string(::getpid())).append(".tmp");
    return utf8Of(p.parent_path() / filePath(name));
}

std::string lowerExtension(const std::string& path)
{
    auto ext = utf8Of(filePath(path).extension());
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // the bytes of a UTF-8 name can be where char is signed.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return (char)std::tolower(c); });
    return ext;
}

// The order here is the order in which writableExtensions lists them.
constexpr FileFormat allFormats[] = {FileFormat::wav,       FileFormat::aiff,    FileFormat::flac,
                                     FileFormat::oggVorbis, FileFormat::oggOpus, FileFormat::mp3};

} // namespace

std::optional<FileFormat> formatForName(const std::string& path)
{
    const auto ext = lowerExtension(path);
    if (ext == ".wav" || ext == ".wave")
        return FileFormat::wav;
    if (ext == ".aif" || ext == ".aiff" || ext == ".aifc")
        return FileFormat::aiff;
    if (ext == ".flac")
        return FileFormat::flac;
    if (ext == ".ogg" || ext == ".oga")
        return FileFormat::oggVorbis;
    if (ext == ".opus")
        return FileFormat::oggOpus;
    if (ext == ".mp3")
        return FileFormat::mp3;
    return std::nullopt;
}

const char* formatName(FileFormat format)
{
    switch (format)
    {
    case FileFormat::wav:
        return "WAV";
    case FileFormat::aiff:
        return "AIFF";
    case FileFormat::flac:
        return "FLAC";
    case FileFormat::oggVorbis:
        return "Ogg Vorbis";
    case FileFormat::oggOpus:
        return "Ogg Opus";
    case FileFormat::mp3:
        return "MP3";
    }
    return "?";
}

bool canRead(FileFormat format)
{
    return codecReads(format);
}

bool canWrite(FileFormat format)
{
    return codecWrites(format);
}

std::string writableExtensions()
{
    std::string list;
    for (const auto f : allFormats)
        if (canWrite(f))
        {
            const char* ext = f == FileFormat::wav         ? ".wav"
                              : f == FileFormat::aiff      ? ".aif/.aiff"
                              : f == FileFormat::flac      ? ".flac"
                              : f == FileFormat::oggVorbis ? ".ogg"
                              : f == FileFormat::oggOpus   ? ".opus"
                                                           : ".mp3";
            list += (list.empty() ? "" : ", ") + std::string(ext);
        }
    return list;
}

bool chooseEncoding(const Encoding& input, FileFormat format, bool floatOutput, Encoding& chosen,
                    std::string& error)
{
    // Comes first, so asking for float output under an MP3 name reports the format and not the
    // float.
    if (!canWrite(format))
    {
        error = std::string(formatName(format)) + " is not written here; give OUTPUT one of " +
                writableExtensions();
        return false;
    }
    if (floatOutput)
    {
        if (format != FileFormat::wav)
        {
            error = "32-bit float output is written as WAV only; give OUTPUT a .wav name";
            return false;
        }
        chosen = {FileFormat::wav, 32, true};
        return true;
    }
    // Zero bits marks a codec without a sample type, so the input's width does not matter.
    if (format == FileFormat::oggVorbis || format == FileFormat::oggOpus)
    {
        chosen = {format, 0, false};
        return true;
    }
    // What the lossless formats hold: WAV every integer and float type, AIFF the integer ones (float is
    // written as WAV only), FLAC integers of up to 24 bits.
    const bool held = !input.compressed() &&
                      (format == FileFormat::wav || (format == FileFormat::aiff && !input.floatingPoint) ||
                       (format == FileFormat::flac && !input.floatingPoint && input.bits <= 24));
    // A 16-bit WAV stays at 16 bits in FLAC; 32-bit integers, floats or an MP3 become 24-bit
    // integers there.
    chosen = held ? Encoding{format, input.bits, input.floatingPoint} : Encoding{format, 24, false};
    return true;
}

// Turns floats into `bits`-wide integers placed at the top of an int. At 16 bits, 0.5 * 32768 =
// 16384, and the shift by 16 gives 2^30, which the decoder's scaling by 2^-31 turns back into 0.5.
// `bits` must lie between 1 and 32.
void toLeftJustified(const float* in, int* out, int frames, int bits)
{
    const double scale = std::ldexp(1.0, bits - 1);
    const int shift = 32 - bits;
    for (int k = 0; k < frames; ++k)
    {
        // NaN passes through std::clamp unchanged and its conversion to an integer is undefined,
        // so non-finite samples become silence.
        const float x = std::isfinite(in[k]) ? in[k] : 0.0f;
        const double v = std::nearbyint(static_cast<double>(x) * scale);
        // Full scale is not symmetric: at 16 bits, 1.0 gives 32768 and is clipped to 32767, while
        // -1.0 gives -32768 and fits. Double is needed because 2^31 - 1, the 32-bit limit, has no
        // exact float.
        const auto q = static_cast<std::int64_t>(std::clamp(v, -scale, scale - 1.0));
        out[k] = static_cast<int>(static_cast<std::uint32_t>(q) << shift);
    }
}

// Defined here and not in the header, where AudioDecoder is incomplete and its unique_ptr could
// not be destroyed. The same holds for the writer and AudioEncoder.
AudioFileReader::AudioFileReader() = default;
AudioFileReader::~AudioFileReader() = default;

bool AudioFileReader::open(const std::string& path, std::string& error)
{
    // The overloads with an error code report failures through it instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(filePath(path), ec))
    {
        error = path + (std::filesystem::exists(filePath(path), ec) ? ": not a file" : ": no such file");
        return false;
    }
    decoder = openDecoder(path, format, error);
    return decoder != nullptr;
}

int AudioFileReader::read(float* const* channels, int frames)
{
    if (decoder == nullptr || frames < 0)
        return -1;
    const int real = decoder->read(channels, frames);
    if (real < 0)
        return -1;
    // Every channel pointer needs room for the full `frames`, even near the end of the file. With
    // a full block the range is empty.
    for (int c = 0; c < format.channels; ++c)
        std::fill(channels[c] + real, channels[c] + frames, 0.0f);
    return real;
}

AudioFileWriter::AudioFileWriter() = default;

AudioFileWriter::~AudioFileWriter()
{
    if (!committed)
    {
        // The encoder closes the file first, since Windows does not remove a file that is still
        // open in the usual way.
        encoder.reset();
        std::error_code ec;
        if (!tempPath.empty())
            std::filesystem::remove(filePath(tempPath), ec);
        // Released after the removal; the other way round, an interrupt in between would leave the
        // file behind.
        forgetTemporary(interruptSlot);
    }
}

bool AudioFileWriter::open(const std::string& target, const Encoding& encoding, double sampleRate,
                           int channels, std::string& error)
{
    targetPath = target;
    tempPath = temporaryBeside(target);
    // Registered before the file exists, so there is no moment at which an interrupt would miss
    // it.
    interruptSlot = rememberTemporary(tempPath);
    std::error_code ec;
    std::filesystem::remove(filePath(tempPath), ec);
    // On failure nothing is cleaned up here; the destructor removes whatever was created and frees
    // the slot.
    encoder = openEncoder(tempPath, target, encoding, sampleRate, channels, error);
    return encoder != nullptr;
}

bool AudioFileWriter::write(const float* const* channels, int frames)
{
    return encoder != nullptr && frames >= 0 && encoder->write(channels, frames);
}

bool AudioFileWriter::commit(std::string& error)
{
    if (encoder == nullptr)
    {
        error = targetPath + ": nothing was written";
        return false;
    }
    // finish reports errors that show up as late as closing, so its result has to be known before
    // the target is touched.
    const bool finished = encoder->finish();
    // After this, write returns false, and a second commit fails with "nothing was written".
    encoder.reset();
    if (!finished)
    {
        error = targetPath + ": writing failed (disk full or file too large?)";
        return false;
    }
    if (!replaceFile(tempPath, targetPath))
    {
        error = targetPath + ": cannot replace it with the finished file";
        return false;
    }
    // Set once the target is in place. Both earlier failure returns leave it false, which makes
    // the destructor remove the temporary file.
    committed = true;
    forgetTemporary(interruptSlot);
    return true;
}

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
    const int slot = rememberTemporary(temp);
    bool ok = false;
    {
        // The inner scope closes the stream before the file is moved or removed.
        std::ofstream out(filePath(temp), std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
        // Buffered bytes may fail as late as here, so the state is tested after the flush.
        out.flush();
        ok = static_cast<bool>(out);
    }
    if (!ok)
        error = target + ": writing failed";
    else if (!replaceFile(temp, target))
    {
        error = target + ": cannot replace it with the finished file";
        ok = false;
    }
    std::error_code ec;
    if (!ok)
        std::filesystem::remove(filePath(temp), ec);
    // Runs on success and failure alike, after the temporary file has been moved or removed.
    forgetTemporary(slot);
    return ok;
}

} // namespace velsa::tool
