/*
 * Times whole editor renders at several scales with a fixed, busy display state. One benchmark
 * draws once before its loop and then changes only the animation time, so it measures frames that
 * reuse the background layer. The other flips the theme before each render to force that layer to
 * be redrawn.
 */
#include "render/EditorRenderer.h"
#include "resources/Resources.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// A busy frame: demonstration spectrum, reduction, pointer readout, learning in progress.
ovalin_ui::EditorState busyState(bool dark)
{
    ovalin_ui::EditorState s;
    s.dark = dark;
    s.chinese = true;
    const double values[7] = {0.6, 0.0, 0.3, 0.8, 1.0, 0.0, 0.5};
    std::copy(std::begin(values), std::end(values), s.values);
    ovalin_ui::EditorRenderer::setMode(s, 2, true);
    for (int j = 0; j < ovalin_ui::spectrumBands; ++j)
    {
        // Ripples around 0.4 that fade towards higher bands and stay within 0.1 to 0.7: band 8
        // gives about 0.4 + 0.3 * 1.0 * 0.96 = 0.69.
        s.spectrumLevel[j] = 0.4f + 0.3f * std::sin((float)j * 0.2f) * std::exp(-(float)j / 200.0f);
        s.spectrumReduction[j] = 12.0f + 8.0f * std::sin((float)j * 0.05f);
    }
    s.reductionDb = 14.0f;
    s.spectrumActive = true;
    s.learnProgress = 0.4f;
    s.pointer[0] = 285.5f, s.pointer[1] = 380.0f;
    return s;
}

void frame(benchmark::State& bench, float scale)
{
    ovalin_ui::EditorRenderer renderer(velsa::resource);
    auto s = busyState(true);
    // Rounded to whole pixels: scale 1.25 gives 1335 x 750.
    const int w = (int)std::lround(1068.0f * scale), h = (int)std::lround(600.0f * scale);
    renderer.render(s, w, h); // background cached from here on
    for (auto _ : bench)
    {
        // Moves the animation on by one 60 Hz frame, however long the render really took.
        s.time += 1.0f / 60.0f;
        auto image = renderer.render(s, w, h);
        benchmark::DoNotOptimize(image.getPixelData());
    }
}

void backgroundRebuild(benchmark::State& bench, float scale)
{
    ovalin_ui::EditorRenderer renderer(velsa::resource);
    auto s = busyState(true);
    const int w = (int)std::lround(1068.0f * scale), h = (int)std::lround(600.0f * scale);
    // Sums the background share alone, since the benchmark's own time covers the entire render.
    double total = 0.0;
    for (auto _ : bench)
    {
        s.dark = !s.dark; // a theme switch redraws the background layer
        ovalin_ui::EditorRenderer::Timing timing;
        auto image = renderer.render(s, w, h, &timing);
        total += timing.background;
        benchmark::DoNotOptimize(image.getPixelData());
    }
    // Mean per iteration, the first render included, as nothing is drawn before the loop.
    bench.counters["background_ms"] = benchmark::Counter(total / (double)bench.iterations());
}
} // namespace

BENCHMARK_CAPTURE(frame, scale100, 1.0f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, scale125, 1.25f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, scale150, 1.5f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(backgroundRebuild, scale100, 1.0f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(backgroundRebuild, scale150, 1.5f)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
