#include "tests/tool/TemporaryFolder.h"
#include "tools/velsa-denoise/AudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace velsa::tool;

namespace
{

struct TempDir
{
    std::filesystem::path path;
    TempDir() : path(velsa::testsupport::makeTemporaryFolder("velsa-tool")) {}
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& n) const { return (path / n).string(); }
};

std::size_t entries(const std::filesystem::path& dir)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

} // namespace

TEST(ToolAudioFiles, IntegerAndFloatFilesComeBackSampleForSample)
{
    TempDir dir;
    const struct
    {
        const char* name;
        FileFormat kind;
        int bits;
    } cases[] = {{"a16.wav", FileFormat::wav, 16},  {"a24.wav", FileFormat::wav, 24},
                 {"a32.wav", FileFormat::wav, 32},  {"a16.aiff", FileFormat::aiff, 16},
                 {"a24.aif", FileFormat::aiff, 24}, {"a8.wav", FileFormat::wav, 8}};
    constexpr int frames = 1000;
    for (const auto& c : cases)
    {
        // Values on the format's grid, including both extremes; float gets values off every grid.
        const double step = c.bits == 32 ? 1e-7 : std::ldexp(1.0, 1 - c.bits);
        std::vector<float> left(frames), right(frames);
        for (int k = 0; k < frames; ++k)
        {
            left[k] = static_cast<float>(std::fmod(k * 37.0, 2.0 / step) * step - 1.0);
            right[frames - 1 - k] = left[k];
        }
        left[0] = -1.0f;
        left[1] = static_cast<float>(1.0 - (c.bits == 32 ? 0.0 : step));
        const float* data[2] = {left.data(), right.data()};

        AudioFileWriter w;
        std::string error;
        ASSERT_TRUE(w.open(dir.file(c.name), {c.kind, c.bits, c.bits == 32}, 44100, 2, error)) << error;
        ASSERT_TRUE(w.write(data, 400));
        ASSERT_TRUE(w.write(data, 0));
        const float* rest[2] = {left.data() + 400, right.data() + 400};
        ASSERT_TRUE(w.write(rest, frames - 400));
        ASSERT_TRUE(w.commit(error)) << error;

        AudioFileReader r;
        ASSERT_TRUE(r.open(dir.file(c.name), error)) << error;
        EXPECT_EQ(r.info().sampleRate, 44100);
        EXPECT_EQ(r.info().channels, 2);
        EXPECT_EQ(r.info().frames, frames);
        EXPECT_EQ(r.info().encoding, (Encoding{c.kind, c.bits, c.bits == 32}));
        std::vector<float> l2(frames + 10), r2(frames + 10);
        float* back[2] = {l2.data(), r2.data()};
        EXPECT_EQ(r.read(back, frames + 10), frames);
        for (int k = 0; k < frames; ++k)
        {
            ASSERT_EQ(l2[k], left[k]) << c.name << " sample " << k;
            ASSERT_EQ(r2[k], right[k]) << c.name << " sample " << k;
        }
        EXPECT_EQ(l2[frames + 5], 0.0f); // past the end: zeros
    }
    EXPECT_EQ(entries(dir.path), std::size(cases)); // no temporary file left behind
}

TEST(ToolAudioFiles, IntegerOutputRoundsAndClipsInsteadOfWrapping)
{
    TempDir dir;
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
    std::ofstream(target) << "previous contents";
    {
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
    ASSERT_TRUE(writeFileAtomically(state, "OVLN", 4, error)) << error;

    AudioFileReader r;
    ASSERT_TRUE(r.open(audio, error)) << error;
    EXPECT_EQ(r.info().frames, 3);
    std::ifstream in(state, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "OVLN");
    EXPECT_EQ(entries(dir.path), 2u);
}

TEST(ToolAudioFiles, WhatCannotBeReadOrWrittenIsRefusedWithItsName)
{
    TempDir dir;
    std::string error;
    AudioFileReader missing;
    EXPECT_FALSE(missing.open(dir.file("none.wav"), error));
    EXPECT_NE(error.find("none.wav"), std::string::npos);

    std::ofstream(dir.file("text.wav")) << "RIFF but not really a wave file at all";
    AudioFileReader text;
    EXPECT_FALSE(text.open(dir.file("text.wav"), error));

    AudioFileWriter floatFlac;
    EXPECT_FALSE(floatFlac.open(dir.file("f.flac"), {FileFormat::flac, 32, true}, 48000, 1, error));
    EXPECT_EQ(entries(dir.path), 1u);

    EXPECT_EQ(formatForName("x/Take.WAV"), FileFormat::wav);
    EXPECT_EQ(formatForName("a.aifc"), FileFormat::aiff);
    EXPECT_EQ(formatForName("a.mp3"), FileFormat::mp3);
    EXPECT_EQ(formatForName("a.Opus"), FileFormat::oggOpus);
    EXPECT_EQ(formatForName("a.mp4"), std::nullopt);
    EXPECT_EQ(formatForName("wav"), std::nullopt);
}
