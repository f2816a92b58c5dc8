#pragma once

#include "engine/voices/MetallicShaper.h"

#include "dsp/Simd.h"

// Two metallic shapers stepped together (the cymbal's upper path in lane 0, its lower
// path in lane 1): steps 1-3 of MetallicShaper::integrateRatio, each lane doing exactly
// the operations of the single shaper in the same order, so either lane gives the bits
// a MetallicShaper of its own would.
struct MetallicShaperPair
{
    alignas (16) double integrator[2] {};
    alignas (16) double negativeDepth[2] {};
    alignas (16) double keep[2] {}, scale[2] {};
    alignas (16) double b0[2] {}, b1[2] {}, b2[2] {}, a1[2] {}, a2[2] {};
    alignas (16) double x1[2] {}, x2[2] {}, y1[2] {}, y2[2] {};

    void setDepths (double upperDepth, double lowerDepth) noexcept
    {
        negativeDepth[0] = -upperDepth;
        negativeDepth[1] = -lowerDepth;
    }

    // Takes the coefficients of two designed high-passes; their histories start at zero.
    void setHighPasses (const brumvelt_voices::Biquad& upper, const brumvelt_voices::Biquad& lower) noexcept
    {
        const brumvelt_voices::Biquad* h[2] = { &upper, &lower };
        for (int k = 0; k < 2; ++k)
        {
            b0[k] = h[k]->b0;
            b1[k] = h[k]->b1;
            b2[k] = h[k]->b2;
            a1[k] = h[k]->a1;
            a2[k] = h[k]->a2;
        }
        clearHistories();
    }

    void setFactors (MetallicShaper::Factors upper, MetallicShaper::Factors lower) noexcept
    {
        keep[0] = upper.keep;
        keep[1] = lower.keep;
        scale[0] = upper.scale;
        scale[1] = lower.scale;
    }

    void reset() noexcept
    {
        integrator[0] = integrator[1] = 0.0;
        clearHistories();
    }

    // From the curve ratios and drives of both lanes, the high-passed integrators (L of the
    // upper path, W of the lower one), over count sub-samples, the state held in registers
    // meanwhile: ratio, drive and out hold one pair per sub-sample (upper lane first).
    void integrateStretch (const double* ratio, const double* drive, double* out, int count) noexcept
    {
        using simd::Double2;
        const Double2 one (1.0), quartic (0.01), linear (0.05), curveWeight (0.7), negativeLeak (0.1), zero (0.0);
        const Double2 nd = load (negativeDepth), kp = load (keep), sc = load (scale);
        const Double2 cb0 = load (b0), cb1 = load (b1), cb2 = load (b2), ca1 = load (a1), ca2 = load (a2);
        Double2 integ = load (integrator);
        Double2 px1 = load (x1), px2 = load (x2), py1 = load (y1), py2 = load (y2);

        for (int j = 0; j < count; ++j)
        {
            const Double2 d = Double2::load_unaligned (drive + 2 * j);
            // f = -k d (r - 1)
            const Double2 f = nd * d * (Double2::load_unaligned (ratio + 2 * j) - one);
            const Double2 d2 = d * d;
            const Double2 v = kp * integ + (quartic * d2 * d2 + linear * d + curveWeight * f);
            // Negative sums are rare: a predicted branch keeps the cut off the chain.
            integ = v;
            if (xsimd::any (v < zero))
                integ = xsimd::select (v < zero, v * negativeLeak, v);

            const Double2 x = sc * integ;
            const Double2 y = (cb0 * x + cb1 * px1 + cb2 * px2 - ca2 * py2) - ca1 * py1;
            px2 = px1;
            px1 = x;
            py2 = py1;
            py1 = y;
            y.store_unaligned (out + 2 * j);
        }

        integ.store_aligned (integrator);
        px1.store_aligned (x1);
        px2.store_aligned (x2);
        py1.store_aligned (y1);
        py2.store_aligned (y2);
    }

private:
    static simd::Double2 load (const double* p) noexcept { return simd::Double2::load_aligned (p); }

    void clearHistories() noexcept
    {
        for (int k = 0; k < 2; ++k)
            x1[k] = x2[k] = y1[k] = y2[k] = 0.0;
    }
};
