/*
 * Guards the distortion's output against unintended change by comparing it with stored recordings.
 * Each case builds a fresh effect, sets its rows, prepares it and runs twelve blocks through it,
 * changing settings between blocks. The samples of both channels go into one RecordedOutput, which
 * is then matched against the recording named after the case's position in the table.
 */
#include "TestSignal.h"
#include "support/RecordedOutput.h"
#include "engine/effects/OverloadDistortion.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

using effects::OverloadDistortion;

namespace
{
// Ids start at 127, so row 3 has id 130. The row is written after make because the effect is to be
// addressed by row here.
ParameterReading row (int r, double value, double normalised = 0.5, int intValue = 0, bool on = false)
{
    auto p = ParameterReading::make (127 + r, value, normalised, intValue, on);
    p.row = r;
    return p;
}

struct Case
{
    double rate;
    // The quality set before prepare, and the one switched to ahead of the ninth block.
    int quality, laterQuality;
    bool split;
    int order;
};

// Renders blocks of awkward sizes while the settings move (glides, a split toggled off and
// on again, a quality switch) and records every output sample.
RecordedOutput render (const Case& c)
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

    TestSignal left (11), right (29);
    RecordedOutput output;
    // The sizes add up to 4386 samples per channel. None may exceed 1024, the length of l and r
    // and the size given to prepare.
    const int sizes[] { 1, 37, 512, 200, 64, 512, 333, 512, 1000, 512, 3, 700 };
    std::vector<double> l (1024), r (1024);
    int block = 0;
    for (int n : sizes)
    {
        // Blocks count from 0 and a change lands before its block is processed: case 3 precedes
        // the 200-sample block.
        switch (block++)
        {
            case 3: d.parameterChanged (row (6, 0, 0.75)); break;
            case 5:
                d.parameterChanged (row (4, 3500.0));
                d.parameterChanged (row (5, 0.5));
                d.parameterChanged (row (7, 0, 0.4));
                d.parameterChanged (row (8, 0, 0.9));
                break;
            // The split stays off for blocks 6 to 8, 1845 samples, so the quality switch at block
            // 8 happens without it. Cases that start unsplit skip both toggles.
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
        // Processing overwrites l and r in place, which is why they are refilled for each block.
        d.process (l.data(), r.data(), n);
        // Left and right alternate block by block, so changing the sizes also changes the order of
        // the recorded samples.
        output.add (l.data(), n);
        output.add (r.data(), n);
    }
    return output;
}
} // namespace

// Every mode the reference scenes do not reach, against recordings of the output.
TEST (DistortionExactness, EveryQualitySplitAndOrderMatchesItsRecording)
{
    const Case cases[] {
        { 44100.0, 0, 0, false, 0 },
        { 44100.0, 1, 1, false, 1 },
        { 44100.0, 2, 3, true, 0 },
        { 44100.0, 3, 0, true, 1 },
        { 48000.0, 0, 3, true, 0 },
        { 48000.0, 1, 2, true, 1 },
        { 48000.0, 2, 2, false, 0 },
        { 48000.0, 3, 3, true, 0 },
        { 48000.0, 3, 1, false, 1 },
        { 96000.0, 0, 1, true, 1 },
        { 96000.0, 1, 0, true, 0 },
        { 96000.0, 2, 3, false, 1 },
        { 96000.0, 3, 2, true, 0 },
        { 192000.0, 3, 3, true, 1 },
        { 22050.0, 1, 3, true, 0 },
        { 6000.0, 3, 0, true, 1 },
    };
    // The index picks the recording, so a case inserted or moved in the table shifts the later
    // ones onto the wrong recordings; new cases belong at the end.
    int index = 0;
    for (const auto& c : cases)
        EXPECT_TRUE (matchesRecording (render (c), "distortion-" + std::to_string (index++))) << "rate " << c.rate << " quality " << c.quality << "->" << c.laterQuality
                                  << " split " << c.split << " order " << c.order;
}
