#pragma once

#include <cmath>
#include <limits>

namespace brumvelt_voices
{
// Band-limited impulse train of period P with N (odd) harmonics, peak 1 at
// multiples of P. At those points the quotient is 0/0; its limit is 1.
inline double bandLimitedImpulse (double x, double harmonics, double period) noexcept
{
    constexpr double pi = 3.141592653589793;
    const double denominator = harmonics * std::sin (pi * x / period);

    if (std::abs (denominator) < 1.0e-12)
        return 1.0;

    return std::sin (pi * x * harmonics / period) / denominator;
}

// 2 sin(x) of a resonator's tuning, recomputed only when x changes (a held or settled
// pitch gives the same x, so the same result).
struct TwiceSineMemo
{
    double x = std::numeric_limits<double>::quiet_NaN();
    double value = 0.0;

    double twiceSin (double newX) noexcept
    {
        if (! (newX == x))
        {
            x = newX;
            value = 2.0 * std::sin (newX);
        }
        return value;
    }
};

// True where std::trunc (c) == 0, i.e. -1 < c < 1 (false for NaN, like the comparison).
inline bool truncatesToZero (double c) noexcept
{
    return c > -1.0 && c < 1.0;
}

// exp(t) - 1 divided into t, exact for tiny t and 1 at t = 0 (its limit).
inline double ratioOverExpm1 (double t) noexcept
{
    if (t == 0.0)
        return 1.0;

    const double denominator = std::expm1 (t);

    if (denominator == 0.0)
        return 1.0;

    return t / denominator;
}
} // namespace brumvelt_voices
