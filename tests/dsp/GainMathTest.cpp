// Decibels and powers of ten against long-double references, within the bounds their
// comments state, over the ranges level detectors feed them; a value gives the same bits in
// either lane.
#include "dsp/GainMath.h"
#include "support/SameBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace
{
using simd::Double2;

struct Range
{
    const char* name;
    std::function<Double2 (Double2)> f;
    std::function<long double (long double)> exact;
    std::function<double (double)> draw;   // from a uniform value in [0, 1)
    // Allowed error: ulps of the exact value, plus an absolute part, plus a relative part
    // per unit of |x|.
    double maxUlps, absolute, perUnitOfX;
};

long double decibels (long double x) { return 20.0L * log10l (x); }
long double powerOfTen (long double x) { return powl (10.0L, x); }

const Range ranges[] = {
    { "dB of levels from -320 dB to +120 dB", gain_math::decibelsOfNormal, decibels,
      [] (double u) { return std::exp2 (-54.0 + 74.0 * u); }, 3.0, 1e-300, 0.0 },
    { "dB of levels next to full scale", gain_math::decibelsOfNormal, decibels,
      [] (double u) { return 0.999 + 0.002 * u; }, 3.0, 1e-300, 0.0 },
    { "dB of the smallest and largest normal levels", gain_math::decibelsOfNormal, decibels,
      [] (double u) { return u < 0.5 ? std::numeric_limits<double>::min() * (1.0 + 6.0 * u) : std::numeric_limits<double>::max() * u; },
      3.0, 1e-300, 0.0 },
    { "gains of -300 dB to +300 dB", gain_math::powerOfTen, powerOfTen,
      [] (double u) { return -15.0 + 30.0 * u; }, 3.0, 0.0, 5e-16 },
    { "gains next to unity", gain_math::powerOfTen, powerOfTen,
      [] (double u) { return -1e-3 + 2e-3 * u; }, 3.0, 0.0, 5e-16 },
};

double ulpOf (long double exact)
{
    const double e = std::abs ((double) exact);
    return std::nextafter (e, std::numeric_limits<double>::infinity()) - e;
}

} // namespace

TEST (GainMath, EachFunctionStaysWithinItsStatedBound)
{
    for (const auto& range : ranges)
    {
        std::mt19937_64 dice (11);
        std::uniform_real_distribution<double> uniform (0.0, 1.0);
        double worst = 0.0, worstAt = 0.0;
        for (int i = 0; i < 100000; ++i)
        {
            const double a = range.draw (uniform (dice)), b = range.draw (uniform (dice));
            const Double2 y = range.f (Double2 { a, b }), swapped = range.f (Double2 { b, a });
            ASSERT_TRUE (sameBits (y.get (0), swapped.get (1)) && sameBits (y.get (1), swapped.get (0))) << range.name << " at " << a;
            for (std::size_t lane = 0; lane < 2; ++lane)
            {
                const double x = lane == 0 ? a : b;
                const long double exact = range.exact ((long double) x);
                const double excess = (double) std::abs ((long double) y.get (lane) - exact) - range.absolute
                                      - range.perUnitOfX * std::abs (x) * (double) std::abs (exact);
                const double u = excess <= 0.0 ? 0.0 : excess / ulpOf (exact);
                if (u > worst)
                {
                    worst = u;
                    worstAt = x;
                }
            }
        }
        EXPECT_LE (worst, range.maxUlps) << range.name << " at " << worstAt;
    }
}

// Exact powers of two and ten, where the result is known to the last bit or close to it.
TEST (GainMath, KnownValues)
{
    struct Case { double x, decibels; };
    for (auto c : { Case { 1.0, 0.0 }, Case { 10.0, 20.0 }, Case { 0.1, -20.0 }, Case { 1e-16, -320.0 }, Case { 1e5, 100.0 } })
        EXPECT_NEAR (gain_math::decibelsOfNormal (Double2 (c.x)).get (0), c.decibels, 1e-13) << c.x;
    EXPECT_EQ (gain_math::decibelsOfNormal (Double2 (1.0)).get (0), 0.0);
    EXPECT_EQ (gain_math::powerOfTen (Double2 (0.0)).get (0), 1.0);
    EXPECT_EQ (gain_math::powerOfTen (Double2 (-0.0)).get (0), 1.0);
    EXPECT_EQ (gain_math::powerOfTen (Double2 (400.0)).get (0), std::numeric_limits<double>::infinity());
    EXPECT_EQ (gain_math::powerOfTen (Double2 (-400.0)).get (0), 0.0);
}
