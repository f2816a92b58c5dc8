#pragma once

#include "dsp/Simd.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brumvelt_voices
{
// cos (x) for |x| < 2^18 pi, lane by lane, within 3 ulp of 1 (absolute): cos x is
// (-1)^n sin (x - (n - 1/2) pi) with n = round (x / pi + 1/2). The remainder is formed with
// pi split in three as in simd::sinOfModerate (n - 1/2 has at most 20 bits, so its products
// with the first two parts are exact); its sine is sinOfModerate's.
inline simd::Double2 cosOfModerate (const simd::Double2& x) noexcept
{
    using simd::Double2;
    const Double2 roundingShift (6755399441055744.0);
    const Double2 shifted = (x * Double2 (0.3183098861837907) + Double2 (0.5)) + roundingShift;
    const Double2 m = (shifted - roundingShift) - Double2 (0.5);
    const Double2 r = ((x - m * Double2 (3.1415926534682512)) - m * Double2 (1.2154201012607932e-10))
                      - m * Double2 (4.044532497591901e-21);
    const simd::UInt64x2 oddSign = xsimd::bitwise_cast<simd::UInt64x2> (shifted) << 63;
    return simd::sinOfModerate (r) ^ xsimd::bitwise_cast<Double2> (oddSign);
}

// Band-limited impulse train of period P with N (odd) harmonics, peak 1 at multiples of
// P, in two lanes. At those points the quotient is 0/0; its limit is 1. Near them both
// sines are tiny and their quotient hangs on the last bits of the arguments, so those are
// formed as they always were and the sines are accurate to 3 ulp there too (see
// simd::sinOfModerate). A lane's value depends on its argument alone, so any grouping of
// arguments gives the same bits.
inline simd::Double2 bandLimitedImpulse (simd::Double2 x, double harmonics, double period) noexcept
{
    using simd::Double2;
    constexpr double pi = 3.141592653589793;
    const Double2 h (harmonics), p (period), piX = Double2 (pi) * x;
    const Double2 denominator = h * simd::sinOfModerate (piX / p);
    const Double2 numerator = simd::sinOfModerate (piX * h / p);
    return xsimd::select (xsimd::abs (denominator) < Double2 (1.0e-12), Double2 (1.0), numerator / denominator);
}

inline double bandLimitedImpulse (double x, double harmonics, double period) noexcept
{
    return bandLimitedImpulse (simd::Double2 (x), harmonics, period).get (0);
}

// Biquad (RBJ forms) with its histories; a designed one starts from silence.
struct Biquad
{
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    // The voices' filters sit far below Nyquist at the rates they were tuned for; at a low
    // host rate one asked for at or above Nyquist would turn unstable, so it is held at
    // 0.45 of the rate (from 22.05 kHz up no voice filter reaches that).
    static double heldBelowNyquist (double frequency, double rate) noexcept
    {
        return std::min (frequency, rate * 0.45);
    }

    // Band-pass of constant peak gain.
    static Biquad bandPass (double frequency, double alphaPerSine, double rate) noexcept
    {
        const double w0 = 6.283185307179586 * heldBelowNyquist (frequency, rate) / rate;
        const double alpha = std::sin (w0) * alphaPerSine;
        const double a0 = 1.0 + alpha;
        return { alpha / a0, 0.0, -alpha / a0, -2.0 * std::cos (w0) / a0, (1.0 - alpha) / a0 };
    }

    static Biquad highPass (double frequency, double alphaPerSine, double rate) noexcept
    {
        const double w0 = 6.283185307179586 * heldBelowNyquist (frequency, rate) / rate;
        const double cosW0 = std::cos (w0);
        const double alpha = std::sin (w0) * alphaPerSine;
        const double a0 = 1.0 + alpha;
        const double b0 = (1.0 + cosW0) / 2.0 / a0;
        return { b0, -(1.0 + cosW0) / a0, b0, -2.0 * cosW0 / a0, (1.0 - alpha) / a0 };
    }

    void clear() noexcept { x1 = x2 = y1 = y2 = 0.0; }

    // The last output enters last, so one multiply and one subtraction lie on the
    // chain from one output to the next.
    double process (double x) noexcept
    {
        const double y = (b0 * x + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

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

// 2 sin (x) lane by lane, within 3 ulp for |x| < 2^20 pi. The resonators' tunings are small
// angles: for |x| <= 0.2 sin is its Taylor series to x^11 (the rest is below 2e-19 of it),
// larger ones go through simd::sinOfModerate. A value depends on its argument alone,
// whatever the grouping.
inline simd::Double2 twiceSines (simd::Double2 x) noexcept
{
    using simd::Double2;
    const Double2 x2 = x * x;
    Double2 p (-2.505210838544172e-08);
    p = p * x2 + Double2 (2.7557319223985893e-06);
    p = p * x2 + Double2 (-0.0001984126984126984);
    p = p * x2 + Double2 (0.008333333333333333);
    p = p * x2 + Double2 (-0.16666666666666666);
    Double2 sine = x + x * x2 * p;
    const auto large = xsimd::abs (x) > Double2 (0.2);
    if (xsimd::any (large))
        sine = xsimd::select (large, simd::sinOfModerate (x), sine);
    return Double2 (2.0) * sine;
}

// twiceSines of n values that next() yields in order, two at a time, into out.
template <class Next>
inline void twiceSinesOf (Next&& next, double* out, int n) noexcept
{
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        const double x0 = next();
        const double x1 = next();
        twiceSines (simd::Double2 { x0, x1 }).store_unaligned (out + i);
    }
    if (i < n)
        out[i] = twiceSines (simd::Double2 (next())).get (0);
}

// True where std::trunc (c) == 0, i.e. -1 < c < 1 (false for NaN, like the comparison).
inline bool truncatesToZero (double c) noexcept
{
    return c > -1.0 && c < 1.0;
}

// exp (x) in parts for |x| <= 709: x = k ln 2 + r with |r| <= ln 2 / 2 (ln 2 in two parts,
// the first with 33 bits, so k times it is exact), exp (r) - 1 = r + r^2 p with p the Taylor
// series 1/2 + ... + r^7 / 9! (the rest is below 7e-12 of it), and scale = 2^k. Returns scale
// and writes r, r2 and p: as a returned struct the compiler left them stored in memory
// inside the voices' loops.
inline simd::Double2 expParts (simd::Double2 x, simd::Double2& rOut, simd::Double2& r2Out, simd::Double2& pOut) noexcept
{
    using simd::Double2;
    const Double2 roundingShift (6755399441055744.0);
    const Double2 shifted = x * Double2 (1.4426950408889634) + roundingShift;
    const Double2 k = shifted - roundingShift;
    const Double2 r = (x - k * Double2 (6.93147180369123816490e-01)) - k * Double2 (1.90821492927058770002e-10);
    const Double2 r2 = r * r, r4 = r2 * r2;
    const Double2 a0 = Double2 (0.5) + Double2 (0.16666666666666666) * r;
    const Double2 a1 = Double2 (0.041666666666666664) + Double2 (0.008333333333333333) * r;
    const Double2 a2 = Double2 (0.001388888888888889) + Double2 (0.0001984126984126984) * r;
    const Double2 a3 = Double2 (2.48015873015873e-05) + Double2 (2.7557319223985893e-06) * r;
    const Double2 p = (a0 + a1 * r2) + (a2 + a3 * r2) * r4;
    // k sits in the low bits of shifted's mantissa, 1.5 * 2^52's bits beside it.
    const simd::UInt64x2 kBits = xsimd::bitwise_cast<simd::UInt64x2> (shifted) - xsimd::bitwise_cast<simd::UInt64x2> (roundingShift);
    rOut = r;
    r2Out = r2;
    pOut = p;
    return xsimd::bitwise_cast<Double2> ((kBits + simd::UInt64x2 (1023)) << 52);
}

// exp(t) - 1 divided into t, exact for tiny t and 1 at t = 0 (its limit), in two lanes,
// within 3e-11 relative: exp (t) - 1 = 2^k (exp (r) - 1) + (2^k - 1) from expParts. t is held
// to [-40, 709] first (below, exp (t) - 1 rounds to -1 anyway); above 709 the ratio is 0.
inline simd::Double2 ratioOverExpm1 (simd::Double2 t) noexcept
{
    using simd::Double2;
    Double2 r, r2, p;
    const Double2 scale = expParts (xsimd::min (xsimd::max (t, Double2 (-40.0)), Double2 (709.0)), r, r2, p);
    const Double2 m = r + r2 * p;
    const Double2 denominator = scale * m + (scale - Double2 (1.0)), zero (0.0);
    const Double2 ratio = xsimd::select ((t == zero) || (denominator == zero), Double2 (1.0), t / denominator);
    return xsimd::select (t > Double2 (709.0), zero, ratio);
}

inline double ratioOverExpm1 (double t) noexcept
{
    return ratioOverExpm1 (simd::Double2 (t)).get (0);
}
} // namespace brumvelt_voices
