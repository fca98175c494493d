/*
 * Moves loaded states from control calls to the audio thread and rebuilds both slots when the
 * sample rate or channel count changes. A posted node changes owner by atomic exchange;
 * adoptPending applies it and pushes it on a lock-free list, which freeRetiredStates empties
 * later, so the audio thread deletes no nodes.
 */
#include "processor/StateHandOver.h"

namespace velsa
{

StateHandOver::~StateHandOver()
{
    delete pendingState.exchange(nullptr);
    freeRetiredStates();
}

bool StateHandOver::prepareSlots(double sampleRate, int channels, int maxBlock) noexcept
{
    const int a = activeSlot.load();
    ProcessingState& active = slots[a].state;
    ProcessingState& standby = slots[1 - a].state;
    if (active.prepared && active.sampleRate == sampleRate && active.channelCount == channels)
        return true;
    const bool activeWasPrepared = active.prepared;
    if (!filterBanks.designedFor(sampleRate) && !filterBanks.design(sampleRate))
    {
        // The refused rate fails both slots as their own preparation would.
        standby.prepare(sampleRate, channels, maxBlock);
        return false;
    }
    if (!standby.prepare(filterBanks, channels, maxBlock))
        return false;
    // Has to happen before the old active slot is prepared again below.
    if (activeWasPrepared)
        standby.transferLearning(active);
    if (!active.prepare(filterBanks, channels, maxBlock))
        return false;
    // The old active slot becomes a freshly prepared standby.
    activeSlot.store(1 - a);
    return true;
}

bool StateHandOver::adoptPending(ProcessingState& into) noexcept
{
    StateNode* node = pendingState.exchange(nullptr);
    if (node == nullptr)
        return false;
    // Without a state only the generation is taken over.
    if (node->state != nullptr)
    {
        if (into.sampleRate == node->state->sampleRate && into.channelCount == node->state->channelCount)
            into.copyFrom(*node->state);
        else
            into.transferLearning(*node->state);
    }
    into.generation = node->generation;
    retire(node);
    return true;
}

void StateHandOver::freeRetiredStates() noexcept
{
    // Detaches the whole list at once, so the walk cannot collide with a concurrent push.
    StateNode* node = retiredStates.exchange(nullptr);
    while (node != nullptr)
    {
        StateNode* next = node->next;
        delete node;
        node = next;
    }
}

void StateHandOver::retire(StateNode* node) noexcept
{
    StateNode* head = retiredStates.load();
    // A failed exchange reloads head, so the link is set again on each attempt.
    do
        node->next = head;
    while (!retiredStates.compare_exchange_weak(head, node));
}

} // namespace velsa
