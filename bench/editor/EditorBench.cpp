// One frame tick of the open editor with a fresh audio snapshot waiting: the snapshot intake, four FFTs,
// the smoothing and animation step, the render and the blit, on the headless window layer.
#include "editor/EditorView.h"
#include "model/SharedState.h"
#include "platform/headless-driver/HeadlessDriver.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace
{

using namespace velsa;

// The plug-in side of the editor: the shared block, with snapshots the benchmark publishes itself.
class BenchHost : public EditorHost
{
public:
    EditorShare editorShare() override
    {
        const EditorShare share = shared->editorShare();
        return {share.parameters, share.preferences, share.monitoring, share.learning,
                SnapshotReader(*snapshots)};
    }
    void beginEdit(std::uint32_t) override {}
    void performEdit(std::uint32_t, double) override {}
    void endEdit(std::uint32_t) override {}
    void markDirty() override {}
    void addHostReference() override {}
    void releaseHostReference() override {}
    void viewClosed(EditorView*) override {}

    std::unique_ptr<State> shared = std::make_unique<State>();
    std::unique_ptr<SnapshotHandOver> snapshots = std::make_unique<SnapshotHandOver>();
};

// Publishes a stereo snapshot of a voice-like signal and its de-noised output, as the audio thread does.
void publish(SnapshotHandOver& snapshots, const AudioSnapshot& audio)
{
    snapshots.publish([&](AudioSnapshot& s) { s = audio; });
}

void frameTick(benchmark::State& bench, float scale)
{
    BenchHost host;
    State& s = *host.shared;
    s.uiScale.store(scale);
    s.parameters[0].store(0.8);
    s.reductionDb.store(12.0f);

    auto audio = std::make_unique<AudioSnapshot>();
    *audio = {};
    audio->sampleRate = 48000;
    audio->channelCount = 2;
    audio->validSamples = snapshotLength;
    audio->amount = 80;
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < snapshotLength; ++i)
        {
            float voice = 0.0f;
            for (int h = 1; h <= 12; ++h)
                voice +=
                    0.2f / h * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 170.0 * h * i / 48000.0));
            audio->input[c][i] = voice + noise(random);
            audio->output[c][i] = voice + 0.1f * noise(random);
        }

    EditorView* view = createEditorView(host, nullptr);
    vst3::ViewRect size{};
    view->getSize(&size);
    const HWND parent = win32::createHostWindow(0, 0, size.right, size.bottom);
    view->attached(parent, vst3::kPlatformTypeHWND);
    const HWND window = FindWindowExW(parent, nullptr, L"OvalinProfessionalEditor", nullptr);
    win32::pump(20); // the first frame builds the background layer

    for (auto _ : bench)
    {
        bench.PauseTiming();
        publish(*host.snapshots, *audio);
        win32::advanceClock(1000.0 / 60.0);
        bench.ResumeTiming();
        // The tick the ticker thread would post, then the paint it asks for.
        SendMessageW(window, WM_APP + 63, 0, 0);
        win32::pump(0);
    }
    bench.counters["frames"] = static_cast<double>(win32::paintCount(window));
    view->removed();
    view->release();
    DestroyWindow(parent);
}

} // namespace

BENCHMARK_CAPTURE(frameTick, scale100, 1.0f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frameTick, scale150, 1.5f)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
