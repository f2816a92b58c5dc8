#include "CoreTestDoubles.h"

#include <gtest/gtest.h>

#include <random>

#include "parameters/DrumMachineParameterManager.h"

using namespace BRUMVELT;

namespace
{
// Plausible real-value range of a parameter id (the parameter model clamps to these).
std::pair<double, double> valueRange (int id)
{
    if (id >= 1088)
    {
        switch ((id - 1000) % 1000 - 88)
        {
            case 2: case 5: case 7: case 11: return { 2.0, 22000.0 };
            case 8: case 12: return { 0.1, 4.0 };
            case 9: case 13: return { -24.0, 24.0 };
            case 17: case 18: return { 1.0, 500.0 };
            case 19: return { -48.0, 0.0 };
            case 20: return { 1.0, 20.0 };
            case 24: case 29: return { -5.0, 5.0 };
            default: return { 0.0, 1.0 };
        }
    }
    switch (id)
    {
        case 60: case 61: case 68: case 69: case 76: case 77: return { 1.0, 500.0 };
        case 62: case 70: case 78: case 83: return { -48.0, 0.0 };
        case 63: case 71: case 79: return { 1.0, 40.0 };
        case 65: case 73: case 81: return { -24.0, 24.0 };
        case 66: case 74: return { 2.0, 22000.0 };
        case 84: return { 0.1, 100.0 };
        case 85: return { 25.0, 500.0 };
        default: return { 0.0, 1.0 };
    }
}

// With doubles: impulse voices and fixed-latency effects in every slot; without: the
// voices and effects the product registers (the real ones once they are in the build).
void fuzz (double rate, unsigned seed, double seconds, bool doubles)
{
    SampleRateConstants constants (44100.0);
    BrumveltCore core (constants);
    if (doubles)
    {
        for (int k = 0; k < numInstruments; ++k)
            core.setVoice (k, std::make_unique<ImpulseVoice> (constants));
        const int latencies[numInsertEffects] { 0, 0, 0, 0, 13, 0, 91, 44, 44, 0 };
        for (int t = 0; t < numInsertEffects; ++t)
            core.setInsertEffect (t, std::make_unique<LatencyEffect> (constants, t, latencies[t]));
    }
    DrumMachineInstrument* voices[numInstruments] {};
    for (int k = 0; k < numInstruments; ++k)
        voices[k] = core.getInstrument (k);
    constants.setSampleRate (rate);
    const int block = 512;
    core.setBlockSize (block);
    core.prepare (true, true);

    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    // The product's own voices and effects get values the parameters can really take.
    BrumveltParameterManager manager { nullptr };
    manager.buildParameters();
    const auto parameters = manager.getParameterList();
    auto randomId = [&]
    {
        if (unit (rng) < 0.4)
            return 1000 * (1 + (int) (unit (rng) * 7)) + 88 + (int) (unit (rng) * 34) - 1;
        return (int) (unit (rng) * 280);
    };
    for (auto* v : voices)
        if (v != nullptr)
            v->setEnabled (true);

    const long total = (long) (rate * seconds);
    double peak = 0.0;
    for (long done = 0; done < total;)
    {
        for (int c = 0; c < 8; ++c)
        {
            if (! doubles && ! parameters.isEmpty())
            {
                auto* p = parameters[(int) (unit (rng) * parameters.size()) % parameters.size()];
                p->setNormalisedValue ((float) unit (rng), false);
                core.parameterChanged (ParameterReading::make (p->getIndex(), p->getValue(), p->getNormalisedValue(),
                                                               p->getIntValue(), p->getBoolValue()));
                continue;
            }
            const int id = randomId();
            const double n = unit (rng);
            const auto range = valueRange (id);
            int i = (int) (unit (rng) * 6) - 1;   // enum items, slots, routes, out of range too
            if (id == 120 || id == 125)
                i = (int) (unit (rng) * 120000) - 1000;
            core.parameterChanged (ParameterReading::make (id, range.first + n * (range.second - range.first), n, i, n > 0.5));
        }
        if (unit (rng) < 0.05)
        {
            core.beginPresetLoad ((int) (unit (rng) * 12) - 1);
            core.endPresetLoad ((int) (unit (rng) * 12) - 1);
        }
        for (int hit = 0; hit < 3; ++hit)
            if (unit (rng) < 0.5)
                core.triggerInstrument ((int) (unit (rng) * 9) - 1, unit (rng));
        if (unit (rng) < 0.1)
            core.setTempo (20.0 + unit (rng) * 979.0);
        const int n = 1 + (int) (unit (rng) * (block + 40));   // sometimes more than the block
        core.process (n, false);
        const int m = std::min (n, block);
        auto check = [&] (const juce::AudioBuffer<double>& b)
        {
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                for (int s = 0; s < std::min (m, b.getNumSamples()); ++s)
                {
                    const double x = b.getSample (ch, s);
                    ASSERT_TRUE (std::isfinite (x)) << "rate " << rate << " at " << done;
                    peak = std::max (peak, std::abs (x));
                }
        };
        check (core.getMasterBuffer());
        check (core.getBus (0).getOutput());
        check (core.getBus (1).getOutput());
        for (auto* v : voices)
            if (v != nullptr)
                check (v->strip.directOutput);
        for (int t = 0; t < numTriggers; ++t)
            check (core.getTrigger (t).strip.directOutput);
        if (testing::Test::HasFatalFailure())
            return;
        done += m;
    }
    // Every gain at its top (strip level and two bells, bus level and send, master make-ups
    // with a -48 dB limiter drive and volume) multiplies a hit by about 1e9 before the
    // limiter's envelope catches up; an unstable filter or loop would run past any bound.
    EXPECT_LT (peak, 1e7) << rate;
    EXPECT_GE (core.getLatencySamples(), InstrumentStrip::spreadLatency);
}
} // namespace

TEST (CoreFuzz, RandomParametersAndHitsStayFiniteAtThreeRates)
{
    fuzz (22050.0, 1u, 8.0, true);
    fuzz (48000.0, 2u, 8.0, true);
    fuzz (192000.0, 3u, 4.0, true);
}

TEST (CoreFuzz, ProductVoicesAndEffectsStayFiniteAtThreeRates)
{
    fuzz (44100.0, 4u, 6.0, false);
    fuzz (96000.0, 5u, 4.0, false);
    fuzz (192000.0, 6u, 2.0, false);
}

// The rates a host may offer beyond the tuned range: the product's voices and effects with
// random values stay finite there too (short at the highest rate).
TEST (CoreFuzz, ProductVoicesAndEffectsStayFiniteAtTheExtremeHostRates)
{
    fuzz (8000.0, 7u, 6.0, false);
    fuzz (12000.0, 8u, 4.0, false);
    fuzz (768000.0, 9u, 0.25, false);
}
