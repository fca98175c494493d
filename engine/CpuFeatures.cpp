/*
 * Reads the processor's vector features and serves them capped at a chosen level. detect() runs
 * once, behind the static in detected(), and featuresAt() builds its table of capped copies from
 * that result. forceLevel() stores no more than an index into this table, so active() is one
 * atomic load and a lookup.
 */
#include "engine/CpuFeatures.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace velsa::cpu
{
namespace
{
#if defined(__x86_64__) || defined(__i386__)
/** AVX-512F usable: the processor has it and the operating system saves the opmask and all ZMM state
    (XCR0 bits 1, 2, 5, 6 and 7). */
bool avx512Usable() noexcept
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || (c & bit_OSXSAVE) == 0)
        return false;
    if (__get_cpuid_max(0, nullptr) < 7)
        return false;
    // __cpuid_count does not check the highest supported leaf itself, hence the test before it.
    __cpuid_count(7, 0, a, b, c, d);
    if ((b & bit_AVX512F) == 0)
        return false;
    unsigned low = 0, high = 0;
    // xgetbv is an illegal instruction unless the operating system has set OSXSAVE, which was
    // tested first.
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    constexpr unsigned zmmState = 0x2 | 0x4 | 0x20 | 0x40 | 0x80;
    return (low & zmmState) == zmmState;
}
#endif

Features detect() noexcept
{
    Features f;
#if (defined(__x86_64__) || defined(__i386__)) && !defined(VELSA_NO_VECTOR_PATHS)
    __builtin_cpu_init();
    // __builtin_cpu_supports("avx") also checks that the OS saves the YMM registers (XGETBV).
    f.avx = __builtin_cpu_supports("avx");
    f.avxFma = f.avx && __builtin_cpu_supports("fma");
    f.avx512 = f.avx && avx512Usable();
#endif
    return f;
}

Features capped(const Features& features, Level highest) noexcept
{
    Features f = features;
    if (highest < Level::avx512)
        f.avx512 = false;
    if (highest < Level::avx)
        f.avx = f.avxFma = false;
    return f;
}

const Features& featuresAt(Level highest) noexcept
{
    // Indexed by the value of Level, so the entries must keep the enum's order.
    static const Features levels[] = {capped(detected(), Level::scalar), capped(detected(), Level::avx),
                                      detected()};
    return levels[static_cast<int>(highest)];
}

std::atomic<int> forcedLevel{static_cast<int>(Level::avx512)};
} // namespace

const Features& detected() noexcept
{
    static const Features features = detect();
    return features;
}

const Features& active() noexcept
{
    return featuresAt(static_cast<Level>(forcedLevel.load(std::memory_order_relaxed)));
}

void forceLevel(Level highest) noexcept
{
    // Relaxed order is enough: the index publishes no other data, and the table's own
    // initialisation is synchronised by the language.
    forcedLevel.store(static_cast<int>(highest), std::memory_order_relaxed);
}

void forceScalar(bool scalar) noexcept
{
    forceLevel(scalar ? Level::scalar : Level::avx512);
}

} // namespace velsa::cpu
