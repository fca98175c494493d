#pragma once

#include <immintrin.h>

#include <cstdint>

// Doubles side by side in one vector register, so that a kernel is written once over its lane type and
// runs with 2, 4 or 8 lanes: the same operations in the same order in every lane, without fused
// multiply-add, give every width the scalar form's values. Lanes2 needs only SSE2. The operations of
// Lanes4 and Lanes8 are compiled for AVX and AVX-512F and inlined into their callers, which must be
// compiled for the same instructions: the kernels over them live in the vector files of their width
// (XAvx.cpp, XAvx512.cpp), and run only when the processor has the instructions.

// Everything a vector file declares between these is compiled for AVX or AVX-512F (the kernels over
// Lanes4 and Lanes8), nothing it included before them: GCC takes a target pragma, clang an attribute on
// every function declared in between.
#if defined(__clang__)
#define VELSA_TARGET_AVX                                                                                     \
    _Pragma("clang attribute push(__attribute__((target(\"avx\"))), apply_to = function)")
#define VELSA_TARGET_AVX512                                                                                  \
    _Pragma("clang attribute push(__attribute__((target(\"avx512f\"))), apply_to = function)")
#define VELSA_TARGET_END _Pragma("clang attribute pop")
#else
#define VELSA_TARGET_AVX _Pragma("GCC push_options") _Pragma("GCC target(\"avx\")")
#define VELSA_TARGET_AVX512 _Pragma("GCC push_options") _Pragma("GCC target(\"avx512f\")")
#define VELSA_TARGET_END _Pragma("GCC pop_options")
#endif

namespace velsa
{

/** Two doubles in one SSE2 register: the stereo synthesis runs the two channels' sections in its lanes. */
struct Lanes2
{
    __m128d v;
    Lanes2() noexcept = default;
    explicit Lanes2(__m128d value) noexcept : v(value) {}
    Lanes2(double value) noexcept : v(_mm_set1_pd(value)) {}
    Lanes2(double left, double right) noexcept : v(_mm_setr_pd(left, right)) {}
    friend Lanes2 operator+(Lanes2 a, Lanes2 b) noexcept { return Lanes2(_mm_add_pd(a.v, b.v)); }
    friend Lanes2 operator-(Lanes2 a, Lanes2 b) noexcept { return Lanes2(_mm_sub_pd(a.v, b.v)); }
    friend Lanes2 operator*(Lanes2 a, Lanes2 b) noexcept { return Lanes2(_mm_mul_pd(a.v, b.v)); }
};

#define VELSA_LANES4 [[gnu::always_inline]] __attribute__((target("avx"))) inline
#define VELSA_LANES8 [[gnu::always_inline]] __attribute__((target("avx512f"))) inline

/** Four doubles in one AVX register. */
struct Lanes4
{
    static constexpr int lanes = 4;
    __m256d v;

    VELSA_LANES4 static Lanes4 all(double value) noexcept { return {_mm256_set1_pd(value)}; }
    VELSA_LANES4 static Lanes4 zero() noexcept { return {_mm256_setzero_pd()}; }
    VELSA_LANES4 static Lanes4 load(const double* values) noexcept { return {_mm256_loadu_pd(values)}; }
    VELSA_LANES4 void store(double* values) const noexcept { _mm256_storeu_pd(values, v); }

    /** Group `g` of an array of `n` values; lanes past the end read 0. */
    VELSA_LANES4 static Lanes4 loadHeld(const double* values, int g, int n) noexcept
    {
        const int left = n - lanes * g;
        if (left >= lanes)
            return load(values + lanes * g);
        return {_mm256_maskload_pd(values + lanes * g, below(left))};
    }
    /** Stores group `g` of an array of `n` values, nothing past the end. */
    VELSA_LANES4 void storeHeld(double* values, int g, int n) const noexcept
    {
        const int left = n - lanes * g;
        if (left >= lanes)
            store(values + lanes * g);
        else
            _mm256_maskstore_pd(values + lanes * g, below(left), v);
    }
    /** `value` in the lanes from `first` on (all for first <= 0), 0 before. */
    VELSA_LANES4 static Lanes4 from(int first, double value) noexcept
    {
        return {_mm256_andnot_pd(_mm256_castsi256_pd(below(first)), _mm256_set1_pd(value))};
    }

    /** (self[N], ..., self[3], next[0], ..., next[N - 1]). */
    template <int N> VELSA_LANES4 static Lanes4 shiftedIn(const Lanes4& self, const Lanes4& next) noexcept
    {
        static_assert(N == 1 || N == 2);
        const __m256d two = _mm256_permute2f128_pd(self.v, next.v, 0x21);
        if constexpr (N == 2)
            return {two};
        else
            return {_mm256_shuffle_pd(self.v, two, 0x5)};
    }

    // min(x, y) and max(x, y) give y when either is NaN, as std::min(y, x) and std::max(y, x) do.
    VELSA_LANES4 friend Lanes4 min(const Lanes4& a, const Lanes4& b) noexcept
    {
        return {_mm256_min_pd(a.v, b.v)};
    }
    VELSA_LANES4 friend Lanes4 max(const Lanes4& a, const Lanes4& b) noexcept
    {
        return {_mm256_max_pd(a.v, b.v)};
    }
    VELSA_LANES4 friend Lanes4 operator+(const Lanes4& a, const Lanes4& b) noexcept
    {
        return {_mm256_add_pd(a.v, b.v)};
    }
    VELSA_LANES4 friend Lanes4 operator-(const Lanes4& a, const Lanes4& b) noexcept
    {
        return {_mm256_sub_pd(a.v, b.v)};
    }
    VELSA_LANES4 friend Lanes4 operator*(const Lanes4& a, const Lanes4& b) noexcept
    {
        return {_mm256_mul_pd(a.v, b.v)};
    }
    VELSA_LANES4 friend Lanes4 operator-(const Lanes4& a) noexcept
    {
        return {_mm256_xor_pd(a.v, _mm256_set1_pd(-0.0))};
    }

private:
    /** The lanes before lane `n`. */
    VELSA_LANES4 static __m256i below(int n) noexcept
    {
        return _mm256_setr_epi64x(0 < n ? -1 : 0, 1 < n ? -1 : 0, 2 < n ? -1 : 0, 3 < n ? -1 : 0);
    }
};

// GCC 12 takes the undefined pass-through operand of the unmasked min, max and alignr for a read of an
// uninitialised value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

/** Eight doubles in one AVX-512 register. */
struct Lanes8
{
    static constexpr int lanes = 8;
    __m512d v;

    VELSA_LANES8 static Lanes8 all(double value) noexcept { return {_mm512_set1_pd(value)}; }
    VELSA_LANES8 static Lanes8 zero() noexcept { return {_mm512_setzero_pd()}; }
    VELSA_LANES8 static Lanes8 load(const double* values) noexcept { return {_mm512_loadu_pd(values)}; }
    VELSA_LANES8 void store(double* values) const noexcept { _mm512_storeu_pd(values, v); }

    /** Group `g` of an array of `n` values; lanes past the end read 0. */
    VELSA_LANES8 static Lanes8 loadHeld(const double* values, int g, int n) noexcept
    {
        const __mmask8 held = holding(g, n);
        return {held == 0xFF ? _mm512_loadu_pd(values + lanes * g)
                             : _mm512_maskz_loadu_pd(held, values + lanes * g)};
    }
    /** Stores group `g` of an array of `n` values, nothing past the end. */
    VELSA_LANES8 void storeHeld(double* values, int g, int n) const noexcept
    {
        const __mmask8 held = holding(g, n);
        if (held == 0xFF)
            _mm512_storeu_pd(values + lanes * g, v);
        else
            _mm512_mask_storeu_pd(values + lanes * g, held, v);
    }
    /** `value` in the lanes from `first` on (all for first <= 0), 0 before. */
    VELSA_LANES8 static Lanes8 from(int first, double value) noexcept
    {
        const __mmask8 lanesFrom = first <= 0       ? 0xFF
                                   : first >= lanes ? 0
                                                    : static_cast<__mmask8>(0xFF << first);
        return {_mm512_maskz_mov_pd(lanesFrom, _mm512_set1_pd(value))};
    }

    /** (self[N], ..., self[7], next[0], ..., next[N - 1]). */
    template <int N> VELSA_LANES8 static Lanes8 shiftedIn(const Lanes8& self, const Lanes8& next) noexcept
    {
        return {_mm512_castsi512_pd(
            _mm512_alignr_epi64(_mm512_castpd_si512(next.v), _mm512_castpd_si512(self.v), N))};
    }

    // min(x, y) and max(x, y) give y when either is NaN, as std::min(y, x) and std::max(y, x) do.
    VELSA_LANES8 friend Lanes8 min(const Lanes8& a, const Lanes8& b) noexcept
    {
        return {_mm512_min_pd(a.v, b.v)};
    }
    VELSA_LANES8 friend Lanes8 max(const Lanes8& a, const Lanes8& b) noexcept
    {
        return {_mm512_max_pd(a.v, b.v)};
    }
    VELSA_LANES8 friend Lanes8 operator+(const Lanes8& a, const Lanes8& b) noexcept
    {
        return {_mm512_add_pd(a.v, b.v)};
    }
    VELSA_LANES8 friend Lanes8 operator-(const Lanes8& a, const Lanes8& b) noexcept
    {
        return {_mm512_sub_pd(a.v, b.v)};
    }
    VELSA_LANES8 friend Lanes8 operator*(const Lanes8& a, const Lanes8& b) noexcept
    {
        return {_mm512_mul_pd(a.v, b.v)};
    }
    VELSA_LANES8 friend Lanes8 operator-(const Lanes8& a) noexcept
    {
        return {
            _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(a.v), _mm512_set1_epi64(INT64_MIN)))};
    }

private:
    /** The lanes of group `g` that hold one of `n` values. */
    static constexpr __mmask8 holding(int g, int n) noexcept
    {
        const int left = n - lanes * g;
        return left >= lanes ? 0xFF : left <= 0 ? 0 : static_cast<__mmask8>((1 << left) - 1);
    }
};

#pragma GCC diagnostic pop

#undef VELSA_LANES4
#undef VELSA_LANES8

} // namespace velsa
