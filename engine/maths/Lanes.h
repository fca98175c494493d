#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The lane types the maths functions are written over: double (one lane), Lanes4 and Lanes8. The vector
// ones are GCC vector types, not intrinsics, so the same template compiles in any function: inside a
// target("avx") function a Lanes4 operation is one 256-bit instruction, inside target("avx512f") a Lanes8
// operation one 512-bit instruction, and elsewhere the compiler splits them into 128-bit pieces. Every
// operation is an IEEE operation or an exact integer operation on the representation, lane by lane, so
// each width gives the bits the scalar form gives. Include them only where -ffp-contract=off is in force:
// an AVX-512 target may otherwise fuse a multiplication and an addition.

// Everything here is inlined into its caller; no vector crosses a real call, so the ABI note GCC gives for
// 32- and 64-byte vectors passed by value outside an AVX function does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

#define VELSA_LANES_INLINE [[gnu::always_inline]] inline

namespace velsa::maths
{

/** The GCC vector types of N doubles (a vector size cannot depend on a template parameter). */
template <int N> struct VectorTypes;
template <> struct VectorTypes<4>
{
    typedef double Vector __attribute__((vector_size(32)));
    typedef std::uint64_t Bits __attribute__((vector_size(32)));
    typedef std::int64_t Mask __attribute__((vector_size(32)));
    VELSA_LANES_INLINE static Vector broadcast(double x) noexcept { return Vector{x, x, x, x}; }
};
template <> struct VectorTypes<8>
{
    typedef double Vector __attribute__((vector_size(64)));
    typedef std::uint64_t Bits __attribute__((vector_size(64)));
    typedef std::int64_t Mask __attribute__((vector_size(64)));
    VELSA_LANES_INLINE static Vector broadcast(double x) noexcept { return Vector{x, x, x, x, x, x, x, x}; }
};

template <int N> struct Lanes
{
    using Vector = typename VectorTypes<N>::Vector;
    using Bits = typename VectorTypes<N>::Bits;
    /** Per lane all ones (true) or all zeros (false), as comparisons give. */
    using Mask = typename VectorTypes<N>::Mask;
    static constexpr int size = N;

    Vector v;

    Lanes() noexcept = default;
    VELSA_LANES_INLINE Lanes(double x) noexcept : v(VectorTypes<N>::broadcast(x)) {}
    VELSA_LANES_INLINE explicit Lanes(Vector x) noexcept : v(x) {}

    VELSA_LANES_INLINE static Lanes load(const double* p) noexcept
    {
        Vector x;
        std::memcpy(&x, p, sizeof x);
        return Lanes(x);
    }
    VELSA_LANES_INLINE void store(double* p) const noexcept { std::memcpy(p, &v, sizeof v); }
    VELSA_LANES_INLINE double operator[](int i) const noexcept { return v[i]; }
};

/** Four doubles: one AVX register. */
using Lanes4 = Lanes<4>;
/** Eight doubles: one AVX-512 register. */
using Lanes8 = Lanes<8>;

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

} // namespace velsa::maths

#pragma GCC diagnostic pop
