/*
 * Plays a fixed script of block sizes and setting changes through an insert bus and compares the
 * result with stored recordings. A case gives the rate, the role and the starting send position;
 * render collects audio, meters and smoother state, and the test matches them against a recording
 * named by the case's index. The data is appended in call order, so changing the script, the order
 * of the output calls or the order of the cases no longer fits the recordings.
 */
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
    InsertBus bus (k, c.isBus1 ? InsertBus::Role::sending : InsertBus::Role::receiving, 12345);
    bus.setBlockSize (2048);
    bus.setSendPreLevel (c.preLevel);
    bus.setLevel (0.8);
    bus.setSendAmount (0.5);
    // Starts the level and send at rest, so the change before block 2 begins the first glide.
    bus.snapSmoothing();
    // The signal enters slot 1 of a bus whose slots run no effect.
    juce::AudioBuffer<double> input (2, 2048);
    bus.clearInputs();
    // Added once, before it holds any signal; the loop refills the first n samples of this same
    // buffer before each process call.
    bus.addInput (1, input, -1);
    auto noEffect = [] (int, double*, double*, int) { return false; };

    TestSignal left (3), right (11);
    RecordedOutput output;
    // No block is longer than the 2048 samples set above. Long runs let glides settle, while only
    // 64 + 3 samples pass between the changes at blocks 15 and 17.
    const int sizes[] { 1, 37, 512, 200, 2048, 2048, 333, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048,
                        64, 3, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 700, 2048, 2048 };
    int block = 0;
    for (int n : sizes)
    {
        // Blocks count from 0 and a change comes before its block is rendered, so case 2 precedes
        // the 512-sample block.
        switch (block++)
        {
            case 2: bus.setLevel (0.25); break;
            case 4: bus.setSendAmount (1.0); break;
            case 12: bus.setLevel (0.25); break;   // where it already rests
            case 15: bus.setLevel (-0.0); bus.setSendAmount (0.0); break;
            case 17: bus.setLevel (1.0); break;
            case 20: bus.snapSmoothing(); break;
            case 22: bus.setSendAmount (0.125); bus.setSendPreLevel (! c.preLevel); break;
            case 27: bus.setLevel (0.0); bus.snapSmoothing(); break;
            default: break;
        }
        double* l = input.getWritePointer (0);
        double* r = input.getWritePointer (1);
        for (int i = 0; i < n; ++i)
        {
            l[i] = left.next();
            r[i] = right.next();
        }
        bus.process (0, n, noEffect);
        output.add (bus.getOutput().getReadPointer (0), n);
        output.add (bus.getOutput().getReadPointer (1), n);
        // The send is recorded for the sending role only, so recordings of the two roles are laid
        // out differently.
        if (c.isBus1)
        {
            output.add (bus.getSend().getReadPointer (0), n);
            output.add (bus.getSend().getReadPointer (1), n);
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& m = bus.getMeter (ch);
            output.add (m.getValue());
            output.add (m.getPeak());
            output.add (m.getPublishedPeak());
        }
        for (int v : { (int) InsertBus::SendAmount, (int) InsertBus::Level })
        {
            output.add (bus.getSmoother().get (v));
            output.add (bus.getSmoother().getTarget (v));
        }
        output.addExact (bus.getSmoother().isSettled());
        output.addExact (bus.getSmoother().movedMask());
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
