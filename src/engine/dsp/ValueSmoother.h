#pragma once

#include <cstddef>
#include <cstdint>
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
    // The same holds for each value alone: one that did not move rests, and the others
    // step on without it.
    void step() noexcept
    {
        if (settled)
            return;
        if (count > maxMasked)
        {
            bool moved = false;
            for (int i = 0; i < count; ++i)
            {
                auto& c = current[(size_t) i];
                const double before = c;
                c -= (c - target[(size_t) i]) * stepSize;
                moved = moved || ! (c == before);
            }
            settled = ! moved;
            return;
        }
        for (uint64_t m = moving; m != 0; m &= m - 1)
        {
            const int i = lowestBit (m);
            auto& c = current[(size_t) i];
            const double before = c;
            c -= (c - target[(size_t) i]) * stepSize;
            if (c == before)
                moving &= ~(uint64_t { 1 } << i);
        }
        settled = moving == 0;
    }
    // One value only (stages that advance their values at different moments).
    double stepValue (int i) noexcept
    {
        settled = false;
        markMoving (i);
        auto& c = current[(size_t) i];
        c -= (c - target[(size_t) i]) * stepSize;
        return c;
    }

    void snap() noexcept { current = target; settled = false; moving = all(); }
    void setTarget (int i, double v) noexcept { target[(size_t) i] = v; settled = false; markMoving (i); }
    bool isSettled() const noexcept { return settled; }
    // After step(): bit i set when value i moved in it (every bit for sets past 64 values).
    uint64_t movedMask() const noexcept { return count > maxMasked ? ~uint64_t { 0 } : (settled ? 0 : moving); }
    double getTarget (int i) const noexcept { return target[(size_t) i]; }
    double get (int i) const noexcept { return current[(size_t) i]; }

    const SampleRateConstants* rateConstants;
    int count;
    std::vector<double> current, target;
    double factor = 1.0;
    double baseCoefficient = 0.002;
    double stepSize = 0.002;

private:
    static constexpr int maxMasked = 64;
    uint64_t all() const noexcept { return count >= maxMasked ? ~uint64_t { 0 } : (uint64_t { 1 } << count) - 1; }
    void markMoving (int i) noexcept
    {
        if (i < maxMasked)
            moving |= uint64_t { 1 } << i;
    }
    static int lowestBit (uint64_t m) noexcept
    {
#if defined(__GNUC__)
        return __builtin_ctzll (m);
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

    bool settled = false;
    // Values that may still move in the next step (when count <= maxMasked).
    uint64_t moving = ~uint64_t { 0 };
};
