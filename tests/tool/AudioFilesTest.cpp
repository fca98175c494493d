/*
 * Tests of the tool's audio file layer, run against real files in a temporary folder that each
 * test creating files makes for itself. Most write samples through AudioFileWriter, whose open,
 * write and commit calls must come in that order, then read them back with AudioFileReader and
 * compare. Lossless formats must match exactly, lossy ones closely and without a time shift.
 * Counting the folder's entries at the end shows that neither a finished, an abandoned nor a
 * refused writer leaves a stray file. The remaining tests cover the choice of format from a name
 * and of sample type from the input.
 */
#include "tools/velsa-denoise/audio/AudioFiles.h"
#include "tests/tool/Mp3File.h"
#include "tests/tool/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace velsa::tool;

namespace
{

// Owns the folder: the destructor deletes it with all its contents. Tests declare it before their
// readers and writers, because locals are destroyed in reverse order and those objects must be
// gone before the folder is removed.
struct TempDir
{
    std::filesystem::path path;
    TempDir() : path(velsa::testsupport::makeTemporaryFolder("velsa-tool")) {}
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& n) const { return (path / n).string(); }
};

// Counts the direct entries only, a subfolder as one. The empty braces become a
// default-constructed directory_iterator, which is the end iterator.
std::size_t entries(const std::filesystem::path& dir)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

// While this is true, the second half of the skip condition below is false for each case, so
// canWrite alone decides what is left out.
constexpr bool withLibsndfile = true;
constexpr Encoding floatWav{FileFormat::wav, 32, true};

} // namespace

TEST(ToolAudioFiles, LosslessFilesComeBackSampleForSample)
{
    TempDir dir;
    const struct
    {
        const char* name;
        Encoding encoding;
    } cases[] = {
        {"a16.wav", {FileFormat::wav, 16, false}},   {"a24.wav", {FileFormat::wav, 24, false}},
        {"a32.wav", {FileFormat::wav, 32, true}},    {"a16.aiff", {FileFormat::aiff, 16, false}},
        {"a24.aif", {FileFormat::aiff, 24, false}},  {"a8.wav", {FileFormat::wav, 8, false}},
        {"b8.aiff", {FileFormat::aiff, 8, false}},   {"i32.wav", {FileFormat::wav, 32, false}},
        {"f64.wav", {FileFormat::wav, 64, true}},    {"a8.flac", {FileFormat::flac, 8, false}},
        {"a16.flac", {FileFormat::flac, 16, false}}, {"a24.flac", {FileFormat::flac, 24, false}},
    };
    constexpr int frames = 1000;
    std::size_t written = 0;
    for (const auto& c : cases)
    {
        // The Windows build writes WAV and AIFF of up to 24 integer bits, or 32-bit float.
        if (!canWrite(c.encoding.format) ||
            (!withLibsndfile && c.encoding.bits > 24 && c.encoding != floatWav))
            continue;
        // Values on the format's grid, including both extremes (on a 24-bit grid for 32-bit integers, which
        // float samples hold exactly); float gets values off every grid.
        const int bits = c.encoding.floatingPoint ? 0 : std::min(c.encoding.bits, 24);
        // Distance between neighbouring sample values: 16 bits give 2^-15 = 1/32768, 8 bits give
        // 1/128. Zero bits stands for floating point here, where 1e-7 fits no integer grid.
        const double step = bits == 0 ? 1e-7 : std::ldexp(1.0, 1 - bits);
        std::vector<float> left(frames), right(frames);
        for (int k = 0; k < frames; ++k)
        {
            // Steps 37 grid units per frame and wraps at the full range of 2. With 8 bits the
            // range is 256 units, so k = 7 gives 259 mod 256 = 3, hence 3/128 - 1 = -0.9765625.
            // The right channel gets the same ramp reversed, so swapped channels would not compare
            // equal.
            left[k] = static_cast<float>(std::fmod(k * 37.0, 2.0 / step) * step - 1.0);
            right[frames - 1 - k] = left[k];
        }
        // Set after the loop because the ramp need not reach the top: with 16 bits it ends at
        // 36963 of 65536 units. The highest integer value is one step below 1.0, while float can
        // hold 1.0 itself.
        left[0] = -1.0f;
        left[1] = static_cast<float>(1.0 - (bits == 0 ? 0.0 : step));
        const float* data[2] = {left.data(), right.data()};

        AudioFileWriter w;
        std::string error;
        ASSERT_TRUE(w.open(dir.file(c.name), c.encoding, 44100, 2, error)) << error;
        // Three calls of 400, 0 and 600 frames must join without a gap or a repeat, and the empty
        // one must succeed too.
        ASSERT_TRUE(w.write(data, 400));
        ASSERT_TRUE(w.write(data, 0));
        const float* rest[2] = {left.data() + 400, right.data() + 400};
        ASSERT_TRUE(w.write(rest, frames - 400));
        ASSERT_TRUE(w.commit(error)) << error;
        // Cases can be skipped, so the final folder check needs the number of files really
        // written; the names are all different, so each adds one entry.
        ++written;

        AudioFileReader r;
        ASSERT_TRUE(r.open(dir.file(c.name), error)) << error;
        EXPECT_EQ(r.info().sampleRate, 44100);
        EXPECT_EQ(r.info().channels, 2);
        EXPECT_EQ(r.info().frames, frames);
        EXPECT_EQ(r.info().encoding, c.encoding) << c.name;
        // Longer than the file, so the read asks for 1010 frames and has to report the 1000 that
        // exist.
        std::vector<float> l2(frames + 10), r2(frames + 10);
        float* back[2] = {l2.data(), r2.data()};
        EXPECT_EQ(r.read(back, frames + 10), frames);
        for (int k = 0; k < frames; ++k)
        {
            // Exact comparison is right here: the integer grids have at most 24 bits, which a
            // float holds without rounding.
            ASSERT_EQ(l2[k], left[k]) << c.name << " sample " << k;
            ASSERT_EQ(r2[k], right[k]) << c.name << " sample " << k;
        }
        EXPECT_EQ(l2[frames + 5], 0.0f); // past the end: zeros
    }
    EXPECT_EQ(entries(dir.path), written); // no temporary file left behind
}

TEST(ToolAudioFiles, IntegerOutputRoundsAndClipsInsteadOfWrapping)
{
    TempDir dir;
    // In 16-bit units these are 65536, -98304, 0.49 and 1.51. The first would wrap to 0 if it were
    // not clipped to 32767. The last must become 2, where truncation would give 1, and 0.49 must
    // go down to 0.
    const float in[4] = {2.0f, -3.0f, 0.49f / 32768.0f, 1.51f / 32768.0f};
    const float* data[1] = {in};
    AudioFileWriter w;
    std::string error;
    ASSERT_TRUE(w.open(dir.file("c.wav"), {FileFormat::wav, 16, false}, 48000, 1, error));
    ASSERT_TRUE(w.write(data, 4));
    ASSERT_TRUE(w.commit(error));
    AudioFileReader r;
    ASSERT_TRUE(r.open(dir.file("c.wav"), error));
    float out[4] = {};
    float* back[1] = {out};
    r.read(back, 4);
    EXPECT_EQ(out[0], 32767.0f / 32768.0f);
    EXPECT_EQ(out[1], -1.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 2.0f / 32768.0f);
}

TEST(ToolAudioFiles, AnUncommittedWriterLeavesTheTargetAsItWas)
{
    TempDir dir;
    const auto target = dir.file("keep.wav");
    // The unnamed stream is destroyed at the end of this statement, so the text is on file and the
    // file closed before the writer opens the same path.
    std::ofstream(target) << "previous contents";
    {
        // The inner scope ends the writer's life without a commit. Until then its samples sit in a
        // separate temporary file; afterwards only the untouched target may remain.
        AudioFileWriter w;
        std::string error;
        ASSERT_TRUE(w.open(target, {FileFormat::wav, 16, false}, 48000, 1, error));
        const float zeros[64] = {};
        const float* data[1] = {zeros};
        ASSERT_TRUE(w.write(data, 64));
        EXPECT_TRUE(std::filesystem::exists(w.temporaryPath()));
    }
    std::ifstream in(target);
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(contents, "previous contents");
    EXPECT_EQ(entries(dir.path), 1u);
}

TEST(ToolAudioFiles, FinishedFilesReplaceExistingTargets)
{
    // Windows' own rename refuses an existing target; both writers must replace it all the same.
    TempDir dir;
    const auto audio = dir.file("take.wav"), state = dir.file("state.bin");
    std::ofstream(audio) << "previous take";
    std::ofstream(state) << "previous state";
    AudioFileWriter w;
    std::string error;
    ASSERT_TRUE(w.open(audio, {FileFormat::wav, 16, false}, 48000, 1, error)) << error;
    const float ones[3] = {0.5f, 0.5f, 0.5f};
    const float* data[1] = {ones};
    ASSERT_TRUE(w.write(data, 3));
    ASSERT_TRUE(w.commit(error)) << error;
    // The length is passed explicitly, so the literal's terminating zero is not written and the
    // file must read back as exactly four characters.
    ASSERT_TRUE(writeFileAtomically(state, "OVLN", 4, error)) << error;

    AudioFileReader r;
    ASSERT_TRUE(r.open(audio, error)) << error;
    EXPECT_EQ(r.info().frames, 3);
    std::ifstream in(state, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "OVLN");
    // Just the two targets: both writers have to clear away whatever they wrote to on the way.
    EXPECT_EQ(entries(dir.path), 2u);
}

TEST(ToolAudioFiles, WhatCannotBeReadOrWrittenIsRefusedWithItsName)
{
    TempDir dir;
    std::string error;
    AudioFileReader missing;
    EXPECT_FALSE(missing.open(dir.file("none.wav"), error));
    EXPECT_NE(error.find("none.wav"), std::string::npos);

    // Carries the right extension and the right first four bytes, so the reader must look further
    // than either to refuse it.
    std::ofstream(dir.file("text.wav")) << "RIFF but not really a wave file at all";
    AudioFileReader text;
    EXPECT_FALSE(text.open(dir.file("text.wav"), error));

    AudioFileWriter floatFlac;
    EXPECT_FALSE(floatFlac.open(dir.file("f.flac"), {FileFormat::flac, 32, true}, 48000, 1, error));
    // The one entry is text.wav: the refused FLAC writer must not have created its target or a
    // temporary file.
    EXPECT_EQ(entries(dir.path), 1u);

    // The ending is matched without regard to case and after any folder part. A bare "wav" has no
    // dot, so it names no format.
    EXPECT_EQ(formatForName("x/Take.WAV"), FileFormat::wav);
    EXPECT_EQ(formatForName("a.aifc"), FileFormat::aiff);
    EXPECT_EQ(formatForName("a.mp3"), FileFormat::mp3);
    EXPECT_EQ(formatForName("a.Opus"), FileFormat::oggOpus);
    EXPECT_EQ(formatForName("a.mp4"), std::nullopt);
    EXPECT_EQ(formatForName("wav"), std::nullopt);
}

// The table's rule: keep the input's sample type if the output format can hold it, otherwise fall
// back to 24-bit integers, as for float into AIFF or 32-bit integers into FLAC. Lossy inputs,
// which have 0 bits, also become 24-bit. Asking for float output gives 32-bit float WAV and is
// refused for the other formats listed with it.
TEST(ToolAudioFiles, OutputKeepsTheInputsSampleTypeWhereTheFormatHoldsIt)
{
    const Encoding pcm16{FileFormat::wav, 16, false}, pcm24{FileFormat::wav, 24, false},
        pcm32{FileFormat::wav, 32, false}, float32{FileFormat::wav, 32, true},
        double64{FileFormat::wav, 64, true}, pcm8aiff{FileFormat::aiff, 8, false},
        vorbis{FileFormat::oggVorbis, 0, false}, mp3{FileFormat::mp3, 0, false};
    const struct
    {
        Encoding input;
        FileFormat output;
        bool floatOutput;
        std::optional<Encoding> chosen; ///< nullopt: refused
    } cases[] = {
        {pcm16, FileFormat::wav, false, pcm16},
        {pcm16, FileFormat::aiff, false, Encoding{FileFormat::aiff, 16, false}},
        {pcm16, FileFormat::flac, false, Encoding{FileFormat::flac, 16, false}},
        {pcm8aiff, FileFormat::wav, false, Encoding{FileFormat::wav, 8, false}},
        {pcm24, FileFormat::flac, false, Encoding{FileFormat::flac, 24, false}},
        {pcm32, FileFormat::flac, false, Encoding{FileFormat::flac, 24, false}},
        {pcm32, FileFormat::aiff, false, Encoding{FileFormat::aiff, 32, false}},
        {float32, FileFormat::wav, false, float32},
        {double64, FileFormat::wav, false, double64},
        {float32, FileFormat::aiff, false, Encoding{FileFormat::aiff, 24, false}},
        {float32, FileFormat::flac, false, Encoding{FileFormat::flac, 24, false}},
        {vorbis, FileFormat::wav, false, pcm24},
        {mp3, FileFormat::flac, false, Encoding{FileFormat::flac, 24, false}},
        {pcm16, FileFormat::oggVorbis, false, vorbis},
        {pcm16, FileFormat::oggOpus, false, Encoding{FileFormat::oggOpus, 0, false}},
        {vorbis, FileFormat::oggVorbis, false, vorbis},
        {pcm16, FileFormat::wav, true, float32},
        {mp3, FileFormat::wav, true, float32},
        {pcm16, FileFormat::aiff, true, std::nullopt},
        {pcm16, FileFormat::flac, true, std::nullopt},
        {pcm16, FileFormat::oggVorbis, true, std::nullopt},
        {pcm16, FileFormat::mp3, false, std::nullopt},
    };
    for (const auto& c : cases)
    {
        if (!canWrite(c.output))
            continue;
        Encoding chosen;
        std::string error;
        const bool ok = chooseEncoding(c.input, c.output, c.floatOutput, chosen, error);
        ASSERT_EQ(ok, c.chosen.has_value()) << formatName(c.input.format) << " " << c.input.bits << " to "
                                            << formatName(c.output) << ": " << error;
        if (ok)
            EXPECT_EQ(chosen, *c.chosen) << formatName(c.input.format) << " " << c.input.bits << " to "
                                         << formatName(c.output) << ": got " << chosen.bits;
        else
            EXPECT_FALSE(error.empty());
    }
}

TEST(ToolAudioFiles, CompressedFilesComeBackAlignedAndClose)
{
    TempDir dir;
    constexpr double pi = 3.14159265358979323846;
    const struct
    {
        const char* name;
        FileFormat format;
        double rate;
    } cases[] = {{"a.ogg", FileFormat::oggVorbis, 44100},
                 {"a.opus", FileFormat::oggOpus, 48000},
                 {"b.opus", FileFormat::oggOpus, 16000},
                 {"a.mp3", FileFormat::mp3, 44100}};
    for (const auto& c : cases)
    {
        // Half a second: 22050 frames at 44.1 kHz, 8000 at 16 kHz.
        const int frames = static_cast<int>(c.rate / 2);
        std::vector<float> left(frames), right(frames);
        for (int k = 0; k < frames; ++k)
        {
            // Half a sine wave over the whole length, so the tones start and end near silence and
            // give the codecs no hard edge. Different tones left and right make swapped channels
            // show up as a large error.
            const double fade = std::sin(pi * k / frames);
            left[k] = static_cast<float>(0.4 * fade * std::sin(2 * pi * 440 * k / c.rate));
            right[k] = static_cast<float>(0.4 * fade * std::sin(2 * pi * 1250 * k / c.rate));
        }
        std::string error;
        // MP3 files come from the test helper, so this case exercises the reader alone.
        if (c.format == FileFormat::mp3)
            ASSERT_TRUE(velsa::testsupport::writeMp3(dir.file(c.name), c.rate, {left, right}));
        else
        {
            AudioFileWriter w;
            const float* data[2] = {left.data(), right.data()};
            ASSERT_TRUE(w.open(dir.file(c.name), {c.format, 0, false}, c.rate, 2, error)) << error;
            ASSERT_TRUE(w.write(data, frames));
            ASSERT_TRUE(w.commit(error)) << error;
        }

        AudioFileReader r;
        ASSERT_TRUE(r.open(dir.file(c.name), error)) << error;
        EXPECT_EQ(r.info().sampleRate, c.rate) << c.name;
        EXPECT_EQ(r.info().encoding, (Encoding{c.format, 0, false})) << c.name;
        // Room for 5000 extra frames, so that codec delay or padding left in the decoded audio
        // would show as a count above the original length.
        std::vector<float> l2(frames + 5000), r2(frames + 5000);
        float* back[2] = {l2.data(), r2.data()};
        ASSERT_EQ(r.read(back, frames + 5000), frames) << c.name;
        // Best at no shift, and close there: the codecs lose little of two steady tones.
        auto error2 = [&](const std::vector<float>& in, const std::vector<float>& out, int lag)
        {
            double e = 0;
            // Leaving out 1000 frames at each end keeps k + lag inside the buffers for shifts of
            // up to 3 either way.
            for (int k = 1000; k < frames - 1000; ++k)
                e += std::pow(double(out[k + lag]) - in[k], 2);
            return e;
        };
        double signal = 0;
        for (int k = 1000; k < frames - 1000; ++k)
            signal += double(left[k]) * left[k];
        const double atZero = error2(left, l2, 0);
        // 30 dB means an error energy below a thousandth of the signal's. A one-sample slip alone
        // would miss it: at 44.1 kHz the 440 Hz tone turns 0.063 rad per sample, an error of about
        // 0.0039, or 24 dB.
        EXPECT_GT(10 * std::log10(signal / atZero), 30.0) << c.name;
        for (int lag : {-3, -2, -1, 1, 2, 3})
            EXPECT_GT(error2(left, l2, lag), atZero) << c.name << " shifted by " << lag;
        EXPECT_GT(10 * std::log10(signal / error2(right, r2, 0)), 25.0) << c.name;
    }

    AudioFileWriter opus;
    std::string error;
    // Opus takes only certain sample rates and 44.1 kHz is not among them; the message has to
    // point to one that works.
    EXPECT_FALSE(opus.open(dir.file("c.opus"), {FileFormat::oggOpus, 0, false}, 44100, 1, error));
    EXPECT_NE(error.find("48 kHz"), std::string::npos) << error;
    EXPECT_EQ(entries(dir.path), std::size(cases));
}
