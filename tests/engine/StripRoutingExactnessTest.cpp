// The whole core while the strips' routing moves under a playing pattern:
// main and send routes and slots, send levels switched off and on, trigger routes. The
// reference scenes keep their routing fixed; these renders reach the moments where an
// output starts or stops being used.

#include "TestSignal.h"
#include "support/RecordedOutput.h"
#include "ReferenceScene.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace reference_scene;

namespace
{
struct RoutingCase
{
    Setup setup;
    double rate;
    int block;
};

// One routing move per listed block: (block, parameter id, value, kind 0 value / 1 int).
struct Move
{
    int block;
    int id;
    float value;
    bool isInt;
};

RecordedOutput renderWithMoves (const RoutingCase& c)
{
    Rig rig (c.rate, c.block, 0, c.setup);
    auto& core = rig.getCore();
    const Move moves[] {
        { 20, stripId (BD, 21), 1.0f, true },     // kick to Bus 1
        { 20, stripId (SD, 31), -6.0f, false },   // snare send on
        { 45, stripId (SD, 26), 0.0f, true },     // its send to Bus 2
        { 60, stripId (CH, 21), 0.0f, true },     // hat to Bus 2, slot 3
        { 60, stripId (CH, 22), 3.0f, true },
        { 80, stripId (BD, 21), 2.0f, true },     // kick back to the master
        { 95, stripId (SD, 31), -200.0f, false }, // snare send off again
        { 110, stripId (OH, 31), -3.0f, false },
        { 110, stripId (OH, 27), 4.0f, true },
        { 130, stripId (CH, 21), 2.0f, true },
        { 130, 40, 2.0f, true },                  // trigger 1 to the master
        { 150, 46, 0.0f, true },                  // trigger 2 to Bus 2
        { 170, stripId (OH, 31), -200.0f, false },
    };
    for (int t = 0; t < numTriggers; ++t)
        rig.setBool (39 + 6 * t, true);

    Lcg rng (7);
    const Pattern pattern (c.rate);
    RecordedOutput d;
    int stepIndex = 0;
    long nextStep = 0, done = 0;
    const int blocks = 200;
    for (int b = 0; b < blocks; ++b)
    {
        for (const auto& m : moves)
            if (m.block == b)
            {
                if (m.isInt)
                    rig.setInt (m.id, (int) m.value);
                else
                    rig.setValue (m.id, m.value);
            }
        const int n = b % 7 == 3 ? c.block / 3 + 1 : c.block;
        while (nextStep < done + n && b < 170)
        {
            Pattern::step (stepIndex, rng, [&core] (int k, double v) { core.triggerInstrument (k, v); });
            nextStep = (long) std::llround (++stepIndex * pattern.samplesPerStep);
        }
        core.process (n, false);
        done += n;
        for (int ch = 0; ch < 2; ++ch)
        {
            d.add (core.getMasterBuffer().getReadPointer (ch), n);
            d.add (core.getBus (0).getOutput().getReadPointer (ch), n);
            d.add (core.getBus (1).getOutput().getReadPointer (ch), n);
            for (int k = 0; k < numInstruments; ++k)
                d.add (core.getInstrument (k)->strip.directOutput.getReadPointer (ch), n);
            for (int t = 0; t < numTriggers; ++t)
                d.add (core.getTrigger (t).strip.directOutput.getReadPointer (ch), n);
        }
        for (int k = 0; k < numInstruments; ++k)
        {
            d.add (core.getInstrument (k)->strip.getMainMeter().getPublishedPeak());
            d.add (core.getInstrument (k)->strip.getSendMeter().getPublishedPeak());
        }
    }
    return d;
}
} // namespace

TEST (StripRoutingExactness, RoutesMovingUnderAPattern)
{
    const RoutingCase cases[] {
        { Setup::Typical, 48000.0, 512 },
        { Setup::Typical, 44100.0, 128 },
        { Setup::WorstCase, 48000.0, 512 },
        { Setup::WorstCase, 96000.0, 300 },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_TRUE (matchesRecording (renderWithMoves (cases[i]), "strip-routing-" + std::to_string (i)));
}
