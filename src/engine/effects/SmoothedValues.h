#pragma once

#include "engine/dsp/ValueSmoother.h"

#include <cstdint>

namespace effects
{
// A ValueSmoother whose values are stepped one by one. Each value follows its target
// exactly as in ValueSmoother::step (the step of a value depends on that value alone), but
// a value whose step left it unchanged rests until its target or the step size changes,
// while the others glide on: one heading for 0 takes seconds through the denormals before
// it stops moving, and would keep every other value of a shared smoother stepping.
class SmoothedValues
{
public:
    // At most 32 values.
    SmoothedValues (const SampleRateConstants& constants, int count)
        : values (constants, count), all (count >= 32 ? ~0u : (1u << count) - 1u)
    {
    }

    void updateCoefficient()
    {
        values.updateCoefficient();
        moving = all;
    }

    void snap() noexcept
    {
        values.snap();
        moving = all;
    }

    void setTarget (int i, double target) noexcept
    {
        values.setTarget (i, target);
        moving |= 1u << i;
    }

    // One step of every value that may still move.
    void step() noexcept
    {
        for (uint32_t m = moving; m != 0; m &= m - 1)
        {
            const int i = lowestBit (m);
            const double before = values.get (i);
            if (values.stepValue (i) == before)
                moving &= ~(1u << i);
        }
    }

    // After step(): none of the values moved in it.
    bool isSettled() const noexcept { return moving == 0; }
    // After step(): bit i set when value i moved in it.
    uint32_t movedMask() const noexcept { return moving; }
    double get (int i) const noexcept { return values.get (i); }
    double getTarget (int i) const noexcept { return values.getTarget (i); }

private:
    static int lowestBit (uint32_t m) noexcept
    {
#if defined(__GNUC__)
        return __builtin_ctz (m);
#else
        int i = 0;
        while ((m & 1u) == 0)
        {
            m >>= 1;
            ++i;
        }
        return i;
#endif
    }

    ValueSmoother values;
    uint32_t all;
    uint32_t moving = all;
};
} // namespace effects
