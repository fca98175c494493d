#pragma once

#include "engine/StateFields.h"

namespace velsa
{

/** Coefficients of a second-order high-pass whose numerator is b0 (1, -2, 1). */
struct HighPassCoefficients
{
    double b0 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

/** Second-order Butterworth high-pass by the bilinear transform, from the pre-warped corner
    `k` = tan(pi fc / fs). */
inline HighPassCoefficients butterworthHighPass(double k) noexcept
{
    constexpr double sqrt2 = 1.4142135623730951;
    const double g = 1.0 + sqrt2 * k + k * k;
    return {1.0 / g, 2.0 * (k * k - 1.0) / g, (1.0 - sqrt2 * k + k * k) / g};
}

/** What every analysed sample of a channel passes first: a 160 Hz high-pass whose energy tells a quiet
    piece from one that counts as learned time, and the difference over two samples that feeds the
    resonators (it puts the bands' zeros at DC and Nyquist). The states travel with the learned state. */
struct InputConditioning
{
    double inputPrev2 = 0.0;   ///< input two samples ago
    double inputPrev1 = 0.0;   ///< input one sample ago
    double energyState1 = 0.0; ///< states of the 160 Hz energy high-pass
    double energyState2 = 0.0;
    double energyB0 = 0.0; ///< its coefficients
    double energyA1 = 0.0;
    double energyA2 = 0.0;

    /** Every field (engine/StateFields.h): the states, at the end of the stored timing record, then the
        design. */
    template <class Visitor> void fields(Visitor& v)
    {
        for (double* state : {&inputPrev2, &inputPrev1, &energyState1, &energyState2})
            v(carry::running, *state, -carry::bound, carry::bound);
        for (double* coefficient : {&energyB0, &energyA1, &energyA2})
            v(carry::kept, *coefficient);
    }

    /** Designs the energy high-pass from `k` = tan(pi x 80 / (fs / 2)), its 160 Hz corner pre-warped. The
        channel kinds round that angle differently, which changes the last bit at some rates (48 kHz among
        them); the filter's states are stored, so each kind keeps its own `k`. */
    void design(double k) noexcept
    {
        const HighPassCoefficients c = butterworthHighPass(k);
        energyB0 = c.b0;
        energyA1 = c.a1;
        energyA2 = c.a2;
    }

    /** One input sample `x`: adds its high-passed energy to `energy` and returns x minus the input two
        samples ago. */
    [[gnu::always_inline]] double next(double x, double& energy) noexcept
    {
        // Transposed direct form II.
        const double h = energyState1 + energyB0 * x;
        energy += h * h;
        energyState1 = -2.0 * energyB0 * x - energyA1 * h + energyState2;
        energyState2 = energyB0 * x - energyA2 * h;

        const double d = x - inputPrev2;
        inputPrev2 = inputPrev1;
        inputPrev1 = x;
        return d;
    }

    /** Clears the input and filter states; the design stays. */
    void clear() noexcept { inputPrev2 = inputPrev1 = energyState1 = energyState2 = 0.0; }
};

} // namespace velsa
