// velsa-denoise with many files into a folder.
#include "tests/tool/ProgramFixture.h"

#include "tools/velsa-denoise/run/Job.h"

#include <algorithm>
#include <sstream>

using namespace velsa::tool;
using velsa::testsupport::jsonField;
using velsa::testsupport::ProgramTest;
using velsa::testsupport::slurp;
namespace fs = std::filesystem;

namespace
{

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(ProgramTest, ABatchWithOneUnreadableFileProcessesTheRestAndExitsOne)
{
    // Noise at -40 dBFS, learned from a file of its own.
    writeNoise("noise.wav", 48000, 1, 4 * 48000, 0.0173f);
    writeNoise("a.wav", 48000, 1, 24000, 0.0173f);
    writeNoise("b.wav", 48000, 2, 30000, 0.0173f);
    writeNoise("c.aiff", 44100, 1, 20000, 0.0173f, 24, FileFormat::aiff);
    std::vector<std::string> inputs = {"a.wav", "junk.wav", "b.wav", "c.aiff"};
    if (resamples())
    {
        writeNoise("d.flac", 16000, 1, 9000, 0.0173f, 16, FileFormat::flac);
        inputs.push_back("d.flac");
    }
    std::ofstream(file("junk.wav")) << "not audio at all";
    const std::vector<std::string> common = {"-m", "talk", "-r", "100", "--learn", "noise.wav"};

    auto args = common;
    args.insert(args.end(), {"--json", "-j", "3", "-o", "out"});
    args.insert(args.end(), inputs.begin(), inputs.end());
    const auto r = run(args);
    EXPECT_EQ(r.status, 1) << r.err;

    // One line a file, naming it, and the summary.
    const auto said = lines(r.err);
    ASSERT_EQ(said.size(), inputs.size() + 1) << r.err;
    for (const auto& input : inputs)
    {
        const auto line = std::find_if(
            said.begin(), said.end(), [&](const std::string& l) { return contains(l, "] " + input + ": "); });
        ASSERT_NE(line, said.end()) << input << "\n" << r.err;
        EXPECT_TRUE(contains(*line, input == "junk.wav" ? ": failed: not an audio file" : ": done, "))
            << *line;
    }
    EXPECT_TRUE(contains(said.back(), std::to_string(inputs.size() - 1) + " of " +
                                          std::to_string(inputs.size()) + " files done, 1 failed"))
        << said.back();

    // The JSON lines come in the order of the inputs; the failed file's says why.
    const auto json = lines(r.out);
    ASSERT_EQ(json.size(), inputs.size()) << r.out;
    for (std::size_t i = 0; i < inputs.size(); ++i)
    {
        EXPECT_EQ(jsonField(json[i], "input"), "\"" + inputs[i] + "\"");
        if (inputs[i] == "junk.wav")
        {
            EXPECT_TRUE(contains(jsonField(json[i], "error"), "not an audio file")) << json[i];
            continue;
        }
        // Under a second of audio each: only the shared profile can have finished Talk's 3.2 s of learning.
        EXPECT_EQ(std::stoi(jsonField(json[i], "learnedModes")) & 1, 1) << json[i];
        EXPECT_EQ(jsonField(json[i], "talk"), "1") << json[i];
    }
    EXPECT_FALSE(fs::exists(dir / "out" / "junk.wav"));
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(dir / "out"), {})),
              inputs.size() - 1);

    // Side by side, every file comes out as it does alone.
    for (const auto& input : inputs)
    {
        if (input == "junk.wav")
            continue;
        auto alone = common;
        alone.insert(alone.end(), {"-q", input, "alone-" + input});
        const auto single = run(alone);
        ASSERT_EQ(single.status, 0) << single.err;
        EXPECT_EQ(readAudio("out/" + input).info.encoding, readAudio(input).info.encoding) << input;
        EXPECT_EQ(slurp(dir / "out" / input), slurp(dir / ("alone-" + input))) << input;
    }
}

TEST_F(ProgramTest, ABatchNeverWritesOverAnInputNorTwiceToOneOutput)
{
    writeNoise("a.wav", 48000, 1, 4800);
    writeNoise("b.wav", 48000, 1, 4800);
    fs::create_directory(dir / "other");
    writeNoise("other/b.wav", 48000, 1, 2400);
    const auto a = slurp(dir / "a.wav");

    // Into the inputs' own folder: every output would be an input.
    const auto here = run({"-q", "-o", ".", "a.wav", "b.wav"});
    EXPECT_EQ(here.status, 1);
    EXPECT_EQ(lines(here.err).size(), 2u) << here.err;
    EXPECT_TRUE(contains(here.err, "would replace the input")) << here.err;
    EXPECT_EQ(slurp(dir / "a.wav"), a);

    // Two inputs of the same name: the first is written, the second refused.
    const auto twice = run({"-q", "-o", "out/", "b.wav", "other/b.wav"});
    EXPECT_EQ(twice.status, 1);
    EXPECT_TRUE(contains(twice.err, "other/b.wav: failed: its output")) << twice.err;
    EXPECT_EQ(readAudio("out/b.wav").info.frames, 4800);

    // Options a batch cannot take are refused before anything runs.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--plot", "p.png", "-o", "out2", "a.wav", "b.wav"},
                                               {"--state-out", "s.bin", "-o", "out2", "a.wav", "b.wav"},
                                               {"-o", "x.wav", "a.wav", "b.wav"}})
    {
        const auto r = run(args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_FALSE(fs::exists(dir / "out2"));
    }
}

// Linux only: Windows has no signal to send another process.
#if !defined(_WIN32)
TEST_F(ProgramTest, AnInterruptedBatchLeavesNoTemporaryFileOfAnyOfItsFiles)
{
    const std::vector<std::string> names = {"a.wav", "b.wav", "c.wav"};
    for (const auto& n : names)
        writeNoise(n, 48000, 1, 10 * 48000);
    fs::create_directory(dir / "out");
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        // One sample per call keeps the files going long enough to be interrupted together.
        execl(VELSA_DENOISE_EXE, VELSA_DENOISE_EXE, "-q", "--block-size", "1", "-j", "3", "-o", "out",
              "a.wav", "b.wav", "c.wav", nullptr);
        _exit(127);
    }
    std::vector<fs::path> temps;
    for (const auto& n : names)
        temps.push_back(dir / "out" / ("." + n + "." + std::to_string(pid) + ".tmp"));
    auto allThere = [&]
    { return std::all_of(temps.begin(), temps.end(), [](const fs::path& p) { return fs::exists(p); }); };
    for (int i = 0; i < 5000 && !allThere(); ++i)
        usleep(1000);
    ASSERT_TRUE(allThere()) << "the files never all started";
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}
#endif
