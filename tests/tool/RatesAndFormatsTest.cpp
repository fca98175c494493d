// velsa-denoise at rates the plug-in does not take, and in every file format.
#include "tests/tool/Mp3File.h"
#include "tests/tool/ProgramFixture.h"

#include "tools/velsa-denoise/run/Job.h"

#include <chrono>
#include <thread>

using namespace velsa::tool;
using velsa::testsupport::jsonField;
using velsa::testsupport::ProgramTest;
using velsa::testsupport::slurp;
namespace fs = std::filesystem;

namespace
{

constexpr double pi = 3.14159265358979323846;

/** Three sines, the highest at two thirds of the lower of the two Nyquist frequencies, inside the band that
    both the file's rate and the plug-in's carry; faded in and out over 20 ms so that nothing outside that
   band starts or ends them. */
std::vector<float> bandLimitedTones(double rate, double processingRate, int frames)
{
    const double top = std::min(rate, processingRate);
    const int fade = static_cast<int>(0.02 * rate);
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k)
    {
        double v = 0;
        for (double f : {0.02 * top, 0.13 * top, 0.33 * top})
            v += 0.25 * std::sin(2 * pi * f * k / rate + f);
        const int edge = std::min(k, frames - 1 - k);
        const double w = edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos(pi * edge / fade);
        x[static_cast<std::size_t>(k)] = static_cast<float>(v * w);
    }
    return x;
}

/** The largest difference between `out` shifted by `lag` frames and `in`. */
double largestError(const std::vector<float>& in, const std::vector<float>& out, int lag)
{
    double worst = 0;
    for (std::size_t k = 2; k + 2 < in.size(); ++k)
        worst = std::max(worst, std::abs(double(out[k + lag]) - in[k]));
    return worst;
}

} // namespace

TEST_F(ProgramTest, EveryRateFrom8To384kHzComesBackAtNoReductionAlignedToTheSample)
{
    for (const double rate :
         {8000.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0})
    {
        const double processing = processingRateFor(rate, std::nullopt);
        if (processing != rate && !resamples())
            continue; // the Windows build does not resample
        const int frames = static_cast<int>(rate / 4);
        const auto tones = bandLimitedTones(rate, processing, frames);
        writeAudio("in.wav", {FileFormat::wav, 32, true}, rate, {tones, tones});
        const auto r = run({"-m", "talk", "-r", "0", "--json", "-q", "in.wav", "out.wav"});
        ASSERT_EQ(r.status, 0) << rate << ": " << r.err;
        EXPECT_EQ(jsonField(r.out, "processingRate"), std::to_string(static_cast<int>(processing)));
        const auto out = readAudio("out.wav");
        ASSERT_EQ(out.info.sampleRate, rate);
        ASSERT_EQ(out.info.frames, frames) << rate;
        ASSERT_EQ(out.info.channels, 2);
        // The resampler's round trip there and back stays within 1e-5 of full scale (-100 dB) in this band
        // (measured: 2e-6 at most, at 8 kHz); without resampling the plug-in gives the input back exactly.
        // One frame off, the same signal is off by more than 0.3.
        const double error = largestError(tones, out.channels[0], 0);
        if (processing == rate)
            EXPECT_EQ(error, 0.0) << rate;
        else
            EXPECT_LT(error, 1e-5) << rate;
        for (const int lag : {-1, 1})
            EXPECT_GT(largestError(tones, out.channels[0], lag), 0.3) << rate << " shifted by " << lag;
        EXPECT_EQ(out.channels[0], out.channels[1]);
    }
}

TEST_F(ProgramTest, EveryFormatComesBackInTheFormatItsNameAsksForAtNoReduction)
{
    constexpr int frames = 24000;
    std::vector<float> tones = bandLimitedTones(48000, 48000, frames), other(tones.rbegin(), tones.rend());
    for (auto* ch : {&tones, &other})
        for (auto& x : *ch)
            x = static_cast<float>(std::round(x * 32768.0) / 32768.0); // on the 16-bit grid
    const Encoding pcm16{FileFormat::wav, 16, false}, flac16{FileFormat::flac, 16, false},
        flac24{FileFormat::flac, 24, false}, aiff8{FileFormat::aiff, 8, false},
        wav8{FileFormat::wav, 8, false}, float32{FileFormat::wav, 32, true},
        vorbis{FileFormat::oggVorbis, 0, false}, opus{FileFormat::oggOpus, 0, false},
        mp3{FileFormat::mp3, 0, false};
    const struct
    {
        const char* in;
        Encoding input;
        const char* out;
        Encoding output;
        double
            tolerance; ///< largest difference from the input as read; negative: compressed, compared by SNR
    } cases[] = {
        {"b.flac", flac16, "b-out.flac", flac16, 0},
        {"c.flac", flac24, "c-out.flac", flac24, 0},
        {"d.aiff", aiff8, "d-out.wav", wav8, 0},
        {"e.wav", float32, "e-out.flac", flac24, 0x1p-24},
        {"f.ogg", vorbis, "f-out.ogg", vorbis, -1},
        {"g.opus", opus, "g-out.ogg", opus, -1}, // an Ogg name keeps the Opus codec
        {"h.wav", pcm16, "h-out.opus", opus, -1},
        {"i.mp3", mp3, "i-out.flac", flac24, 0x1p-24},
    };
    for (const auto& c : cases)
    {
        if (c.input.format == FileFormat::mp3)
            ASSERT_TRUE(velsa::testsupport::writeMp3(file(c.in), 48000, {tones, other}));
        else
            writeAudio(c.in, c.input, 48000, {tones, other});
        const auto r = run({"-m", "talk", "-r", "0", "-q", c.in, c.out});
        ASSERT_EQ(r.status, 0) << c.in << ": " << r.err;
        const auto in = readAudio(c.in), out = readAudio(c.out);
        EXPECT_EQ(out.info.encoding, c.output) << c.out;
        ASSERT_EQ(out.info.frames, in.info.frames) << c.out;
        ASSERT_EQ(out.info.channels, 2);
        EXPECT_EQ(out.info.sampleRate, 48000);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& a = in.channels[ch];
            const auto& b = out.channels[ch];
            if (c.tolerance >= 0)
            {
                for (int k = 0; k < frames; ++k)
                    ASSERT_LE(std::abs(double(b[k]) - a[k]), c.tolerance)
                        << c.out << " channel " << ch << " frame " << k;
                continue;
            }
            // Encoded again: close to what was read, and closest without a shift.
            auto misfit = [&](int lag)
            {
                double e = 0;
                for (int k = 2000; k < frames - 2000; ++k)
                    e += std::pow(double(b[k + lag]) - a[k], 2);
                return e;
            };
            double signal = 0;
            for (int k = 2000; k < frames - 2000; ++k)
                signal += double(a[k]) * a[k];
            EXPECT_GT(10 * std::log10(signal / misfit(0)), 25.0) << c.out << " channel " << ch;
            for (int lag : {-2, -1, 1, 2})
                EXPECT_GT(misfit(lag), misfit(0)) << c.out << " shifted by " << lag;
        }
    }
}

TEST_F(ProgramTest, TheSameRunWritesTheSameFileByteForByte)
{
    // Float WAV is the format whose header would carry the time of writing; a second apart, the files
    // must still agree, so that a re-run can be checked with a file comparison.
    writeAudio("in.wav", Encoding{FileFormat::wav, 32, true}, 48000, {bandLimitedTones(48000, 48000, 9600)});
    ASSERT_EQ(run({"-m", "talk", "-r", "60", "-q", "in.wav", "first.wav"}).status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_EQ(run({"-m", "talk", "-r", "60", "-q", "in.wav", "second.wav"}).status, 0);
    auto bytes = [this](const char* name)
    {
        std::ifstream f(file(name), std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(f), {});
    };
    EXPECT_EQ(bytes("first.wav"), bytes("second.wav"));
}

TEST_F(ProgramTest, FileNamesBeyondAsciiWorkInAndOutInABatchAndForThePlot)
{
    // Names with characters outside every ANSI code page: the Windows tool must take its command line and
    // open its files in UTF-16.
    writeNoise("采访-降噪.flac", 48000, 1, 24000, 0.3f, 16, FileFormat::flac);
    writeNoise("Café.wav", 44100, 2, 22050);
    const auto single = run({"-q", "-m", "talk", "-r", "0", "采访-降噪.flac", "采访-干净.flac"});
    ASSERT_EQ(single.status, 0) << single.err;
    EXPECT_EQ(readAudio("采访-干净.flac").channels, readAudio("采访-降噪.flac").channels);

    const auto batch = run({"-q", "-m", "sing", "-r", "60", "-o", "干净/", "采访-降噪.flac", "Café.wav"});
    ASSERT_EQ(batch.status, 0) << batch.err;
    for (const char* name : {"干净/采访-降噪.flac", "干净/Café.wav"})
        EXPECT_TRUE(fs::is_regular_file(filePath(file(name)))) << name;

    const auto plot = run({"-q", "--plot", "频谱-é.png", "Café.wav", "Café-clean.wav"});
    ASSERT_EQ(plot.status, 0) << plot.err;
    EXPECT_EQ(slurp(filePath(file("频谱-é.png"))).substr(1, 3), "PNG");

    // A name that does not exist is reported with its own spelling.
    const auto missing = run({"-q", "Ünknown.wav", "out.wav"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("Ünknown.wav"), std::string::npos) << missing.err;
}
