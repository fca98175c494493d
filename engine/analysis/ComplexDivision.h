#pragma once

#include <complex>

namespace velsa
{

/** a / b by Smith's scaled method: dividing through by the divisor's larger part keeps every
    intermediate product in range, where the textbook formula overflows for large |b|. */
inline std::complex<double> divideSmith(std::complex<double> a, std::complex<double> b) noexcept
{
    if (std::abs(b.real()) >= std::abs(b.imag()))
    {
        const double r = b.imag() / b.real();
        const double den = b.real() + b.imag() * r;
        return {(a.real() + a.imag() * r) / den, (a.imag() - a.real() * r) / den};
    }
    const double r = b.real() / b.imag();
    const double den = b.real() * r + b.imag();
    return {(a.real() * r + a.imag()) / den, (a.imag() * r - a.real()) / den};
}

} // namespace velsa
