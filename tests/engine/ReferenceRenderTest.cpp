// Renders fixed scenes through the product core with the parameter table and compares every
// output (master, buses, direct outputs, triggers) with a recording of the engine's output:
// every sample may differ by at most -100 dB from it (support/RecordedOutput.h says how to
// record again). A scene also renders bit-identically at every block size.
#include "ReferenceScene.h"
#include "parameters/InstrumentNames.h"
#include "support/RecordedOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using namespace reference_scene;

struct SceneSettings
{
    const char* name;
    double rate;
    int block;
    int quality;
    Setup setup;
    double playSeconds, tailSeconds;
    uint64_t seed;
    int fixedBlock = 0;   // > 0: every burst this long (split only at steps), else random bursts
};

constexpr int numOutputs = 3 + numInstruments + numTriggers;

std::string outputName (int o);

// Every output's two channels, in order.
struct Render
{
    std::vector<std::vector<double>> channels = std::vector<std::vector<double>> (2 * numOutputs);

    RecordedOutput recorded() const
    {
        RecordedOutput r;
        for (int o = 0; o < numOutputs; ++o)
            for (int ch = 0; ch < 2; ++ch)
            {
                r.stream (outputName (o) + (ch == 0 ? " L" : " R"));
                r.add (channels[(size_t) (2 * o + ch)].data(), (int) channels[(size_t) (2 * o + ch)].size());
            }
        return r;
    }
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

    auto outputBuffer = [&core] (int o) -> const juce::AudioBuffer<double>&
    {
        if (o == 0) return core.getMasterBuffer();
        if (o <= 2) return core.getBus (o - 1).getOutput();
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
        // With fixed blocks, parameter moves land on their own sample whatever the block size.
        if (scene.fixedBlock > 0)
            for (double seconds : { 0.7, 1.3, 1.9, 2.4 })
                if (const long moveAt = (long) (seconds * scene.rate); moveAt > done)
                    limit = std::min (limit, moveAt - done);
        const int pick = scene.fixedBlock > 0 ? scene.fixedBlock : rng.unit() < 0.08 ? 1 : 1 + rng.below (scene.block);
        const int n = (int) std::min<long> (limit, pick);
        core.process (n, false);

        for (int o = 0; o < numOutputs; ++o)
        {
            const auto& b = outputBuffer (o);
            for (int ch = 0; ch < 2; ++ch)
            {
                auto& out = r.channels[(size_t) (2 * o + ch)];
                out.insert (out.end(), b.getReadPointer (ch), b.getReadPointer (ch) + n);
            }
        }
        done += n;
    }
    return r;
}

void checkScene (const SceneSettings& scene, const char* recording)
{
    SCOPED_TRACE (scene.name);
    const auto r = compareWithRecording (renderScene (scene).recorded(), recording);
    EXPECT_TRUE (r.ok) << r.message;
    std::printf ("%s: largest deviation from the recording %.1f dB\n", scene.name, r.worstDb);
}
} // namespace

TEST (ReferenceRender, TypicalKitAt44kMatchesTheStoredRender)
{
    checkScene ({ "typical 44.1 kHz Normal", 44100.0, 512, 1, Setup::Typical, 3.0, 1.0, 11 }, "scene-typical-44k");
}

TEST (ReferenceRender, WorstCaseAt44kDraftMatchesTheStoredRender)
{
    checkScene ({ "worst case 44.1 kHz Draft", 44100.0, 256, 0, Setup::WorstCase, 3.0, 1.5, 12 }, "scene-worst-44k-draft");
}

TEST (ReferenceRender, WorstCaseAt96kUltraMatchesTheStoredRender)
{
    checkScene ({ "worst case 96 kHz Ultra", 96000.0, 512, 3, Setup::WorstCase, 2.0, 1.0, 13 }, "scene-worst-96k-ultra");
}

// The render is a pure function of the scene: two cores fed the same way agree exactly, so
// a difference from the stored render is never noise of the test itself.
TEST (ReferenceRender, SameSceneRendersIdenticallyTwice)
{
    const SceneSettings scene { "repeat", 48000.0, 128, 2, Setup::WorstCase, 0.6, 0.2, 14 };
    EXPECT_TRUE (sameBits (renderScene (scene).recorded(), renderScene (scene).recorded()));
}

// How the host slices the audio never changes a bit: each scene, played from the same
// events, in blocks of 1, 7, 64 and 512 samples (bursts split only at the steps and the
// parameter moves). The effects' idle gates open on the fade-in of the first notes.
TEST (ReferenceRender, EveryBlockSizeRendersTheSameBits)
{
    const SceneSettings scenes[] {
        { "worst case 48 kHz Draft", 48000.0, 512, 0, Setup::WorstCase, 0.8, 0.3, 15, 512 },
        { "worst case 48 kHz Ultra", 48000.0, 512, 3, Setup::WorstCase, 0.8, 0.3, 15, 512 },
        { "worst case 44.1 kHz Normal", 44100.0, 512, 1, Setup::WorstCase, 0.8, 0.3, 16, 512 },
        { "worst case 96 kHz Ultra", 96000.0, 512, 3, Setup::WorstCase, 0.5, 0.3, 17, 512 },
        { "typical 48 kHz Normal", 48000.0, 512, 1, Setup::Typical, 0.8, 0.3, 18, 512 },
    };
    for (auto scene : scenes)
    {
        const auto reference = renderScene (scene).recorded();
        for (int block : { 1, 7, 64 })
        {
            scene.block = block;
            scene.fixedBlock = block;
            EXPECT_TRUE (sameBits (renderScene (scene).recorded(), reference)) << scene.name << ", blocks of " << block;
        }
    }
}
