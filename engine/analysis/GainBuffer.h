#pragma once

#include <immintrin.h>

namespace velsa
{

// The band gains of one piece, one per band and piece sample, as the analysis writes them and the
// synthesis reads them. The two channel kinds lay them out differently; both layouts answer the same
// questions, so the synthesis reads either.

/** Band gains four bands to a row, band b at piece sample k in [b / 4][k][b % 4]: the vector analysis
    stores a group's four smoothed gains with one store (Talk). */
template <int Bands, int Rows> struct GroupedGains
{
    static_assert(Bands % 4 == 0);
    static constexpr int bandCount = Bands;
    static constexpr int rows = Rows; ///< piece samples held
    static constexpr int stride = 4;  ///< distance between a band's gains at consecutive samples

    alignas(32) double values[Bands / 4][Rows][4] = {};

    /** Offset of the gain of band `b` at piece sample `k` from data(). */
    static constexpr int index(int b, int k) noexcept { return (b >> 2) * Rows * 4 + k * 4 + (b & 3); }

    double at(int b, int k) const noexcept { return values[b >> 2][k][b & 3]; }
    double& at(int b, int k) noexcept { return values[b >> 2][k][b & 3]; }
    const double* data() const noexcept { return &values[0][0][0]; }

    /** The gains of bands 4 g .. 4 g + 3 at piece sample `k`. */
    [[gnu::always_inline]] __attribute__((target("avx"))) void store4(int g, int k, __m256d gains) noexcept
    {
        _mm256_storeu_pd(values[g][k], gains);
    }
};

/** Band gains band by band, band b at piece sample k in [b][k] (Sing). */
template <int Bands, int Rows> struct BandwiseGains
{
    static constexpr int bandCount = Bands;
    static constexpr int rows = Rows; ///< piece samples held
    static constexpr int stride = 1;  ///< distance between a band's gains at consecutive samples

    double values[Bands][Rows] = {};

    /** Offset of the gain of band `b` at piece sample `k` from data(). */
    static constexpr int index(int b, int k) noexcept { return b * Rows + k; }

    double at(int b, int k) const noexcept { return values[b][k]; }
    double& at(int b, int k) noexcept { return values[b][k]; }
    const double* data() const noexcept { return &values[0][0]; }

    /** The gains of bands 4 g .. 4 g + 3 at piece sample `k`. */
    [[gnu::always_inline]] __attribute__((target("avx"))) void store4(int g, int k, __m256d gains) noexcept
    {
        double lanes[4];
        _mm256_storeu_pd(lanes, gains);
        for (int i = 0; i < 4; ++i)
            values[4 * g + i][k] = lanes[i];
    }
};

} // namespace velsa
