#include "OutputDigest.h"
#include "engine/effects/OverloadDistortion.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

using effects::OverloadDistortion;

namespace
{
ParameterReading row (int r, double value, double normalised = 0.5, int intValue = 0, bool on = false)
{
    auto p = ParameterReading::make (127 + r, value, normalised, intValue, on);
    p.row = r;
    return p;
}

struct Case
{
    double rate;
    int quality, laterQuality;
    bool split;
    int order;
    std::uint64_t digest;
};

// Renders blocks of awkward sizes while the settings move (glides, a split toggled off and
// on again, a quality switch) and digests every output sample.
std::uint64_t render (const Case& c)
{
    SampleRateConstants rc (c.rate);
    OverloadDistortion d (rc);
    d.parameterChanged (row (1, 0, 0, c.order));
    d.parameterChanged (row (2, 0, 0.6));
    d.parameterChanged (row (3, 0, 1.0, 0, c.split));
    d.parameterChanged (row (4, 700.0));
    d.parameterChanged (row (5, 1.5));
    d.parameterChanged (row (6, 0, 0.4));
    d.parameterChanged (row (7, 0, 0.7));
    d.parameterChanged (row (8, 0, 0.3));
    d.parameterChanged (row (9, -3.0));
    d.parameterChanged (row (10, -6.0));
    d.parameterChanged (row (11, 0, 1.0));
    d.setProcessingQuality (c.quality);
    d.prepare (rc, 1024);

    DigestSignal left (11), right (29);
    OutputDigest digest;
    const int sizes[] { 1, 37, 512, 200, 64, 512, 333, 512, 1000, 512, 3, 700 };
    std::vector<double> l (1024), r (1024);
    int block = 0;
    for (int n : sizes)
    {
        switch (block++)
        {
            case 3: d.parameterChanged (row (6, 0, 0.75)); break;
            case 5:
                d.parameterChanged (row (4, 3500.0));
                d.parameterChanged (row (5, 0.5));
                d.parameterChanged (row (7, 0, 0.4));
                d.parameterChanged (row (8, 0, 0.9));
                break;
            case 6: if (c.split) d.parameterChanged (row (3, 0, 0.0, 0, false)); break;
            case 7:
                d.parameterChanged (row (11, 0, 0.6));
                d.parameterChanged (row (9, 4.0));
                d.parameterChanged (row (10, -12.0));
                d.parameterChanged (row (2, 0, 0.95));
                break;
            case 8: d.setProcessingQuality (c.laterQuality); break;
            case 9: if (c.split) d.parameterChanged (row (3, 0, 1.0, 0, true)); break;
            case 10: d.parameterChanged (row (4, 150.0)); break;
            default: break;
        }
        for (int i = 0; i < n; ++i)
        {
            l[(size_t) i] = left.next();
            r[(size_t) i] = right.next();
        }
        d.process (l.data(), r.data(), n);
        digest.add (l.data(), n);
        digest.add (r.data(), n);
    }
    return digest.value();
}
} // namespace

// Digests recorded from the straightforward per-sample implementation; every later speed-up
// has to reproduce them bit for bit, in every mode the reference scenes do not reach.
TEST (DistortionExactness, EveryQualitySplitAndOrderMatchesItsDigest)
{
    const Case cases[] {
        { 44100.0, 0, 0, false, 0, 0xcdba56457ed63bd4 },
        { 44100.0, 1, 1, false, 1, 0x7f3d3dc5b5d41fbc },
        { 44100.0, 2, 3, true, 0, 0xfff3ad9e1c6f1518 },
        { 44100.0, 3, 0, true, 1, 0x4a426638954bc66c },
        { 48000.0, 0, 3, true, 0, 0xcff1d910d00ba8d7 },
        { 48000.0, 1, 2, true, 1, 0xe81c896602142fda },
        { 48000.0, 2, 2, false, 0, 0xffb62c371f2ec43d },
        { 48000.0, 3, 3, true, 0, 0x3a5edc3b98b5dc3c },
        { 48000.0, 3, 1, false, 1, 0x1b9fd97dae5032c3 },
        { 96000.0, 0, 1, true, 1, 0xff71f954889c6a77 },
        { 96000.0, 1, 0, true, 0, 0xda6723f5053a71d6 },
        { 96000.0, 2, 3, false, 1, 0x4f8dd96604c6de8e },
        { 96000.0, 3, 2, true, 0, 0x8a3a8bc912f3a22d },
        { 192000.0, 3, 3, true, 1, 0xf555b80f4627498a },
        { 22050.0, 1, 3, true, 0, 0xf303643a73871372 },
        { 6000.0, 3, 0, true, 1, 0xcd73a14adb802150 },
    };
    for (const auto& c : cases)
    {
        const auto got = render (c);
        EXPECT_EQ (got, c.digest) << "rate " << c.rate << " quality " << c.quality << "->" << c.laterQuality
                                  << " split " << c.split << " order " << c.order;
        if (got != c.digest)
            std::printf ("        { %.1f, %d, %d, %s, %d, 0x%016" PRIx64 " },\n", c.rate, c.quality, c.laterQuality,
                         c.split ? "true" : "false", c.order, got);
    }
}
