#pragma once

#include "engine/voices/MetallicShaper.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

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
    void setHighPasses (const MetallicShaper::HighPass& upper, const MetallicShaper::HighPass& lower) noexcept
    {
        const MetallicShaper::HighPass* h[2] = { &upper, &lower };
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

    // From the curve ratios and drives of both lanes, the high-passed integrators
    // (L of the upper path, W of the lower one).
    void integrate (const double (&ratio)[2], const double (&drive)[2], double (&out)[2]) noexcept
    {
#if defined(__SSE2__)
        const __m128d d = _mm_loadu_pd (drive);
        // f = -k d (r - 1)
        const __m128d f = _mm_mul_pd (_mm_mul_pd (_mm_load_pd (negativeDepth), d),
                                      _mm_sub_pd (_mm_loadu_pd (ratio), _mm_set1_pd (1.0)));
        const __m128d d2 = _mm_mul_pd (d, d);
        __m128d v = _mm_add_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (_mm_mul_pd (_mm_set1_pd (0.01), d2), d2),
                                                        _mm_mul_pd (_mm_set1_pd (0.05), d)),
                                            _mm_mul_pd (_mm_load_pd (keep), _mm_load_pd (integrator))),
                                _mm_mul_pd (_mm_set1_pd (0.7), f));
        const __m128d negative = _mm_cmplt_pd (v, _mm_setzero_pd());
        v = _mm_or_pd (_mm_and_pd (negative, _mm_mul_pd (v, _mm_set1_pd (0.1))), _mm_andnot_pd (negative, v));
        _mm_store_pd (integrator, v);

        const __m128d x = _mm_mul_pd (_mm_load_pd (scale), v);
        const __m128d px1 = _mm_load_pd (x1), py1 = _mm_load_pd (y1);
        const __m128d y = _mm_sub_pd (_mm_sub_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (_mm_load_pd (b0), x),
                                                                          _mm_mul_pd (_mm_load_pd (b1), px1)),
                                                              _mm_mul_pd (_mm_load_pd (b2), _mm_load_pd (x2))),
                                                  _mm_mul_pd (_mm_load_pd (a1), py1)),
                                      _mm_mul_pd (_mm_load_pd (a2), _mm_load_pd (y2)));
        _mm_store_pd (x2, px1);
        _mm_store_pd (x1, x);
        _mm_store_pd (y2, py1);
        _mm_store_pd (y1, y);
        _mm_storeu_pd (out, y);
#else
        for (int k = 0; k < 2; ++k)
        {
            const double f = negativeDepth[k] * drive[k] * (ratio[k] - 1.0);
            const double d2 = drive[k] * drive[k];
            double v = 0.01 * d2 * d2 + 0.05 * drive[k] + keep[k] * integrator[k] + 0.7 * f;

            if (v < 0.0)
                v *= 0.1;

            integrator[k] = v;
            const double x = scale[k] * v;
            const double y = b0[k] * x + b1[k] * x1[k] + b2[k] * x2[k] - a1[k] * y1[k] - a2[k] * y2[k];
            x2[k] = x1[k];
            x1[k] = x;
            y2[k] = y1[k];
            y1[k] = y;
            out[k] = y;
        }
#endif
    }

    // integrate over count sub-samples, the state held in registers meanwhile: ratio, drive
    // and out hold one pair per sub-sample (upper lane first).
    void integrateStretch (const double* ratio, const double* drive, double* out, int count) noexcept
    {
#if defined(__SSE2__)
        const __m128d one = _mm_set1_pd (1.0), c001 = _mm_set1_pd (0.01), c005 = _mm_set1_pd (0.05);
        const __m128d c07 = _mm_set1_pd (0.7), c01 = _mm_set1_pd (0.1), zero = _mm_setzero_pd();
        const __m128d nd = _mm_load_pd (negativeDepth), kp = _mm_load_pd (keep), sc = _mm_load_pd (scale);
        const __m128d cb0 = _mm_load_pd (b0), cb1 = _mm_load_pd (b1), cb2 = _mm_load_pd (b2);
        const __m128d ca1 = _mm_load_pd (a1), ca2 = _mm_load_pd (a2);
        __m128d integ = _mm_load_pd (integrator);
        __m128d px1 = _mm_load_pd (x1), px2 = _mm_load_pd (x2), py1 = _mm_load_pd (y1), py2 = _mm_load_pd (y2);

        for (int j = 0; j < count; ++j)
        {
            const __m128d d = _mm_loadu_pd (drive + 2 * j);
            const __m128d f = _mm_mul_pd (_mm_mul_pd (nd, d), _mm_sub_pd (_mm_loadu_pd (ratio + 2 * j), one));
            const __m128d d2 = _mm_mul_pd (d, d);
            __m128d v = _mm_add_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (_mm_mul_pd (c001, d2), d2), _mm_mul_pd (c005, d)),
                                                _mm_mul_pd (kp, integ)),
                                    _mm_mul_pd (c07, f));
            const __m128d negative = _mm_cmplt_pd (v, zero);
            v = _mm_or_pd (_mm_and_pd (negative, _mm_mul_pd (v, c01)), _mm_andnot_pd (negative, v));
            integ = v;

            const __m128d x = _mm_mul_pd (sc, v);
            const __m128d y = _mm_sub_pd (_mm_sub_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (cb0, x), _mm_mul_pd (cb1, px1)),
                                                                  _mm_mul_pd (cb2, px2)),
                                                      _mm_mul_pd (ca1, py1)),
                                          _mm_mul_pd (ca2, py2));
            px2 = px1;
            px1 = x;
            py2 = py1;
            py1 = y;
            _mm_storeu_pd (out + 2 * j, y);
        }

        _mm_store_pd (integrator, integ);
        _mm_store_pd (x1, px1);
        _mm_store_pd (x2, px2);
        _mm_store_pd (y1, py1);
        _mm_store_pd (y2, py2);
#else
        for (int j = 0; j < count; ++j)
        {
            const double r[2] = { ratio[2 * j], ratio[2 * j + 1] };
            const double d[2] = { drive[2 * j], drive[2 * j + 1] };
            double y[2];
            integrate (r, d, y);
            out[2 * j] = y[0];
            out[2 * j + 1] = y[1];
        }
#endif
    }

private:
    void clearHistories() noexcept
    {
        for (int k = 0; k < 2; ++k)
            x1[k] = x2[k] = y1[k] = y2[k] = 0.0;
    }
};
