// The block call allocates nothing: every global operator new of the process, the loaded module's included,
// is counted while blocks run. The same replacement can refuse large allocations, to see a host call end
// cleanly when memory runs out.
#include "tests/plugin/PluginHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <limits>
#include <new>
#include <thread>

namespace
{
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long> releases{0};
std::atomic<std::size_t> refusedFrom{std::numeric_limits<std::size_t>::max()}; ///< smallest size refused

void release(void* p) noexcept
{
    if (p != nullptr && counting.load(std::memory_order_relaxed))
        releases.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
}

void* allocate(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (size >= refusedFrom.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}

namespace
{

using namespace velsa::testhost;
using namespace vst3;

TEST(ProcessAllocation, BlocksOfEveryModeAllocateNothing)
{
    Module module;
    Instance plugin(module);
    // The counter sees the module's own allocations: the set-up sizes its work buffers.
    counting = true;
    ASSERT_EQ(plugin.start(48000, 512), kResultOk);
    counting = false;
    ASSERT_GT(allocations.exchange(0), 0);
    Block block(2, 512);
    for (int s = 0; s < 512; ++s)
        for (int c = 0; c < 2; ++c)
            block.in[c][s] = 0.1f * std::sin(0.05f * static_cast<float>(s + 7 * c));

    velsa::host::ParameterChanges changes; // fixed capacity: filling it allocates nothing either
    block.data.inputParameterChanges = &changes;

    counting = true;
    for (double m : {0.0, 0.5, 1.0})
    {
        changes.clear();
        changes.set(Instance::parameterIds[0], 0.8);
        changes.set(Instance::parameterIds[3], 0.5);
        changes.set(Instance::parameterIds[4], m);
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(plugin.processor->process(block.data), kResultOk);
    }
    block.data.processMode = kOffline;
    ASSERT_EQ(plugin.processor->process(block.data), kResultOk);
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
}

TEST(ProcessAllocation, AnInstanceCreatedForAnUnsupportedInterfaceIsFreedAtOnce)
{
    Module module;
    const Uid cid = module.classId();
    void* obj = nullptr;
    allocations = 0;
    releases = 0;
    counting = true;
    const tresult result = module.factory->createInstance(cid.bytes, IPlugView::iid.bytes, &obj);
    counting = false;
    EXPECT_EQ(result, kNoInterface);
    EXPECT_GT(allocations.load(), 0);               // an instance was built...
    EXPECT_EQ(releases.load(), allocations.load()); // ...and nothing of it is left
}

TEST(ProcessAllocation, ASaveThatRunsOutOfMemoryFailsAndLeavesTheStateToTheNextCall)
{
    Module module;
    Instance plugin(module);
    ASSERT_EQ(plugin.start(48000, 512), kResultOk);
    Block block(2, 512);
    block.in[0][0] = 0.5f;
    ASSERT_EQ(plugin.processor->process(block.data), kResultOk);
    plugin.stop(); // no audio thread runs that could take the slot over

    // The learned-state bytes are the one large allocation of a save.
    MemoryStream refused;
    refusedFrom = 100000;
    EXPECT_EQ(plugin.component->getState(&refused), kResultFalse);
    refusedFrom = std::numeric_limits<std::size_t>::max();

    // A slot left held would make the next save wait for ever: it runs apart, watched by a deadline.
    MemoryStream saved;
    std::promise<tresult> result;
    auto done = result.get_future();
    std::thread([&] { result.set_value(plugin.component->getState(&saved)); }).detach();
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    {
        std::fprintf(stderr, "the save after the refused one never ended\n");
        std::_Exit(1);
    }
    EXPECT_EQ(done.get(), kResultOk);
    EXPECT_GT(saved.bytes().size(), 100000u);
}

} // namespace
