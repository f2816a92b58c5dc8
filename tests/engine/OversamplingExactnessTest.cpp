/*
 * Holds the oversampled soft clippers to exact output in two ways. One test renders 6000 samples
 * through the stereo and mono clippers at 4x, 8x and 16x and matches each result with a recording.
 * The other runs the stereo clippers sample by sample and in blocks, and looks for the first index
 * where the bits differ.
 */
#include "TestSignal.h"
#include "support/RecordedOutput.h"
#include "engine/Oversampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
template <class Clipper>
RecordedOutput renderStereo()
{
    Clipper c;
    // The channels get different signals, so swapping them would change the output. Left is added
    // before right, and the recordings depend on that order.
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
RecordedOutput renderMono()
{
    Clipper c;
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
    using Clip = SoftClip<double>;
    struct Case { const char* name; RecordedOutput (*render)(); };
    const Case cases[] {
        { "stereo 4x", renderStereo<Clip::OverdriveStereo4x> },
        { "stereo 8x", renderStereo<Clip::OverdriveStereo8x> },
        { "stereo 16x", renderStereo<Clip::OverdriveStereo16x> },
        { "mono 4x", renderMono<Clip::OverdriveMono4x> },
        { "mono 8x", renderMono<Clip::OverdriveMono8x> },
        { "mono 16x", renderMono<Clip::OverdriveMono16x> },
    };
    // The case name is part of the recording's name, as in "oversampling-stereo 4x", so renaming a
    // case makes it ask for another recording.
    for (const auto& c : cases)
        EXPECT_TRUE (matchesRecording (c.render(), std::string ("oversampling-") + c.name)) << c.name;
}

namespace
{
// The block form against the per-sample form of the same clipper, over blocks that end
// inside and across the oversampler's internal chunks. Returns the first differing sample.
template <class Clipper>
int firstBlockFormDifference (int blockSize)
{
    Clipper perSample, block;
    TestSignal left (5), right (17);
    std::vector<double> l (6000), r (6000);
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = left.next();
        r[i] = right.next();
    }
    // Both forms work in place, so the input is copied before the per-sample loop overwrites it.
    std::vector<double> bl = l, br = r;
    for (size_t i = 0; i < l.size(); ++i)
        perSample.processStereo (l[i], r[i]);
    for (int start = 0; start < (int) bl.size(); start += blockSize)
        block.process (bl.data() + start, br.data() + start, std::min (blockSize, (int) bl.size() - start));
    // Comparing bytes tells -0 from +0 and accepts identical NaNs, which == would not do.
    for (size_t i = 0; i < l.size(); ++i)
        if (std::memcmp (&l[i], &bl[i], sizeof (double)) != 0 || std::memcmp (&r[i], &br[i], sizeof (double)) != 0)
            return (int) i;
    return -1;
}
} // namespace

TEST (OversamplingExactness, BlockFormGivesThePerSampleBits)
{
    using Clip = SoftClip<double>;
    struct Case { const char* name; int (*firstDifference) (int); };
    const Case cases[] {
        { "4x", firstBlockFormDifference<Clip::OverdriveStereo4x> },
        { "8x", firstBlockFormDifference<Clip::OverdriveStereo8x> },
        { "16x", firstBlockFormDifference<Clip::OverdriveStereo16x> },
    };
    // Sizes above 1 leave a short last block of the 6000 samples: 7 leaves 1 and 512 leaves 368. A
    // failure prints the first differing index instead of -1.
    for (const auto& c : cases)
        for (int blockSize : { 1, 7, 32, 33, 512 })
            EXPECT_EQ (c.firstDifference (blockSize), -1) << c.name << " in blocks of " << blockSize;
}
