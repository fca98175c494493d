// The window model's kernel objects behave as the Win32 calls they stand for: timers and waits on the layer's
// clock, as the headless driver steps it.
#include "platform/headless-driver/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

using namespace velsa;

TEST(HeadlessKernel, TimersAndTimeOutsRunOnTheLayersClock)
{
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    EXPECT_EQ(frequency.QuadPart, 10000000);
    QueryPerformanceCounter(&before);
    win32::advanceClock(2.5);
    QueryPerformanceCounter(&after);
    EXPECT_EQ(after.QuadPart - before.QuadPart, 25000);

    // A one-shot timer 10 ms ahead: signalled exactly then, and a wait takes the signal (auto reset).
    HANDLE timer =
        CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(CreateWaitableTimerExW(nullptr, nullptr, 0x100, TIMER_ALL_ACCESS), nullptr);
    LARGE_INTEGER due;
    due.QuadPart = -100000;
    ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);
    win32::advanceClock(9.9);
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);
    win32::advanceClock(0.1);
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);
    // Cancelled before it is due, it never fires.
    ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
    EXPECT_TRUE(CancelWaitableTimer(timer));
    win32::advanceClock(20);
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);

    // A manual-reset event stays signalled for every wait; the first signalled handle in the list wins.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
    win32::advanceClock(10);
    SetEvent(event);
    const HANDLE both[2] = {event, timer};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
    ResetEvent(event);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_FAILED); // wait-all is not offered

    // A thread waiting with a time-out wakes when the clock passes it, not before. The new timer in its
    // wait lets settle() see the thread arrive there.
    HANDLE fresh = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    std::atomic<DWORD> result{0xDEAD};
    std::thread waiter(
        [&]
        {
            const HANDLE handles[2] = {event, fresh};
            result = WaitForMultipleObjects(2, handles, FALSE, 50);
        });
    ASSERT_TRUE(win32::settle());
    win32::advanceClock(49);
    EXPECT_EQ(result.load(), 0xDEADu);
    win32::advanceClock(1);
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);
    CloseHandle(fresh);

    EXPECT_TRUE(CloseHandle(timer));
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
}

} // namespace
