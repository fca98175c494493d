// The block call allocates nothing: every global operator new of the process, the loaded module's included,
// is counted while blocks run. On Linux the executable's replacements below serve the module too; a Windows
// module carries its own C++ runtime, so there its imports of the C runtime's heap functions are counted.
// The same replacements can refuse large allocations, to see a host call end cleanly when memory runs out.
#include "tests/plugin/PluginHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits>
#include <new>
#include <thread>

#if defined(_WIN32)
#include "platform/win32/Win32.h"
#endif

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
#if defined(_WIN32)
// The module's own imports of the heap functions, saved when they are redirected to the counting versions.
void*(__cdecl* systemMalloc)(std::size_t) = nullptr;
void*(__cdecl* systemCalloc)(std::size_t, std::size_t) = nullptr;
void*(__cdecl* systemRealloc)(void*, std::size_t) = nullptr;
void*(__cdecl* systemAlignedMalloc)(std::size_t, std::size_t) = nullptr;
char*(__cdecl* systemStrdup)(const char*) = nullptr;
void(__cdecl* systemFree)(void*) = nullptr;
void(__cdecl* systemAlignedFree)(void*) = nullptr;

void noteAllocation()
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}
void noteRelease(void* p)
{
    if (p != nullptr && counting.load(std::memory_order_relaxed))
        releases.fetch_add(1, std::memory_order_relaxed);
}

void* __cdecl countedMalloc(std::size_t size)
{
    noteAllocation();
    return size >= refusedFrom.load(std::memory_order_relaxed) ? nullptr : systemMalloc(size);
}
void* __cdecl countedCalloc(std::size_t count, std::size_t size)
{
    noteAllocation();
    return systemCalloc(count, size);
}
void* __cdecl countedRealloc(void* p, std::size_t size)
{
    // Growing or shrinking a block in place or by moving it allocates too: the audio path must do neither.
    noteAllocation();
    if (p != nullptr)
        noteRelease(p);
    return systemRealloc(p, size);
}
void* __cdecl countedAlignedMalloc(std::size_t size, std::size_t alignment)
{
    noteAllocation();
    return systemAlignedMalloc(size, alignment);
}
char* __cdecl countedStrdup(const char* text)
{
    noteAllocation();
    return systemStrdup(text);
}
void __cdecl countedFree(void* p)
{
    noteRelease(p);
    systemFree(p);
}
void __cdecl countedAlignedFree(void* p)
{
    noteRelease(p);
    systemAlignedFree(p);
}

/** Points `module`'s imports of the C runtime's heap functions at the counting versions; the number of import
    slots changed (0 means nothing could be counted). */
int countHeapCallsOf(void* module)
{
    struct Redirect
    {
        const char* name;
        void* counted;
        void** system;
    };
    const Redirect redirects[] = {
        {"malloc", reinterpret_cast<void*>(countedMalloc), reinterpret_cast<void**>(&systemMalloc)},
        {"calloc", reinterpret_cast<void*>(countedCalloc), reinterpret_cast<void**>(&systemCalloc)},
        {"realloc", reinterpret_cast<void*>(countedRealloc), reinterpret_cast<void**>(&systemRealloc)},
        {"_aligned_malloc", reinterpret_cast<void*>(countedAlignedMalloc),
         reinterpret_cast<void**>(&systemAlignedMalloc)},
        {"_strdup", reinterpret_cast<void*>(countedStrdup), reinterpret_cast<void**>(&systemStrdup)},
        {"free", reinterpret_cast<void*>(countedFree), reinterpret_cast<void**>(&systemFree)},
        {"_aligned_free", reinterpret_cast<void*>(countedAlignedFree),
         reinterpret_cast<void**>(&systemAlignedFree)},
    };
    auto* base = static_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    int changed = 0;
    for (auto* library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         library->Name != 0; ++library)
    {
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots)
        {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* import =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (const auto& r : redirects)
            {
                if (std::strcmp(reinterpret_cast<const char*>(import->Name), r.name) != 0)
                    continue;
                DWORD previous = 0;
                VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &previous);
                *r.system = reinterpret_cast<void*>(slots->u1.Function);
                slots->u1.Function = reinterpret_cast<ULONG_PTR>(r.counted);
                VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), previous, &previous);
                ++changed;
            }
        }
    }
    return changed;
}
#endif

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
#if defined(_WIN32)
    ASSERT_GT(countHeapCallsOf(module.handle), 0);
#endif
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
#if defined(_WIN32)
    ASSERT_GT(countHeapCallsOf(module.handle), 0);
#endif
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
#if defined(_WIN32)
    ASSERT_GT(countHeapCallsOf(module.handle), 0);
#endif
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
