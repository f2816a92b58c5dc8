// End to end through the engine's core interface with the real parameter table.

#include "engine/BrumveltEngineCore.h"
#include "parameters/DrumMachineParameterManager.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace BRUMVELT;

// Each rate gets a fresh parameter table and engine. The instruments are then struck in turn on
// that same engine, so a later one's master peak can include what still rings from the earlier
// ones.
TEST (CoreEngineAdapter, DefaultParametersPlayEveryInstrumentAtThreeRates)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        double sampleRate = rate;
        int block = 256;
        BrumveltParameterManager manager { nullptr };
        manager.buildParameters();   // the table and the derived strip copies
        BrumveltEngineCore engineCore (sampleRate, block);
        engineCore.prepare (true, true);
        for (auto* p : manager.getParameterList())
            engineCore.parameterChanged (*p);
        for (int k = 0; k < numInstruments; ++k)
            engineCore.setInstrumentEnabled (k, true);

        auto& core = engineCore.getCore();
        // The delay is reported in three parts; a part left out or counted twice would make their
        // sum differ from the core's own total.
        EXPECT_EQ (engineCore.getBus2Latency() + engineCore.getStripLatency() + engineCore.getMasterLatency(),
                   core.getLatencySamples());
        // Read as five digits, 1234 is 01234, so the two orders together use each digit from 0 to
        // 9 once.
        EXPECT_EQ (core.getBus (0).getChainOrder(), 1234);
        EXPECT_EQ (core.getBus (1).getChainOrder(), 56789);

        for (int k = 0; k < numInstruments; ++k)
        {
            if (core.getInstrument (k) == nullptr)
                continue;
            SCOPED_TRACE (k);
            engineCore.triggerInstrument (k, 1.0);
            double masterPeak = 0.0, directPeak = 0.0;
            // Half a second in whole blocks: at 44100 Hz the 22050 samples are rounded up to 87
            // blocks, or 22272 samples.
            for (int done = 0; done < (int) rate / 2; done += block)
            {
                engineCore.process (block, false);
                for (int i = 0; i < block; ++i)
                {
                    const double m = engineCore.getOutput (EngineCore::MasterSource, 0)[i];
                    const double d = engineCore.getOutput (EngineCore::FirstInstrumentSource + k, 0)[i];
                    // This has to come before the peaks, because std::max (peak, NaN) keeps the
                    // old peak and would hide a NaN.
                    ASSERT_TRUE (std::isfinite (m) && std::isfinite (d));
                    masterPeak = std::max (masterPeak, std::abs (m));
                    directPeak = std::max (directPeak, std::abs (d));
                }
            }
            EXPECT_GT (directPeak, 0.01);
            EXPECT_GT (masterPeak, 0.01);
            EXPECT_LT (masterPeak, 16.0);
        }
    }
}

// The engine hands the host's position to the core every block; the Filter's synced LFOs
// must take their phase from it rather than run on from wherever they were.
TEST (CoreEngineAdapter, HostPositionRephasesSyncedFilterLfo)
{
    // Each call builds its own manager and engine, so renders can differ only through ppq. The
    // lambda returns void because ASSERT_NE needs that; a failed lookup on the first call leaves
    // atBar empty, which the check after the renders catches.
    auto render = [] (double ppq, std::vector<double>& out)
    {
        double sampleRate = 48000.0;
        int block = 512;
        BrumveltParameterManager manager { nullptr };
        manager.buildParameters();
        const std::pair<const char*, const char*> settings[] = {
            { "Filter Active", "On" }, { "Filter Mod Type", "LFO" }, { "Filter Mod Amount", "100" },
            { "Filter LFO Rate Sync", "Full" }, { "Filter LFO Rate Duration", "1/1" },
        };
        for (auto& [name, text] : settings)
        {
            auto* p = manager.getParameterByName (name);
            ASSERT_NE (p, nullptr) << name;
            p->setText (text, false);
        }

        BrumveltEngineCore engineCore (sampleRate, block);
        engineCore.prepare (true, true);
        for (auto* p : manager.getParameterList())
            engineCore.parameterChanged (*p);
        // At 120 BPM four quarters last 2 s or 96000 samples, while a render covers 8 * 512 =
        // 4096, so the two positions never reach the same part of the cycle.
        engineCore.setHostTempo (120.0);
        engineCore.setHostPpqPosition (ppq);

        auto* filter = engineCore.getCore().getInsertEffect (InsertFilter);
        std::vector<double> left (block), right (block);
        // The fixed seed gives every render the same noise, which the exact comparison of atBar
        // and again depends on.
        juce::Random noise (7);
        for (int b = 0; b < 8; ++b)
        {
            for (int i = 0; i < block; ++i)
                left[(size_t) i] = right[(size_t) i] = noise.nextDouble() * 2.0 - 1.0;
            filter->process (left.data(), right.data(), block);
            out.insert (out.end(), left.begin(), left.end());
        }
    };

    std::vector<double> atBar, again, halfBarLater;
    render (0.0, atBar);
    render (0.0, again);
    render (2.0, halfBarLater);
    ASSERT_FALSE (atBar.empty());
    EXPECT_EQ (atBar, again);
    EXPECT_NE (atBar, halfBarLater); // half a bar later: the LFO is at the opposite phase
}
