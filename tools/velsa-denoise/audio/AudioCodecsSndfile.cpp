// The audio files through libsndfile: WAV, AIFF, FLAC, Ogg Vorbis and Ogg Opus both ways, MP3 read only.
#include "tools/velsa-denoise/audio/AudioCodecs.h"

#if defined(_WIN32)
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1 // sf_wchar_open: file names beyond the ANSI code page
#include "tools/velsa-denoise/system/PlatformFiles.h"
#include <windows.h>
#endif

#include <sndfile.h>

#include <algorithm>
#include <vector>

namespace velsa::tool
{
namespace
{

/** sf_open for a UTF-8 path; on Windows through the path's UTF-16 form. */
SNDFILE* openSndfile(const std::string& path, int mode, SF_INFO* info)
{
#if defined(_WIN32)
    return sf_wchar_open(widen(path).c_str(), mode, info);
#else
    return sf_open(path.c_str(), mode, info);
#endif
}

// Reads and writes of any length are cut into blocks of this many frames, so the scratch buffers
// have a fixed size however much a caller asks for at once.
constexpr int chunkFrames = 4096;
/** On libsndfile's scale for Vorbis and Opus, 0 best to 1 smallest (Vorbis quality 0.8). */
constexpr double compressionLevel = 0.2;

/** What libsndfile's format word says, in our terms; nullopt for the formats the tool does not take. */
std::optional<Encoding> encodingOf(int format)
{
    Encoding e;
    switch (format & SF_FORMAT_TYPEMASK)
    {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
        e.format = FileFormat::wav;
        break;
    case SF_FORMAT_AIFF:
        e.format = FileFormat::aiff;
        break;
    case SF_FORMAT_FLAC:
        e.format = FileFormat::flac;
        break;
    case SF_FORMAT_OGG:
        // Ogg is a container, so the codec is told by the subtype. Other codecs in Ogg, such as
        // FLAC or Speex, give nullopt and openDecoder then refuses the file.
        if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS)
            e.format = FileFormat::oggOpus;
        else if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS)
            e.format = FileFormat::oggVorbis;
        else
            return std::nullopt;
        break;
    case SF_FORMAT_MPEG:
        e.format = FileFormat::mp3;
        break;
    default:
        return std::nullopt;
    }
    // The subtype gives the sample width. Signed and unsigned 8 bits fall together here because
    // libsndfile hides the difference when it converts to int; formatWord picks the right one
    // again for writing.
    switch (format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        e.bits = 8;
        break;
    case SF_FORMAT_PCM_16:
        e.bits = 16;
        break;
    case SF_FORMAT_PCM_24:
        e.bits = 24;
        break;
    case SF_FORMAT_PCM_32:
        e.bits = 32;
        break;
    case SF_FORMAT_FLOAT:
        e.bits = 32;
        e.floatingPoint = true;
        break;
    case SF_FORMAT_DOUBLE:
        e.bits = 64;
        e.floatingPoint = true;
        break;
    default:
        // Vorbis, Opus, MPEG layers, and the WAV and AIFF codecs (A-law, ADPCM, ...): decoded to float.
        e.bits = 0;
        // Zero bits is what Encoding::compressed() tests, so integerSamples is false for these and
        // the decoder takes its float path.
        break;
    }
    return e;
}

/** libsndfile's format word for an encoding we write; 0 for one it has no word for. */
int formatWord(const Encoding& e)
{
    // The two Ogg codecs return early because their bits are 0, which the sample type selection
    // below would turn into an invalid word.
    if (e.format == FileFormat::oggVorbis)
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    if (e.format == FileFormat::oggOpus)
        return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    const int major = e.format == FileFormat::wav    ? SF_FORMAT_WAV
                      : e.format == FileFormat::aiff ? SF_FORMAT_AIFF
                      : e.format == FileFormat::flac ? SF_FORMAT_FLAC
                                                     : 0;
    int sub = 0;
    // A width without a matching type leaves sub at 0. For example, 16-bit integer gives
    // SF_FORMAT_PCM_16, while 24 bits with floatingPoint set gives 0.
    if (e.floatingPoint)
        sub = e.bits == 32 ? SF_FORMAT_FLOAT : e.bits == 64 ? SF_FORMAT_DOUBLE : 0;
    else if (e.bits == 8)
        sub = e.format == FileFormat::wav ? SF_FORMAT_PCM_U8
                                          : SF_FORMAT_PCM_S8; // as each format defines 8 bits
    else
        sub = e.bits == 16   ? SF_FORMAT_PCM_16
              : e.bits == 24 ? SF_FORMAT_PCM_24
              : e.bits == 32 ? SF_FORMAT_PCM_32
                             : 0;
    // One missing half makes the whole word 0, which openEncoder refuses. A word made here may
    // still be a pair libsndfile cannot write, such as FLAC with 32-bit integers, so openEncoder
    // also asks sf_format_check.
    return major != 0 && sub != 0 ? major | sub : 0;
}

// Chooses between the int and the float path, for decoding and encoding alike.
bool integerSamples(const Encoding& e)
{
    return !e.compressed() && !e.floatingPoint;
}

// Owns the libsndfile handle from construction and closes it on destruction. Each block is read
// interleaved into one scratch buffer and then split into the caller's channels.
class SndfileDecoder final : public AudioDecoder
{
public:
    SndfileDecoder(SNDFILE* file, int channels, bool integer)
        : file(file), channels(channels), integer(integer)
    {
        // The buffer holds interleaved samples, not frames: 4096 * 2 = 8192 for stereo. The vector
        // of the unused path stays empty.
        const auto size = static_cast<std::size_t>(chunkFrames * channels);
        if (integer)
            ints.resize(size);
        else
            floats.resize(size);
    }
    ~SndfileDecoder() override { sf_close(file); }

    int read(float* const* out, int frames) override
    {
        int done = 0;
        while (done < frames)
        {
            // A request for 10000 frames is read as 4096, 4096 and 1808.
            const int n = std::min(chunkFrames, frames - done);
            // Integers are read left-justified in 32 bits and scaled by 2^-31, which is exact up to 24 bits.
            const auto got = static_cast<int>(integer ? sf_readf_int(file, ints.data(), n)
                                                      : sf_readf_float(file, floats.data(), n));
            for (int c = 0; c < channels; ++c)
                for (int k = 0; k < got; ++k)
                {
                    // Frame k of channel c sits at k * channels + c: in stereo, frame 3 of channel
                    // 1 is sample 7.
                    const auto i = static_cast<std::size_t>(k * channels + c);
                    // A 16-bit sample of 16384 arrives as 16384 * 65536 = 2^30 and becomes 0.5.
                    // The product is computed in double and rounded once, on the cast to float.
                    out[c][done + k] = integer ? static_cast<float>(ints[i] * 0x1p-31) : floats[i];
                }
            done += got;
            // A short block does not end the loop; the next round asks again, and zero frames
            // means the end or an error. An error gives -1 even if earlier blocks of this call
            // were good. The frames past the end are not cleared here, which AudioFileReader::read
            // does.
            if (got == 0)
                return sf_error(file) == SF_ERR_NO_ERROR ? done : -1;
        }
        return done;
    }

private:
    SNDFILE* file;
    int channels;
    bool integer;
    std::vector<int> ints;
    std::vector<float> floats;
};

// Interleaves split channels and writes them block by block. An integerBits above 0 selects the
// int path with our own rounding; 0 selects float, which serves floating point files and the
// compressed codecs. The handle is owned here, and a failure is kept in `ok` until finish reports
// it.
class SndfileEncoder final : public AudioEncoder
{
public:
    SndfileEncoder(SNDFILE* file, int channels, int integerBits)
        : file(file), channels(channels), integerBits(integerBits)
    {
        const auto size = static_cast<std::size_t>(chunkFrames);
        for (int c = 0; c < channels; ++c)
            quantized[c].resize(size);
        if (integerBits > 0)
            ints.resize(size * static_cast<std::size_t>(channels));
        else
            floats.resize(size * static_cast<std::size_t>(channels));
    }
    ~SndfileEncoder() override
    {
        // finish has already closed the handle and set it to null on the normal path; this covers
        // an encoder dropped without finish.
        if (file != nullptr)
            sf_close(file);
    }

    bool write(const float* const* in, int frames) override
    {
        // With `ok` in the condition, the first failed block stops this call and makes later calls
        // return false without writing, so no audio follows a gap.
        for (int done = 0; ok && done < frames;)
        {
            const int n = std::min(chunkFrames, frames - done);
            if (integerBits > 0)
            {
                // Our own rounding, so that the samples read come back as they were.
                for (int c = 0; c < channels; ++c)
                    toLeftJustified(in[c] + done, quantized[c].data(), n, integerBits);
                for (int k = 0; k < n; ++k)
                    for (int c = 0; c < channels; ++c)
                        ints[static_cast<std::size_t>(k * channels + c)] =
                            quantized[c][static_cast<std::size_t>(k)];
                // A count below n, as on a full disk, is a failure. The samples lie in the top
                // bits of each int, where libsndfile takes them from when it stores a narrower
                // type.
                ok = sf_writef_int(file, ints.data(), n) == n;
            }
            else
            {
                // Floats are interleaved as they come, without the rounding and clipping of the
                // integer path.
                for (int k = 0; k < n; ++k)
                    for (int c = 0; c < channels; ++c)
                        floats[static_cast<std::size_t>(k * channels + c)] = in[c][done + k];
                ok = sf_writef_float(file, floats.data(), n) == n;
            }
            done += n;
        }
        return ok;
    }

    bool finish() override
    {
        // The error state has to be read before sf_close, which frees the handle.
        ok = ok && sf_error(file) == SF_ERR_NO_ERROR;
        // sf_close stands left of the && so that it runs even after an earlier failure; the other
        // way round, short-circuiting would skip it and leave the handle open. Closing can itself
        // fail, since it completes the file.
        ok = sf_close(file) == 0 && ok;
        // Keeps the destructor from closing the handle twice. No write may follow, as there is no
        // handle left for it.
        file = nullptr;
        return ok;
    }

private:
    SNDFILE* file;
    int channels;
    int integerBits;
    bool ok = true;
    // One rounded block per channel. The array has two entries, which is why openEncoder refuses
    // more than two channels before it makes an encoder.
    std::vector<int> quantized[2];
    std::vector<int> ints;
    std::vector<float> floats;
};

} // namespace

bool codecReads(FileFormat)
{
    return true;
}

bool codecWrites(FileFormat format)
{
    // Agrees with formatWord, which has no word for MP3.
    return format != FileFormat::mp3;
}

std::unique_ptr<AudioDecoder> openDecoder(const std::string& path, AudioFormatInfo& info, std::string& error)
{
    // libsndfile expects the format field to be 0 when it opens a file for reading, hence the
    // zeroed struct.
    SF_INFO sf{};
    SNDFILE* file = openSndfile(path, SFM_READ, &sf);
    // A file that does not open and one of an unsupported type both end as nullopt and share one
    // message.
    const auto encoding = file != nullptr ? encodingOf(sf.format) : std::nullopt;
    if (!encoding || sf.samplerate <= 0 || sf.channels < 1)
    {
        // No decoder owns the handle yet, so it has to be closed here.
        if (file != nullptr)
            sf_close(file);
        error = path + ": not an audio file that can be read (WAV, AIFF, FLAC, Ogg Vorbis or Opus, MP3)";
        return nullptr;
    }
    info.sampleRate = sf.samplerate;
    info.channels = sf.channels;
    info.frames = sf.frames;
    info.encoding = *encoding;
    // From here the decoder owns the handle.
    return std::make_unique<SndfileDecoder>(file, sf.channels, integerSamples(*encoding));
}

std::unique_ptr<AudioEncoder> openEncoder(const std::string& file, const std::string& target,
                                          const Encoding& encoding, double sampleRate, int channels,
                                          std::string& error)
{
    // The cast drops any fraction; the comparison with sampleRate further down refuses such rates,
    // so 44100.5 Hz fails instead of being written as 44100.
    const int rate = static_cast<int>(sampleRate);
    // Tested ahead of the general check so that the user learns which rates Opus takes.
    if (encoding.format == FileFormat::oggOpus && rate != 8000 && rate != 12000 && rate != 16000 &&
        rate != 24000 && rate != 48000)
    {
        error = target + ": Opus holds 8, 12, 16, 24 or 48 kHz audio, not " + std::to_string(rate) +
                " Hz; give OUTPUT another format";
        return nullptr;
    }
    SF_INFO sf{};
    sf.samplerate = rate;
    sf.channels = channels;
    sf.format = formatWord(encoding);
    // sf_format_check judges the combination of rate, channels and format, so all three fields
    // must be set before it.
    if (sf.format == 0 || channels < 1 || channels > 2 || static_cast<double>(rate) != sampleRate ||
        !sf_format_check(&sf))
    {
        error = target + ": " + formatName(encoding.format) + " cannot hold " +
                (encoding.compressed() ? std::string("this audio")
                                       : std::to_string(encoding.bits) + "-bit " +
                                             (encoding.floatingPoint ? "float" : "integer") + " samples");
        return nullptr;
    }
    // `file` is the path actually created, while `target` appears in messages, so users see the
    // name they asked for.
    SNDFILE* out = openSndfile(file, SFM_WRITE, &sf);
    if (out == nullptr)
    {
        error = target + ": cannot create a file in its folder";
        return nullptr;
    }
    // The PEAK chunk carries the time of writing: without it the same input gives the same file.
    sf_command(out, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Both this setting and the PEAK one must be made before the first samples are written.
    if (encoding.compressed())
    {
        // Well above the codecs' defaults: the output of a de-noiser is often encoded again downstream.
        double level = compressionLevel;
        sf_command(out, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    // Passing 0 sends floating point and compressed output down the encoder's float path.
    return std::make_unique<SndfileEncoder>(out, channels, integerSamples(encoding) ? encoding.bits : 0);
}

} // namespace velsa::tool
