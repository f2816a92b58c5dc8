// The mixer's own path (strips, trigger outputs, buses, meters and the master stage with
// compressor, limiter and oversampled soft clip) is a pure function of its input whatever
// the host's block size: the worst-case setup, played from the same events in fixed blocks
// of 1, 7, 64 and 512 samples, gives the same bits everywhere, also through seconds of
// decay in which sources, buses and master stop working and a later hit wakes them.
#include "ReferenceScene.h"
#include "support/SameBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using namespace reference_scene;

constexpr int numOutputs = 3 + numInstruments + numTriggers;

// Every output's two channels, in order, and every meter's published peak after each step.
struct CoreRender
{
    std::vector<std::vector<double>> channels = std::vector<std::vector<double>> (2 * numOutputs);
    std::vector<double> meterPeaks;
};

// Which insert effects stay on for a scene.
enum class Effects
{
    None,
    AllButDelay,   // the reverb's tail decides when the buses may stop
    All
};

struct Scene
{
    int quality;
    Effects effects;
    double playSeconds, tailSeconds;
    double volumeMoveSeconds;   // < 0: none
    double rehitSeconds;        // < 0: none; else every voice is struck again then
};

CoreRender renderInBlocks (const Scene& scene, int block)
{
    constexpr double rate = 48000.0;
    Rig rig (rate, 512, scene.quality, Setup::WorstCase);
    auto& core = rig.getCore();
    for (int t = 0; t < numInsertEffects; ++t)
        if (scene.effects == Effects::None || (scene.effects == Effects::AllButDelay && t == InsertDelay))
            core.setEffectEnabled (t, false);

    auto output = [&core] (int o) -> const juce::AudioBuffer<double>&
    {
        if (o == 0) return core.getMasterBuffer();
        if (o <= 2) return core.getBus (o - 1).getOutput();
        if (o < 3 + numInstruments) return core.getInstrument (o - 3)->strip.directOutput;
        return core.getTrigger (o - 3 - numInstruments).strip.directOutput;
    };

    CoreRender r;
    Lcg rng (31);
    const Pattern pattern (rate);
    const long playSamples = (long) (rate * scene.playSeconds), total = playSamples + (long) (rate * scene.tailSeconds);
    const long volumeMove = scene.volumeMoveSeconds < 0.0 ? -1 : (long) (rate * scene.volumeMoveSeconds);
    const long rehit = scene.rehitSeconds < 0.0 ? -1 : (long) (rate * scene.rehitSeconds);
    int stepIndex = 0;
    long nextStep = 0;
    for (long done = 0; done < total;)
    {
        if (done == nextStep && done < playSamples)
        {
            Pattern::step (stepIndex, rng, [&core] (int k, double v) { core.triggerInstrument (k, v); });
            nextStep = (long) std::llround (++stepIndex * pattern.samplesPerStep);
            for (int k = 0; k < numInstruments; ++k)
                r.meterPeaks.push_back (core.getInstrument (k)->strip.getMainMeter().getPublishedPeak());
            for (int m = 0; m < MasterOutputStage::numMeters; ++m)
                r.meterPeaks.push_back (core.getMasterStage().getMeter (m).getPublishedPeak());
        }
        if (done == volumeMove)
            rig.setValue (87, -6.0f);   // master volume glides from here
        if (done == rehit)
            for (int k = 0; k < numInstruments; ++k)
                core.triggerInstrument (k, 0.5 + 0.05 * k);

        long limit = std::min<long> (block, total - done);
        if (done < playSamples)
            limit = std::min (limit, nextStep - done);
        for (long event : { volumeMove, rehit })
            if (done < event)
                limit = std::min (limit, event - done);
        const int n = (int) limit;
        core.process (n, false);
        for (int o = 0; o < numOutputs; ++o)
            for (int ch = 0; ch < 2; ++ch)
            {
                auto& out = r.channels[(size_t) (2 * o + ch)];
                out.insert (out.end(), output (o).getReadPointer (ch), output (o).getReadPointer (ch) + n);
            }
        done += n;
    }
    return r;
}

// Every output of the blocks given matches the render in blocks of 512, bit for bit.
void expectSameBitsAtBlockSizes (const Scene& scene, std::initializer_list<int> blocks, const char* name)
{
    const auto reference = renderInBlocks (scene, 512);
    const auto& master = reference.channels[0];
    auto silent = [&master] (double fromSeconds, double toSeconds)
    {
        const auto from = (size_t) (48000.0 * fromSeconds), to = std::min (master.size(), (size_t) (48000.0 * toSeconds));
        return std::all_of (master.begin() + (long) from, master.begin() + (long) to, [] (double x) { return x == 0.0; });
    };
    EXPECT_FALSE (silent (0.0, scene.playSeconds)) << name << ": the master stayed silent";
    if (scene.rehitSeconds >= 0.0)
    {
        // The scene reaches silence before the later hit, and the hit sounds.
        EXPECT_TRUE (silent (scene.rehitSeconds - 0.2, scene.rehitSeconds)) << name << ": the tails never ended";
        EXPECT_FALSE (silent (scene.rehitSeconds, scene.rehitSeconds + 0.2)) << name << ": the later hit stayed silent";
    }
    for (int block : blocks)
    {
        const auto got = renderInBlocks (scene, block);
        for (size_t c = 0; c < reference.channels.size(); ++c)
            EXPECT_TRUE (sameBits (got.channels[c], reference.channels[c]))
                << name << ", blocks of " << block << ", output " << c / 2 << (c % 2 == 0 ? " left" : " right");
        EXPECT_TRUE (sameBits (got.meterPeaks, reference.meterPeaks)) << name << ", blocks of " << block << ": meters";
    }
}
} // namespace

TEST (CoreBlockSize, MixerRendersTheSameBitsAtEveryBlockSize)
{
    expectSameBitsAtBlockSizes ({ 0, Effects::None, 0.6, 0.2, 0.3, -1.0 }, { 1, 7, 64 }, "Draft");
    expectSameBitsAtBlockSizes ({ 3, Effects::None, 0.6, 0.2, 0.3, -1.0 }, { 1, 7, 64 }, "Ultra");
}

// Hits, then seconds of decay: voices stop, strips rest, alignment delays empty, the buses
// and the master stage fall asleep; then every voice is struck again (the hats and the
// cymbal long after their last sound) and everything wakes. None of it may depend on where
// the blocks start. The delay's ten-second tail makes its scene long, so it runs only the
// blocks of 7.
TEST (CoreBlockSize, LongTailsAndLaterHitsRenderTheSameBitsAtEveryBlockSize)
{
    struct Case
    {
        const char* name;
        Scene scene;
        std::initializer_list<int> blocks;
    };
    const Case cases[] {
        { "mixer alone", { 3, Effects::None, 0.5, 7.0, -1.0, 6.3 }, { 1, 7, 64 } },
        { "effects but the delay", { 3, Effects::AllButDelay, 0.5, 7.5, -1.0, 6.7 }, { 1, 7, 64 } },
        { "every effect", { 0, Effects::All, 0.3, 15.7, -1.0, 15.2 }, { 7 } },
    };
    for (const auto& c : cases)
        expectSameBitsAtBlockSizes (c.scene, c.blocks, c.name);
}
