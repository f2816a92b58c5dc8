// Renders fixed scenes through the product core with the parameter table and compares every
// output with a stored reference render: a digest of every sample of every output (master,
// buses, direct outputs) plus an excerpt of the master for diagnosis. The comparison is
// exact; only the sign of a zero is not compared.
//
// To record new references (only after a change that is meant to alter the sound):
//   BRUMVELT_WRITE_REFERENCE=tests/data/engine ./build/tests/test_engine --gtest_filter='ReferenceRender*'
#include "OutputDigest.h"
#include "ReferenceScene.h"
#include "parameters/InstrumentNames.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace reference_scene;

const char* const typical44kReference =
#include "../data/engine/ReferenceTypical44k.inc"
    ;
const char* const worst44kReference =
#include "../data/engine/ReferenceWorst44k.inc"
    ;
const char* const worst96kReference =
#include "../data/engine/ReferenceWorst96kUltra.inc"
    ;

struct SceneSettings
{
    const char* name;
    double rate;
    int block;
    int quality;
    Setup setup;
    double playSeconds, tailSeconds;
    uint64_t seed;
    const char* reference;
};

constexpr int excerptStride = 97;
constexpr int numOutputs = 3 + numInstruments + numTriggers;

struct Render
{
    std::map<std::string, uint64_t> digests;
    std::vector<long> excerptIndex;
    std::vector<double> excerptL, excerptR;
    long numSamples = 0;
};

std::string outputName (int o)
{
    if (o == 0) return "master";
    if (o <= 2) return "bus" + std::to_string (o);
    if (o < 3 + numInstruments) return "direct-" + InstrumentNames::getInstrumentCode (o - 3).toStdString();
    return "trigger" + std::to_string (o - 3 - numInstruments + 1);
}

Render renderScene (const SceneSettings& scene)
{
    Rig rig (scene.rate, scene.block, scene.quality, scene.setup);
    auto& core = rig.getCore();
    Render r;
    // The scene needs every voice and effect; a build without them (for example objects
    // compiled before they existed) fails here instead of crashing.
    for (int k = 0; k < numInstruments; ++k)
        if (core.getInstrument (k) == nullptr)
        {
            ADD_FAILURE() << "voice " << k << " is missing from the build";
            return r;
        }
    for (int t = 0; t < numInsertEffects; ++t)
        if (core.getInsertEffect (t) == nullptr)
        {
            ADD_FAILURE() << "insert effect " << t << " is missing from the build";
            return r;
        }
    Lcg rng (scene.seed);
    const reference_scene::Pattern pattern (scene.rate);
    const long playSamples = (long) (scene.rate * scene.playSeconds);
    const long total = playSamples + (long) (scene.rate * scene.tailSeconds);

    OutputDigest digests[numOutputs];
    auto outputBuffer = [&core] (int o) -> const juce::AudioBuffer<double>&
    {
        if (o == 0) return core.getMasterBuffer();
        if (o <= 2) return core.getBus (o - 1).sumBuffer;
        if (o < 3 + numInstruments) return core.getInstrument (o - 3)->strip.directOutput;
        return core.getTrigger (o - 3 - numInstruments).strip.directOutput;
    };

    int stepIndex = 0;
    long nextStep = 0;
    bool automated[4] {};
    for (long done = 0; done < total;)
    {
        if (done == nextStep && done < playSamples)
        {
            reference_scene::Pattern::step (stepIndex, rng, [&core] (int k, double v) { core.triggerInstrument (k, v); });
            nextStep = (long) std::llround (++stepIndex * pattern.samplesPerStep);
        }
        // Parameter moves while playing: smoothers, coefficient updates and voice controls.
        auto at = [&] (int i, double seconds) { return ! automated[i] && done >= (long) (seconds * scene.rate) && (automated[i] = true); };
        if (at (0, 0.7))
        {
            rig.setValue (stripId (SD, 25), -12.0f);
            rig.setValue (7, 80.0f);   // SD tune
        }
        if (at (1, 1.3))
        {
            rig.setValue (255, 700.0f);     // filter cutoff
            rig.setValue (stripId (BD, 2), 90.0f);
            rig.setValue (87, -3.0f);       // master volume
            core.setTempo (141.0);
        }
        if (at (2, 1.9))
        {
            rig.setValue (stripId (CH, 23), 60.0f);
            rig.setValue (29, 40.0f);       // CY decay
            rig.setValue (133, 20.0f);      // distortion preamp
        }
        if (at (3, 2.4))
            rig.setValue (stripId (OH, 31), -3.0f);

        // Bursts end at the next step, sometimes after one sample.
        long limit = std::min<long> (scene.block, total - done);
        if (done < playSamples)
            limit = std::min (limit, nextStep - done);
        const int pick = rng.unit() < 0.08 ? 1 : 1 + rng.below (scene.block);
        const int n = (int) std::min<long> (limit, pick);
        core.process (n, false);

        for (int o = 0; o < numOutputs; ++o)
        {
            const auto& b = outputBuffer (o);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    digests[o].add (b.getSample (ch, i));
        }
        const auto& m = core.getMasterBuffer();
        for (long i = done + (excerptStride - done % excerptStride) % excerptStride; i < done + n; i += excerptStride)
        {
            r.excerptIndex.push_back (i);
            r.excerptL.push_back (m.getSample (0, (int) (i - done)));
            r.excerptR.push_back (m.getSample (1, (int) (i - done)));
        }
        done += n;
    }
    for (int o = 0; o < numOutputs; ++o)
        r.digests[outputName (o)] = digests[o].value();
    r.numSamples = total;
    return r;
}

std::string format (const Render& r)
{
    std::string s;
    char line[160];
    std::snprintf (line, sizeof line, "samples %ld\n", r.numSamples);
    s += line;
    for (auto& [name, h] : r.digests)
    {
        std::snprintf (line, sizeof line, "digest %s %016" PRIx64 "\n", name.c_str(), h);
        s += line;
    }
    for (size_t i = 0; i < r.excerptIndex.size(); ++i)
    {
        std::snprintf (line, sizeof line, "x %ld %.17g %.17g\n", r.excerptIndex[i], r.excerptL[i], r.excerptR[i]);
        s += line;
    }
    return s;
}

Render parse (const char* text)
{
    Render r;
    std::istringstream in (text);
    std::string word;
    while (in >> word)
    {
        if (word == "samples")
            in >> r.numSamples;
        else if (word == "digest")
        {
            std::string name, hex;
            in >> name >> hex;
            r.digests[name] = std::strtoull (hex.c_str(), nullptr, 16);
        }
        else if (word == "x")
        {
            long i;
            std::string l, rr;
            in >> i >> l >> rr;
            r.excerptIndex.push_back (i);
            r.excerptL.push_back (std::strtod (l.c_str(), nullptr));
            r.excerptR.push_back (std::strtod (rr.c_str(), nullptr));
        }
    }
    return r;
}

void checkScene (const SceneSettings& scene, const char* fileName)
{
    SCOPED_TRACE (scene.name);
    const Render actual = renderScene (scene);

    if (const char* dir = std::getenv ("BRUMVELT_WRITE_REFERENCE"))
    {
        const std::string path = std::string (dir) + "/" + fileName;
        if (FILE* f = std::fopen (path.c_str(), "w"))
        {
            std::fprintf (f, "R\"REF(\n%s)REF\"\n", format (actual).c_str());
            std::fclose (f);
        }
        else
            ADD_FAILURE() << "cannot write " << path;
        return;
    }

    const Render expected = parse (scene.reference);
    ASSERT_FALSE (expected.digests.empty()) << "no reference recorded for " << scene.name;
    EXPECT_EQ (actual.numSamples, expected.numSamples);
    for (auto& [name, h] : expected.digests)
    {
        auto it = actual.digests.find (name);
        ASSERT_NE (it, actual.digests.end()) << name;
        EXPECT_EQ (it->second, h) << "output " << name << " differs from the reference render";
    }
    ASSERT_EQ (actual.excerptIndex.size(), expected.excerptIndex.size());
    long firstDifference = -1;
    double largest = 0.0;
    for (size_t i = 0; i < expected.excerptIndex.size(); ++i)
    {
        const double d = std::max (std::abs (actual.excerptL[i] - expected.excerptL[i]),
                                   std::abs (actual.excerptR[i] - expected.excerptR[i]));
        if (d > 0.0 && firstDifference < 0)
            firstDifference = expected.excerptIndex[i];
        largest = std::max (largest, d);
    }
    EXPECT_EQ (firstDifference, -1) << "master first differs at sample " << firstDifference
                                    << ", largest difference " << largest;
}
} // namespace

TEST (ReferenceRender, TypicalKitAt44kMatchesTheStoredRender)
{
    checkScene ({ "typical 44.1 kHz Normal", 44100.0, 512, 1, Setup::Typical, 3.0, 1.0, 11, typical44kReference },
                "ReferenceTypical44k.inc");
}

TEST (ReferenceRender, WorstCaseAt44kDraftMatchesTheStoredRender)
{
    checkScene ({ "worst case 44.1 kHz Draft", 44100.0, 256, 0, Setup::WorstCase, 3.0, 1.5, 12, worst44kReference },
                "ReferenceWorst44k.inc");
}

TEST (ReferenceRender, WorstCaseAt96kUltraMatchesTheStoredRender)
{
    checkScene ({ "worst case 96 kHz Ultra", 96000.0, 512, 3, Setup::WorstCase, 2.0, 1.0, 13, worst96kReference },
                "ReferenceWorst96kUltra.inc");
}

// The render is a pure function of the scene: two cores fed the same way agree exactly, so
// a difference from the stored render is never noise of the test itself.
TEST (ReferenceRender, SameSceneRendersIdenticallyTwice)
{
    const SceneSettings scene { "repeat", 48000.0, 128, 2, Setup::WorstCase, 0.6, 0.2, 14, "" };
    const Render a = renderScene (scene), b = renderScene (scene);
    EXPECT_EQ (a.digests, b.digests);
}
