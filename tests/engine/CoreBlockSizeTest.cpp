// The mixer's own path (strips, trigger outputs, buses, meters and the master stage with
// compressor, limiter and oversampled soft clip) is a pure function of its input whatever
// the host's block size: the worst-case setup with the insert effects off, played from the
// same events in fixed blocks of 1, 7, 64 and 512 samples, gives the same bits everywhere.
#include "ReferenceScene.h"

#include <gtest/gtest.h>

#include <cstring>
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

CoreRender renderInBlocks (int quality, int block)
{
    constexpr double rate = 48000.0;
    Rig rig (rate, 512, quality, Setup::WorstCase);
    auto& core = rig.getCore();
    for (auto& enabled : core.effectEnabled)
        enabled = false;

    auto output = [&core] (int o) -> const juce::AudioBuffer<double>&
    {
        if (o == 0) return core.getMasterBuffer();
        if (o <= 2) return core.getBus (o - 1).sumBuffer;
        if (o < 3 + numInstruments) return core.getInstrument (o - 3)->strip.directOutput;
        return core.getTrigger (o - 3 - numInstruments).strip.directOutput;
    };

    CoreRender r;
    Lcg rng (31);
    const Pattern pattern (rate);
    const long playSamples = (long) (rate * 0.6), total = playSamples + (long) (rate * 0.2);
    const long volumeMove = (long) (rate * 0.3);
    int stepIndex = 0;
    long nextStep = 0;
    for (long done = 0; done < total;)
    {
        if (done == nextStep && done < playSamples)
        {
            Pattern::step (stepIndex, rng, [&core] (int k, double v) { core.triggerInstrument (k, v); });
            nextStep = (long) std::llround (++stepIndex * pattern.samplesPerStep);
            for (int k = 0; k < numInstruments; ++k)
                r.meterPeaks.push_back (core.getInstrument (k)->strip.mainMeter.getPublishedPeak());
            for (int m = 0; m < MasterOutputStage::numMeters; ++m)
                r.meterPeaks.push_back (core.masterStage.getMeter (m).getPublishedPeak());
        }
        if (done == volumeMove)
            rig.setValue (87, -6.0f);   // master volume glides from here

        long limit = std::min<long> (block, total - done);
        if (done < playSamples)
            limit = std::min (limit, nextStep - done);
        if (done < volumeMove)
            limit = std::min (limit, volumeMove - done);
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

bool sameBits (const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (double)) == 0);
}
} // namespace

TEST (CoreBlockSize, MixerRendersTheSameBitsAtEveryBlockSize)
{
    for (int quality : { 0, 3 })
    {
        const auto reference = renderInBlocks (quality, 512);
        bool anySignal = false;
        for (double x : reference.channels[0])
            anySignal = anySignal || x != 0.0;
        EXPECT_TRUE (anySignal) << "quality " << quality << ": the master stayed silent";
        for (int block : { 1, 7, 64 })
        {
            const auto got = renderInBlocks (quality, block);
            for (size_t c = 0; c < reference.channels.size(); ++c)
                EXPECT_TRUE (sameBits (got.channels[c], reference.channels[c]))
                    << "quality " << quality << ", blocks of " << block << ", output " << c / 2 << (c % 2 == 0 ? " left" : " right");
            EXPECT_TRUE (sameBits (got.meterPeaks, reference.meterPeaks)) << "quality " << quality << ", blocks of " << block << ": meters";
        }
    }
}
