// The processing states of a plug-in object and how they pass between its audio thread and its control
// calls (set-up, saving, loading).
#pragma once

#include "platform/vst3/Types.h"
#include "state/ProcessingState.h"
#include "state/ProcessingStateAccess.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

namespace velsa
{

/** A loaded state on its way to the audio thread. */
struct StateNode
{
    std::unique_ptr<ProcessingState> state; ///< may be null: a chunk without learned bytes
    std::int64_t generation = 0;            ///< relearn generation the loaded state belongs to
    StateNode* next = nullptr;              ///< link of retiredStates
};

/** The two processing-state slots, the loaded state waiting for the audio thread and the nodes it has
    consumed. Control calls run one at a time through controlCall, which also frees the consumed nodes;
    the audio thread takes its slot, adopts a waiting state and retires its node without ever waiting. */
class StateHandOver
{
public:
    StateHandOver() = default;
    ~StateHandOver();
    StateHandOver(const StateHandOver&) = delete;
    StateHandOver& operator=(const StateHandOver&) = delete;

    /** Runs `body` (returning a result code) as a control call: alone under controlMutex, after freeing
        the retired nodes. Memory running out ends it with kResultFalse. */
    template <typename Body> vst3::tresult controlCall(Body body)
    {
        std::lock_guard lock(controlMutex);
        try
        {
            freeRetiredStates();
            return body();
        }
        catch (const std::bad_alloc&)
        {
            return vst3::kResultFalse;
        }
    }

    // Inside a control call only.

    /** Prepares both slots for `sampleRate` Hz, `channels` audio channels and blocks of at most `maxBlock`,
        unless the active slot already is prepared for that rate and channel count (a new block size alone
        keeps everything). The newly active slot takes over what the old one had learned. Both slots take
        their filter banks from one design. False when the engine refuses the rate. Processing must be
        stopped. */
    bool prepareSlots(double sampleRate, int channels, int maxBlock) noexcept;

    /** The filter banks of the latest design, for decoding learned state without designing them again
        when its rate is the same. */
    FilterBanks& designs() noexcept { return filterBanks; }

    /** The node posted and not yet taken by the audio thread, or null. */
    const StateNode* pending() const noexcept { return pendingState.load(); }

    /** Posts a loaded state for the audio thread's next block; a node it has not taken yet is freed, so the
        newest load wins. */
    void post(std::unique_ptr<StateNode> node) noexcept { delete pendingState.exchange(node.release()); }

    /** Returns `read(const ProcessingState&)` of the active slot, held as a control call: nothing changes
        the state meanwhile, and the audio thread goes on in a copy if it needs the slot. */
    template <typename Read> auto readActive(Read read)
    {
        const ControlHold hold(*this);
        return read(static_cast<const ProcessingState&>(slots[hold.slot].state));
    }

    // On the audio thread only.

    /** Takes the active slot for one block and returns its index; never waits. */
    int acquireAudio() noexcept { return ProcessingStateAccess::acquireAudio(slots, activeSlot); }
    void releaseAudio(int slot) noexcept { ProcessingStateAccess::releaseAudio(slots, slot); }
    ProcessingState& state(int slot) noexcept { return slots[slot].state; }

    /** Adopts a posted state into `into`, the audio thread's slot: copied when it has the same sample rate
        and channel count, else its learning transferred; then the node's relearn generation. The node is
        retired for a later control call to free. False when nothing was posted. */
    bool adoptPending(ProcessingState& into) noexcept;

private:
    /** The active slot held as a control call for the lifetime of the object, released also when the
        reader throws. */
    struct ControlHold
    {
        explicit ControlHold(StateHandOver& owner) noexcept
            : owner(owner), slot(ProcessingStateAccess::acquireControl(owner.slots, owner.activeSlot))
        {
        }
        ~ControlHold() { ProcessingStateAccess::releaseControl(owner.slots, slot); }
        ControlHold(const ControlHold&) = delete;
        ControlHold& operator=(const ControlHold&) = delete;

        StateHandOver& owner;
        const int slot;
    };

    void freeRetiredStates() noexcept;
    void retire(StateNode* node) noexcept;

    ProcessingStateAccess::Slot slots[2];          ///< the processing states, handed over by their lock words
    std::atomic<int> activeSlot{0};                ///< the audio thread's slot; set-up while processing stops
    std::mutex controlMutex;                       ///< one control call at a time
    FilterBanks filterBanks;                       ///< control calls: the latest design, kept for its rate
    std::atomic<StateNode*> pendingState{nullptr}; ///< control calls post, the audio thread takes
    std::atomic<StateNode*> retiredStates{nullptr}; ///< the audio thread pushes, control calls free
};

} // namespace velsa
