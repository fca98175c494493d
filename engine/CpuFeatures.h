#pragma once

namespace velsa::cpu
{

/** Which instruction sets the vectorised paths may use, read once from the processor. */
struct Features
{
    bool avx = false;    ///< AVX with operating-system support for the YMM state
    bool avxFma = false; ///< AVX and FMA3 both usable: enables the fused power function
};

/** The processor's features, detected on first call and cached. */
const Features& detected() noexcept;

/** What the engine uses: the detected features unless a test forced the scalar path. */
const Features& active() noexcept;

/** Forces the scalar path (true) or restores the detected features (false).
    For tests and benchmarks that compare both paths on the same input; not for the audio thread. */
void forceScalar(bool scalar) noexcept;

} // namespace velsa::cpu
