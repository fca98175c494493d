// The Windows build's libsndfile, with its codecs, and libsoxr, linked statically as the programs link them:
// each file format written and read back through the file system, and rates converted, all measured against
// the sine that went in.
#include "tests/tool/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <mpg123.h>
#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr double pi = 3.14159265358979323846;
constexpr double rate = 48000;
constexpr double tone = 1000; // a whole number of periods in every window below
constexpr double amplitude = 0.5;

/** The test tone for the given seconds, faded in and out over 20 ms so that its ends add nothing outside its
    band: the same signal at every rate. */
std::vector<float> fadedSine(double sampleRate, double seconds)
{
    const auto frames = static_cast<std::size_t>(std::llround(seconds * sampleRate));
    const double fade = 0.02;
    std::vector<float> x(frames);
    for (std::size_t n = 0; n < frames; ++n)
    {
        const double t = static_cast<double>(n) / sampleRate, edge = std::min(t, seconds - t);
        const double w = edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos(pi * edge / fade);
        x[n] = static_cast<float>(w * amplitude * std::sin(2 * pi * tone * t));
    }
    return x;
}

/** The least-squares fit of a sine at the test tone to x[from, from + count): its amplitude, its phase
   against the test tone's, and the rms of what the fit leaves. */
struct ToneFit
{
    double amplitude, phase, residual;
};

ToneFit fitTone(const std::vector<float>& x, double sampleRate, std::size_t from, std::size_t count)
{
    // Over whole periods sine and cosine are orthogonal, so each projection alone gives its coefficient.
    double s = 0, c = 0;
    for (std::size_t n = from; n < from + count; ++n)
    {
        const double w = 2 * pi * tone * static_cast<double>(n) / sampleRate;
        s += x[n] * std::sin(w);
        c += x[n] * std::cos(w);
    }
    const double a = 2 * s / static_cast<double>(count), b = 2 * c / static_cast<double>(count);
    double left = 0;
    for (std::size_t n = from; n < from + count; ++n)
    {
        const double w = 2 * pi * tone * static_cast<double>(n) / sampleRate;
        const double e = x[n] - (a * std::sin(w) + b * std::cos(w));
        left += e * e;
    }
    return {std::hypot(a, b), std::atan2(b, a), std::sqrt(left / static_cast<double>(count))};
}

struct Decoded
{
    SF_INFO info{};
    std::vector<float> samples;
};

Decoded readAll(const std::filesystem::path& file)
{
    Decoded d;
    SNDFILE* f = sf_open(file.string().c_str(), SFM_READ, &d.info);
    if (f == nullptr)
    {
        ADD_FAILURE() << file.string() << ": " << sf_strerror(nullptr);
        return d;
    }
    d.samples.resize(static_cast<std::size_t>(d.info.frames * d.info.channels));
    const sf_count_t got = sf_readf_float(f, d.samples.data(), d.info.frames);
    EXPECT_EQ(got, d.info.frames) << file.string();
    d.samples.resize(static_cast<std::size_t>(std::max<sf_count_t>(got, 0) * d.info.channels));
    sf_close(f);
    return d;
}

class AudioLibraries : public ::testing::Test
{
protected:
    void TearDown() override { std::filesystem::remove_all(folder); }

    /** Writes the tone (half a second, mono, 48 kHz) in the format and returns the file. */
    std::filesystem::path write(const std::string& name, int format, const std::vector<float>& x)
    {
        const auto file = folder / name;
        SF_INFO info{};
        info.samplerate = static_cast<int>(rate);
        info.channels = 1;
        info.format = format;
        SNDFILE* f = sf_open(file.string().c_str(), SFM_WRITE, &info);
        EXPECT_NE(f, nullptr) << name << ": " << sf_strerror(nullptr);
        if (f != nullptr)
        {
            EXPECT_EQ(sf_writef_float(f, x.data(), static_cast<sf_count_t>(x.size())),
                      static_cast<sf_count_t>(x.size()));
            EXPECT_EQ(sf_close(f), 0);
        }
        return file;
    }

    /** A lossy format: the read-back is the tone, as long and in place (the delays of the codec taken out),
        with its coding noise below the floor given. */
    void expectTone(const std::string& name, int format, double floorDb)
    {
        const auto x = fadedSine(rate, seconds);
        const auto d = readAll(write(name, format, x));
        EXPECT_EQ(d.info.format, format) << name;
        EXPECT_EQ(d.info.samplerate, static_cast<int>(rate)) << name;
        EXPECT_EQ(d.info.channels, 1) << name;
        ASSERT_EQ(d.info.frames, static_cast<sf_count_t>(frames)) << name;
        // The steady middle: from 0.1 s for 0.3 s (300 periods).
        const auto fit = fitTone(d.samples, rate, 4800, 14400);
        EXPECT_NEAR(fit.amplitude, amplitude, 0.05 * amplitude) << name;
        EXPECT_LT(20 * std::log10(fit.residual / (amplitude / std::sqrt(2.0))), floorDb) << name;
        // Within half a sample: a delay of one would be 0.13 radians.
        EXPECT_NEAR(fit.phase, 0.0, 2 * pi * tone / rate / 2) << name;
    }

    /** A PCM format: every sample back to within two steps of the sample size. */
    void expectSamples(const std::string& name, int format, int bits)
    {
        const auto x = fadedSine(rate, seconds);
        const auto d = readAll(write(name, format, x));
        EXPECT_EQ(d.info.format, format) << name;
        EXPECT_EQ(d.info.samplerate, static_cast<int>(rate)) << name;
        ASSERT_EQ(d.info.frames, static_cast<sf_count_t>(frames)) << name;
        double largest = 0;
        for (std::size_t n = 0; n < frames; ++n)
            largest = std::max(largest, std::fabs(static_cast<double>(d.samples[n]) - x[n]));
        EXPECT_LE(largest, 2 * std::ldexp(1.0, 1 - bits)) << name;
    }

    const double seconds = 0.5;
    const std::size_t frames = 24000;
    const std::filesystem::path folder = velsa::testsupport::makeTemporaryFolder("velsa-audio-libraries");
};

TEST_F(AudioLibraries, WavAiffAndFlacGiveBackEverySample)
{
    expectSamples("tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16);
    expectSamples("tone.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 24);
    expectSamples("tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16);
    expectSamples("tone-24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24);
}

TEST_F(AudioLibraries, OggVorbisAndOpusGiveBackTheTone)
{
    expectTone("tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, -35);
    expectTone("tone.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, -35);
}

// LAME writes the MP3 with its gapless tag, mpg123 reads it.
TEST_F(AudioLibraries, Mp3GivesBackTheTone)
{
    expectTone("tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, -50);
}

TEST(AudioLibrariesBuild, Mpg123HasOnlyItsGenericDecoder)
{
    const char** decoders = mpg123_decoders();
    ASSERT_NE(decoders, nullptr);
    std::vector<std::string> names;
    for (const char** d = decoders; *d != nullptr; ++d)
        names.emplace_back(*d);
    EXPECT_EQ(names, std::vector<std::string>{"generic"});
}

/** Converts x from one rate to another with velsa-denoise's settings: very high quality, linear phase. */
std::vector<float> convert(const std::vector<float>& x, double from, double to, std::string& engine)
{
    const auto io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const auto quality = soxr_quality_spec(SOXR_VHQ, SOXR_LINEAR_PHASE);
    const auto runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_t converter = soxr_create(from, to, 1, &error, &io, &quality, &runtime);
    EXPECT_EQ(error, nullptr) << error;
    if (converter == nullptr)
        return {};
    engine = soxr_engine(converter);
    const auto expected = std::llround(static_cast<double>(x.size()) * to / from);
    std::vector<float> y(static_cast<std::size_t>(expected) + 64); // room for a longer result to show
    std::size_t read = 0, written = 0, more = 0;
    error = soxr_process(converter, x.data(), x.size(), &read, y.data(), y.size(), &written);
    EXPECT_EQ(error, nullptr) << error;
    EXPECT_EQ(read, x.size());
    // Then the end of the filter's tail.
    do
    {
        error = soxr_process(converter, nullptr, 0, nullptr, y.data() + written, y.size() - written, &more);
        EXPECT_EQ(error, nullptr) << error;
        written += more;
    } while (error == nullptr && more > 0 && written < y.size());
    soxr_delete(converter);
    y.resize(written);
    return y;
}

TEST(AudioLibrariesResampling, TakesATone44100To48000AndBack)
{
    const std::size_t frames = 44100;
    const auto x = fadedSine(44100, 1.0);
    std::string engine;
    const auto y = convert(x, 44100, 48000, engine);
    // The plain C engine of double precision, not soxr's SIMD one ("cr64s").
    EXPECT_EQ(engine, "cr64");
    // A second at either rate; the delay of the linear-phase filter taken out.
    ASSERT_EQ(y.size(), 48000u);
    const auto expected = fadedSine(48000, 1.0);
    // Its precision is 28 bits; what is left is the floats' own rounding (2^-25 at this amplitude).
    double largest = 0;
    for (std::size_t n = 0; n < y.size(); ++n)
        largest = std::max(largest, std::fabs(static_cast<double>(y[n]) - expected[n]));
    EXPECT_LT(largest, 1e-6);
    const auto fit = fitTone(y, 48000, 4800, 38400);
    EXPECT_NEAR(fit.amplitude, amplitude, 1e-6);

    const auto back = convert(y, 48000, 44100, engine);
    ASSERT_EQ(back.size(), frames);
    largest = 0;
    for (std::size_t n = 0; n < frames; ++n)
        largest = std::max(largest, std::fabs(static_cast<double>(back[n]) - x[n]));
    EXPECT_LT(largest, 1e-6);
}

} // namespace
