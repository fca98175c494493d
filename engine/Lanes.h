#pragma once

#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <type_traits>

// Doubles side by side in one vector register, so that a kernel or a maths function is written once over
// its lane type and runs with 1 (double), 2, 4 or 8 lanes: the same operations in the same order in every
// lane, without fused multiply-add (everything including this is built with -ffp-contract=off), give every
// width the scalar form's values. Lanes2 needs only SSE2. Lanes4 and Lanes8 are GCC vector types, the
// types of AVX and AVX-512 registers: their arithmetic compiles in any function (one instruction inside a
// target("avx") or target("avx512f") function, 128-bit pieces elsewhere); only the masked loads and stores
// are AVX or AVX-512F instructions, for the kernels in the vector files of their width (XAvx.cpp,
// XAvx512.cpp), which run only when the processor has them.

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

// Everything here is inlined into its caller; no vector crosses a real call, so the ABI note GCC gives for
// 32- and 64-byte vectors passed by value outside an AVX function does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// GCC 12 takes the undefined pass-through operand of the unmasked min, max and alignr for a read of an
// uninitialised value.
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define VELSA_LANES_INLINE [[gnu::always_inline]] inline
#define VELSA_LANES4 [[gnu::always_inline]] __attribute__((target("avx"))) inline
#define VELSA_LANES8 [[gnu::always_inline]] __attribute__((target("avx512f"))) inline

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

/** The GCC vector types of N doubles (a vector size cannot depend on a template parameter); the doubles
    are the intrinsics' own register types. */
template <int N> struct VectorTypes;
template <> struct VectorTypes<4>
{
    using Vector = __m256d;
    using Unaligned = __m256d_u;
    typedef std::uint64_t Bits __attribute__((vector_size(32)));
    typedef std::int64_t Mask __attribute__((vector_size(32)));
    VELSA_LANES_INLINE static Vector broadcast(double x) noexcept { return Vector{x, x, x, x}; }
};
template <> struct VectorTypes<8>
{
    using Vector = __m512d;
    using Unaligned = __m512d_u;
    typedef std::uint64_t Bits __attribute__((vector_size(64)));
    typedef std::int64_t Mask __attribute__((vector_size(64)));
    VELSA_LANES_INLINE static Vector broadcast(double x) noexcept { return Vector{x, x, x, x, x, x, x, x}; }
};

/** N doubles in one vector register: Lanes4 (AVX) and Lanes8 (AVX-512). */
template <int N> struct Lanes
{
    using Vector = typename VectorTypes<N>::Vector;
    /** The vector at any double's address, as the intrinsics' unaligned loads and stores read it. */
    using Unaligned = typename VectorTypes<N>::Unaligned;
    using Bits = typename VectorTypes<N>::Bits;
    /** Per lane all ones (true) or all zeros (false), as comparisons give. */
    using Mask = typename VectorTypes<N>::Mask;
    static constexpr int lanes = N;

    Vector v;

    Lanes() noexcept = default;
    /** A constant in every lane, as the maths functions write theirs; a run-time value goes through all(). */
    VELSA_LANES_INLINE Lanes(double x) noexcept : v(VectorTypes<N>::broadcast(x)) {}
    VELSA_LANES_INLINE explicit Lanes(Vector x) noexcept : v(x) {}

    /** `x` in every lane, for the kernels of the vector files: one broadcast instruction where `x` is known
        only at run time. */
    static Lanes all(double x) noexcept;
    VELSA_LANES_INLINE static Lanes zero() noexcept { return Lanes(Vector{}); }
    VELSA_LANES_INLINE static Lanes load(const double* p) noexcept
    {
        return Lanes(*reinterpret_cast<const Unaligned*>(p));
    }
    VELSA_LANES_INLINE void store(double* p) const noexcept { *reinterpret_cast<Unaligned*>(p) = v; }
    VELSA_LANES_INLINE double operator[](int i) const noexcept { return v[i]; }

    /** Group `g` of an array of `n` values; lanes past the end read 0. */
    static Lanes loadHeld(const double* values, int g, int n) noexcept;
    /** Stores group `g` of an array of `n` values, nothing past the end. */
    void storeHeld(double* values, int g, int n) const noexcept;

    /** `value` in the lanes from `first` on (all for first <= 0), 0 before. */
    static Lanes from(int first, double value) noexcept;

private:
    /** How many of group `g`'s lanes hold one of `n` values. */
    static constexpr int held(int g, int n) noexcept { return n - N * g; }
};

/** Four doubles: one AVX register. */
using Lanes4 = Lanes<4>;
/** Eight doubles: one AVX-512 register. */
using Lanes8 = Lanes<8>;

template <> VELSA_LANES4 Lanes4 Lanes4::loadHeld(const double* values, int g, int n) noexcept
{
    const int left = held(g, n);
    if (left >= lanes)
        return load(values + lanes * g);
    const __m256i below =
        _mm256_setr_epi64x(0 < left ? -1 : 0, 1 < left ? -1 : 0, 2 < left ? -1 : 0, 3 < left ? -1 : 0);
    return Lanes4(_mm256_maskload_pd(values + lanes * g, below));
}
template <> VELSA_LANES4 void Lanes4::storeHeld(double* values, int g, int n) const noexcept
{
    const int left = held(g, n);
    if (left >= lanes)
        return store(values + lanes * g);
    const __m256i below =
        _mm256_setr_epi64x(0 < left ? -1 : 0, 1 < left ? -1 : 0, 2 < left ? -1 : 0, 3 < left ? -1 : 0);
    _mm256_maskstore_pd(values + lanes * g, below, v);
}
template <> VELSA_LANES8 Lanes8 Lanes8::loadHeld(const double* values, int g, int n) noexcept
{
    const int left = held(g, n);
    if (left >= lanes)
        return load(values + lanes * g);
    const __mmask8 below = left <= 0 ? 0 : static_cast<__mmask8>((1 << left) - 1);
    return Lanes8(_mm512_maskz_loadu_pd(below, values + lanes * g));
}
template <> VELSA_LANES8 void Lanes8::storeHeld(double* values, int g, int n) const noexcept
{
    const int left = held(g, n);
    if (left >= lanes)
        return store(values + lanes * g);
    const __mmask8 below = left <= 0 ? 0 : static_cast<__mmask8>((1 << left) - 1);
    _mm512_mask_storeu_pd(values + lanes * g, below, v);
}

// Outside a vector target GCC has no register for 32 or 64 bytes, so {x, x, ...} of a run-time x is
// built there lane by lane, and stays so after inlining: eight masked moves for Lanes8.
template <> VELSA_LANES4 Lanes4 Lanes4::all(double x) noexcept
{
    return Lanes4(_mm256_set1_pd(x));
}
template <> VELSA_LANES8 Lanes8 Lanes8::all(double x) noexcept
{
    return Lanes8(_mm512_set1_pd(x));
}

// The kernels' shuffles, masks, minima and maxima as the instructions themselves: GCC's generic forms of
// them compile to longer sequences inside the analysis loop.
template <> VELSA_LANES4 Lanes4 Lanes4::from(int first, double value) noexcept
{
    const __m256i below =
        _mm256_setr_epi64x(0 < first ? -1 : 0, 1 < first ? -1 : 0, 2 < first ? -1 : 0, 3 < first ? -1 : 0);
    return Lanes4(_mm256_andnot_pd(_mm256_castsi256_pd(below), _mm256_set1_pd(value)));
}
template <> VELSA_LANES8 Lanes8 Lanes8::from(int first, double value) noexcept
{
    const __mmask8 lanesFrom = first <= 0 ? 0xFF : first >= lanes ? 0 : static_cast<__mmask8>(0xFF << first);
    return Lanes8(_mm512_maskz_mov_pd(lanesFrom, _mm512_set1_pd(value)));
}
/** (self[S], ..., self[3], next[0], ..., next[S - 1]). */
template <int S> VELSA_LANES4 Lanes4 shiftedIn(const Lanes4& self, const Lanes4& next) noexcept
{
    static_assert(S == 1 || S == 2);
    const __m256d two = _mm256_permute2f128_pd(self.v, next.v, 0x21);
    if constexpr (S == 2)
        return Lanes4(two);
    else
        return Lanes4(_mm256_shuffle_pd(self.v, two, 0x5));
}
/** (self[S], ..., self[7], next[0], ..., next[S - 1]). */
template <int S> VELSA_LANES8 Lanes8 shiftedIn(const Lanes8& self, const Lanes8& next) noexcept
{
    return Lanes8(_mm512_castsi512_pd(
        _mm512_alignr_epi64(_mm512_castpd_si512(next.v), _mm512_castpd_si512(self.v), S)));
}

// min(x, y) and max(x, y) give y when either is NaN, as std::min(y, x) and std::max(y, x) do.
VELSA_LANES4 Lanes4 min(Lanes4 a, Lanes4 b) noexcept
{
    return Lanes4(_mm256_min_pd(a.v, b.v));
}
VELSA_LANES4 Lanes4 max(Lanes4 a, Lanes4 b) noexcept
{
    return Lanes4(_mm256_max_pd(a.v, b.v));
}
VELSA_LANES8 Lanes8 min(Lanes8 a, Lanes8 b) noexcept
{
    return Lanes8(_mm512_min_pd(a.v, b.v));
}
VELSA_LANES8 Lanes8 max(Lanes8 a, Lanes8 b) noexcept
{
    return Lanes8(_mm512_max_pd(a.v, b.v));
}

// clang-format off
template <int N> VELSA_LANES_INLINE Lanes<N> operator+(Lanes<N> a, Lanes<N> b) noexcept { return Lanes<N>(a.v + b.v); }
template <int N> VELSA_LANES_INLINE Lanes<N> operator-(Lanes<N> a, Lanes<N> b) noexcept { return Lanes<N>(a.v - b.v); }
template <int N> VELSA_LANES_INLINE Lanes<N> operator*(Lanes<N> a, Lanes<N> b) noexcept { return Lanes<N>(a.v * b.v); }
template <int N> VELSA_LANES_INLINE Lanes<N> operator/(Lanes<N> a, Lanes<N> b) noexcept { return Lanes<N>(a.v / b.v); }
template <int N> VELSA_LANES_INLINE Lanes<N> operator-(Lanes<N> a) noexcept { return Lanes<N>(-a.v); }
template <int N> VELSA_LANES_INLINE Lanes<N> operator+(Lanes<N> a, double b) noexcept { return Lanes<N>(a.v + b); }
template <int N> VELSA_LANES_INLINE Lanes<N> operator-(Lanes<N> a, double b) noexcept { return Lanes<N>(a.v - b); }
template <int N> VELSA_LANES_INLINE Lanes<N> operator*(Lanes<N> a, double b) noexcept { return Lanes<N>(a.v * b); }
template <int N> VELSA_LANES_INLINE Lanes<N> operator/(Lanes<N> a, double b) noexcept { return Lanes<N>(a.v / b); }
template <int N> VELSA_LANES_INLINE Lanes<N> operator+(double a, Lanes<N> b) noexcept { return Lanes<N>(a + b.v); }
template <int N> VELSA_LANES_INLINE Lanes<N> operator-(double a, Lanes<N> b) noexcept { return Lanes<N>(a - b.v); }
template <int N> VELSA_LANES_INLINE Lanes<N> operator*(double a, Lanes<N> b) noexcept { return Lanes<N>(a * b.v); }
template <int N> VELSA_LANES_INLINE Lanes<N> operator/(double a, Lanes<N> b) noexcept { return Lanes<N>(a / b.v); }

// clang-format on

// Eight lanes give a comparison's mask through a select between two double constants, written out in each
// operator: with AVX-512F (no DQ) a comparison returned as an integer vector from an inlined function is
// taken apart lane by lane, while this form stays a mask register and one masked move. Four lanes return
// the comparison itself, which AVX computes as such a vector in one instruction. Both give all ones or
// all zeros per lane.
#define VELSA_LANES_COMPARISON(op)                                                                           \
    template <int N> VELSA_LANES_INLINE typename Lanes<N>::Mask operator op(Lanes<N> a, Lanes<N> b) noexcept \
    {                                                                                                        \
        using Vector = typename Lanes<N>::Vector;                                                            \
        if constexpr (N == 8)                                                                                \
            return (typename Lanes<N>::Mask)(a.v op b.v ? (Vector)(typename Lanes<N>::Bits{} - 1)            \
                                                        : Vector{});                                         \
        else                                                                                                 \
            return (typename Lanes<N>::Mask)(a.v op b.v);                                                    \
    }                                                                                                        \
    template <int N> VELSA_LANES_INLINE typename Lanes<N>::Mask operator op(Lanes<N> a, double b) noexcept   \
    {                                                                                                        \
        using Vector = typename Lanes<N>::Vector;                                                            \
        if constexpr (N == 8)                                                                                \
            return (typename Lanes<N>::Mask)(a.v op b ? (Vector)(typename Lanes<N>::Bits{} - 1) : Vector{}); \
        else                                                                                                 \
            return (typename Lanes<N>::Mask)(a.v op b);                                                      \
    }
VELSA_LANES_COMPARISON(<)
VELSA_LANES_COMPARISON(<=)
VELSA_LANES_COMPARISON(>)
VELSA_LANES_COMPARISON(>=)
VELSA_LANES_COMPARISON(==)
VELSA_LANES_COMPARISON(!=)
#undef VELSA_LANES_COMPARISON

// The primitives the maths templates use beyond arithmetic and comparison, for each lane type. A mask is
// bool for double and Lanes<N>::Mask for the vectors; bits are std::uint64_t or Lanes<N>::Bits, on which
// +, -, &, |, << and >> act lane by lane (with a plain integer as the other operand too).

/** The lane type of a double's mask, bits and so on. */
template <class L> struct LaneTraits;
template <> struct LaneTraits<double>
{
    using Mask = bool;
    using Bits = std::uint64_t;
};
template <int N> struct LaneTraits<Lanes<N>>
{
    using Mask = typename Lanes<N>::Mask;
    using Bits = typename Lanes<N>::Bits;
};
template <class L> using MaskOf = typename LaneTraits<L>::Mask;
template <class L> using BitsOf = typename LaneTraits<L>::Bits;

VELSA_LANES_INLINE double select(bool m, double a, double b) noexcept
{
    return m ? a : b;
}
template <int N>
VELSA_LANES_INLINE Lanes<N> select(typename Lanes<N>::Mask m, Lanes<N> a, Lanes<N> b) noexcept
{
    return Lanes<N>(m ? a.v : b.v);
}

VELSA_LANES_INLINE bool anyOf(bool m) noexcept
{
    return m;
}
template <class Mask> VELSA_LANES_INLINE bool anyOf(Mask m) noexcept
{
    // Through a double vector and halvings rather than the mask's elements: AVX-512F keeps a comparison in a
    // mask register and could only take an integer vector's elements apart one by one.
    constexpr int n = sizeof(Mask) / sizeof(std::int64_t);
    using Vector = typename VectorTypes<n>::Vector;
    Vector v = m ? VectorTypes<n>::broadcast(1.0) : Vector{};
    if constexpr (n == 8)
    {
        v = v + __builtin_shufflevector(v, v, 4, 5, 6, 7, 0, 1, 2, 3);
        v = v + __builtin_shufflevector(v, v, 2, 3, 0, 1, 6, 7, 4, 5);
    }
    else
        v = v + __builtin_shufflevector(v, v, 2, 3, 0, 1);
    return v[0] + v[1] != 0.0;
}

VELSA_LANES_INLINE bool both(bool a, bool b) noexcept
{
    return a && b;
}
VELSA_LANES_INLINE bool either(bool a, bool b) noexcept
{
    return a || b;
}
VELSA_LANES_INLINE bool bothNot(bool a, bool b) noexcept // a and not b
{
    return a && !b;
}
template <class Mask> VELSA_LANES_INLINE Mask both(Mask a, Mask b) noexcept
{
    return a & b;
}
template <class Mask> VELSA_LANES_INLINE Mask either(Mask a, Mask b) noexcept
{
    return a | b;
}
template <class Mask> VELSA_LANES_INLINE Mask bothNot(Mask a, Mask b) noexcept
{
    return a & ~b;
}

VELSA_LANES_INLINE std::uint64_t bitsOf(double x) noexcept
{
    return std::bit_cast<std::uint64_t>(x);
}
template <int N> VELSA_LANES_INLINE typename Lanes<N>::Bits bitsOf(Lanes<N> x) noexcept
{
    return (typename Lanes<N>::Bits)x.v;
}

template <class U>
requires(std::is_integral_v<U> && sizeof(U) == 8) VELSA_LANES_INLINE double fromBits(U b) noexcept
{
    return std::bit_cast<double>(b);
}
template <class Bits>
requires(sizeof(Bits) > 8) VELSA_LANES_INLINE auto fromBits(Bits b) noexcept
{
    constexpr int n = sizeof(Bits) / sizeof(double);
    return Lanes<n>((typename Lanes<n>::Vector)b);
}

/** |x|, the sign bit cleared. */
template <class L> VELSA_LANES_INLINE L absolute(L x) noexcept
{
    return fromBits(bitsOf(x) & 0x7FFFFFFFFFFFFFFFull);
}

#undef VELSA_LANES4
#undef VELSA_LANES8

} // namespace velsa

#pragma GCC diagnostic pop
