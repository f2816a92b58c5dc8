/*
 * Runs ten insert effects in shuffled series order and checks that no sample turns infinite or
 * NaN. The effects sit in a vector indexed by type number and are prepared and reset once per
 * sample rate. Each of the 200 trials then changes one parameter per effect, refills the buffers
 * with noise and passes them in place through the shuffled slots. Effect state carries over from
 * trial to trial, while the audio starts afresh.
 */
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
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace
{
// The push order is the type numbering: the test indexes this vector by type and expects getType()
// to equal the index.
std::vector<std::unique_ptr<InsertEffect>> makeAll (const SampleRateConstants& rc)
{
    std::vector<std::unique_ptr<InsertEffect>> e;
    e.push_back (std::make_unique<effects::OverloadDistortion> (rc));
    e.push_back (std::make_unique<effects::InsertEQ> (rc, InsertEQ1));
    e.push_back (std::make_unique<effects::InsertEQ> (rc, InsertEQ2));
    e.push_back (std::make_unique<effects::InsertDelay> (rc));
    e.push_back (std::make_unique<effects::InsertReverb> (rc));
    e.push_back (std::make_unique<effects::InsertChorus> (rc));
    e.push_back (std::make_unique<effects::InsertBitCrusher> (rc));
    e.push_back (std::make_unique<effects::InsertDynamics> (rc, InsertDynamics1));
    e.push_back (std::make_unique<effects::InsertDynamics> (rc, InsertDynamics2));
    e.push_back (std::make_unique<effects::InsertFilter> (rc));
    return e;
}

// A parameter id's reading with consistent value, normalised and item readings.
ParameterReading randomReading (int type, int row, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u (0.0, 1.0);
    const double n = u (rng);
    const int first = getInsertEffectFirstId (type);
    // Real values (Hz, ms, dB, metres, ratios) inside a span every range shares a part of.
    const double value = 1.0 + n * 19.0;
    // The integer reading runs from 0 to 3. As an example, n = 0.75 gives the value 15.25 and a
    // switch that is on.
    auto r = ParameterReading::make (first + row, value, n, (int) (u (rng) * 4.0), n > 0.5);
    r.row = row;
    return r;
}
} // namespace

TEST (EffectChain, EveryTypeAndOrderStaysFinite)
{
    std::mt19937 rng (77);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SampleRateConstants rc (rate);
        auto all = makeAll (rc);
        for (int t = 0; t < numInsertEffects; ++t)
        {
            EXPECT_EQ (all[(size_t) t]->getType(), t);
            all[(size_t) t]->prepare (rc, 512);
            all[(size_t) t]->reset();
        }
        std::vector<int> order (10);
        std::iota (order.begin(), order.end(), 0);
        std::vector<double> l (512), r (512);
        for (int trial = 0; trial < 200; ++trial)
        {
            std::shuffle (order.begin(), order.end(), rng);
            for (int t = 0; t < numInsertEffects; ++t)
            {
                auto& e = *all[(size_t) t];
                // A type's ids end where the next type's begin; the last type has no successor, so
                // 270 closes its range. The row drawn below lies between 1 and rows - 1: with 12
                // rows and a scaled draw of 0.5 it is 1 + (int) 5.5 = 6.
                const int rows = (t == numInsertEffects - 1 ? 270 : getInsertEffectFirstId (t + 1)) - getInsertEffectFirstId (t);
                e.parameterChanged (randomReading (t, 1 + (int) ((u (rng) + 1.0) * 0.5 * (rows - 1)), rng));
                e.setTempo (20.0 + 979.0 * (u (rng) + 1.0) * 0.5);
                e.setProcessingQuality (trial % 4);
                e.instrumentTriggered (trial % 7);
            }
            for (auto& v : l) v = u (rng);
            for (auto& v : r) v = u (rng);
            for (int slot = 0; slot < 10; ++slot)
            {
                all[(size_t) order[(size_t) slot]]->process (l.data(), r.data(), 512);
                // Checking after each slot lets the message name the effect whose output first
                // went wrong.
                for (size_t i = 0; i < l.size(); ++i)
                    ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << "type " << order[(size_t) slot] << " trial " << trial;
            }
        }
    }
}
