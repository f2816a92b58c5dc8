#pragma once

#include "dsp/StereoPair.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// One 2x IIR half-band stage: two first-order allpass branches in z^-2 (polyphase
// A(z^2) + z^-1 B(z^2)). Used for up- and downsampling by every oversampler.
class HalfBandStage
{
public:
    static constexpr double coefficientA = 0.138024994073021;
    static constexpr double coefficientB = 0.5846832574873193;

    struct Branch
    {
        double a, xPrev = 0.0, yPrev = 0.0;
        double step (double x) noexcept
        {
            const double y = a * (x - yPrev) + xPrev;
            xPrev = x;
            yPrev = y;
            return y;
        }
    };

    // One input into two outputs (gain 2 included).
    void up (double u, double& first, double& second) noexcept
    {
        first = branchA.step (u);
        second = branchB.step (u);
    }

    // Takes one higher-rate input; returns true (with the output) after every second.
    bool push (double x, double& out) noexcept
    {
        if (phase == 0)
        {
            branchB.step (x);
            phase = 1;
            return false;
        }
        branchA.step (x);
        phase = 0;
        out = (branchA.yPrev + branchB.yPrev) * 0.5;
        return true;
    }

    double down (double first, double second) noexcept
    {
        double y = 0.0;
        push (first, y);
        push (second, y);
        return y;
    }

    // up() on in[0 .. n) into out[0 .. 2n), and down() on in[0 .. 2n) into out[0 .. n):
    // the two branches step side by side in the lanes of one register, each lane doing
    // its own branch's operations in the same order, so the bits are those of the calls.
    void up (const double* in, double* out, int n) noexcept
    {
#if defined(__SSE2__)
        const __m128d a = _mm_set_pd (branchB.a, branchA.a);   // lane 0 branch A, lane 1 B
        __m128d xPrev = _mm_set_pd (branchB.xPrev, branchA.xPrev);
        __m128d yPrev = _mm_set_pd (branchB.yPrev, branchA.yPrev);
        for (int i = 0; i < n; ++i)
        {
            const __m128d x = _mm_set1_pd (in[i]);
            const __m128d y = _mm_add_pd (_mm_mul_pd (a, _mm_sub_pd (x, yPrev)), xPrev);
            xPrev = x;
            yPrev = y;
            _mm_storeu_pd (out + 2 * i, y);
        }
        branchA.xPrev = _mm_cvtsd_f64 (xPrev);
        branchB.xPrev = _mm_cvtsd_f64 (_mm_unpackhi_pd (xPrev, xPrev));
        branchA.yPrev = _mm_cvtsd_f64 (yPrev);
        branchB.yPrev = _mm_cvtsd_f64 (_mm_unpackhi_pd (yPrev, yPrev));
#else
        for (int i = 0; i < n; ++i)
            up (in[i], out[2 * i], out[2 * i + 1]);
#endif
    }

    void down (const double* in, double* out, int n) noexcept
    {
#if defined(__SSE2__)
        if (phase == 0)
        {
            // The first input of a pair goes to branch B, the second to branch A.
            const __m128d a = _mm_set_pd (branchA.a, branchB.a);   // lane 0 branch B, lane 1 A
            __m128d xPrev = _mm_set_pd (branchA.xPrev, branchB.xPrev);
            __m128d yPrev = _mm_set_pd (branchA.yPrev, branchB.yPrev);
            const __m128d half = _mm_set_sd (0.5);
            for (int i = 0; i < n; ++i)
            {
                const __m128d x = _mm_loadu_pd (in + 2 * i);
                const __m128d y = _mm_add_pd (_mm_mul_pd (a, _mm_sub_pd (x, yPrev)), xPrev);
                xPrev = x;
                yPrev = y;
                // (A + B) * 0.5 with A first, as push() adds them.
                out[i] = _mm_cvtsd_f64 (_mm_mul_sd (_mm_add_sd (_mm_unpackhi_pd (y, y), y), half));
            }
            branchB.xPrev = _mm_cvtsd_f64 (xPrev);
            branchA.xPrev = _mm_cvtsd_f64 (_mm_unpackhi_pd (xPrev, xPrev));
            branchB.yPrev = _mm_cvtsd_f64 (yPrev);
            branchA.yPrev = _mm_cvtsd_f64 (_mm_unpackhi_pd (yPrev, yPrev));
            return;
        }
#endif
        for (int i = 0; i < n; ++i)
            out[i] = down (in[2 * i], in[2 * i + 1]);
    }

    void reset() noexcept { phase = 0; branchA.xPrev = branchA.yPrev = branchB.xPrev = branchB.yPrev = 0.0; }

    int phase = 0;
    Branch branchA { coefficientA };
    Branch branchB { coefficientB };
};

// Two HalfBandStages, left and right, in the lanes of StereoPairs: the same steps in the
// same order, so each lane gives the bits of its own HalfBandStage. down() takes the two
// higher-rate inputs together (a HalfBandStage fed only through down()).
struct StereoHalfBandStage
{
    StereoPair aX = StereoPair::zero(), aY = StereoPair::zero();
    StereoPair bX = StereoPair::zero(), bY = StereoPair::zero();

    static StereoPair step (StereoPair a, StereoPair x, StereoPair& xPrev, StereoPair& yPrev) noexcept
    {
        const StereoPair y = a * (x - yPrev) + xPrev;
        xPrev = x;
        yPrev = y;
        return y;
    }

    void up (StereoPair u, StereoPair& first, StereoPair& second) noexcept
    {
        first = step (StereoPair::both (HalfBandStage::coefficientA), u, aX, aY);
        second = step (StereoPair::both (HalfBandStage::coefficientB), u, bX, bY);
    }

    StereoPair down (StereoPair first, StereoPair second) noexcept
    {
        step (StereoPair::both (HalfBandStage::coefficientB), first, bX, bY);
        step (StereoPair::both (HalfBandStage::coefficientA), second, aX, aY);
        return (aY + bY) * StereoPair::both (0.5);
    }

    void reset() noexcept { aX = aY = bX = bY = StereoPair::zero(); }
};
