#include "OutputDigest.h"
#include "engine/Oversampling.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

namespace
{
template <class Clipper>
std::uint64_t renderStereo (const LookupTable& table)
{
    Clipper c (&table);
    DigestSignal left (3), right (9);
    OutputDigest digest;
    for (int i = 0; i < 6000; ++i)
    {
        double l = left.next(), r = right.next();
        c.processStereo (l, r);
        digest.add (l);
        digest.add (r);
    }
    return digest.value();
}

template <class Clipper>
std::uint64_t renderMono (const LookupTable& table)
{
    Clipper c (&table);
    DigestSignal signal (41);
    OutputDigest digest;
    for (int i = 0; i < 6000; ++i)
    {
        double x = signal.next();
        c.processMono (x);
        digest.add (x);
    }
    return digest.value();
}
} // namespace

// Digests recorded from the straightforward stage-by-stage implementation.
TEST (OversamplingExactness, EveryFactorMatchesItsDigest)
{
    LookupTable table;
    table.buildTanh();
    using Clip = SoftClip<double>;
    struct Case { const char* name; std::uint64_t (*render) (const LookupTable&); std::uint64_t digest; };
    const Case cases[] {
        { "stereo 4x", renderStereo<Clip::OverdriveStereo4x>, 0x6f9fc97696b77eaa },
        { "stereo 8x", renderStereo<Clip::OverdriveStereo8x>, 0x3374ad076865bb2b },
        { "stereo 16x", renderStereo<Clip::OverdriveStereo16x>, 0x195bbb93bc7d397c },
        { "mono 4x", renderMono<Clip::OverdriveMono4x>, 0x0accca3f10dabcf4 },
        { "mono 8x", renderMono<Clip::OverdriveMono8x>, 0xb60c2038eeafad02 },
        { "mono 16x", renderMono<Clip::OverdriveMono16x>, 0x4f9151f81adbc77a },
    };
    for (const auto& c : cases)
    {
        const auto got = c.render (table);
        EXPECT_EQ (got, c.digest) << c.name;
        if (got != c.digest)
            std::printf ("        { \"%s\", ..., 0x%016" PRIx64 " },\n", c.name, got);
    }
}
