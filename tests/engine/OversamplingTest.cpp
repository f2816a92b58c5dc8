#include "engine/Oversampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace
{
// Magnitude in dB of 1/2 (A(z^2) + z^-1 B(z^2)) at f (fraction of the lower rate).
double halfBandDb (double f)
{
    HalfBandStage stage;
    std::vector<double> h;
    for (int i = 0; i < 8192; ++i)
    {
        double a, b;
        stage.up (i == 0 ? 1.0 : 0.0, a, b);
        h.push_back (a * 0.5);
        h.push_back (b * 0.5);
    }
    const double w = 2.0 * 3.141592653589793 * f / 2.0;   // at the higher rate
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar (1.0, -w * (double) n);
    return 20.0 * std::log10 (std::abs (sum));
}
} // namespace

TEST (OversamplingHalfBand, ResponseMatchesItsDesign)
{
    for (double f = 0.0; f <= 0.3; f += 0.01)
        EXPECT_NEAR (halfBandDb (f), 0.0, 0.01) << f;
    EXPECT_NEAR (halfBandDb (0.5), -3.0103, 0.01);
    for (double f = 0.7; f <= 1.0; f += 0.01)
        EXPECT_LT (halfBandDb (f), -38.99) << f;
    EXPECT_NEAR (halfBandDb (0.7), -39.0, 1.0);
}

TEST (OversamplingSoftClip, ThreeSettlesToCurveMaximumAtEveryFactor)
{
    LookupTable table;
    table.buildTanh();
    const double expected = 0.9999975537595079;
    EXPECT_NEAR (SoftClip<double>::clip (table, 3.0), expected, 1e-15);
    EXPECT_NEAR (SoftClip<double>::clip (table, -3.0), -expected, 1e-9);
    EXPECT_EQ (SoftClip<double>::clip (table, 0.5), 0.5);

    SoftClip<double>::OverdriveStereo4x s4;
    SoftClip<double>::OverdriveStereo8x s8;
    SoftClip<double>::OverdriveStereo16x s16;
    SoftClip<double>::OverdriveMono4x m4;
    SoftClip<double>::OverdriveMono8x m8;
    SoftClip<double>::OverdriveMono16x m16;
    auto settleStereo = [&] (auto& s)
    {
        double l = 0.0, r = 0.0;
        for (int i = 0; i < 400; ++i)
        {
            l = 3.0;
            r = -3.0;
            s.processStereo (l, r);
        }
        EXPECT_NEAR (l, expected, 1e-9);
        EXPECT_NEAR (r, -expected, 1e-9);
    };
    auto settleMono = [&] (auto& s)
    {
        double x = 0.0;
        for (int i = 0; i < 400; ++i)
        {
            x = 3.0;
            s.processMono (x);
        }
        EXPECT_NEAR (x, expected, 1e-9);
    };
    settleStereo (s4);
    settleStereo (s8);
    settleStereo (s16);
    settleMono (m4);
    settleMono (m8);
    settleMono (m16);
}

TEST (OversamplingSoftClip, QuietSignalPassesNearlyFlat)
{
    SoftClip<double>::OverdriveStereo16x s;
    // A slow sine within +-0.5 comes out with the same amplitude (phase aside).
    double peak = 0.0;
    for (int i = 0; i < 20000; ++i)
    {
        double l = 0.5 * std::sin (i * 2.0 * 3.141592653589793 * 100.0 / 44100.0), r = l;
        s.processStereo (l, r);
        if (i > 10000)
            peak = std::max (peak, std::abs (l));
    }
    EXPECT_NEAR (peak, 0.5, 1e-3);
}

// The clipper's knee curve against the tanh table it replaces and against tanh itself, over
// its whole range and beyond the table's end (where both hold the last entry), at interval
// ends and between them; the clip is odd and leaves the range within the knee alone.
TEST (SoftClipKnee, CurveFollowsTheTanhTable)
{
    LookupTable table;
    table.buildTanh();
    const auto& curve = SoftClip<double>::kneeCurve();
    double worstTable = 0.0, worstTanh = 0.0;
    for (int i = 0; i <= 700000; ++i)
    {
        const double a = i * 1e-5;
        const double y = curve (a);
        worstTable = std::max (worstTable, std::abs (y - table.lookup (a)));
        worstTanh = std::max (worstTanh, std::abs (y - std::tanh (std::min (a, 5.9999))));
    }
    EXPECT_LT (worstTable, 1.1e-8);
    EXPECT_LT (worstTanh, 1.1e-8);

    for (double x : { 0.0, 0.5, 0.8, -0.8, 0.8000001, 1.0, 1.7, 3.0, 100.0 })
    {
        const double y = SoftClip<double>::clipByCurve (curve, x);
        EXPECT_EQ (SoftClip<double>::clipByCurve (curve, -x), -y) << x;
        if (std::abs (x) <= 0.8)
            EXPECT_EQ (y, x);
        EXPECT_NEAR (y, SoftClip<double>::clip (table, x), 2.2e-9) << x;
    }
}

// Which sub-sample pairs of one input get shaped: exactly those with a lane beyond +-bound,
// wherever in the input that lane sits, whatever NaN or infinity sits before or after it,
// and every pair when the bound is negative (everything is beyond it).
TEST (OversamplingShapeBeyond, ShapesExactlyThePairsWithALaneBeyondTheBound)
{
    using Cascade = OversampleIIR::x16Stereo<double>;
    constexpr int pairs = Cascade::numSubSamples;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case { double bound; double odd; double beyond; };
    const Case cases[] {
        { 0.8, nan, 0.9 }, { 0.8, nan, -0.9 }, { 0.8, inf, 0.5 }, { 0.8, -inf, 0.5 },
        { 0.8, 0.8, -0.8 },          // on the bound is within it
        { 0.8, -0.0, 0.8000000000000002 },
        { 0.0, nan, 1e-300 }, { -1.0, 0.0, 0.0 }, { 0.8, nan, nan },
    };
    for (const auto& c : cases)
        for (int at = 0; at < 2 * pairs; ++at)
            for (int other = -1; other < 2 * pairs; ++other)
            {
                alignas (16) double values[2 * pairs];
                for (int i = 0; i < 2 * pairs; ++i)
                    values[i] = 0.25 * std::sin (i * 0.7) * (c.bound > 0.0 ? c.bound : 1e-3);
                if (other >= 0)
                    values[other] = c.odd;
                values[at] = c.beyond;

                bool expected[pairs], shaped[pairs] {};
                for (int k = 0; k < pairs; ++k)
                {
                    const double l = values[2 * k], r = values[2 * k + 1];
                    expected[k] = l > c.bound || l < -c.bound || r > c.bound || r < -c.bound;
                }
                Cascade::shapePairsBeyond (values, c.bound, [&] (double& l, double&)
                {
                    shaped[(&l - values) / 2] = true;
                });
                for (int k = 0; k < pairs; ++k)
                    EXPECT_EQ (shaped[k], expected[k]) << "bound " << c.bound << ", lane " << at << ", other " << other << ", pair " << k;
            }
}
