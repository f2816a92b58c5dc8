#include "TestSignal.h"
#include "support/RecordedOutput.h"
#include "engine/Oversampling.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

namespace
{
template <class Clipper>
RecordedOutput renderStereo (const LookupTable& table)
{
    Clipper c (&table);
    TestSignal left (3), right (9);
    RecordedOutput output;
    for (int i = 0; i < 6000; ++i)
    {
        double l = left.next(), r = right.next();
        c.processStereo (l, r);
        output.add (l);
        output.add (r);
    }
    return output;
}

template <class Clipper>
RecordedOutput renderMono (const LookupTable& table)
{
    Clipper c (&table);
    TestSignal signal (41);
    RecordedOutput output;
    for (int i = 0; i < 6000; ++i)
    {
        double x = signal.next();
        c.processMono (x);
        output.add (x);
    }
    return output;
}
} // namespace

TEST (OversamplingExactness, EveryFactorMatchesItsRecording)
{
    LookupTable table;
    table.buildTanh();
    using Clip = SoftClip<double>;
    struct Case { const char* name; RecordedOutput (*render) (const LookupTable&); };
    const Case cases[] {
        { "stereo 4x", renderStereo<Clip::OverdriveStereo4x> },
        { "stereo 8x", renderStereo<Clip::OverdriveStereo8x> },
        { "stereo 16x", renderStereo<Clip::OverdriveStereo16x> },
        { "mono 4x", renderMono<Clip::OverdriveMono4x> },
        { "mono 8x", renderMono<Clip::OverdriveMono8x> },
        { "mono 16x", renderMono<Clip::OverdriveMono16x> },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (matchesRecording (c.render (table), std::string ("oversampling-") + c.name)) << c.name;
}
