#pragma once

#include "state/ProcessingState.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace velsa::testing
{

/** A state prepared the way the processing set-up prepares one. */
inline std::unique_ptr<ProcessingState> preparedState(double sampleRate, int channels, int blockSize = 512)
{
    auto state = std::make_unique<ProcessingState>();
    return state->prepare(sampleRate, channels, blockSize) ? std::move(state) : nullptr;
}

/** Deterministic noise with a slow level swell, so that every stage has something to do. */
struct TestSignal
{
    std::mt19937 rng{1234};
    std::normal_distribution<float> normal{0.0f, 1.0f};
    long long sample = 0;

    float next()
    {
        const double swell = 0.02 * (1.0 + 0.8 * std::sin(2.0 * 3.141592653589793 * sample++ / 20000.0));
        return (float)(swell * normal(rng));
    }
};

/** Runs `frames` frames through the engine, the limiter and the expander as the plug-in chains them,
    in blocks of `block`, and returns the output (interleaved). */
inline std::vector<float> runAudio(ProcessingState& state, TestSignal& signal, int frames, int mode,
                                   float amount = 80.0f, int block = 256)
{
    const int channels = state.channelCount;
    std::vector<float> output;
    output.reserve((size_t)frames * channels);
    std::vector<float> dry[2], wet[2];
    for (int done = 0; done < frames; done += block)
    {
        const int n = std::min(block, frames - done);
        for (int c = 0; c < channels; ++c)
        {
            dry[c].resize(n);
            for (auto& v : dry[c])
                v = signal.next();
            wet[c] = dry[c];
        }
        float* buffers[2] = {wet[0].data(), channels > 1 ? wet[1].data() : nullptr};
        state.denoiser.process(buffers, channels, n, amount, mode);
        state.maximumReduction.setLimit(12.0f, 240);
        for (int k = 0; k < n; ++k)
        {
            float d[2] = {dry[0][k], channels > 1 ? dry[1][k] : 0.0f};
            float w[2] = {wet[0][k], channels > 1 ? wet[1][k] : 0.0f};
            float aligned[2], out[2];
            state.maximumReduction.process(d, w, aligned, channels, state.denoiser.lookahead());
            state.expander.processSample(w, w, channels, -40.0f, -12.0f, out);
            for (int c = 0; c < channels; ++c)
                output.push_back(out[c]);
        }
        state.samplesProcessed += n;
        state.maxBlockSeen = std::max(state.maxBlockSeen, n);
    }
    return output;
}

/** A 48 kHz stereo state that has run half a second of audio with every snapshot of its voice channels
    marked valid: the largest learned-state block there is. */
inline std::unique_ptr<ProcessingState> fullStereoState()
{
    auto state = preparedState(48000.0, 2);
    TestSignal signal;
    runAudio(*state, signal, 24000, 0);
    for (int c = 0; c < 2; ++c)
        for (VoiceChannel* v : {state->talk(c), state->balance(c)})
            for (VoiceSnapshot* s : {&v->history.latest(), &v->history.previous(), &v->history.replay})
            {
                s->valid = true;
                s->maxPower = 8.0;
            }
    return state;
}

} // namespace velsa::testing
