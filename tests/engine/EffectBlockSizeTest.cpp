// Every insert renders the same bits whatever the block size it is handed.
#include "engine/effects/InsertBitCrusher.h"
#include "engine/effects/InsertChorus.h"
#include "engine/effects/InsertDelay.h"
#include "engine/effects/InsertDynamics.h"
#include "engine/effects/InsertEQ.h"
#include "engine/effects/InsertFilter.h"
#include "engine/effects/InsertReverb.h"
#include "engine/effects/OverloadDistortion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
struct Setting
{
    int row;
    double value, normalised;
    int item;
};

struct Case
{
    const char* name;
    int type;
    std::vector<Setting> settings;
};

std::unique_ptr<InsertEffect> makeEffect (int type, const SampleRateConstants& rc)
{
    switch (type)
    {
        case InsertDistortion: return std::make_unique<effects::OverloadDistortion> (rc);
        case InsertEQ1: case InsertEQ2: return std::make_unique<effects::InsertEQ> (rc, type);
        case InsertDelay: return std::make_unique<effects::InsertDelay> (rc);
        case InsertReverb: return std::make_unique<effects::InsertReverb> (rc);
        case InsertChorus: return std::make_unique<effects::InsertChorus> (rc);
        case InsertBitCrusher: return std::make_unique<effects::InsertBitCrusher> (rc);
        case InsertFilter: return std::make_unique<effects::InsertFilter> (rc);
        default: return std::make_unique<effects::InsertDynamics> (rc, type);
    }
}

// Noise bursts of changing level with silences long enough for the idle paths between them.
std::vector<double> input (int channel, int length, double rate)
{
    std::mt19937 rng (17u + (uint32_t) channel);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::vector<double> x ((size_t) length, 0.0);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const bool sounding = t < 0.15 || (t > 0.5 && t < 0.55) || (t > 1.1 && t < 1.12);
        x[(size_t) i] = sounding ? u (rng) * (0.2 + 0.8 * t) : 0.0;
    }
    return x;
}

std::vector<double> render (const Case& c, double rate, int block)
{
    SampleRateConstants rc (rate);
    auto fx = makeEffect (c.type, rc);
    fx->setProcessingQuality (3);
    for (const auto& s : c.settings)
    {
        auto r = ParameterReading::make (1000 + s.row, s.value, s.normalised, s.item, s.normalised > 0.5);
        r.row = s.row;
        fx->parameterChanged (r);
    }
    fx->prepare (rc, block);
    const int length = (int) (1.3 * rate);
    auto left = input (0, length, rate), right = input (1, length, rate);
    for (int start = 0; start < length; start += block)
        fx->process (left.data() + start, right.data() + start, std::min (block, length - start));
    left.insert (left.end(), right.begin(), right.end());
    return left;
}
} // namespace

TEST (EffectBlockSize, EveryBlockSizeRendersTheSameBits)
{
    const Case cases[] {
        { "reverb", InsertReverb, { { 5, 0.0, 1.0, 0 }, { 10, 0.0, 0.7, 0 }, { 8, 0.0, 0.8, 0 }, { 12, 0.0, 0.7, 0 } } },
        { "chorus", InsertChorus, { { 2, 0.0, 0.8, 0 }, { 3, 0.0, 0.6, 0 }, { 5, 0.0, 0.6, 0 }, { 10, 0.0, 0.5, 0 } } },
        { "bit crusher", InsertBitCrusher, { { 1, 0.0, 0.0, 8 }, { 3, 0.0, 1.0, 0 }, { 5, 0.0, 0.6, 0 }, { 6, 0.0, 0.3, 0 }, { 9, 0.0, 1.0, 0 } } },
        { "distortion", InsertDistortion, { { 2, 0.0, 0.6, 0 }, { 3, 0.0, 1.0, 0 }, { 4, 700.0, 0.4, 0 }, { 5, 1.5, 0.5, 0 },
                                            { 6, 0.0, 0.4, 0 }, { 7, 0.0, 0.7, 0 }, { 8, 0.0, 0.3, 0 }, { 9, -3.0, 0.4, 0 },
                                            { 10, -6.0, 0.4, 0 }, { 11, 0.0, 1.0, 0 } } },
        { "delay", InsertDelay, { { 1, 0.0, 0.6, 0 } } },
        { "filter", InsertFilter, {} },
        { "eq", InsertEQ1, {} },
        { "dynamics", InsertDynamics1, { { 1, 1.0, 1.0, 1 }, { 3, -30.0, 0.2, 0 }, { 4, 20.0, 0.4, 0 }, { 11, 0.0, 1.0, 0 } } },
    };
    for (const auto& c : cases)
        for (double rate : { 44100.0, 48000.0 })
        {
            const auto reference = render (c, rate, 512);
            EXPECT_TRUE (std::any_of (reference.begin(), reference.end(), [] (double v) { return v != 0.0; })) << c.name;
            for (int block : { 1, 7, 64 })
            {
                const auto got = render (c, rate, block);
                ASSERT_EQ (got.size(), reference.size());
                size_t i = 0;
                while (i < got.size() && std::memcmp (&got[i], &reference[i], sizeof (double)) == 0)
                    ++i;
                EXPECT_EQ (i, got.size()) << c.name << " at " << rate << " in blocks of " << block << ": first difference at " << i;
            }
        }
}
