// Every rate a host may offer, through the engine's core interface with the real parameter table.

#include "engine/BrumveltEngineCore.h"
#include "parameters/DrumMachineParameterManager.h"
#include "ReferenceScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace BRUMVELT;

namespace
{
// The voices' own controls (Solo and Mute left out).
constexpr int voiceParameterIds[] = { 2, 3, 4, 7, 8, 9, 12, 13, 14, 17, 18, 19, 22, 25, 28, 29 };

struct HostRateRig
{
    explicit HostRateRig (double rate, int blockSize = 256) : sampleRate (rate), block (blockSize)
    {
        manager.buildParameters();
        engineCore = std::make_unique<BrumveltEngineCore> (sampleRate, block);
        engineCore->prepare (true, true);
        for (auto* p : manager.getParameterList())
            engineCore->parameterChanged (*p);
        for (int k = 0; k < numInstruments; ++k)
            engineCore->setInstrumentEnabled (k, true);
    }

    void setVoiceParameters (float normalised)
    {
        for (int id : voiceParameterIds)
            if (auto* p = manager.getParameter (id))
            {
                p->setNormalisedValue (normalised, false);
                engineCore->parameterChanged (*p);
            }
    }

    // Renders n samples; the peak of the instrument's own output and of the master output,
    // or infinity once a sample is not finite.
    std::pair<double, double> render (int instrument, int n)
    {
        double directPeak = 0.0, masterPeak = 0.0;
        for (int done = 0; done < n; done += block)
        {
            const int m = std::min (block, n - done);
            engineCore->process (m, false);
            for (int c = 0; c < 2; ++c)
            {
                const double* d = engineCore->getOutput (EngineCore::FirstInstrumentSource + instrument, c);
                const double* master = engineCore->getOutput (EngineCore::MasterSource, c);
                for (int i = 0; i < m; ++i)
                {
                    directPeak = std::isfinite (d[i]) ? std::max (directPeak, std::abs (d[i])) : HUGE_VAL;
                    masterPeak = std::isfinite (master[i]) ? std::max (masterPeak, std::abs (master[i])) : HUGE_VAL;
                }
            }
        }
        return { directPeak, masterPeak };
    }

    double sampleRate;
    int block;
    BrumveltParameterManager manager { nullptr };
    std::unique_ptr<BrumveltEngineCore> engineCore;
};

// Long enough for a hit's attack and most of its body, short at the highest rates.
int renderLength (double rate)
{
    return (int) std::min (rate * 0.3, 16384.0);
}
} // namespace

// A rate outside the range the engine was tuned for must still give finite audio at sane
// levels: every voice at its default and at both extremes of its controls. One case per
// rate, so that sharded runs spread them.
class CoreHostRates : public testing::TestWithParam<double>
{
};

TEST_P (CoreHostRates, EveryVoiceIsFiniteAndBounded)
{
    const double rate = GetParam();
    const char* const settings[] = { "default", "all at 0", "all at 1" };

    HostRateRig rig (rate);
    for (int s = 0; s < 3; ++s)
    {
        if (s > 0)
            rig.setVoiceParameters (s == 1 ? 0.0f : 1.0f);
        for (int k = 0; k < numInstruments; ++k)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << settings[s] << ", instrument " << k);
            // Each hit alone: the voices and strips start from rest, as after a kit load.
            rig.engineCore->beginPresetLoad (0);
            rig.engineCore->endPresetLoad (0);
            rig.engineCore->triggerInstrument (k, 1.0);
            const auto [direct, master] = rig.render (k, renderLength (rate));
            EXPECT_LT (direct, 2.0);
            EXPECT_LT (master, 2.0);
            EXPECT_GT (direct, 0.01);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryHostRate, CoreHostRates,
                          testing::Values (8000.0, 11025.0, 12000.0, 16000.0, 22050.0, 44100.0, 48000.0,
                                           96000.0, 192000.0, 384000.0, 705600.0, 768000.0),
                          [] (const testing::TestParamInfo<double>& info) { return std::to_string ((int) info.param); });

// Every strip band and compressor, all ten effects, the master stage and the triggers, with
// a busy pattern: the building blocks stay stable at the rates beyond the tuned range too.
TEST_P (CoreHostRates, TheWorstCaseSetupStaysFinite)
{
    using namespace reference_scene;
    const double rate = GetParam();
    Rig rig (rate, 256, 3, Setup::WorstCase);
    auto& core = rig.getCore();
    Lcg rng (7);
    const Pattern pattern (rate);
    const int n = (int) std::min (rate * 0.5, 65536.0);
    double peak = 0.0;
    int step = 0;
    for (int done = 0; done < n; done += 256)
    {
        while (step * pattern.samplesPerStep < done + 256)
            Pattern::step (step++, rng, [&] (int k, double v) { core.triggerInstrument (k, v); });
        core.process (256, false);
        for (int c = 0; c < 2; ++c)
        {
            const double* x = core.getMasterBuffer().getReadPointer (c);
            for (int i = 0; i < 256; ++i)
                peak = std::isfinite (x[i]) ? std::max (peak, std::abs (x[i])) : HUGE_VAL;
        }
    }
    EXPECT_LT (peak, 2.0);
}
