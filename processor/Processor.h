// The audio side of a plug-in instance, the same in every plug-in format: processing set-up, the block,
// relearning, and saving and loading the state chunk.
#pragma once

#include "model/SharedState.h"
#include "processor/OutputChain.h"
#include "processor/StateHandOver.h"
#include "state/ProcessingState.h"

#include "platform/vst3/Stream.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace velsa
{

/** Runs the engine and the output chain on the processing states of one instance and keeps `shared` (the
    block the editor sees) up to date. A plug-in format turns its host's calls into these: the set-up and
    the state chunk are control calls, one at a time; `process` runs on the audio thread and never
    allocates, locks or waits. */
class Processor
{
public:
    static constexpr int maxChannels = 2;

    explicit Processor(State& shared) noexcept : state(shared) {}
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    /** Prepares for `sampleRate` Hz, `channels` (1 or 2) and blocks of at most `maxBlock` frames; `offline`
        for offline rendering. False when the rate is refused or memory runs out. Processing must be
        stopped. */
    bool setUp(double sampleRate, int channels, int maxBlock, bool offline);

    /** One block of `samples` frames (1..maxBlock()) of `channels` channels; `output` may be `input`.
        `offlineBlock` when the host renders this block offline. Audio thread. */
    void process(const float* const* input, float* const* output, int channels, int samples,
                 bool offlineBlock) noexcept;

    /** Writes the state chunk: parameters, editor preferences and what was learned. */
    bool saveChunk(vst3::IBStream& out);

    /** Reads a state chunk and hands it to the audio thread; a refused chunk changes nothing. */
    bool loadChunk(vst3::IBStream& in);

    /** The block size of the last set-up. */
    int maxBlock() const noexcept { return maxBlockSize; }

    /** Set when something worth saving changed (learning ended, a relearn began); the format tells its
        host and clears it. Audio thread and editor set, UI thread clears. */
    std::atomic<bool> dirtyPending{false};

private:
    void resizeWorkBuffers(int length);
    // The steps of a block, on the audio thread.
    OutputSettings outputSettings(bool offlineBlock) const noexcept;
    void carryOutRelearnRequest(ProcessingState& ps) noexcept;
    void takeInput(const float* const* input, int channels, int n) noexcept;
    void runEngine(ProcessingState& ps, int channels, int n, float amount) noexcept;
    void publishLearning(const ProcessingState& ps, int channels, int maskBefore) noexcept;

    /** Physical value of parameter `index` as last stored; any thread. */
    float physicalParameter(int index) const noexcept;

    State& state;                    ///< shared with the format and the editor
    StateHandOver handOver;          ///< the processing states; set-up and state calls one at a time
    double sampleRate = 48000.0;     ///< last accepted set-up
    bool offline = false;            ///< last accepted set-up
    std::int32_t maxBlockSize = 512; ///< last accepted set-up
    std::vector<float> engineBuffers[maxChannels]; ///< audio thread; sized by the set-up
    std::vector<float> dryBuffers[maxChannels];    ///< audio thread; sized by the set-up
    OutputChain outputChain;                       ///< audio thread; prepared by the set-up
};

} // namespace velsa
