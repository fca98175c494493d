/*
 * Connects the control side of an instance (set-up, saving, loading) with its audio block through
 * the hand-over, which owns the processing states. A block acquires a slot, adopts a loaded state
 * if one waits, carries out a relearn request, runs the engine and the output chain, publishes
 * learning progress and releases the slot. Relearning rests on two counters: the shared
 * studyRequests and the generation stored with a state. When they differ, that state still has to
 * be relearned, and what it has frozen is not shown as learned.
 */
#include "processor/Processor.h"

#include "processor/StateChunk.h"

#include "engine/MainDenoiser.h"
#include "state/ProcessingStateCodec.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <xmmintrin.h>

namespace velsa
{

namespace
{

// Flush-to-zero and denormals-are-zero for the lifetime of the guard; the caller's mode comes back after.
class DenormalGuard
{
public:
    // The bits are ORed into the saved word, so the caller's rounding mode and exception masks
    // stay in force.
    DenormalGuard() noexcept : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8000 | 0x0040); }
    ~DenormalGuard() { _mm_setcsr(saved); }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
    unsigned int saved;
};

} // namespace

float Processor::physicalParameter(int index) const noexcept
{
    return parameters::physicalValue(index, state.parameters[index].load());
}

void Processor::resizeWorkBuffers(int length)
{
    // Sized during set-up so that the audio thread has no need to allocate. Old samples may
    // remain, which does no harm because takeInput overwrites the frames of a block before they
    // are read.
    for (int c = 0; c < maxChannels; ++c)
    {
        engineBuffers[c].resize(static_cast<std::size_t>(length), 0.0f);
        dryBuffers[c].resize(static_cast<std::size_t>(length), 0.0f);
    }
}

bool Processor::setUp(double rate, int channels, int maxBlock, bool offlineRendering)
{
    const vst3::tresult result = handOver.controlCall(
        [&]
        {
            // This comes before the assignments so that a refused set-up leaves the rate, block
            // size and offline flag of the last accepted one.
            if (!handOver.prepareSlots(rate, channels, maxBlock))
                return vst3::kResultFalse;
            // With a loaded state still waiting, loadChunk has already published its mask, and the
            // active state's mask would replace it with an outdated one.
            if (handOver.pending() == nullptr)
                state.learnedModes.store(handOver.readActive(
                    [this](const ProcessingState& s)
                    { return s.generation == state.studyRequests.load() ? s.frozenMask() : 0; }));
            resizeWorkBuffers(maxBlock);
            maxBlockSize = maxBlock;
            sampleRate = rate;
            offline = offlineRendering;
            outputChain.prepare(sampleRate);
            if (offline)
                state.monitorMode.store(solo::off);
            state.displayFeed.reset();
            return vst3::kResultOk;
        });
    return result == vst3::kResultOk;
}

void Processor::process(const float* const* input, float* const* output, int channels, int n,
                        bool offlineBlock) noexcept
{
    DenormalGuard denormals;
    const int slot = handOver.acquireAudio();
    ProcessingState& ps = handOver.state(slot);
    // A newly adopted state brings its own learning, so the solo mix restarts and the mask shown
    // to the editor is taken from that state, or is 0 if it is due for relearning.
    if (handOver.adoptPending(ps))
    {
        outputChain.reset();
        state.learnedModes.store(ps.generation == state.studyRequests.load() ? ps.frozenMask() : 0);
    }
    const OutputSettings settings = outputSettings(offlineBlock);
    carryOutRelearnRequest(ps);
    // Taken after the relearn request, which does its own publishing, so that publishLearning
    // compares just what the engine changes in this block.
    const int maskBefore = ps.frozenMask();

    // The input is copied before anything is written to the output, because both may be the same
    // host buffers.
    takeInput(input, channels, n);
    runEngine(ps, channels, n, settings.amount);
    const float* dry[maxChannels] = {dryBuffers[0].data(), dryBuffers[1].data()};
    const float* wet[maxChannels] = {engineBuffers[0].data(), engineBuffers[1].data()};
    outputChain.process(ps, state, settings, dry, wet, output, channels, n);

    // saveChunk reads this count to tell a state that has heard audio from a fresh one.
    ps.samplesProcessed += n;
    publishLearning(ps, channels, maskBefore);
    handOver.releaseAudio(slot);
}

OutputSettings Processor::outputSettings(bool offlineBlock) const noexcept
{
    OutputSettings settings;
    settings.bypassed = state.parameters[parameters::bypass].load() >= 0.5;
    settings.offline = offline || offlineBlock;
    settings.thresholdDb = physicalParameter(parameters::sfeThreshold);
    // Bypass zeroes the amount and the range, while the engine keeps running in the block;
    // threshold and maximum reduction keep their set values.
    settings.amount = settings.bypassed ? 0.0f : physicalParameter(parameters::noiseReduction);
    settings.rangeDb = settings.bypassed ? 0.0f : physicalParameter(parameters::sfeRange);
    settings.maximumReductionDb = physicalParameter(parameters::maximumReduction);
    return settings;
}

void Processor::carryOutRelearnRequest(ProcessingState& ps) noexcept
{
    const std::int64_t requests = state.studyRequests.load();
    // Requests made between two blocks merge into one relearn: with generation 3 and a counter of
    // 5, learning is reset once and the generation becomes 5.
    if (requests == ps.generation)
        return;
    ps.generation = requests;
    state.learnedModes.store(0);
    ps.denoiser.resetLearning();
    dirtyPending.store(true);
}

void Processor::takeInput(const float* const* input, int channels, int n) noexcept
{
    // A non-finite input sample is taken as 0, on the dry path (limiter, monitor, display) as in the engine.
    for (int c = 0; c < channels; ++c)
        for (int s = 0; s < n; ++s)
        {
            const float x = std::isfinite(input[c][s]) ? input[c][s] : 0.0f;
            // The engine works in place on engineBuffers, so the untouched input needs its own
            // copy for the limiter and the display.
            engineBuffers[c][s] = x;
            dryBuffers[c][s] = x;
        }
}

void Processor::runEngine(ProcessingState& ps, int channels, int n, float amount) noexcept
{
    const int mode = static_cast<int>(physicalParameter(parameters::denoiseMode));
    float* work[maxChannels] = {engineBuffers[0].data(), engineBuffers[1].data()};
    if (!offline)
    {
        // Remembers the largest real-time block, which the offline path below uses as its chunk
        // size.
        ps.maxBlockSeen = std::max(ps.maxBlockSeen, n);
        ps.denoiser.process(work, channels, n, amount, mode);
        return;
    }
    // Offline rendering feeds the engine in the block sizes real-time playback used.
    const int chunk = ps.maxBlockSeen > 0 ? ps.maxBlockSeen : ps.blockSize;
    // With a chunk of 512 and 1200 frames, the engine gets 512, 512 and 176.
    for (int offset = 0; offset < n; offset += chunk)
    {
        float* part[maxChannels] = {work[0] + offset, work[1] + offset};
        ps.denoiser.process(part, channels, std::min(chunk, n - offset), amount, mode);
    }
}

void Processor::publishLearning(const ProcessingState& ps, int channels, int maskBefore) noexcept
{
    for (int m = 0; m < modeCount; ++m)
        state.learnProgress[m].store(static_cast<float>(ps.denoiser.learningProgress(m, channels)));
    const int maskAfter = ps.frozenMask();
    // The host is told of a change when a mode's frozen state differs from the start of the block;
    // the progress above is refreshed regardless.
    if (maskAfter != maskBefore)
    {
        state.learnedModes.store(maskAfter);
        dirtyPending.store(true);
    }
}

bool Processor::saveChunk(vst3::IBStream& out)
{
    const vst3::tresult result = handOver.controlCall(
        [&]
        {
            state_chunk::Contents contents;
            const StateNode* pending = handOver.pending();
            // A loaded state that the audio thread has not adopted yet is the newest one, so it is
            // saved in preference to the active state.
            if (pending != nullptr && pending->state != nullptr)
            {
                contents.learned = processing_state::encode(*pending->state);
                contents.studyFlag = pending->generation != state.studyRequests.load() ? 1 : 0;
            }
            else
                handOver.readActive(
                    [&](const ProcessingState& s)
                    {
                        // A waiting node without learned data still carries the generation that
                        // decides whether relearning is due.
                        const std::int64_t generation =
                            pending != nullptr ? pending->generation : s.generation;
                        contents.studyFlag = generation != state.studyRequests.load() ? 1 : 0;
                        // A state that has processed nothing and has no relearn due is left out,
                        // and the chunk then carries no learned data.
                        if (s.prepared && !(s.samplesProcessed == 0 && contents.studyFlag == 0))
                            contents.learned = processing_state::encode(s);
                    });
            contents.reductionSteps =
                static_cast<std::uint32_t>(physicalParameter(parameters::maximumReduction));
            for (std::size_t i = 0; i < std::size(contents.parameters); ++i)
                contents.parameters[i] = state.parameters[i].load();
            contents.settingsFlags = state_chunk::settingsFlagsOf(state);
            contents.uiScale = state.uiScale.load();
            return state_chunk::write(out, contents) ? vst3::kResultOk : vst3::kResultFalse;
        });
    return result == vst3::kResultOk;
}

bool Processor::loadChunk(vst3::IBStream& in)
{
    const vst3::tresult result = handOver.controlCall(
        [&]
        {
            state_chunk::Contents contents;
            if (!state_chunk::read(in, contents))
                return vst3::kResultFalse;
            auto node = std::make_unique<StateNode>();
            if (!contents.learned.empty())
            {
                // Decoding happens before the first store into the shared state, so a chunk that
                // fails here leaves everything as it was.
                node->state = processing_state::decode(contents.learned, handOver.designs());
                if (node->state == nullptr)
                    return vst3::kResultFalse;
            }
            if (contents.hasSettings)
            {
                state_chunk::storeSettingsFlags(state, contents.settingsFlags);
                state.uiScale.store(contents.uiScale);
            }
            // A set study flag makes the generation one less than the counter, for example 6
            // against 7, which the next block takes as a relearn request.
            node->generation = state.studyRequests.load() - static_cast<std::int64_t>(contents.studyFlag);
            state.monitorMode.store(solo::off);
            // Must precede the post, which moves the node away. Publishing now also spares the
            // editor from waiting for the next block.
            state.learnedModes.store(
                node->state != nullptr && contents.studyFlag == 0 ? node->state->frozenMask() : 0);
            handOver.post(std::move(node));
            for (std::size_t i = 0; i < std::size(contents.parameters); ++i)
                state.parameters[i].store(std::clamp(contents.parameters[i], 0.0, 1.0));
            // Stored after the loop so that the whole-dB value has the last word; 24 steps become
            // 0.4.
            state.parameters[parameters::maximumReduction].store(contents.reductionSteps / 60.0);
            return vst3::kResultOk;
        });
    return result == vst3::kResultOk;
}

} // namespace velsa
