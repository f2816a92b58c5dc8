// Every insert effect renders the same bits however the audio is split into blocks, also
// where its idle gate opens on a signal that fades in from below the threshold, shuts
// after the signal has stopped, and opens again.
#include "engine/effects/OverloadDistortion.h"
#include "engine/effects/InsertEQ.h"
#include "engine/effects/InsertDelay.h"
#include "engine/effects/InsertReverb.h"
#include "engine/effects/InsertChorus.h"
#include "engine/effects/InsertBitCrusher.h"
#include "engine/effects/InsertDynamics.h"
#include "engine/effects/InsertFilter.h"
#include "parameters/DrumMachineParameterManager.h"
#include "parameters/Parameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace
{
std::unique_ptr<InsertEffect> makeEffect (int type, const SampleRateConstants& c)
{
    switch (type)
    {
        case InsertDistortion: return std::make_unique<effects::OverloadDistortion> (c);
        case InsertEQ1:
        case InsertEQ2: return std::make_unique<effects::InsertEQ> (c, type);
        case InsertDelay: return std::make_unique<effects::InsertDelay> (c);
        case InsertReverb: return std::make_unique<effects::InsertReverb> (c);
        case InsertChorus: return std::make_unique<effects::InsertChorus> (c);
        case InsertBitCrusher: return std::make_unique<effects::InsertBitCrusher> (c);
        case InsertDynamics1:
        case InsertDynamics2: return std::make_unique<effects::InsertDynamics> (c, type);
        default: return std::make_unique<effects::InsertFilter> (c);
    }
}

// The effect with the parameter table's defaults for its range, switched on, plus a few
// settings of its own.
std::unique_ptr<InsertEffect> prepared (int type, const SampleRateConstants& c, BrumveltParameterManager& manager,
                                        int quality, const std::vector<std::pair<int, float>>& settings)
{
    auto effect = makeEffect (type, c);
    effect->prepare (c, 512);
    effect->setProcessingQuality (quality);
    const int first = getInsertEffectFirstId (type);
    const int end = type + 1 < numInsertEffects ? getInsertEffectFirstId (type + 1) : 270;
    auto push = [&] (Parameter& p)
    {
        auto r = ParameterReading::make (p.getIndex(), p.getValue(), p.getNormalisedValue(), p.getIntValue(), p.getBoolValue());
        r.row = p.getIndex() - first;
        effect->parameterChanged (r);
    };
    for (int id = first; id < end; ++id)
        if (auto* p = manager.getParameter (id))
            push (*p);
    if (auto* p = manager.getParameter (first))
    {
        p->setBoolValue (true, false);
        push (*p);
    }
    for (const auto& [id, value] : settings)
        if (auto* p = manager.getParameter (id))
        {
            p->setValue (value, false);
            push (*p);
        }
    effect->reset();
    return effect;
}

// Silence, a fade-in from far below the gates' threshold, a decaying noise burst, silence
// long enough for every gate without a hold to shut, and a second burst.
std::vector<double> testSignal (double rate, uint32_t seed)
{
    const int gap = (int) (1.2 * rate);
    std::vector<double> x ((size_t) (200 + 400 + 3000 + gap + 2000 + 4000), 0.0);
    auto noise = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return (double) (seed >> 8) / 8388608.0 - 1.0;
    };
    size_t i = 200;
    for (int k = 0; k < 400; ++k)
        x[i++] = 1.0e-8 * std::pow (1.0e5, k / 400.0) * noise();
    for (int k = 0; k < 3000; ++k)
        x[i++] = 0.5 * std::exp (-k / 800.0) * noise();
    i += (size_t) gap;
    for (int k = 0; k < 2000; ++k)
        x[i++] = 0.3 * noise();
    return x;
}

struct Render
{
    std::vector<double> left, right;
};

// Bursts of a fixed length, or seeded lengths of 1 .. 512 when block is 0.
Render render (InsertEffect& effect, const std::vector<double>& inL, const std::vector<double>& inR, int block)
{
    Render r { inL, inR };
    uint32_t seed = 99;
    for (size_t done = 0; done < r.left.size();)
    {
        seed = seed * 1664525u + 1013904223u;
        const int pick = block > 0 ? block : 1 + (int) ((seed >> 8) % 512u);
        const int n = (int) std::min<size_t> ((size_t) pick, r.left.size() - done);
        effect.process (r.left.data() + done, r.right.data() + done, n);
        done += (size_t) n;
    }
    return r;
}

long firstDifference (const std::vector<double>& a, const std::vector<double>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (double)) != 0)
            return (long) i;
    return -1;
}

struct Case
{
    const char* name;
    int type;
    std::vector<std::pair<int, float>> settings;   // parameter id, value
    int quality = 3;                               // only the Distortion reads it
};
} // namespace

TEST (EffectBlockSize, EveryEffectRendersTheSameBitsAtEveryBlockSize)
{
    const Case cases[] {
        { "Distortion", InsertDistortion, { { 133, 12.0f } } },
        { "Distortion, Draft", InsertDistortion, { { 133, 12.0f } }, 0 },
        { "EQ 1", InsertEQ1, { { 144, -4.0f }, { 141, 3.0f } } },
        { "EQ 2", InsertEQ2, { { 159, 5.0f } } },
        { "Delay", InsertDelay, { { 175, 180.0f } } },
        // Free times: a line shorter than the stretches the delay reads at once, with a
        // resonant band pass in a loud feedback loop; a longer one with a low pass.
        { "Delay, 1 ms", InsertDelay, { { 176, 3.0f }, { 175, 1.0f }, { 173, 2.0f }, { 172, 80.0f }, { 170, 90.0f }, { 174, 60.0f } } },
        { "Delay, 180 ms", InsertDelay, { { 176, 3.0f }, { 175, 180.0f }, { 173, 1.0f }, { 171, 900.0f }, { 174, -40.0f } } },
        { "Reverb", InsertReverb, {} },
        { "Chorus", InsertChorus, {} },
        { "Bit Crusher", InsertBitCrusher, { { 205, 30.0f } } },
        { "Dynamics 1", InsertDynamics1, {} },
        { "Dynamics 2", InsertDynamics2, {} },
        { "Filter", InsertFilter, { { 258, 50.0f } } },
    };
    BrumveltParameterManager manager { nullptr };
    manager.buildParameters();
    for (double rate : { 44100.0, 96000.0 })
    {
        SampleRateConstants constants (rate);
        const auto inL = testSignal (rate, 1), inR = testSignal (rate, 2);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << rate << " Hz");
            auto reference = prepared (c.type, constants, manager, c.quality, c.settings);
            const auto expected = render (*reference, inL, inR, 512);
            for (int block : { 1, 7, 64, 0 })
            {
                auto effect = prepared (c.type, constants, manager, c.quality, c.settings);
                const auto got = render (*effect, inL, inR, block);
                EXPECT_EQ (firstDifference (got.left, expected.left), -1) << "left, blocks of " << block;
                EXPECT_EQ (firstDifference (got.right, expected.right), -1) << "right, blocks of " << block;
            }
        }
    }
}
