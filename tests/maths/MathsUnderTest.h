/*
 * Lets a test loop over the maths functions and call each one through a single template, whatever
 * the lane type. A test walks allFunctions, passes each value to apply() with doubles or lanes,
 * and uses nameOf() in its messages. The enum, the list and the two switches are kept in step by
 * hand.
 */
#pragma once

// The functions under test, by name, callable in each lane type.
#include "engine/maths/ExpLog.h"
#include "engine/maths/LogGamma.h"
#include "engine/maths/Power.h"
#include "engine/maths/Trigonometry.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace mathstest
{

enum class Function
{
    exp,
    log,
    log1p,
    log10,
    pow,
    logGamma,
    expm1,
    sin,
    cos,
    tan,
};

// The tests loop over this list, so an enumerator left out here goes untested without any error.
inline constexpr Function allFunctions[] = {
    Function::exp,      Function::log,   Function::log1p, Function::log10, Function::pow,
    Function::logGamma, Function::expm1, Function::sin,   Function::cos,   Function::tan};

inline const char* nameOf(Function f)
{
    switch (f)
    {
    case Function::exp:
        return "exp";
    case Function::log:
        return "log";
    case Function::log1p:
        return "log1p";
    case Function::log10:
        return "log10";
    case Function::pow:
        return "pow";
    case Function::logGamma:
        return "logGamma";
    case Function::expm1:
        return "expm1";
    case Function::sin:
        return "sin";
    case Function::cos:
        return "cos";
    case Function::tan:
        return "tan";
    }
    // Reached only by a value outside the enum. Without a default case the compiler can warn about
    // a missing enumerator.
    return "?";
}

/** f(x) or, for pow, x^y; inlined so that it takes the target of the function it is called from. */
template <class L> [[gnu::always_inline]] inline L apply(Function f, L x, L y)
{
    namespace m = velsa::maths;
    // The choice is made once for the whole vector; y is used by pow alone.
    switch (f)
    {
    case Function::exp:
        return m::exp(x);
    case Function::log:
        return m::log(x);
    case Function::log1p:
        return m::log1p(x);
    case Function::log10:
        return m::log10(x);
    case Function::pow:
        return m::pow(x, y);
    case Function::logGamma:
        return m::logGamma(x);
    case Function::expm1:
        return m::expm1(x);
    case Function::sin:
        return m::sin(x);
    case Function::cos:
        return m::cos(x);
    case Function::tan:
        return m::tan(x);
    }
    return x;
}

} // namespace mathstest

#pragma GCC diagnostic pop
