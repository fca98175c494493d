// CPU time per second of audio and channel of ours and of two other de-noisers from the distribution, on
// the same 48 kHz audio, each from a fresh start over the whole recording (so learning is included).
// The peers are only measured here; a peer whose library is not installed is skipped.
#include "bench/SpeechLikeSignal.h"
#include "tests/plugin/PluginHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#if VELSA_PEER_SPEEXDSP
#include <speex/speex_preprocess.h>
#endif
#if VELSA_PEER_WEBRTC
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#endif

namespace
{

using namespace velsa::testhost;

constexpr int rate = 48000;
constexpr int frame = 480; // 10 ms: the peers' frame, and our block
constexpr int seconds = 10;
constexpr int samples = seconds * rate;

const std::vector<float>& input()
{
    static const std::vector<float> audio = velsa::bench::speechLikeSignal(samples, 1, rate, 7);
    return audio;
}

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

/** Runs `process(const float* in, float* out)` over the recording a frame at a time, `fresh()` making a new
    de-noiser for each pass outside the measured time; reports CPU seconds per audio second and channel. */
template <class Fresh, class Process> void measure(benchmark::State& state, Fresh fresh, Process process)
{
    std::vector<float> out(frame);
    double cpu = 0.0;
    for (auto _ : state)
    {
        auto denoiser = fresh();
        const double start = threadSeconds();
        for (int offset = 0; offset + frame <= samples; offset += frame)
            process(*denoiser, input().data() + offset, out.data());
        cpu += threadSeconds() - start;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["cpu_s_per_audio_s"] = cpu / (static_cast<double>(state.iterations()) * seconds);
}

// Ours through the module's interfaces, as a host runs it: Noise Reduction 80, one channel.
struct Ours
{
    Module module;
    std::unique_ptr<Instance> plugin;
    Block block{1, frame};

    Ours(double modeValue) : plugin(std::make_unique<Instance>(module))
    {
        plugin->controller->setParamNormalized(Instance::parameterIds[0], 0.8);
        plugin->controller->setParamNormalized(Instance::parameterIds[4], modeValue);
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, frame, static_cast<double>(rate)};
        vst3::SpeakerArrangement mono = vst3::kMono;
        plugin->processor->setBusArrangements(&mono, 1, &mono, 1);
        plugin->processor->setupProcessing(setup);
        plugin->component->setActive(1);
        plugin->processor->setProcessing(1);
    }

    void process(const float* in, float* out)
    {
        std::copy(in, in + frame, block.in[0].begin());
        plugin->processor->process(block.data);
        std::copy(block.out[0].begin(), block.out[0].end(), out);
    }
};

void ours(benchmark::State& state)
{
    const double modeValue = static_cast<double>(state.range(0)) * 0.5;
    measure(
        state, [&] { return std::make_unique<Ours>(modeValue); },
        [](Ours& denoiser, const float* in, float* out) { denoiser.process(in, out); });
}
BENCHMARK(ours)
    ->ArgName("mode")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

#if VELSA_PEER_SPEEXDSP
// speexdsp's preprocessor with its noise suppression only, on 16-bit frames (its interface).
struct Speex
{
    SpeexPreprocessState* st = speex_preprocess_state_init(frame, rate);
    std::vector<spx_int16_t> pcm = std::vector<spx_int16_t>(frame);

    Speex()
    {
        int on = 1, off = 0;
        speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DENOISE, &on);
        speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_AGC, &off);
        speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DEREVERB, &off);
    }
    ~Speex() { speex_preprocess_state_destroy(st); }
    Speex(const Speex&) = delete;
    Speex& operator=(const Speex&) = delete;
};

void speexdsp(benchmark::State& state)
{
    measure(
        state, [] { return std::make_unique<Speex>(); },
        [](Speex& s, const float* in, float* out)
        {
            for (int k = 0; k < frame; ++k)
                s.pcm[k] = static_cast<spx_int16_t>(std::lrint(std::clamp(in[k], -1.0f, 1.0f) * 32767.0f));
            speex_preprocess_run(s.st, s.pcm.data());
            for (int k = 0; k < frame; ++k)
                out[k] = s.pcm[k] / 32768.0f;
        });
}
BENCHMARK(speexdsp)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
#else
void speexdsp(benchmark::State& state)
{
    state.SkipWithError("libspeexdsp-dev is not installed");
}
BENCHMARK(speexdsp);
#endif

#if VELSA_PEER_WEBRTC
// WebRTC's audio processing with only its noise suppression on (level high), float frames.
struct WebRtc
{
    std::unique_ptr<webrtc::AudioProcessing> apm{webrtc::AudioProcessing::Create()};

    WebRtc()
    {
        apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
        apm->noise_suppression()->Enable(true);
    }
};

void webrtcNoiseSuppression(benchmark::State& state)
{
    const webrtc::StreamConfig config(rate, 1);
    measure(
        state, [] { return std::make_unique<WebRtc>(); },
        [&](WebRtc& w, const float* in, float* out)
        {
            const float* src[1] = {in};
            float* dst[1] = {out};
            w.apm->ProcessStream(src, config, config, dst);
        });
}
BENCHMARK(webrtcNoiseSuppression)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
#else
void webrtcNoiseSuppression(benchmark::State& state)
{
    state.SkipWithError("libwebrtc-audio-processing-dev is not installed");
}
BENCHMARK(webrtcNoiseSuppression);
#endif

} // namespace

BENCHMARK_MAIN();
