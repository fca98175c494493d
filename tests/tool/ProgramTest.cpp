// velsa-denoise run as a program, against the built module.
#include "tests/tool/ProgramFixture.h"

using namespace velsa::tool;
using velsa::testsupport::jsonField;
using velsa::testsupport::ProgramTest;
using velsa::testsupport::slurp;
namespace fs = std::filesystem;

// All cases run in one folder and must leave it as it was, so an output written by one case would
// also upset those after it.
TEST_F(ProgramTest, BadInputGetsOneLineAndStatusTwoAndWritesNothing)
{
    writeNoise("in.wav", 48000, 1, 4800);
    {
        // 16-bit PCM, 3 channels, 48 kHz, 4 frames.
        std::ofstream f(file("three.wav"), std::ios::binary | std::ios::trunc);
        // The integers are written in the host's byte order, which must be little-endian to match
        // RIFF.
        auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
        const std::uint32_t dataBytes = 4 * 3 * 2;
        f.write("RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk
        // and 8 for the data header make 36, plus 24 bytes of samples gives 60.
        u32(36 + dataBytes);
        f.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(3);
        u32(48000);
        // Bytes per second: a frame is 3 channels of 2 bytes, so 6 bytes at 48000 frames. The
        // header is consistent, which leaves the channel count as the reason for refusal.
        u32(48000 * 6);
        u16(6);
        u16(16);
        f.write("data", 4);
        u32(dataBytes);
        for (std::uint32_t i = 0; i < dataBytes / 2; ++i)
            u16(100);
    }
    std::ofstream(file("text.wav")) << "this is not audio";
    // Starts with the same four bytes as a real saved state, so a check of those alone would let
    // it through.
    std::ofstream(file("state.bin")) << "OVLN but nothing that a plug-in would take";

    // Besides bad options and unreadable inputs, these cover files that collide: the output being
    // the input, also when spelled differently, and a state or plot aimed at the input or the
    // output. The rest ask for an output that cannot be written as named, such as a folder or an
    // unsupported format.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"in.wav"},
        {"in.wav", "in.wav"},
        {"in.wav", "./in.wav"},
        {"-r", "101", "in.wav", "out.wav"},
        {"--sfe-range", "3", "in.wav", "out.wav"},
        {"--frobnicate", "in.wav", "out.wav"},
        {"missing.wav", "out.wav"},
        {"text.wav", "out.wav"},
        {"three.wav", "out.wav"},
        {"in.wav", "out.mp3"},
        {"in.wav", "."},
        {"--float", "in.wav", "out.aiff"},
        {"--state-in", "state.bin", "in.wav", "out.wav"},
        {"--state-in", "missing.bin", "in.wav", "out.wav"},
        {"--learn", "text.wav", "in.wav", "out.wav"},
        {"--learn", "in.wav", "--state-in", "state.bin", "in.wav", "out.wav"},
        {"--state-out", "in.wav", "in.wav", "out.wav"},
        {"--plot", "in.wav", "in.wav", "out.wav"},
        {"--plot", "out.wav", "in.wav", "out.wav"},
        {"-o", "out.wav", "three.wav"},
        {"--rate", "44100", "text.wav", "out.wav"},
    };
    for (const auto& args : cases)
    {
        std::string line;
        for (const auto& a : args)
            line += a + " ";
        const auto r = run(args);
        EXPECT_EQ(r.status, 2) << line << "\n" << r.err;
        EXPECT_EQ(r.err.rfind("velsa-denoise: ", 0), 0u) << line << "\n" << r.err;
        // Exactly one line end: an extra usage text or a second message would fail here.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << line << "\n" << r.err;
        EXPECT_EQ(r.out, "") << line;
        EXPECT_FALSE(fs::exists(file("out.wav")) || fs::exists(file("out.aiff"))) << line;
    }
    // This also catches outputs under names the loop does not look for, such as out.mp3.
    EXPECT_EQ(entries(), 4u); // in, three, text, state: no temporary file
}

TEST_F(ProgramTest, InfoShowsTheClassAndParametersAsAHostSeesThem)
{
    auto version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    std::erase(version.out, '\r'); // Windows consoles end text lines with CR LF
    // Compared as a whole, so any extra output fails. The version appears again in the `--info`
    // list below, and both must change together.
    EXPECT_EQ(version.out, "velsa-denoise 0.4.0\n");
    const auto r = run({"--info"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each piece is searched for on its own, so their order and the text between them are free.
    for (const char* expected :
         {"\"Velsa De-Noise\"", "category \"Audio Module Class\"", "sub-categories \"Fx|Tools\"",
          "version \"0.4.0\"", "parameters: 7", "0x54B10879 \"Noise Reduction\"",
          "short \"Max Reduction\" units \"dB\" steps 60", "latency: 0 samples"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
}

// The cases vary rate, channels, format and block size, while their options all ask for no change
// to the sound. The output is therefore compared sample for sample, without a tolerance.
TEST_F(ProgramTest, NoReductionInTalkModeAndBypassGiveTheInputExactlyInItsFormat)
{
    const struct
    {
        double rate;
        int channels;
        int bits;
        FileFormat kind;
        const char* in;
        const char* out;
        std::vector<std::string> options;
    } cases[] = {
        {48000, 2, 16, FileFormat::wav, "a.wav", "a-out.wav", {"-m", "talk", "-r", "0"}},
        {48000,
         2,
         16,
         FileFormat::wav,
         "b.wav",
         "b-out.wav",
         {"--bypass", "-r", "100", "--block-size", "100"}},
        {44100, 1, 24, FileFormat::aiff, "c.aiff", "c-out.aif", {"-m", "talk", "-r", "0", "--offline"}},
        {192000,
         1,
         32,
         FileFormat::wav,
         "d.wav",
         "d-out.wav",
         {"-m", "talk", "-r", "0", "--block-size", "37"}},
        {48000, 1, 16, FileFormat::wav, "e.wav", "e-out.wav", {"-m", "talk", "-r", "0", "--float", "-q"}},
    };
    for (const auto& c : cases)
    {
        // 9000 frames do not divide evenly by the block size of 37: 243 blocks cover 8991, and the
        // last one has 9 frames. That case also checks that a short final block is neither dropped
        // nor padded.
        writeNoise(c.in, c.rate, c.channels, 9000, 0.3f, c.bits, c.kind);
        auto args = c.options;
        args.insert(args.end(), {c.in, c.out});
        const auto r = run(args);
        ASSERT_EQ(r.status, 0) << c.in << ": " << r.err;
        const auto in = readAudio(c.in), out = readAudio(c.out);
        EXPECT_EQ(out.info.sampleRate, c.rate);
        // A `-q` in last place serves as the mark of the `--float` case, whose 16-bit input must
        // come back as 32 bits. A new case that ends in `-q` without `--float` would be held to
        // the wrong depth.
        EXPECT_EQ(out.info.encoding.bits, c.options.back() == "-q" ? 32 : c.bits) << c.out;
        ASSERT_EQ(out.info.frames, in.info.frames);
        ASSERT_EQ(out.info.channels, c.channels);
        // Equality can be demanded even where the depth changes, because `writeNoise` keeps its
        // samples on the 16-bit grid, which 32-bit float holds exactly.
        for (int ch = 0; ch < c.channels; ++ch)
            for (std::size_t k = 0; k < in.channels[ch].size(); ++k)
                ASSERT_EQ(out.channels[ch][k], in.channels[ch][k])
                    << c.out << " channel " << ch << " sample " << k;
    }
}

// Linux only: Windows has no per-process cap on file sizes to make a write fail, nor a signal to send another
// process (replacing existing files is checked in-process there too).
#if !defined(_WIN32)
TEST_F(ProgramTest, AFailedWriteLeavesExistingFilesUntouchedAndNoTemporaryFile)
{
    writeNoise("in.wav", 48000, 2, 48000); // 192 kB of output, above the limit below
    // Both targets exist beforehand with known text, so the test can tell a file left alone from
    // one replaced or cut short.
    std::ofstream(file("out.wav")) << "the previous take";
    std::ofstream(file("s.bin")) << "the previous state";
    // The limit is 65536 bytes, about a third of the output, so writing starts normally and fails
    // on the way.
    const auto r = run({"-q", "--state-out", "s.bin", "in.wav", "out.wav"}, 64 * 1024);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind("velsa-denoise: out.wav: writing failed", 0), 0u) << r.err;
    EXPECT_EQ(slurp(file("out.wav")), "the previous take");
    // The state must be untouched as well, although it was not the file that failed: a failed run
    // may not leave a new state beside an old output.
    EXPECT_EQ(slurp(file("s.bin")), "the previous state");
    EXPECT_EQ(entries(), 3u);

    // The same command without the limit succeeds, which shows that the limit caused the failure.
    // It replaces both files, so the count stays at three.
    const auto again = run({"-q", "--state-out", "s.bin", "in.wav", "out.wav"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(readAudio("out.wav").info.frames, 48000);
    EXPECT_EQ(slurp(file("s.bin")).substr(0, 4), "OVLN");
    EXPECT_EQ(entries(), 3u);
}

TEST_F(ProgramTest, AnInterruptedRunLeavesNoTemporaryFileAndNoOutput)
{
    writeNoise("in.wav", 48000, 1, 10 * 48000);
    // Forked here and not through `run()`, which returns after the program has ended; this test
    // needs the process id while it is still running.
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        // One sample per call keeps the run going long enough to be interrupted.
        execl(VELSA_DENOISE_EXE, VELSA_DENOISE_EXE, "-q", "--block-size", "1", "in.wav", "out.wav", nullptr);
        _exit(127);
    }
    // Must match the name the program gives its temporary file, which carries its process id: for
    // process 1234 it is ".out.wav.1234.tmp". `execl` keeps the id, so the one from `fork` is
    // right.
    const auto temp = dir / (".out.wav." + std::to_string(pid) + ".tmp");
    // Looks about every millisecond, up to 5000 times, so the signal is sent once writing has
    // begun and there is something to clear away.
    for (int i = 0; i < 5000 && !fs::exists(temp); ++i)
        usleep(1000);
    ASSERT_TRUE(fs::exists(temp)) << "the run never started writing";
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // The program has to catch the signal and exit by itself; if the signal simply killed it, this
    // would be false.
    ASSERT_TRUE(WIFEXITED(status));
    // The shell's convention for an end by signal: 128 + 15 = 143.
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(file("out.wav")));
}
#endif

TEST_F(ProgramTest, ASavedStateIsTakenByTheNextRunAndKeepsItsSettings)
{
    writeNoise("in.wav", 48000, 1, 12000);
    const auto first = run({"-m", "sing", "-r", "70", "--state-out", "s.bin", "--json", "in.wav", "o1.wav"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(jsonField(first.out, "mode"), "\"sing\"");
    EXPECT_EQ(jsonField(first.out, "reduction"), "70");
    EXPECT_EQ(jsonField(first.out, "frames"), "12000");
    EXPECT_EQ(jsonField(first.out, "channels"), "1");
    EXPECT_EQ(jsonField(first.out, "sampleRate"), "48000");
    EXPECT_NE(jsonField(first.out, "cpuSeconds"), "");
    const auto chunk = slurp(file("s.bin"));
    // Bytes 0 to 4 are read below, so a shorter file has to stop the test here.
    ASSERT_GE(chunk.size(), 8u);
    EXPECT_EQ(chunk.substr(0, 4), "OVLN");
    EXPECT_EQ(chunk[4], 5);

    // Neither mode nor reduction is given, so "sing" and 70 have to come from the saved state.
    const auto second = run({"--state-in", "s.bin", "--json", "in.wav", "o2.wav"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(jsonField(second.out, "mode"), "\"sing\"");
    EXPECT_EQ(jsonField(second.out, "reduction"), "70");
    // An option on the command line overrides the saved value: 20 replaces the state's 70.
    const auto third = run({"--state-in", "s.bin", "-r", "20", "--json", "in.wav", "o3.wav"});
    EXPECT_EQ(jsonField(third.out, "reduction"), "20");
}

// Four runs over one input differ in the expander's range and the solo signal alone, so their
// outputs can be added sample by sample.
TEST_F(ProgramTest, SoloSignalsAddUpWithTheOutputToWhatCameBeforeThem)
{
    writeNoise("in.wav", 48000, 2, 24000, 0.2f);
    // `--float` is needed for the tolerance of 1e-6 below: one 16-bit step is about 3e-5, so
    // rounding to 16 bits would already exceed it.
    const std::vector<std::string> common = {"-m",  "talk",    "-r", "100", "--sfe-threshold",
                                             "-20", "--float", "-q"};
    auto runWith = [&](std::vector<std::string> extra, const std::string& out)
    {
        auto args = common;
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"in.wav", out});
        const auto r = run(args);
        // EXPECT, because the lambda returns a value and ASSERT would not compile in it.
        EXPECT_EQ(r.status, 0) << out << ": " << r.err;
        return readAudio(out);
    };
    const auto in = readAudio("in.wav");
    const auto processed = runWith({"--sfe-range", "-30"}, "processed.wav");
    const auto removed = runWith({"--sfe-range", "-30", "--solo", "removed"}, "removed.wav");
    // With a range of 0 the expander changes nothing, so this output is the signal as it enters
    // the expander.
    const auto beforeExpander = runWith({"--sfe-range", "0"}, "before.wav");
    const auto byExpander = runWith({"--sfe-range", "-30", "--solo", "expander"}, "expander.wav");
    for (int ch = 0; ch < 2; ++ch)
        for (std::size_t k = 0; k < in.channels[ch].size(); ++k)
        {
            // removed = aligned input - output; expander = signal before the expander - output
            ASSERT_NEAR(processed.channels[ch][k] + removed.channels[ch][k], in.channels[ch][k], 1e-6) << k;
            ASSERT_NEAR(processed.channels[ch][k] + byExpander.channels[ch][k],
                        beforeExpander.channels[ch][k], 1e-6)
                << k;
        }
}

TEST_F(ProgramTest, TheBelowThresholdSignalIsSilentAboveTheThresholdAndTheSignalItselfBelowIt)
{
    // 0.5 s of noise near -15 dBFS, then 0.5 s near -55 dBFS, against a threshold of -30 dB.
    constexpr int half = 24000;
    std::vector<float> x(2 * half);
    std::uint32_t seed = 99;
    for (int k = 0; k < 2 * half; ++k)
    {
        seed = seed * 1664525u + 1013904223u;
        const double u = (static_cast<double>(seed >> 8) / 16777216.0) * 2.0 - 1.0;
        // Uniform noise has an RMS of its peak divided by the square root of 3: 0.3 gives 0.173 or
        // -15.2 dBFS, and 0.003 gives -55.2 dBFS. Both are well clear of the threshold.
        x[k] = static_cast<float>(u * (k < half ? 0.3 : 0.003));
    }
    const float* p[1] = {x.data()};
    AudioFileWriter w;
    std::string error;
    // Written as 32-bit float, which stores `x` exactly, so the output can be compared with `x`
    // itself and the input need not be read back.
    ASSERT_TRUE(w.open(file("in.wav"), {FileFormat::wav, 32, true}, 48000, 1, error));
    ASSERT_TRUE(w.write(p, 2 * half));
    ASSERT_TRUE(w.commit(error));

    const auto r =
        run({"-m", "talk", "-r", "0", "--sfe-threshold", "-30", "--solo", "below", "in.wav", "out.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto out = readAudio("out.wav");
    double loudIn = 0, loudOut = 0;
    // The first 2400 samples, 50 ms, are left out of both sums.
    for (int k = 2400; k < half; ++k) // after the detector and the 2 ms gate have settled
    {
        loudIn += double(x[k]) * x[k];
        loudOut += double(out.channels[0][k]) * out.channels[0][k];
    }
    // These are energies, so a ratio of 1e-6 means at least 60 dB below the input.
    EXPECT_LT(loudOut, 1e-6 * loudIn);
    for (int k = half + 4800; k < 2 * half; ++k) // 100 ms after the drop: the gate is fully open
        ASSERT_EQ(out.channels[0][k], x[k]) << k;
}

TEST_F(ProgramTest, ARateThePluginRefusesIsBadInputNamingTheRatesItTakes)
{
    writeNoise("low.wav", 8000, 1, 800);
    // `--rate` makes the plug-in itself run at 8000 Hz, and that is what gets refused, not the
    // file's own rate.
    const auto r = run({"--rate", "8000", "low.wav", "out.wav"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("8000 Hz"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("48000"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(file("out.wav")));

    // Below what the program takes at all.
    writeNoise("lower.wav", 4000, 1, 400);
    // No `--rate` this time: the file's rate alone is enough for the refusal.
    const auto lower = run({"lower.wav", "out.wav"});
    EXPECT_EQ(lower.status, 2);
    EXPECT_NE(lower.err.find("4000 Hz is outside"), std::string::npos) << lower.err;
    EXPECT_FALSE(fs::exists(file("out.wav")));
}

TEST_F(ProgramTest, LearningFromANoiseFileCompletesTheModeAndThenLowersTheNoise)
{
    // 4 s of steady white noise at -40 dBFS (uniform, peak 0.0173) is more than the 3.2 s of active audio
    // a mode learns from.
    writeNoise("noise.wav", 48000, 1, 4 * 48000, 0.0173f);
    // The same file is learned from and then de-noised, so the profile fits the noise as closely
    // as it can.
    const auto r = run({"-m", "talk", "-r", "100", "--learn", "noise.wav", "--json", "noise.wav", "out.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Looks at bit 0 alone, so the result does not depend on which other modes are reported as
    // learned.
    EXPECT_EQ(std::stoi(jsonField(r.out, "learnedModes")) & 1, 1) << r.out;
    EXPECT_EQ(jsonField(r.out, "talk"), "1") << r.out;
    // The voice channel's own end-to-end figure for this noise is about 25 dB.
    const double unlimited = std::stod(jsonField(r.out, "reductionDb"));
    EXPECT_GT(unlimited, 20.0) << r.out;
    EXPECT_LT(unlimited, 30.0) << r.out;

    // The learned profile, saved, de-noises another file from its first block on.
    const auto save = run({"-m", "talk", "-r", "100", "--learn", "noise.wav", "--state-out", "profile.bin",
                           "-q", "noise.wav", "first.wav"});
    ASSERT_EQ(save.status, 0) << save.err;
    // Half a second is far less than the 3.2 s needed for learning, so a reduction above 20 dB
    // here has to come from the saved profile. `writeNoise` starts from a fixed seed, so these
    // samples equal the start of noise.wav.
    writeNoise("short.wav", 48000, 1, 24000, 0.0173f);
    const auto reuse = run({"--state-in", "profile.bin", "--json", "short.wav", "short-out.wav"});
    ASSERT_EQ(reuse.status, 0) << reuse.err;
    EXPECT_EQ(jsonField(reuse.out, "mode"), "\"talk\"");
    EXPECT_EQ(std::stoi(jsonField(reuse.out, "learnedModes")) & 1, 1) << reuse.out;
    EXPECT_GT(std::stod(jsonField(reuse.out, "reductionDb")), 20.0) << reuse.out;

    // The limiter keeps the output from falling more than 6 dB below the input.
    const auto limited = run({"-m", "talk", "-r", "100", "--max-reduction", "6", "--learn", "noise.wav",
                              "--json", "noise.wav", "limited.wav"});
    ASSERT_EQ(limited.status, 0) << limited.err;
    // With the unlimited figure above 20 dB the minimum is 6, so 5 to 7 dB passes. The minimum
    // matters if the checks above failed: they do not stop the test, and a reduction already below
    // 6 dB would not be raised by the limiter.
    EXPECT_NEAR(std::stod(jsonField(limited.out, "reductionDb")), std::min(unlimited, 6.0), 1.0)
        << limited.out;
}
