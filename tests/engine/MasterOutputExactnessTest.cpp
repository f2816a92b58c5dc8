#include "CoreTestDoubles.h"
#include "OutputDigest.h"
#include "engine/MasterOutputStage.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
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
    std::uint64_t digest;
};

int bandId (int band, int offset) { return 59 + 8 * band + offset; }

// Renders blocks of awkward sizes while the settings move (split glides, thresholds, gains,
// a quality switch) and digests every output sample and every meter.
std::uint64_t render (const Case& c)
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

    DigestSignal left (5), right (17);
    OutputDigest digest;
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
        digest.add (l.data(), n);
        digest.add (r.data(), n);
        for (auto& meter : m.meters)
        {
            digest.add (meter.value);
            digest.add (meter.getPublishedPeak());
        }
    }
    return digest.value();
}
} // namespace

// Digests recorded from the straightforward per-sample implementation; every later speed-up
// has to reproduce them bit for bit, in every mode the reference scenes do not reach.
TEST (MasterOutputExactness, EveryModeAndQualityMatchesItsDigest)
{
    const Case cases[] {
        { 44100.0, 0, 0, false, false, false, 0, 0, 0, 0x171cf816317e1cb5 },
        { 44100.0, 3, 3, false, true, true, 1, 0, 0, 0xfe1dc12bdc90b37e },
        { 44100.0, 1, 2, true, true, true, 0, 7, 0, 0x256d87bcf3bce200 },
        { 44100.0, 2, 0, true, false, true, 2, 5, 2, 0x285d1fb9e9d70295 },
        { 48000.0, 0, 3, true, true, true, 0, 7, 0, 0xc8a709e0440a6a1b },
        { 48000.0, 3, 3, true, true, true, 0, 7, 0, 0x4d40fdb96b831a66 },
        { 48000.0, 1, 1, true, true, false, 1, 2, 1, 0xa07f97fa83cc4bb1 },
        { 48000.0, 2, 2, false, true, true, 0, 0, 0, 0x506da80a95be4469 },
        { 48000.0, 3, 1, true, true, true, 2, 0, 6, 0xb54520fbe436ec05 },
        { 96000.0, 0, 0, true, true, true, 1, 3, 0, 0x16e454cb439aa3d6 },
        { 96000.0, 1, 3, false, true, true, 0, 0, 0, 0xb968d835377b60f6 },
        { 96000.0, 3, 2, true, true, true, 0, 7, 4, 0x688e23ac519cf8f4 },
        { 192000.0, 3, 3, true, true, true, 0, 7, 0, 0x70df9e9989f26d6b },
        { 22050.0, 2, 1, true, true, true, 1, 6, 0, 0x80269a44c0ec72cc },
        { 6000.0, 3, 0, true, true, true, 0, 7, 1, 0x692b00feb16500b4 },   // the limiter's widest window
    };
    for (const auto& c : cases)
    {
        const auto got = render (c);
        EXPECT_EQ (got, c.digest) << "rate " << c.rate << " quality " << c.quality << "->" << c.laterQuality
                                  << " mb " << c.multiband << " limiter " << c.limiter << " clip " << c.softClip;
        if (got != c.digest)
            std::printf ("        { %.1f, %d, %d, %s, %s, %s, %d, %d, %d, 0x%016" PRIx64 " },\n", c.rate, c.quality,
                         c.laterQuality, c.multiband ? "true" : "false", c.limiter ? "true" : "false",
                         c.softClip ? "true" : "false", c.lookAhead, c.enabledBands, c.soloBands, got);
    }
}
