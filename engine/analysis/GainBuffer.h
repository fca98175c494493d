#pragma once

namespace velsa
{

// The band gains of one piece, one per band and piece sample, as the analysis writes them and the
// synthesis reads them. The 4-lane paths use a portable layout of their channel kind; the 8-lane path
// writes them skewed for its wavefront synthesis. A buffer holds one piece in either layout and answers
// the same questions, so every path reads it.

/** Four bands to a row, band b at piece sample k in [b / 4][k][b % 4]: the AVX analysis stores a group's
    four smoothed gains with one store (Talk). */
template <int Bands, int Rows> struct GroupedLayout
{
    static_assert(Bands % 4 == 0);
    static constexpr int bandCount = Bands;
    static constexpr int rows = Rows;         ///< piece samples held
    static constexpr int stride = 4;          ///< distance between a band's gains at consecutive samples
    static constexpr int size = Bands * Rows; ///< doubles used

    /** Offset of the gain of band `b` at piece sample `k`. */
    static constexpr int index(int b, int k) noexcept { return (b >> 2) * Rows * 4 + k * 4 + (b & 3); }
};

/** Band by band, band b at piece sample k in [b][k] (Sing). */
template <int Bands, int Rows> struct BandwiseLayout
{
    static constexpr int bandCount = Bands;
    static constexpr int rows = Rows;         ///< piece samples held
    static constexpr int stride = 1;          ///< distance between a band's gains at consecutive samples
    static constexpr int size = Bands * Rows; ///< doubles used

    /** Offset of the gain of band `b` at piece sample `k`. */
    static constexpr int index(int b, int k) noexcept { return b * Rows + k; }
};

/** The 8-lane path's layout: the bands in groups of eight (group j holds bands 8 j .. 8 j + 7), each group
    a plane of rows of eight lanes, band 8 j + i at piece sample k in row k + i, lane i of plane j. The
    wavefront synthesis handles band b at step t on sample t - b, so row t - 8 j of plane j holds exactly
    the gains its register j needs at step t: one aligned load. Rows up to count + 6 are in use. */
template <int Bands, int Rows> struct SkewedLayout
{
    static constexpr int lanes = 8;
    static constexpr int groups = (Bands + lanes - 1) / lanes;
    static constexpr int planeRows = Rows + lanes; ///< the piece's rows and the drain of its last samples
    static constexpr int size = groups * planeRows * lanes;

    /** Offset of row `r` of plane `j`. */
    static constexpr int row(int j, int r) noexcept { return (j * planeRows + r) * lanes; }
    /** Offset of the gain of band `b` at piece sample `k`. */
    static constexpr int index(int b, int k) noexcept { return row(b / lanes, k + b % lanes) + b % lanes; }
};

/** One piece of band gains in the portable layout `Portable` (GroupedLayout or BandwiseLayout) or the
    skewed one, as `skewed` says: the analysis that wrote the piece sets it. Plain data; transient, so
    copies of a channel may skip it. */
template <class PortableLayout> struct GainBuffer
{
    using Portable = PortableLayout;
    using Skewed = SkewedLayout<Portable::bandCount, Portable::rows>;
    static constexpr int bandCount = Portable::bandCount;
    static constexpr int rows = Portable::rows; ///< piece samples held
    static constexpr int size = Portable::size > Skewed::size ? Portable::size : Skewed::size;

    alignas(64) double values[size] = {};
    /// The 8-lane analysis' gains of the last eight piece samples, sample k in row k % 8, bands in
    /// groups of eight; and what its skewing of them holds back: the last two rows with the odd lanes
    /// delayed by one sample, and the last four with lanes 2, 3, 6, 7 delayed by two more.
    alignas(64) double recent[Skewed::lanes][Skewed::groups][Skewed::lanes] = {};
    alignas(64) double delayedOdd[2][Skewed::groups][Skewed::lanes] = {};
    alignas(64) double delayedPairs[4][Skewed::groups][Skewed::lanes] = {};
    bool skewed = false; ///< the piece is in the skewed layout

    double at(int b, int k) const noexcept { return values[offset(b, k)]; }
    double& at(int b, int k) noexcept { return values[offset(b, k)]; }
    const double* data() const noexcept { return values; }
    double* data() noexcept { return values; }

    /** Offset of the gain of band `b` at piece sample `k` in the current layout. */
    int offset(int b, int k) const noexcept { return skewed ? Skewed::index(b, k) : Portable::index(b, k); }
};

} // namespace velsa
