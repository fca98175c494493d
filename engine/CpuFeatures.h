#pragma once

namespace velsa::cpu
{

/** The vector paths, from the plainest up. Each level implies the ones below it. */
enum class Level : int
{
    scalar = 0, ///< no vector path
    avx = 1,    ///< 4-lane AVX (and FMA for the fused power function where present)
    avx512 = 2, ///< 8-lane AVX-512F
};

/** Which instruction sets the vectorised paths may use, read once from the processor. */
struct Features
{
    bool avx = false;    ///< AVX with operating-system support for the YMM state
    bool avxFma = false; ///< AVX and FMA3 both usable: enables the fused power function
    bool avx512 = false; ///< AVX-512F with operating-system support for the ZMM and mask state

    /** The highest vector path these features allow. */
    Level level() const noexcept { return avx512 ? Level::avx512 : avx ? Level::avx : Level::scalar; }
};

/** The processor's features, detected on first call and cached. */
const Features& detected() noexcept;

/** What the engine uses: the detected features, capped at the level a test or benchmark forced. */
const Features& active() noexcept;

/** Caps the active features at `highest` (never above what the processor has): Level::scalar forces the
    scalar paths, Level::avx the AVX paths with AVX-512 switched off, Level::avx512 restores the detected
    features. Channels pick their path when they are prepared or reset. For tests and benchmarks that
    compare the paths on the same input; not for the audio thread. */
void forceLevel(Level highest) noexcept;

/** Forces the scalar path (true) or restores the detected features (false): forceLevel in two words. */
void forceScalar(bool scalar) noexcept;

} // namespace velsa::cpu
