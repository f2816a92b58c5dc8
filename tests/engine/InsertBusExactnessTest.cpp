#include "OutputDigest.h"
#include "engine/InsertBus.h"
#include "dsp/SampleRateConstants.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

namespace
{
struct Case
{
    double rate;
    bool isBus1, preLevel;
    std::uint64_t digest;
};

// Blocks of awkward sizes through the level and send while the targets glide, rest, jump
// to signed zeros and back; digests the sum, the send, the meters and the smoother's state.
std::uint64_t render (const Case& c)
{
    SampleRateConstants k (c.rate);
    InsertBus bus (k, nullptr, 12345);
    bus.setBlockSize (2048);
    bus.sendPreLevel = c.preLevel;
    bus.smoother.setTarget (InsertBus::Level, 0.8);
    bus.smoother.setTarget (InsertBus::SendAmount, 0.5);
    bus.smoother.snap();

    DigestSignal left (3), right (11);
    OutputDigest digest;
    const int sizes[] { 1, 37, 512, 200, 2048, 2048, 333, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048,
                        64, 3, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 700, 2048, 2048 };
    int block = 0;
    for (int n : sizes)
    {
        switch (block++)
        {
            case 2: bus.smoother.setTarget (InsertBus::Level, 0.25); break;
            case 4: bus.smoother.setTarget (InsertBus::SendAmount, 1.0); break;
            case 12: bus.smoother.setTarget (InsertBus::Level, 0.25); break;   // where it already rests
            case 15: bus.smoother.setTarget (InsertBus::Level, -0.0); bus.smoother.setTarget (InsertBus::SendAmount, 0.0); break;
            case 17: bus.smoother.setTarget (InsertBus::Level, 1.0); break;
            case 20: bus.smoother.snap(); break;
            case 22: bus.smoother.setTarget (InsertBus::SendAmount, 0.125); bus.sendPreLevel = ! c.preLevel; break;
            case 27: bus.smoother.setTarget (InsertBus::Level, 0.0); bus.smoother.snap(); break;
            default: break;
        }
        double* l = bus.sumBuffer.getWritePointer (0);
        double* r = bus.sumBuffer.getWritePointer (1);
        for (int i = 0; i < n; ++i)
        {
            l[i] = left.next();
            r[i] = right.next();
        }
        bus.applyLevelAndSend (n, c.isBus1);
        digest.add (l, n);
        digest.add (r, n);
        if (c.isBus1)
        {
            digest.add (bus.sendBuffer.getReadPointer (0), n);
            digest.add (bus.sendBuffer.getReadPointer (1), n);
        }
        for (auto& m : bus.meters)
        {
            digest.add (m.value);
            digest.add (m.peak);
            digest.add (m.getPublishedPeak());
        }
        for (int v : { (int) InsertBus::SendAmount, (int) InsertBus::Level })
        {
            digest.addBits (bus.smoother.get (v));
            digest.addBits (bus.smoother.getTarget (v));
        }
        digest.addBits (bus.smoother.isSettled());
        digest.addBits (bus.smoother.movedMask());
    }
    return digest.value();
}
} // namespace

// Digests recorded from the per-sample implementation that steps both values every sample.
TEST (InsertBusExactness, LevelAndSendMatchTheirDigests)
{
    const Case cases[] {
        { 44100.0, true, false, 0x8be28d2c4dfe86ac },
        { 44100.0, true, true, 0x533e871a47fde454 },
        { 44100.0, false, false, 0x12081d55c808b778 },
        { 48000.0, true, false, 0x74d74275d6a373ad },
        { 48000.0, true, true, 0xc5d89ef721c59158 },
        { 96000.0, false, true, 0x5e94c5c344af8b24 },
        { 8000.0, true, true, 0x047e6f6d756d2201 },
    };
    for (const auto& c : cases)
    {
        const auto got = render (c);
        EXPECT_EQ (got, c.digest) << "rate " << c.rate << " bus1 " << c.isBus1 << " pre " << c.preLevel;
        if (got != c.digest)
            std::printf ("        { %.1f, %s, %s, 0x%016" PRIx64 " },\n", c.rate, c.isBus1 ? "true" : "false",
                         c.preLevel ? "true" : "false", got);
    }
}
