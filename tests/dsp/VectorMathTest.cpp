// The engine's vectorised functions against long-double references: each within the ulp
// bound its comment states, over the ranges the engine feeds it, with the edges that
// matter, and the same bits for a value whichever lane or overload computes it.
#include "dsp/Simd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace
{
using simd::Double2;

// Error of a result in units of the double spacing at the reference value. For exact 1.0 the next
// double is 1 + 2^-52, so a result of 1 + 2^-51 gives 2.0.
double ulpsBetween (double got, long double exact)
{
    // The rounded copy only sizes the spacing. The error itself is taken against the unrounded
    // reference, so fractions of an ulp still count wherever long double is wider than double.
    const double e = (double) exact;
    // Taking the magnitude first makes the step lead away from zero for negative values too, so
    // the spacing is positive for either sign.
    const double ulp = std::nextafter (std::abs (e), std::numeric_limits<double>::infinity()) - std::abs (e);
    return (double) (std::abs ((long double) got - exact) / (long double) ulp);
}

// One row of the accuracy table: f works on two lanes at once and exact on one value. Inputs are
// drawn uniformly from lo to hi, and an error equal to maxUlps still passes.
struct Range
{
    const char* name;
    std::function<Double2 (Double2)> f;
    std::function<long double (long double)> exact;
    double lo, hi;
    double maxUlps;
};

constexpr long double longPi = 3.14159265358979323846264338327950288L;

// The same function appears with several ranges because a uniform draw over a wide one seldom
// lands near zero: from -24 to 24 only about 1 draw in 24000 falls within 1e-3 of it. The narrow
// rows put all their samples there.
const Range ranges[] = {
    { "sin of an impulse's denominator", [] (Double2 x) { return simd::sinOfModerate (x); }, [] (long double x) { return sinl (x); }, -4.0, 4.0, 3.0 },
    { "sin of an impulse's numerator", [] (Double2 x) { return simd::sinOfModerate (x); }, [] (long double x) { return sinl (x); }, -3100.0, 3100.0, 3.0 },
    { "exp of the emphases", [] (Double2 x) { return simd::exp (x); }, [] (long double x) { return expl (x); }, -40.0, 40.0, 3.0 },
    { "exp over its whole range", [] (Double2 x) { return simd::exp (x); }, [] (long double x) { return expl (x); }, -707.0, 709.0, 3.0 },
    { "expm1 near zero", [] (Double2 x) { return simd::expm1 (x); }, [] (long double x) { return expm1l (x); }, -0.5, 0.5, 3.0 },
    { "expm1 of the metallic curve", [] (Double2 x) { return simd::expm1 (x); }, [] (long double x) { return expm1l (x); }, -300.0, 300.0, 3.0 },
    { "Pade tanh of a saturating filter", [] (Double2 x) { return simd::tanhPade (x); }, [] (long double x) { return tanhl (x); }, -4.0, 4.0, 5.0 },
    { "Pade tanh near zero", [] (Double2 x) { return simd::tanhPade (x); }, [] (long double x) { return tanhl (x); }, -1e-3, 1e-3, 5.0 },
    { "tan of a low frequency", [] (Double2 x) { return simd::tanBelowHalfPi (x); }, [] (long double x) { return tanl (x); }, 0.0, 1e-3, 3.0 },
    { "tan up to a quarter turn", [] (Double2 x) { return simd::tanBelowHalfPi (x); }, [] (long double x) { return tanl (x); }, 0.0, 0.7853981633974483, 3.0 },
    { "tan next to the Nyquist frequency", [] (Double2 x) { return simd::tanBelowHalfPi (x); }, [] (long double x) { return tanl (x); }, 0.7853981633974483, 1.5707963267948966, 3.0 },
    { "Pade tanh up to where it rounds to 1", [] (Double2 x) { return simd::tanhPade (x); }, [] (long double x) { return tanhl (x); }, -24.0, 24.0, 5.0 },
};
} // namespace

TEST (VectorMath, EachFunctionStaysWithinItsStatedBound)
{
    for (const auto& range : ranges)
    {
        // The generator is rebuilt with the same seed for each row, so a row's samples don't
        // depend on the rows before it and a failure can be repeated.
        std::mt19937_64 dice (7);
        std::uniform_real_distribution<double> uniform (range.lo, range.hi);
        double worst = 0.0, worstAt = 0.0;
        for (int i = 0; i < 100000; ++i)
        {
            // Both lanes get their own random value, so 100000 rounds test 200000 inputs per row.
            const Double2 x { uniform (dice), uniform (dice) };
            const Double2 y = range.f (x);
            for (std::size_t lane = 0; lane < 2; ++lane)
            {
                const long double exact = range.exact ((long double) x.get (lane));
                // At an exact zero the spacing would be the smallest subnormal, which makes an ulp
                // count meaningless. Zero inputs are compared by value in EdgesOfTheRanges
                // instead.
                if (exact == 0.0L)
                    continue;
                const double u = ulpsBetween (y.get (lane), exact);
                if (u > worst)
                {
                    // Keeping the worst error and its input gives one message per row, naming the
                    // argument to look at, rather than one for each sample.
                    worst = u;
                    worstAt = x.get (lane);
                }
            }
        }
        EXPECT_LE (worst, range.maxUlps) << range.name << " at " << worstAt;
    }
}

// Next to the sine's zeros the result is tiny and hangs on every bit of the argument's
// distance to the zero: the reduction must keep it exact.
TEST (VectorMath, SineStaysAccurateNextToItsZeros)
{
    double worst = 0.0;
    for (int k = -1000; k <= 1000; ++k)
    {
        // The cast gives the double nearest to k times pi, and the loop then tests the 40 doubles
        // above it. For k = 1 these are 4.4e-16 apart, so the sines there have magnitudes of about
        // 3e-16 to 2e-14. For k = 0 the arguments are the smallest subnormals.
        const double zero = (double) (longPi * k);
        double x = zero;
        for (int step = 0; step < 40; ++step)
        {
            x = std::nextafter (x, std::numeric_limits<double>::infinity());
            const long double exact = sinl ((long double) x);
            if (exact != 0.0L)
                worst = std::max (worst, ulpsBetween (simd::sinOfModerate (Double2 (x)).get (0), exact));
        }
    }
    EXPECT_LE (worst, 3.0);
}

TEST (VectorMath, EdgesOfTheRanges)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        double got, expected;
    };
    // The finiteness checks become 1.0 or 0.0 to fit a table of doubles. The largest double is
    // about e^709.78, so 709.7 lies just inside the range, and 1e300 is an input whose square
    // would overflow. The double below 1.5707963267948966 is about 2.8e-16 short of pi / 2, so its
    // tangent is near 3.5e15, above the 1e15 asked for.
    const Case cases[] = {
        { "exp overflows to +inf", simd::exp (1000.0), inf },
        { "exp just below its overflow is finite", std::isfinite (simd::exp (709.7)) ? 1.0 : 0.0, 1.0 },
        { "exp below -708 is +0", simd::exp (-1000.0), 0.0 },
        { "exp of 0", simd::exp (0.0), 1.0 },
        { "expm1 of 0", simd::expm1 (0.0), 0.0 },
        { "expm1 of a large negative is -1", simd::expm1 (-1000.0), -1.0 },
        { "expm1 overflows to +inf", simd::expm1 (1000.0), inf },
        { "Pade tanh saturates high", simd::tanhPade (Double2 (1e300)).get (0), 1.0 },
        { "Pade tanh saturates low", simd::tanhPade (Double2 (-inf)).get (0), -1.0 },
        { "Pade tanh of 0", simd::tanhPade (Double2 (0.0)).get (0), 0.0 },
        { "tan of 0", simd::tanBelowHalfPi (Double2 (0.0)).get (0), 0.0 },
        { "tan just below pi / 2 is large and finite",
          std::isfinite (simd::tanBelowHalfPi (Double2 (std::nextafter (1.5707963267948966, 0.0))).get (0))
                  && simd::tanBelowHalfPi (Double2 (std::nextafter (1.5707963267948966, 0.0))).get (0) > 1e15
              ? 1.0
              : 0.0,
          1.0 },
        { "Pade tanh of the smallest subnormal", simd::tanhPade (Double2 (4.9e-324)).get (0), 4.9e-324 },
        { "sin of 0", simd::sinOfModerate (Double2 (0.0)).get (0), 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.got, c.expected) << c.name;
    // EXPECT_NEAR takes an absolute tolerance, so the relative 1e-15 is scaled by the expected
    // value, about 1.65e308. The table only asked for a finite result here, and this checks its
    // size.
    EXPECT_NEAR (simd::exp (709.7), std::exp (709.7), std::exp (709.7) * 1e-15);
}

// Renders must not depend on how samples pair up in registers (block sizes differ in that).
TEST (VectorMath, AValueGivesTheSameBitsInEitherLaneAndAlone)
{
    std::mt19937_64 dice (11);
    std::uniform_real_distribution<double> uniform (-50.0, 50.0);
    for (int i = 0; i < 20000; ++i)
    {
        const double a = uniform (dice), b = uniform (dice);
        // The swapped pair puts a in lane 0 of ab and in lane 1 of ba, each time with b as its
        // neighbour.
        const Double2 ab { a, b }, ba { b, a };
        // The rows here and the entries of alone must stay in the same order, because f indexes
        // both. The factor 0.03 brings the tangent's argument to 1.5 at most, below pi / 2.
        const Double2 results[][2] = {
            { simd::exp (ab), simd::exp (ba) },
            { simd::expm1 (ab), simd::expm1 (ba) },
            { simd::sinOfModerate (ab), simd::sinOfModerate (ba) },
            { simd::tanhPade (ab), simd::tanhPade (ba) },
            { simd::tanBelowHalfPi (xsimd::abs (ab) * Double2 (0.03)), simd::tanBelowHalfPi (xsimd::abs (ba) * Double2 (0.03)) },
        };
        const double alone[] = { simd::exp (a), simd::expm1 (a), simd::sinOfModerate (Double2 (a)).get (0),
                                 simd::tanhPade (Double2 (a)).get (0), simd::tanBelowHalfPi (Double2 (std::abs (a) * 0.03)).get (0) };
        for (int f = 0; f < 5; ++f)
        {
            const double first = results[f][0].get (0), second = results[f][1].get (1);
            // Comparing bytes is stricter than ==, which would let 0.0 pass for -0.0.
            ASSERT_EQ (std::memcmp (&first, &second, sizeof (double)), 0) << "function " << f << " at " << a;
            ASSERT_EQ (std::memcmp (&first, &alone[f], sizeof (double)), 0) << "function " << f << " at " << a;
        }
    }
}

// Rounding to single precision in registers gives the bits of the cast for every kind of
// value the modulators can meet: random magnitudes, exact halfway cases (ties to even),
// values that round up to the next power of two, single-precision subnormals, the extremes.
TEST (VectorMath, RoundingToFloatMatchesTheCast)
{
    // Single precision has a spacing of 2^-23 just above 1, so 1 + 2^-24 is a tie that goes down
    // to 1.0, while 1 + 2^-23 + 2^-24 goes up to 1 + 2^-22. Likewise 2.5 and 3.5 times 2^-149
    // become 2 and 4 times 2^-149, and 2 - 2^-25 rounds up to 2.0.
    std::vector<double> values { 0.0, -0.0, 1.0, -1.0, 0.5, 3.0e-39, -1.0e-44, 1.4e-45, 3.4028234663852886e38,
                                 1.0 + 0x1p-24, 1.0 + 0x1p-23 + 0x1p-24, 1.0 - 0x1p-25, 2.0 - 0x1p-25, -(2.0 - 0x1p-26),
                                 0x1p-126 - 0x1p-150, 0x1p-149 * 2.5, 0x1p-149 * 3.5 };
    std::mt19937_64 rng (5);
    std::uniform_real_distribution<double> mantissa (1.0, 2.0);
    std::uniform_int_distribution<int> exponent (-150, 127);
    for (int i = 0; i < 200000; ++i)
    {
        const double m = mantissa (rng), sign = (i & 1) != 0 ? -1.0 : 1.0;
        values.push_back (sign * std::ldexp (m, exponent (rng)));
        // A float's value plus half its spacing: a tie.
        const float f = (float) std::ldexp (m, i % 40 - 20);
        // For f = 1.0 this gives 1 + 2^-24. Above 4.0f the neighbour taken is the one below f, so
        // the difference is negative, but the sum still lies midway between two adjacent floats.
        values.push_back (sign * ((double) f + 0.5 * ((double) std::nextafter (f, 4.0f) - (double) f)));
    }
    for (double x : values)
    {
        const double expected = (double) (float) x;
        const double got = simd::roundToFloat (Double2 (x)).get (0);
        ASSERT_EQ (std::memcmp (&got, &expected, sizeof got), 0) << std::hexfloat << x << " gives " << got << ", not " << expected;
    }
    // NaN is checked apart from the list, by kind and not by bits. It reads lane 1, where the loop
    // reads lane 0.
    EXPECT_TRUE (std::isnan (simd::roundToFloat (Double2 (std::numeric_limits<double>::quiet_NaN())).get (1)));
}
