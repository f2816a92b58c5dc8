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

    // A step that moved no value would move none the next time either (same inputs), so
    // after one such step the values rest until a target, the step size or a value changes.
    void step() noexcept
    {
        if (settled)
            return;
        bool moved = false;
        for (int i = 0; i < count; ++i)
        {
            auto& c = current[(size_t) i];
            const double before = c;
            c -= (c - target[(size_t) i]) * stepSize;
            moved = moved || ! (c == before);
        }
        settled = ! moved;
    }

    // One value only (stages that advance their values at different moments).
    double stepValue (int i) noexcept
    {
        settled = false;
        auto& c = current[(size_t) i];
        c -= (c - target[(size_t) i]) * stepSize;
        return c;
    }

    void snap() noexcept { current = target; settled = false; }
    void setTarget (int i, double v) noexcept { target[(size_t) i] = v; settled = false; }
    bool isSettled() const noexcept { return settled; }
    double getTarget (int i) const noexcept { return target[(size_t) i]; }
    double get (int i) const noexcept { return current[(size_t) i]; }

    const SampleRateConstants* rateConstants;
    int count;
    std::vector<double> current, target;
    double factor = 1.0;
    double baseCoefficient = 0.002;
    double stepSize = 0.002;

private:
    bool settled = false;
};
