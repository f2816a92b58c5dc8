#pragma once

#include "dsp/Simd.h"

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
    void prepare() { updateCoefficient(); }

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
        // Many moving values go two at a time through all of them; a few alone.
        uint64_t beyondFour = moving;
        for (int k = 0; k < 4; ++k)
            beyondFour &= beyondFour - 1;
        if (beyondFour != 0)
            moving = stepAll();
        else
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
    // n steps, as step() n times; returns the values that moved in any of them.
    uint64_t advance (int n) noexcept
    {
        if (settled || n <= 0)
            return 0;
        if (count > maxMasked)
        {
            for (int k = 0; k < n && ! settled; ++k)
                step();
            return ~uint64_t { 0 };
        }
        // Each value follows its own target alone, so they run one pair after another,
        // each until both of it rest or the n steps are done.
        double* c = current.data();
        const double* t = target.data();
        uint64_t movedAny = 0, movedLast = 0;
        int i = 0;
        const simd::Double2 s (stepSize);
        for (; i + 2 <= count; i += 2)
        {
            if (((moving >> i) & 3) == 0)
                continue;
            simd::Double2 x = simd::Double2::load_unaligned (c + i);
            const simd::Double2 goal = simd::Double2::load_unaligned (t + i);
            simd::Double2::batch_bool_type still (true), any (false); // lanes that moved in the last step / in any step
            for (int k = 0; k < n; ++k)
            {
                const simd::Double2 next = x - (x - goal) * s;
                still = next != x;
                x = next;
                any = any || still;
                if (! xsimd::any (still))
                    break;
            }
            x.store_unaligned (c + i);
            movedAny |= (uint64_t) simd::laneBits (any) << i;
            movedLast |= (uint64_t) simd::laneBits (still) << i;
        }
        for (; i < count; ++i)
        {
            if (((moving >> i) & 1) == 0)
                continue;
            double x = c[i];
            const double goal = t[i];
            bool still = true;
            for (int k = 0; k < n; ++k)
            {
                const double next = x - (x - goal) * stepSize;
                still = ! (next == x);
                x = next;
                if (! still)
                    break;
                movedAny |= uint64_t { 1 } << i;
            }
            c[i] = x;
            if (still)
                movedLast |= uint64_t { 1 } << i;
        }
        moving = movedLast;
        settled = moving == 0;
        return movedAny;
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
    double getStepSize() const noexcept { return stepSize; }
    int getNumValues() const noexcept { return count; }

private:
    const SampleRateConstants* rateConstants;
    int count;
    std::vector<double> current, target;
    double stepSize = 0.002;

    static constexpr int maxMasked = 64;
    uint64_t all() const noexcept { return count >= maxMasked ? ~uint64_t { 0 } : (uint64_t { 1 } << count) - 1; }
    void markMoving (int i) noexcept
    {
        if (i < maxMasked)
            moving |= uint64_t { 1 } << i;
    }
    // Every value one step, two at a time: a value that rests gives back its own bits
    // when stepped again (same value, target and step size), so stepping the resting ones
    // too changes nothing. Returns the values that moved.
    uint64_t stepAll() noexcept
    {
        double* c = current.data();
        const double* t = target.data();
        uint64_t moved = 0;
        int i = 0;
        const simd::Double2 s (stepSize);
        for (; i + 2 <= count; i += 2)
        {
            const simd::Double2 before = simd::Double2::load_unaligned (c + i);
            const simd::Double2 after = before - (before - simd::Double2::load_unaligned (t + i)) * s;
            after.store_unaligned (c + i);
            moved |= (uint64_t) simd::laneBits (after != before) << i;
        }
        for (; i < count; ++i)
        {
            const double before = c[i];
            c[i] = before - (before - t[i]) * stepSize;
            if (! (c[i] == before))
                moved |= uint64_t { 1 } << i;
        }
        return moved;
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
