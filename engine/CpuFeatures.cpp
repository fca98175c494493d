#include "engine/CpuFeatures.h"

#include <atomic>

namespace velsa::cpu
{
namespace
{
Features detect() noexcept
{
    Features f;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    // __builtin_cpu_supports("avx") also checks that the OS saves the YMM registers (XGETBV).
    f.avx = __builtin_cpu_supports("avx");
    f.avxFma = f.avx && __builtin_cpu_supports("fma");
#endif
    return f;
}

const Features scalarFeatures{};
std::atomic<bool> scalarForced{false};
} // namespace

const Features& detected() noexcept
{
    static const Features features = detect();
    return features;
}

const Features& active() noexcept
{
    return scalarForced.load(std::memory_order_relaxed) ? scalarFeatures : detected();
}

void forceScalar(bool scalar) noexcept
{
    scalarForced.store(scalar, std::memory_order_relaxed);
}

} // namespace velsa::cpu
