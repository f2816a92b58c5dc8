#include "CoreTestDoubles.h"
#include "TestSignal.h"
#include "support/RecordedOutput.h"
#include "engine/MasterOutputStage.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
struct Case
{
    double rate;
    int quality, laterQuality;
    bool multiband, limiter, softClip;
    int lookAhead;
    int enabledBands;   // bit b: band b compresses
    int soloBands;      // bit b: band b soloed
};

int bandId (int band, int offset) { return 59 + 8 * band + offset; }

// Renders blocks of awkward sizes while the settings move (split glides, thresholds, gains,
// a quality switch) and records every output sample and every meter.
RecordedOutput render (const Case& c)
{
    SampleRateConstants k (c.rate);
    MasterOutputStage m (k);
    m.setParameter (boolReading (57, c.multiband));
    m.setParameter (intReading (58, c.lookAhead));
    for (int b = 0; b < 3; ++b)
    {
        m.setParameter (boolReading (bandId (b, 0), ((c.enabledBands >> b) & 1) != 0));
        m.setParameter (reading (bandId (b, 1), 0.5 + b));
        m.setParameter (reading (bandId (b, 2), 40.0 + 30.0 * b));
        m.setParameter (reading (bandId (b, 3), -18.0 + 4.0 * b));
        m.setParameter (reading (bandId (b, 4), 3.0 + b));
        m.setParameter (boolReading (bandId (b, 5), ((c.soloBands >> b) & 1) != 0));
        m.setParameter (reading (bandId (b, 6), 2.0 - 1.5 * b));
    }
    m.setParameter (reading (66, 180.0));
    m.setParameter (reading (74, 2500.0));
    m.setParameter (boolReading (82, c.limiter));
    m.setParameter (reading (83, -6.0));
    m.setParameter (reading (84, 0.5));
    m.setParameter (reading (85, 80.0));
    m.setParameter (boolReading (86, c.softClip));
    m.setParameter (normReading (87, 0.55));
    m.setParameter (intReading (275, c.quality));
    m.prepare (1024);

    TestSignal left (5), right (17);
    RecordedOutput output;
    const int sizes[] { 1, 37, 512, 200, 64, 512, 333, 512, 1000, 512, 3, 700 };
    std::vector<double> l (1024), r (1024);
    int block = 0;
    for (int n : sizes)
    {
        switch (block++)
        {
            case 3: m.setParameter (reading (66, 90.0)); m.setParameter (reading (74, 6000.0)); break;
            case 5: m.setParameter (reading (83, -14.0)); m.setParameter (reading (bandId (1, 3), -30.0)); break;
            case 7: m.setParameter (normReading (87, 0.35)); m.setParameter (reading (bandId (2, 6), 6.0)); break;
            case 8: m.setParameter (intReading (275, c.laterQuality)); break;
            case 10: m.setParameter (reading (66, 0.0005)); m.setParameter (reading (74, 30000.0)); break;
            default: break;
        }
        for (int i = 0; i < n; ++i)
        {
            l[(size_t) i] = left.next();
            r[(size_t) i] = right.next();
        }
        m.process (l.data(), r.data(), n);
        output.add (l.data(), n);
        output.add (r.data(), n);
        for (int k = 0; k < MasterOutputStage::numMeters; ++k)
        {
            output.add (m.getMeter (k).getValue());
            output.add (m.getMeter (k).getPublishedPeak());
        }
    }
    return output;
}
} // namespace

// Every mode the reference scenes do not reach, against recordings of the output.
TEST (MasterOutputExactness, EveryModeAndQualityMatchesItsRecording)
{
    const Case cases[] {
        { 44100.0, 0, 0, false, false, false, 0, 0, 0 },
        { 44100.0, 3, 3, false, true, true, 1, 0, 0 },
        { 44100.0, 1, 2, true, true, true, 0, 7, 0 },
        { 44100.0, 2, 0, true, false, true, 2, 5, 2 },
        { 48000.0, 0, 3, true, true, true, 0, 7, 0 },
        { 48000.0, 3, 3, true, true, true, 0, 7, 0 },
        { 48000.0, 1, 1, true, true, false, 1, 2, 1 },
        { 48000.0, 2, 2, false, true, true, 0, 0, 0 },
        { 48000.0, 3, 1, true, true, true, 2, 0, 6 },
        { 96000.0, 0, 0, true, true, true, 1, 3, 0 },
        { 96000.0, 1, 3, false, true, true, 0, 0, 0 },
        { 96000.0, 3, 2, true, true, true, 0, 7, 4 },
        { 192000.0, 3, 3, true, true, true, 0, 7, 0 },
        { 22050.0, 2, 1, true, true, true, 1, 6, 0 },
        { 6000.0, 3, 0, true, true, true, 0, 7, 1 },   // the limiter's widest window
    };
    int index = 0;
    for (const auto& c : cases)
        EXPECT_TRUE (matchesRecording (render (c), "master-output-" + std::to_string (index++))) << "rate " << c.rate << " quality " << c.quality << "->" << c.laterQuality
                                  << " mb " << c.multiband << " limiter " << c.limiter << " clip " << c.softClip;
}

// The limiter's knee skips exp below -40, taking 1 + exp (x) to be exactly 1 there: holds for
// the libm in use across the whole skipped range, down to where the older cut-off begins.
TEST (MasterOutputExactness, KneeExpBelowMinusFortyLeavesOneUnchanged)
{
    for (double x = -40.0; x > -1024.0; x -= 0.00390625)
    {
        const double below = std::nextafter (x, -2000.0);
        ASSERT_EQ (1.0 + std::exp (below), 1.0) << below;
    }
}

// The limiter's skip of the decibels for quiet levels gives the bits of computing them: levels
// swept across the quiet bound (closely around it, and far on both sides), each threshold
// of the table and thresholds up to 12 dB above it in the same chunk, silence, the -320 dB
// floor at 1e-16, NaN and infinity, odd and even lengths.
TEST (MasterOutputExactness, LimiterQuietLevelsSkipTheirDecibelsWithTheSameBits)
{
    constexpr double knee = 1.0 / 10.5, sharpness = 10.5;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (double threshold : { -400.0, -300.0, -299.0, -120.0, -60.0, -20.0, -6.0, -0.1, 0.0, 6.0 })
    {
        const double quiet = LookAheadLimiter::quietLevelFor (threshold, knee, sharpness);
        if (threshold > -300.0)
            EXPECT_GT (quiet, 0.0) << threshold;
        std::vector<double> left, right;
        const double centre = quiet > 0.0 ? quiet : std::pow (10.0, threshold / 20.0);
        for (int k = -400; k <= 400; ++k)
        {
            const double level = centre * std::pow (10.0, k * (std::abs (k) < 100 ? 1e-6 : 1e-2));
            left.push_back (level);
            right.push_back ((k % 3 == 0 ? -1.0 : 1.0) * level * (k % 5 == 0 ? 1.0 : 0.999));
        }
        for (double edge : { 0.0, -0.0, 1e-16, 2e-16, 1e-300, nan, inf, -inf })
        {
            left.push_back (edge);
            right.push_back (0.0);
            left.push_back (centre * 0.5);
            right.push_back (edge);
        }
        left.push_back (centre);
        right.push_back (centre);   // a padding entry for odd lengths

        for (int n : { (int) left.size() - 1, (int) left.size() - 2 })
        {
            const size_t padded = (size_t) n + 1;
            alignas (16) static double thresholds[2048], skipped[2048], computed[2048];
            ASSERT_LE (padded, sizeof thresholds / sizeof thresholds[0]);
            for (size_t i = 0; i < padded; ++i)
                thresholds[i] = threshold + (double) (i % 13);
            LookAheadLimiter::findOvershoots (left.data(), right.data(), thresholds, quiet, knee, sharpness, skipped, n);
            LookAheadLimiter::findOvershoots (left.data(), right.data(), thresholds, 0.0, knee, sharpness, computed, n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (std::memcmp (&skipped[i], &computed[i], sizeof (double)), 0)
                    << "threshold " << threshold << ", sample " << i << ": " << skipped[i] << " against " << computed[i];
        }
    }
}

// The limiter's envelope, once settled, repeats its last average without the window sums: the
// bits of the definition (a one-pole envelope, averaged twice over a window read from a ring
// of 128 past values centred 64 back, the ring's oldest place holding the newest value), for
// envelopes settling at 0, at a subnormal (no flush to zero here) and at a level, at rates
// with the usual window and the widest one, fed in blocks of awkward sizes.
TEST (MasterOutputExactness, LimiterSettledEnvelopeSkipsItsSumsWithTheSameBits)
{
    std::vector<double> overs (6000, 0.0);
    for (int i = 0; i < 50; ++i)
        overs[(size_t) (1000 + i)] = 3.0 * (i % 7) / 7.0;
    overs.resize (13000, 0.0);
    overs.resize (15000, 2.0);
    overs.push_back (9.0);
    overs.resize (17000, 2.0);
    overs.resize (18500, 0.0);
    const long total = (long) overs.size();
    for (double rate : { 48000.0, 6000.0 })
    {
        SampleRateConstants k (rate);
        LookAheadLimiter limiter (k);
        limiter.prepare (1024);
        limiter.setAttack (0.5);
        limiter.setRelease (80.0);

        const double attack = 1.0 - std::exp (-1000.0 / (0.5 * rate)), release = 1.0 - std::exp (-1000.0 / (80.0 * rate));
        const int hw = limiter.getHalfWindow();
        const double scale = 1.0 / limiter.getWindow();
        std::vector<double> envelope ((size_t) total), firstAverage ((size_t) total), expected ((size_t) total);
        // Sample s of x as the ring holds it at time t: zero before the start, and the
        // newest value where s has been written over (s <= t - 128).
        auto held = [] (const std::vector<double>& x, long s, long t) { return s <= t - 128 ? x[(size_t) (s + 128)] : s < 0 ? 0.0 : x[(size_t) s]; };
        auto average = [&] (const std::vector<double>& x, long t)
        {
            double sum = 0.0;
            for (long s = t - 64 - hw; s < t - 64 + hw; ++s)
                sum += held (x, s, t);
            return scale * sum;
        };
        double env = 0.0;
        for (long t = 0; t < total; ++t)
        {
            const double over = overs[(size_t) t];
            envelope[(size_t) t] = env = env - (env - over) * (over > env ? attack : release);
            firstAverage[(size_t) t] = average (envelope, t);
            expected[(size_t) t] = average (firstAverage, t);
        }

        const int sizes[] { 1, 64, 37, 500, 3, 64, 1000 };
        int settledBlocks = 0;
        for (size_t start = 0, b = 0; start < overs.size(); ++b)
        {
            const int n = (int) std::min<size_t> ((size_t) sizes[b % 7], overs.size() - start);
            std::vector<double> fast ((size_t) n);
            settledBlocks += limiter.runEnvelope (overs.data() + start, fast.data(), n) ? 1 : 0;
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (std::memcmp (&fast[(size_t) i], &expected[start + (size_t) i], sizeof (double)), 0)
                    << "rate " << rate << ", sample " << start + (size_t) i << ": " << fast[(size_t) i] << " against " << expected[start + (size_t) i];
            start += (size_t) n;
        }
        EXPECT_GT (settledBlocks, 0) << rate;
    }
}
