#include "dsp/SampleRateConstants.h"
#include "dsp/ValueSmoother.h"
#include "support/SameBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

    // Returns the values that moved (bit i for value i; all bits past 64 values).
    uint64_t step()
    {
        if (settled)
            return 0;
        bool moved = false;
        uint64_t mask = 0;
        for (size_t i = 0; i < current.size(); ++i)
        {
            const double before = current[i];
            current[i] -= (current[i] - target[i]) * stepSize;
            if (! (current[i] == before))
            {
                moved = true;
                mask |= uint64_t { 1 } << (i % 64);
            }
        }
        settled = ! moved;
        return current.size() > 64 && moved ? ~uint64_t { 0 } : mask;
    }
};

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
        PlainSmoother p { std::vector<double> ((size_t) count, 0.0), std::vector<double> ((size_t) count, 0.0), s.getStepSize() };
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
            const uint64_t moved = p.step();
            ASSERT_EQ (s.isSettled(), p.settled) << n;
            if (! p.settled)
                ASSERT_EQ (s.movedMask(), moved) << n;
            for (int i = 0; i < count; ++i)
                ASSERT_TRUE (sameBits (s.get (i), p.current[(size_t) i])) << n << " value " << i;
        }
    }
}

// Runs of steps at once (the silent stretches of a strip) against single steps: the same
// values, the same resting state, and every value that moved somewhere in the run.
TEST (ValueSmootherExactness, RunsOfStepsMatchSingleSteps)
{
    SampleRateConstants constants (44100.0);
    struct Change { int at, index; double target; };
    const Change changes[] = {
        { 0, 0, 1.0 }, { 0, 1, -0.0 }, { 0, 2, 1e-300 }, { 0, 3, 440.0 }, { 0, 6, -3.0 },
        { 700, 1, 0.0 }, { 4000, 3, 0.25 }, { 9001, 0, -0.0 }, { 25000, 4, 2.0 }, { 25000, 5, 2.0 },
    };
    for (int count : { 1, 4, 7, 13, 70 })
        for (int run : { 1, 3, 64, 1000, 7777 })
        {
            SCOPED_TRACE (testing::Message() << count << " values, runs of " << run);
            ValueSmoother s (constants, count);
            PlainSmoother p { std::vector<double> ((size_t) count, 0.0), std::vector<double> ((size_t) count, 0.0), s.getStepSize() };
            for (int i = 0; i < count; ++i)
            {
                s.setTarget (i, 0.3 * i);
                p.target[(size_t) i] = 0.3 * i;
            }
            for (int n = 0; n < 420000;)
            {
                // Every change at or before this run's first sample is made first; a run
                // ends before the next change.
                int length = run;
                for (const auto& c : changes)
                    if (c.index < count)
                    {
                        if (c.at == n)
                        {
                            s.setTarget (c.index, c.target);
                            p.target[(size_t) c.index] = c.target;
                            p.settled = false;
                        }
                        else if (c.at > n)
                            length = std::min (length, c.at - n);
                    }
                uint64_t moved = 0, last = 0;
                for (int k = 0; k < length; ++k)
                    moved |= last = p.step();
                const uint64_t got = s.advance (length);
                if (count <= 64)
                    ASSERT_EQ (got, moved) << n;
                else
                    ASSERT_EQ (got & moved, moved) << n;   // past 64 values: all or none
                ASSERT_EQ (s.isSettled(), p.settled) << n;
                if (! p.settled)
                    ASSERT_EQ (s.movedMask(), last) << n;
                for (int i = 0; i < count; ++i)
                    ASSERT_TRUE (sameBits (s.get (i), p.current[(size_t) i])) << n << " value " << i;
                n += length;
            }
        }
}
} // namespace
