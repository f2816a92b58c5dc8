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
        { 44100.0, 0, 0, false, 0, 0xc9771a888aa5a102 },
        { 44100.0, 1, 1, false, 1, 0x15b6e83c332bf662 },
        { 44100.0, 2, 3, true, 0, 0xd89d79e3776bd932 },
        { 44100.0, 3, 0, true, 1, 0xd34d3a91ba5b158a },
        { 48000.0, 0, 3, true, 0, 0x94b12f05dbc26fe5 },
        { 48000.0, 1, 2, true, 1, 0xb20c4b45b894cd0c },
        { 48000.0, 2, 2, false, 0, 0x273ceb68ffd7f057 },
        { 48000.0, 3, 3, true, 0, 0x5db10c12e62f204e },
        { 48000.0, 3, 1, false, 1, 0xdc9f44021fcaef29 },
        { 96000.0, 0, 1, true, 1, 0x979206c3047fe92d },
        { 96000.0, 1, 0, true, 0, 0xb5a86079e401fa04 },
        { 96000.0, 2, 3, false, 1, 0x48eba519b8c03ad0 },
        { 96000.0, 3, 2, true, 0, 0x41c33200cbe3b15f },
        { 192000.0, 3, 3, true, 1, 0x07632f6b44ea7bc0 },
        { 22050.0, 1, 3, true, 0, 0x46f45aa9508db040 },
        { 6000.0, 3, 0, true, 1, 0x8d00c03368e68c62 },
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
