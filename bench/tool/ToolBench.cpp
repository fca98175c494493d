// velsa-denoise on one-minute recordings: one file alone, and 16 files in one batch on all cores. The counter
// "wall_s_per_audio_min" is wall time per minute of audio; the batch also says how many times faster that is
// than a file alone.
#include "tests/tool/TemporaryFolder.h"
#include "tools/velsa-denoise/audio/AudioFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{

namespace fs = std::filesystem;
using namespace velsa::tool;

constexpr int batchFiles = 16;
constexpr double minute = 60.0;

/** Sixteen one-minute takes: the example recording over and over, each take starting at another point of it,
   at the example's rate, and one at 16 kHz, which the tool resamples. */
struct Takes
{
    fs::path dir = velsa::testsupport::makeTemporaryFolder("velsa-bench-tool");
    std::vector<std::string> files;
    std::string lowRate;

    Takes()
    {
        AudioFileReader example;
        std::string error;
        if (!example.open(VELSA_EXAMPLE, error))
            throw std::runtime_error(error);
        const auto& info = example.info();
        std::vector<float> recording(static_cast<std::size_t>(info.frames));
        float* channel[1] = {recording.data()};
        example.read(channel, static_cast<int>(info.frames));
        auto write = [&](const std::string& name, double rate, std::size_t start, std::size_t step)
        {
            const auto frames = static_cast<std::size_t>(minute * rate);
            std::vector<float> take(frames);
            for (std::size_t k = 0; k < frames; ++k)
                take[k] = recording[(start + k * step) % recording.size()];
            AudioFileWriter w;
            const float* data[1] = {take.data()};
            if (!w.open((dir / name).string(), {FileFormat::wav, 16, false}, rate, 1, error) ||
                !w.write(data, static_cast<int>(frames)) || !w.commit(error))
                throw std::runtime_error(error);
            return (dir / name).string();
        };
        for (int i = 0; i < batchFiles; ++i)
            files.push_back(write("take" + std::to_string(i) + ".wav", info.sampleRate,
                                  static_cast<std::size_t>(i) * recording.size() / batchFiles, 1));
        // Every third sample of the example is not a 16 kHz recording of it, but it is the same kind of
        // sound.
        lowRate = write("take16k.wav", 16000, 0, 3);
    }
    ~Takes() { fs::remove_all(dir); }
};

Takes& takes()
{
    static Takes t;
    return t;
}

/** Runs the program and waits; the wall time it took. */
double runTool(std::vector<std::string> args)
{
    args.insert(args.begin(), {VELSA_DENOISE_EXE, "-q", "-m", "talk", "-r", "80"});
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("velsa-denoise did not start");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("velsa-denoise failed");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double singleFileSecondsPerMinute = 0;

void singleFile(benchmark::State& bench, const std::string& input)
{
    const auto output = (takes().dir / "alone-out.wav").string();
    double wall = 0;
    for (auto _ : bench)
    {
        const double s = runTool({input, output});
        bench.SetIterationTime(s);
        wall += s;
    }
    const double perMinute = wall / static_cast<double>(bench.iterations());
    bench.counters["wall_s_per_audio_min"] = perMinute;
    bench.counters["x_realtime"] = minute / perMinute;
    if (input == takes().files[0])
        singleFileSecondsPerMinute = perMinute;
}

void BM_OneFileAlone(benchmark::State& bench)
{
    singleFile(bench, takes().files[0]);
}

void BM_OneFileAt16kHzResampled(benchmark::State& bench)
{
    singleFile(bench, takes().lowRate);
}

void BM_BatchOf16OnAllCores(benchmark::State& bench)
{
    std::vector<std::string> args = {"-o", (takes().dir / "batch-out").string()};
    args.insert(args.end(), takes().files.begin(), takes().files.end());
    double wall = 0;
    for (auto _ : bench)
    {
        const double s = runTool(args);
        bench.SetIterationTime(s);
        wall += s;
    }
    const double perMinute = wall / static_cast<double>(bench.iterations()) / batchFiles;
    bench.counters["wall_s_per_audio_min"] = perMinute;
    bench.counters["x_realtime"] = minute / perMinute;
    bench.counters["cores"] = std::thread::hardware_concurrency();
    if (singleFileSecondsPerMinute > 0)
        bench.counters["x_one_file_alone"] = singleFileSecondsPerMinute / perMinute;
}

} // namespace

// In this order: the batch compares itself with the file alone.
BENCHMARK(BM_OneFileAlone)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneFileAt16kHzResampled)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchOf16OnAllCores)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
