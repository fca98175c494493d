// velsa-denoise-mic against a private PipeWire daemon: the source it makes, its replacement and removal,
// the controls and state it hands the plug-in, and the de-noised signal itself, recorded from the graph
// and compared with what the offline tool makes of the same file.
#include "tests/mic/PrivatePipeWire.h"
#include "tests/mic/Processes.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace velsa::mictest
{
namespace
{

namespace fs = std::filesystem;

constexpr int rate = 44100; // the example's own: nothing in the graph resamples
const std::string sourceNode = "velsa_denoise_mic";
const std::string captureNode = "velsa_denoise_mic.capture";

struct Audio
{
    int channels = 0;
    std::vector<float> samples; ///< interleaved

    long frames() const { return channels ? static_cast<long>(samples.size()) / channels : 0; }
    std::vector<float> channel(int c) const
    {
        std::vector<float> v(static_cast<size_t>(frames()));
        for (long i = 0; i < frames(); ++i)
            v[static_cast<size_t>(i)] = samples[static_cast<size_t>(i * channels + c)];
        return v;
    }
};

bool readAudio(const std::string& path, Audio& audio)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return false;
    audio.channels = info.channels;
    audio.samples.resize(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_float(file, audio.samples.data(), info.frames);
    audio.samples.resize(static_cast<size_t>(read * info.channels));
    sf_close(file);
    return info.samplerate == rate;
}

double energy(const std::vector<float>& x, long from, long to)
{
    double e = 0;
    for (long i = std::max(0L, from); i < std::min(to, static_cast<long>(x.size())); ++i)
        e += static_cast<double>(x[static_cast<size_t>(i)]) * x[static_cast<size_t>(i)];
    return e;
}

double decibels(double ratio)
{
    return 10.0 * std::log10(ratio);
}

/** Where `copy` holds the start of `original` sample for sample (to float rounding), or -1. Its first 256
    samples only: a loaded machine may drop a later cycle of the graph. */
long exactOffset(const std::vector<float>& copy, const std::vector<float>& original)
{
    const long check = std::min<long>(256, static_cast<long>(original.size()));
    for (long d = 0; d + check <= static_cast<long>(copy.size()); ++d)
    {
        long n = 0;
        while (n < check &&
               std::fabs(copy[static_cast<size_t>(d + n)] - original[static_cast<size_t>(n)]) < 1e-6f)
            ++n;
        if (n == check)
            return d;
    }
    return -1;
}

/** The lag in [from, to] at which `copy` holds `original` sample for sample most often, with the share of
    the nonzero samples of `original` that match there. */
std::pair<long, double> exactLag(const std::vector<float>& copy, const std::vector<float>& original,
                                 long from, long to)
{
    long best = from, bestCount = -1, nonzero = 0;
    for (const float v : original)
        nonzero += v != 0.0f;
    for (long lag = from; lag <= to; ++lag)
    {
        long count = 0;
        for (long n = std::max(0L, -lag);
             n < static_cast<long>(original.size()) && n + lag < static_cast<long>(copy.size()); ++n)
            count += original[static_cast<size_t>(n)] != 0.0f &&
                     copy[static_cast<size_t>(n + lag)] == original[static_cast<size_t>(n)];
        if (count > bestCount)
        {
            bestCount = count;
            best = lag;
        }
    }
    return {best, nonzero ? static_cast<double>(bestCount) / nonzero : 0.0};
}

/** Where `x` ends: one past its last nonzero sample. */
long endOf(const std::vector<float>& x)
{
    long end = static_cast<long>(x.size());
    while (end > 0 && x[static_cast<size_t>(end - 1)] == 0.0f)
        --end;
    return end;
}

/** The lag in [from, to] at which `x` lines up best with `reference` over reference[start, start + length):
    the largest normalised cross-correlation. */
long bestLag(const std::vector<float>& x, const std::vector<float>& reference, long start, long length,
             long from, long to)
{
    long best = from;
    double bestScore = -2;
    for (long lag = from; lag <= to; ++lag)
    {
        double xy = 0, xx = 0, yy = 0;
        for (long n = start; n < start + length; ++n)
        {
            const long i = n + lag;
            if (i < 0 || i >= static_cast<long>(x.size()) || n >= static_cast<long>(reference.size()))
                continue;
            xy += static_cast<double>(x[static_cast<size_t>(i)]) * reference[static_cast<size_t>(n)];
            xx += static_cast<double>(x[static_cast<size_t>(i)]) * x[static_cast<size_t>(i)];
            yy += static_cast<double>(reference[static_cast<size_t>(n)]) * reference[static_cast<size_t>(n)];
        }
        const double score = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : -1;
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

class MicrophoneTest : public ::testing::Test
{
protected:
    PrivatePipeWire pipewire;
    std::string files; ///< the test's own files, inside the daemon's folder

    /** Starts the daemon; the caller returns when this skips. */
    void startDaemon(int quantum)
    {
        std::string error;
        if (!pipewire.start(rate, quantum, error))
            GTEST_SKIP() << "PipeWire cannot start on this machine, so there is no graph to test in: "
                         << error;
        files = pipewire.folder() + "/files";
        fs::create_directories(files);
    }

    /** Makes `bundle` the only velsa-de-noise.lv2 the filter chain finds. */
    void usePlugin(const std::string& bundle)
    {
        const std::string dir = pipewire.folder() + "/lv2";
        fs::create_directories(dir);
        fs::create_directory_symlink(bundle, dir + "/velsa-de-noise.lv2");
        setenv("LV2_PATH", (dir + ":/usr/lib/lv2").c_str(), 1);
    }

    RunResult mic(std::vector<std::string> args) const
    {
        args.insert(args.begin(), VELSA_MIC_EXE);
        return run(args);
    }

    std::string toolFolder() const { return pipewire.folder() + "/runtime/velsa-denoise-mic"; }
    std::string chainLog() const { return readText(toolFolder() + "/log"); }
    /** The pid the tool recorded for its chain, or -1. */
    pid_t chainPid() const
    {
        const std::string text = readText(toolFolder() + "/pid");
        return text.empty() ? -1 : static_cast<pid_t>(std::atol(text.c_str()));
    }
    static bool alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

    void TearDown() override
    {
        if (pipewire.folder().empty())
            return;
        const pid_t chain = chainPid();
        mic({"stop"});
        // A chain the tool failed to end is still the test's (started through the tool): end it by its id.
        if (alive(chain) &&
            readText("/proc/" + std::to_string(chain) + "/cmdline").find(toolFolder()) != std::string::npos)
            kill(chain, SIGKILL);
        pipewire.stop();
        unsetenv("LV2_PATH");
    }

    /** A recorder on the chain's source, which keeps the chain running until it is stopped; -1 with `error`
        set when it cannot be linked. */
    pid_t recordSource(std::string& error)
    {
        const pid_t recorder = spawn({"pw-cat", "--record", "--rate", std::to_string(rate), "--channels", "1",
                                      "-P", "{ node.name = test-source-recorder }", files + "/source.wav"},
                                     files + "/source-recorder.log");
        const bool linked =
            pollUntil([&] { return pipewire.nodeId("test-source-recorder") >= 0; }) &&
            pipewire.makePorts("test-source-recorder", "Input", {"MONO"}, error) &&
            pipewire.makePorts(sourceNode, "Output", {"MONO"}, error) &&
            pipewire.makePorts(captureNode, "Input", {"MONO"}, error) &&
            pipewire.link(sourceNode + ":capture_MONO", "test-source-recorder:input_MONO", error) &&
            pollUntil(
                [&] {
                    return run({"pw-cli", "info", captureNode}).out.find("\"running\"") != std::string::npos;
                });
        if (!linked)
        {
            if (error.empty())
                error = "the chain did not start running";
            stop(recorder);
            return -1;
        }
        return recorder;
    }

    /** Plays `input` (mono) into the chain's input and records two channels: the input as it left the player
        (left) and the chain's source (right), on one clock. */
    bool playThrough(const std::string& input, Audio& recorded, std::string& error)
    {
        const std::string recording = files + "/recorded.wav";
        const pid_t recorder = spawn({"pw-cat", "--record", "--rate", std::to_string(rate), "--channels", "2",
                                      "--format", "f32", "-P", "{ node.name = test-recorder }", recording},
                                     files + "/recorder.log");
        // The player plays into the null sink, whose monitor feeds the chain and the recorder's left channel:
        // linked before the player exists, so both get its first sample, however slowly the links are made.
        bool ok = pollUntil([&] { return pipewire.nodeId("test-recorder") >= 0; }) &&
                  pipewire.makePorts("test-recorder", "Input", {"FL", "FR"}, error) &&
                  pipewire.makePorts(captureNode, "Input", {"MONO"}, error) &&
                  pipewire.makePorts(sourceNode, "Output", {"MONO"}, error) &&
                  pipewire.link(sourceNode + ":capture_MONO", "test-recorder:input_FR", error) &&
                  pipewire.link("test-sink:monitor_MONO", captureNode + ":input_MONO", error) &&
                  pipewire.link("test-sink:monitor_MONO", "test-recorder:input_FL", error);
        pid_t player = -1;
        if (ok)
        {
            player = spawn({"pw-cat", "--playback", "-P", "{ node.name = test-player }", input},
                           files + "/player.log");
            ok = pollUntil([&] { return pipewire.nodeId("test-player") >= 0; }) &&
                 pipewire.makePorts("test-player", "Output", {"MONO"}, error) &&
                 pipewire.link("test-player:output_MONO", "test-sink:playback_MONO", error);
        }
        if (ok)
            ok = pollUntil([&] { return !running(player); }, 300.0);
        if (ok)
        {
            // Half a second more, so that the recording holds the chain's last output whatever its delay.
            const auto size = [&]
            {
                std::error_code ignored;
                return static_cast<long>(fs::file_size(recording, ignored));
            };
            const long ended = size();
            ok = pollUntil([&] { return size() >= ended + rate / 2 * 2 * 4; }, 300.0);
            if (!ok)
                error = "the recording stopped growing";
        }
        else if (error.empty())
            error = "the player did not finish: " + readText(files + "/player.log");
        stop(player);
        stop(recorder);
        if (ok && !readAudio(recording, recorded))
        {
            error = "cannot read the recording: " + readText(files + "/recorder.log");
            ok = false;
        }
        return ok;
    }
};

TEST_F(MicrophoneTest, StartMakesTheSourceAndStopRemovesIt)
{
    startDaemon(1024);
    if (IsSkipped())
        return;
    usePlugin(VELSA_STAND_IN_BUNDLE);

    const auto started = mic({"start"});
    ASSERT_EQ(started.status, 0) << started.err << chainLog();
    EXPECT_GE(pipewire.nodeId(sourceNode), 0);
    EXPECT_GE(pipewire.nodeId(captureNode), 0);
    const std::string node = run({"pw-cli", "info", sourceNode}).out;
    EXPECT_NE(node.find("media.class = \"Audio/Source\""), std::string::npos) << node;
    EXPECT_NE(node.find("node.description = \"Velsa De-Noise Microphone\""), std::string::npos) << node;

    const auto status = mic({"status"});
    EXPECT_EQ(status.status, 0) << status.out << status.err;
    EXPECT_NE(status.out.find("running"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("mono, mode balance, reduction 50"), std::string::npos) << status.out;

    const pid_t chain = chainPid();
    const auto stopped = mic({"stop"});
    EXPECT_EQ(stopped.status, 0) << stopped.err;
    EXPECT_EQ(pipewire.nodeId(sourceNode), -1);
    EXPECT_EQ(pipewire.nodeId(captureNode), -1);
    EXPECT_FALSE(alive(chain));
    EXPECT_EQ(mic({"status"}).status, 3);
    // Stopping what is not running is no fault.
    const auto again = mic({"stop"});
    EXPECT_EQ(again.status, 0) << again.err;
}

TEST(MicrophoneCommandLine, BadCommandsAndOptionsExitWithStatusTwo)
{
    const auto mic = [](std::vector<std::string> args)
    {
        args.insert(args.begin(), VELSA_MIC_EXE);
        return run(args);
    };
    const auto help = mic({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: velsa-denoise-mic start", 0), 0u) << help.out;
    for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                  {"begin"},
                                                                  {"start", "--mode", "whisper"},
                                                                  {"start", "-r", "101"},
                                                                  {"start", "-r"},
                                                                  {"start", "--latency", "16"},
                                                                  {"start", "--max-reduction", "61"},
                                                                  {"start", "--source", "a b"},
                                                                  {"start", "--state", "/nonexistent/state"},
                                                                  {"start", "--stereo=yes"},
                                                                  {"stop", "--mode", "talk"},
                                                                  {"status", "extra"}})
    {
        const auto r = mic(args);
        std::string line;
        for (const auto& a : args)
            line += " " + a;
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_EQ(r.out, "") << line;
        EXPECT_NE(r.err.find("velsa-denoise-mic: "), std::string::npos) << line << ": " << r.err;
    }
}

TEST_F(MicrophoneTest, StartSaysWhatIsMissing)
{
    startDaemon(1024);
    if (IsSkipped())
        return;
    const std::string empty = pipewire.folder() + "/no-plug-ins";
    fs::create_directories(empty);
    setenv("LV2_PATH", empty.c_str(), 1);
    const auto noPlugin = mic({"start"});
    EXPECT_EQ(noPlugin.status, 1);
    EXPECT_NE(noPlugin.err.find("velsa-de-noise.lv2 is not in " + empty), std::string::npos) << noPlugin.err;
    EXPECT_EQ(pipewire.nodeId(sourceNode), -1);

    usePlugin(VELSA_STAND_IN_BUNDLE);
    const std::string runtime = getenv("XDG_RUNTIME_DIR");
    setenv("XDG_RUNTIME_DIR", empty.c_str(), 1);
    const auto noDaemon = mic({"start"});
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(noDaemon.status, 1);
    EXPECT_NE(noDaemon.err.find("no PipeWire daemon answers"), std::string::npos) << noDaemon.err;
}

TEST_F(MicrophoneTest, StatusTellsAChainThatEndedFromOneNeverStarted)
{
    startDaemon(1024);
    if (IsSkipped())
        return;
    usePlugin(VELSA_STAND_IN_BUNDLE);
    EXPECT_EQ(mic({"status"}).status, 3);
    ASSERT_EQ(mic({"start"}).status, 0) << chainLog();
    // The chain the tool started for this test, ended behind its back.
    const pid_t chain = chainPid();
    ASSERT_GT(chain, 0);
    kill(chain, SIGKILL);
    ASSERT_TRUE(pollUntil(
        [&]
        {
            return !alive(chain) ||
                   readText("/proc/" + std::to_string(chain) + "/stat").find(") Z") != std::string::npos;
        }));
    const auto status = mic({"status"});
    EXPECT_EQ(status.status, 1) << status.out;
    EXPECT_NE(status.out.find("its process ended"), std::string::npos) << status.out;
    EXPECT_EQ(mic({"stop"}).status, 0);
    EXPECT_EQ(mic({"status"}).status, 3);
}

TEST_F(MicrophoneTest, StereoOnRequest)
{
    startDaemon(1024);
    if (IsSkipped())
        return;
    usePlugin(VELSA_STAND_IN_BUNDLE);
    ASSERT_EQ(mic({"start", "--stereo"}).status, 0) << chainLog();
    std::string error;
    EXPECT_TRUE(pipewire.makePorts(captureNode, "Input", {"FL", "FR"}, error)) << error;
    EXPECT_TRUE(pipewire.makePorts(sourceNode, "Output", {"FL", "FR"}, error)) << error;
    const std::string node = run({"pw-cli", "info", sourceNode}).out;
    EXPECT_NE(node.find("audio.channels = \"2\""), std::string::npos) << node;
    EXPECT_NE(mic({"status"}).out.find("stereo, mode balance"), std::string::npos);
}

TEST_F(MicrophoneTest, SecondStartReplacesTheFirstWithItsOwnControls)
{
    startDaemon(1024);
    if (IsSkipped())
        return;
    usePlugin(VELSA_STAND_IN_BUNDLE);

    ASSERT_EQ(mic({"start", "--mode", "talk", "--reduction", "30"}).status, 0) << chainLog();
    EXPECT_EQ(pipewire.control(captureNode, "dn:denoise_mode"), 0.0);
    EXPECT_EQ(pipewire.control(captureNode, "dn:noise_reduction"), 30.0);
    const pid_t first = chainPid();

    const auto second = mic({"start", "-m", "sing", "-r", "70", "--max-reduction", "12"});
    ASSERT_EQ(second.status, 0) << second.err << chainLog();
    EXPECT_FALSE(alive(first));
    EXPECT_NE(chainPid(), first);
    // One source, with the second start's settings.
    const std::string nodes = run({"pw-cli", "ls", "Node"}).out;
    long count = 0;
    for (auto at = nodes.find("node.name = \"" + sourceNode + "\""); at != std::string::npos;
         at = nodes.find("node.name = \"" + sourceNode + "\"", at + 1))
        ++count;
    EXPECT_EQ(count, 1) << nodes;
    EXPECT_EQ(pipewire.control(captureNode, "dn:denoise_mode"), 1.0);
    EXPECT_EQ(pipewire.control(captureNode, "dn:noise_reduction"), 70.0);
    EXPECT_EQ(pipewire.control(captureNode, "dn:maximum_reduction"), 12.0);
    EXPECT_EQ(pipewire.control(captureNode, "dn:enabled"), 1.0);
}

TEST_F(MicrophoneTest, TheStateFileReachesThePluginWithItsModeAndNothingElseDoes)
{
    startDaemon(1024);
    if (IsSkipped())
        return;
    usePlugin(VELSA_STAND_IN_BUNDLE);
    const std::string state = files + "/saved.state";
    const auto saved = run({VELSA_DENOISE_EXE, "-q", "-m", "talk", "-r", "80", "--state-out", state,
                            VELSA_EXAMPLE_WAV, files + "/clean.wav"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    const std::string bytes = readText(state);
    const auto stateLine = [&]
    {
        const std::string log = chainLog();
        const auto at = log.find("stand-in: state ");
        return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
    };

    // One in the caller's environment must not reach a chain started without --state.
    setenv("VELSA_DENOISE_STATE", state.c_str(), 1);
    ASSERT_EQ(mic({"start"}).status, 0) << chainLog();
    unsetenv("VELSA_DENOISE_STATE");
    std::string error;
    const pid_t recorder = recordSource(error);
    ASSERT_GT(recorder, 0) << error;
    EXPECT_EQ(stateLine(), "") << chainLog();
    stop(recorder);

    // The saved mode and reduction, where the command line gives none: another mode would learn again.
    ASSERT_EQ(mic({"start", "--state", state}).status, 0) << chainLog();
    EXPECT_EQ(pipewire.control(captureNode, "dn:denoise_mode"), 0.0);
    EXPECT_EQ(pipewire.control(captureNode, "dn:noise_reduction"), 80.0);
    // The plug-in is made when the source starts running, and the file may be gone by then.
    fs::rename(state, state + ".moved");
    const pid_t second = recordSource(error);
    ASSERT_GT(second, 0) << error;
    ASSERT_TRUE(pollUntil([&] { return !stateLine().empty(); })) << chainLog();
    const std::string given = stateLine().substr(std::string("stand-in: state ").size());
    EXPECT_EQ(readText(given), bytes) << given;
    EXPECT_NE(mic({"status"}).out.find("loaded from " + state), std::string::npos);
    stop(second);

    ASSERT_EQ(mic({"start", "--state", state + ".moved", "-r", "40"}).status, 0) << chainLog();
    EXPECT_EQ(pipewire.control(captureNode, "dn:denoise_mode"), 0.0);
    EXPECT_EQ(pipewire.control(captureNode, "dn:noise_reduction"), 40.0);

    // A file that is no saved state is refused before anything is replaced.
    std::ofstream(files + "/not.state") << "not a state";
    const pid_t running = chainPid();
    const auto refused = mic({"start", "--state", files + "/not.state"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("not.state"), std::string::npos) << refused.err;
    EXPECT_EQ(chainPid(), running);
    EXPECT_TRUE(alive(running));
}

TEST_F(MicrophoneTest, RelearnReachesThePluginEachTime)
{
    startDaemon(1024);
    if (IsSkipped())
        return;
    usePlugin(VELSA_STAND_IN_BUNDLE);
    ASSERT_EQ(mic({"start"}).status, 0) << chainLog();
    // Nobody records from the source yet: nothing to learn from.
    EXPECT_EQ(mic({"relearn"}).status, 1);

    std::string error;
    const pid_t recorder = recordSource(error);
    ASSERT_GT(recorder, 0) << error;
    const auto requests = [&]
    {
        const std::string log = chainLog();
        long n = 0;
        for (auto at = log.find("stand-in: relearn"); at != std::string::npos;
             at = log.find("stand-in: relearn", at + 1))
            ++n;
        return n;
    };
    const auto status = mic({"status"});
    EXPECT_NE(status.out.find("output:    test-source-recorder:input_MONO"), std::string::npos) << status.out;
    // The recorder is linked, but the graph starts running the chain a moment later on a loaded machine;
    // until then relearn refuses and sends nothing.
    std::string refusal;
    EXPECT_TRUE(pollUntil(
        [&]
        {
            const auto first = mic({"relearn"});
            refusal = first.err;
            return first.status == 0;
        }))
        << refusal;
    EXPECT_TRUE(pollUntil([&] { return requests() == 1; })) << chainLog();
    // The second needs the control back at 0 first, in a process call of its own.
    const auto second = mic({"relearn"});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(pollUntil([&] { return requests() == 2; })) << chainLog();
    stop(recorder);
}

// The graph's own delay: the stand-in copies, so its source must be the input to the sample.
class GraphDelayTest : public MicrophoneTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(GraphDelayTest, ThePathThroughTheChainAddsNoDelay)
{
    startDaemon(GetParam());
    if (IsSkipped())
        return;
    usePlugin(VELSA_STAND_IN_BUNDLE);
    ASSERT_EQ(mic({"start", "--latency", std::to_string(GetParam())}).status, 0) << chainLog();

    Audio recorded;
    std::string error;
    ASSERT_TRUE(playThrough(VELSA_EXAMPLE_WAV, recorded, error)) << error;
    Audio input;
    ASSERT_TRUE(readAudio(VELSA_EXAMPLE_WAV, input));
    const auto dry = recorded.channel(0), wet = recorded.channel(1), original = input.channel(0);
    const long start = exactOffset(dry, original);
    ASSERT_GE(start, 0) << "the player's output is not the example";
    // Source against input in the one recording: a cycle a loaded machine drops is missing from both.
    const long quantum = GetParam();
    const auto [delay, matching] = exactLag(wet, dry, -2 * quantum, 4 * quantum);
    std::cout << "quantum " << quantum << ": the chain's source lags its input by " << delay << " samples ("
              << 100 * matching << " % of the samples equal there)\n";
    RecordProperty("delaySamples", static_cast<int>(delay));
    EXPECT_EQ(delay, 0);
    EXPECT_GE(matching, 0.95);
}

INSTANTIATE_TEST_SUITE_P(Quanta, GraphDelayTest, ::testing::Values(256, 2048));

// The real plug-in, where its bundle is built: the de-noised source against the offline tool.
class DeNoisedSourceTest : public MicrophoneTest
{
protected:
    std::string bundle;

    void SetUp() override
    {
        const char* given = std::getenv("VELSA_TEST_LV2_BUNDLE");
        if (!given || !fs::exists(fs::path(given) / "manifest.ttl"))
            GTEST_SKIP() << "the LV2 plug-in is not built here (no manifest.ttl in "
                         << (given ? given : "VELSA_TEST_LV2_BUNDLE, which is unset") << ")";
        bundle = given;
    }
};

TEST_F(DeNoisedSourceTest, ASavedStateDeNoisesFromTheFirstSample)
{
    startDaemon(1024);
    if (IsSkipped())
        return;
    usePlugin(bundle);
    const std::string state = files + "/room.state", offlinePath = files + "/offline.wav";
    const auto saved = run({VELSA_DENOISE_EXE, "-q", "-m", "talk", "-r", "80", "--state-out", state,
                            VELSA_EXAMPLE_WAV, files + "/learning.wav"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    const auto offlineRun =
        run({VELSA_DENOISE_EXE, "-q", "--float", "--state-in", state, VELSA_EXAMPLE_WAV, offlinePath});
    ASSERT_EQ(offlineRun.status, 0) << offlineRun.err;
    ASSERT_EQ(mic({"start", "--state", state}).status, 0) << chainLog();

    Audio recorded, offlineAudio;
    std::string error;
    ASSERT_TRUE(playThrough(VELSA_EXAMPLE_WAV, recorded, error)) << error << chainLog();
    ASSERT_TRUE(readAudio(offlinePath, offlineAudio));
    Audio input;
    ASSERT_TRUE(readAudio(VELSA_EXAMPLE_WAV, input));
    const auto dry = recorded.channel(0), wet = recorded.channel(1), offline = offlineAudio.channel(0);
    const long start = exactOffset(dry, input.channel(0));
    ASSERT_GE(start, 0) << "the player's output is not the example";
    // The first second is noise alone, and the loaded profile takes it out at once, as offline: a fresh
    // instance would still be learning there.
    const long from = rate / 10, to = rate;
    const double liveDb =
        decibels(energy(dry, start + from, start + to) / energy(wet, start + from, start + to));
    const double offlineDb = decibels(energy(dry, start + from, start + to) / energy(offline, from, to));
    std::cout << "first second with the saved state: " << liveDb << " dB quieter than the input (offline "
              << offlineDb << " dB)\n";
    RecordProperty("firstSecondAttenuationDb", std::to_string(liveDb));
    EXPECT_GE(liveDb, 15.0);
    EXPECT_LE(std::fabs(liveDb - offlineDb), 2.0);
    EXPECT_EQ(chainLog(), "") << "the plug-in refused the state";
}

TEST_F(DeNoisedSourceTest, TheSourceIsDeNoisedAsTheOfflineToolDoesIt)
{
    const int quantum = 1024;
    startDaemon(quantum);
    if (IsSkipped())
        return;
    usePlugin(bundle);
    ASSERT_EQ(
        mic({"start", "--mode", "talk", "--reduction", "80", "--latency", std::to_string(quantum)}).status, 0)
        << chainLog();

    Audio recorded;
    std::string error;
    ASSERT_TRUE(playThrough(VELSA_EXAMPLE_WAV, recorded, error)) << error << chainLog();
    const std::string offlinePath = files + "/offline.wav";
    const auto offlineRun =
        run({VELSA_DENOISE_EXE, "-q", "--float", "-m", "talk", "-r", "80", VELSA_EXAMPLE_WAV, offlinePath});
    ASSERT_EQ(offlineRun.status, 0) << offlineRun.err;
    Audio input, offlineAudio;
    ASSERT_TRUE(readAudio(VELSA_EXAMPLE_WAV, input));
    ASSERT_TRUE(readAudio(offlinePath, offlineAudio));
    const auto dry = recorded.channel(0), wet = recorded.channel(1), original = input.channel(0);
    const auto offline = offlineAudio.channel(0);
    const long length = static_cast<long>(original.size());
    const long start = exactOffset(dry, original);
    ASSERT_GE(start, 0) << "the player's output is not the example";

    // The delay the chain adds: where its source lines up with the offline output, which the offline tool
    // aligns with the input, less where the player's output lines up with the input, over the same second
    // of speech (a cycle a loaded machine drops before it moves both). The plug-in's 0.3 ms look-ahead,
    // reported to hosts as latency 0, is all of it: the graph adds none (GraphDelayTest).
    const long speechStart = 3 * rate;
    const long delay = bestLag(wet, offline, speechStart, rate, start - quantum, start + 4 * quantum) -
                       bestLag(dry, original, speechStart, rate, start - quantum, start + 4 * quantum);
    double residual = 0;
    for (long n = rate; n < length; ++n)
    {
        const double d = wet[static_cast<size_t>(start + delay + n)] - offline[static_cast<size_t>(n)];
        residual += d * d;
    }
    std::cout << "the de-noised source lags its input by " << delay << " samples (" << 1000.0 * delay / rate
              << " ms; quantum " << quantum
              << "); after the first second it differs from the offline output by "
              << decibels(residual / energy(offline, rate, length)) << " dB\n";
    RecordProperty("delaySamples", static_cast<int>(delay));
    EXPECT_GE(delay, 0);
    EXPECT_LE(delay, rate / 2000) << "more than half a millisecond";

    // The example's last half second is noise alone; found from where the player's output ends.
    const long tailTo = endOf(dry), tailFrom = tailTo - rate * 2 / 5;
    const double tailDb =
        decibels(energy(dry, tailFrom, tailTo) / energy(wet, tailFrom + delay, tailTo + delay));
    std::cout << "noise-only tail: " << tailDb << " dB quieter than the input\n";
    RecordProperty("tailAttenuationDb", std::to_string(tailDb));
    EXPECT_GE(tailDb, 15.0);

    // Speech: the 50 ms windows of the input, after its two seconds of noise, within 20 dB of its loudest.
    const long window = rate / 20;
    std::vector<long> speech;
    double loudest = 0;
    for (long w = 2 * rate; w + window <= length - rate / 2; w += window)
        loudest = std::max(loudest, energy(original, w, w + window));
    for (long w = 2 * rate; w + window <= length - rate / 2; w += window)
        if (energy(original, w, w + window) >= loudest / 100)
            speech.push_back(w);
    ASSERT_GT(speech.size(), 10u);
    double live = 0, reference = 0;
    for (const long w : speech)
    {
        live += energy(wet, start + delay + w, start + delay + w + window);
        reference += energy(offline, w, w + window);
    }
    const double speechDb = decibels(live / reference);
    std::cout << "speech: " << speechDb << " dB against the offline tool's output, over " << speech.size()
              << " windows\n";
    RecordProperty("speechDifferenceDb", std::to_string(speechDb));
    EXPECT_LE(std::fabs(speechDb), 2.0);
}

} // namespace
} // namespace velsa::mictest
