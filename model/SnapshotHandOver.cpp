#include "model/SnapshotHandOver.h"

namespace velsa
{

SnapshotHandOver::SnapshotHandOver() noexcept
{
    for (Slot& s : slots)
    {
        s.snapshot.channelCount = 2;
        s.snapshot.sampleRate = 48000.0;
    }
}

int SnapshotHandOver::lockFreeSlot() noexcept
{
    // The newest slot stays free for the reader, which takes no other.
    const int latest = latestSnapshot.load();
    for (int i = 0; i < slotCount; ++i)
    {
        if (i == latest)
            continue;
        std::int32_t expected = unlocked;
        if (slots[i].lock.compare_exchange_strong(expected, writing))
            return i;
    }
    return -1;
}

bool SnapshotHandOver::tryRead(AudioSnapshot& copy) noexcept
{
    const int latest = latestSnapshot.load();
    if (latest < 0 || latest >= slotCount)
        return false;
    Slot& slot = slots[latest];
    // The writer may have taken this slot since it was the newest: try once, never wait.
    std::int32_t expected = unlocked;
    if (!slot.lock.compare_exchange_strong(expected, reading, std::memory_order_acquire))
        return false;
    const bool newer = slot.snapshot.sequence > copy.sequence;
    if (newer)
        copy = slot.snapshot;
    slot.lock.store(unlocked, std::memory_order_release);
    return newer;
}

} // namespace velsa
