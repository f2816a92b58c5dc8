#include "engine/SampleRateConstants.h"
#include "engine/dsp/ValueSmoother.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Every value stepped every sample until none moves: what the smoother's values must
// match bit for bit, whichever values it leaves resting.
struct PlainSmoother
{
    std::vector<double> current, target;
    double stepSize;
    bool settled = false;

    void step()
    {
        if (settled)
            return;
        bool moved = false;
        for (size_t i = 0; i < current.size(); ++i)
        {
            const double before = current[i];
            current[i] -= (current[i] - target[i]) * stepSize;
            moved = moved || ! (current[i] == before);
        }
        settled = ! moved;
    }
};

bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

TEST (ValueSmootherExactness, RestingValuesMatchSteppingEveryValue)
{
    SampleRateConstants constants (48000.0);
    // Targets set at given samples: long glides, a value heading for 0 through the
    // denormals, signed zeros, and a retarget while others rest.
    struct Change { int at, index; double target; };
    const Change changes[] = {
        { 0, 0, 1.0 }, { 0, 1, -0.0 }, { 0, 2, 1e-300 }, { 0, 3, 440.0 },
        { 500, 1, 0.0 }, { 3000, 3, 0.25 }, { 9000, 0, -0.0 }, { 20000, 2, 5.0 },
    };
    for (int count : { 4, 13, 70 })
    {
        SCOPED_TRACE (count);
        ValueSmoother s (constants, count);
        PlainSmoother p { std::vector<double> ((size_t) count, 0.0), std::vector<double> ((size_t) count, 0.0), s.stepSize };
        for (int i = 0; i < count; ++i)
        {
            s.setTarget (i, 0.5 * i);
            p.target[(size_t) i] = 0.5 * i;
        }
        for (int n = 0; n < 400000; ++n)
        {
            for (const auto& c : changes)
                if (c.at == n)
                {
                    s.setTarget (c.index, c.target);
                    p.target[(size_t) c.index] = c.target;
                    p.settled = false;
                }
            s.step();
            p.step();
            ASSERT_EQ (s.isSettled(), p.settled) << n;
            for (int i = 0; i < count; ++i)
                ASSERT_TRUE (sameBits (s.get (i), p.current[(size_t) i])) << n << " value " << i;
        }
    }
}
} // namespace
