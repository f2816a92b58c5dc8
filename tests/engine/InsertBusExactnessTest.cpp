#include "TestSignal.h"
#include "support/RecordedOutput.h"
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
};

// Blocks of awkward sizes through the level and send while the targets glide, rest, jump
// to signed zeros and back; records the sum, the send, the meters and the smoother's state.
RecordedOutput render (const Case& c)
{
    SampleRateConstants k (c.rate);
    InsertBus bus (k, nullptr, 12345);
    bus.setBlockSize (2048);
    bus.sendPreLevel = c.preLevel;
    bus.smoother.setTarget (InsertBus::Level, 0.8);
    bus.smoother.setTarget (InsertBus::SendAmount, 0.5);
    bus.smoother.snap();

    TestSignal left (3), right (11);
    RecordedOutput output;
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
        output.add (l, n);
        output.add (r, n);
        if (c.isBus1)
        {
            output.add (bus.sendBuffer.getReadPointer (0), n);
            output.add (bus.sendBuffer.getReadPointer (1), n);
        }
        for (auto& m : bus.meters)
        {
            output.add (m.getValue());
            output.add (m.getPeak());
            output.add (m.getPublishedPeak());
        }
        for (int v : { (int) InsertBus::SendAmount, (int) InsertBus::Level })
        {
            output.add (bus.smoother.get (v));
            output.add (bus.smoother.getTarget (v));
        }
        output.addExact (bus.smoother.isSettled());
        output.addExact (bus.smoother.movedMask());
    }
    return output;
}
} // namespace

TEST (InsertBusExactness, LevelAndSendMatchTheirRecordings)
{
    const Case cases[] {
        { 44100.0, true, false },
        { 44100.0, true, true },
        { 44100.0, false, false },
        { 48000.0, true, false },
        { 48000.0, true, true },
        { 96000.0, false, true },
        { 8000.0, true, true },
    };
    int index = 0;
    for (const auto& c : cases)
        EXPECT_TRUE (matchesRecording (render (c), "insert-bus-" + std::to_string (index++))) << "rate " << c.rate << " bus1 " << c.isBus1 << " pre " << c.preLevel;
}
