#pragma once

#include <cstddef>
#include <vector>

class SampleRateConstants;

// A set of values that follow their targets exponentially, one step per sample.
class ValueSmoother
{
public:
    ValueSmoother (const SampleRateConstants& constants, int count);

    // Recomputes the step from the current rate (0.002 at 44.1 kHz).
    void updateCoefficient();

    void step() noexcept
    {
        for (int i = 0; i < count; ++i)
            current[(size_t) i] -= (current[(size_t) i] - target[(size_t) i]) * stepSize;
    }

    // One value only (stages that advance their values at different moments).
    double stepValue (int i) noexcept
    {
        auto& c = current[(size_t) i];
        c -= (c - target[(size_t) i]) * stepSize;
        return c;
    }

    void snap() noexcept { current = target; }
    void setTarget (int i, double v) noexcept { target[(size_t) i] = v; }
    double getTarget (int i) const noexcept { return target[(size_t) i]; }
    double get (int i) const noexcept { return current[(size_t) i]; }

    const SampleRateConstants* rateConstants;
    int count;
    std::vector<double> current, target;
    double factor = 1.0;
    double baseCoefficient = 0.002;
    double stepSize = 0.002;
};
