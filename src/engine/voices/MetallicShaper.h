#pragma once

#include "engine/voices/BandLimitedPulse.h"
#include "dsp/HalfBandStage.h"
#include "dsp/Simd.h"

#include <cmath>

// The metallic shaper of the hi-hats and the cymbal's upper path: an exponential
// transistor-like curve feeding a leaky integrator, a high-pass biquad and a
// tanh-shaped emphasis. Runs at twice the host rate.
struct MetallicShaper
{
    double integrator = 0.0;
    brumvelt_voices::Biquad highPass;

    void reset() noexcept
    {
        integrator = 0.0;
        highPass.clear();
    }

    // Argument t of the curve for an input u.
    template <typename T>
    static T curveArgument (T u) noexcept { return T (300.0) * u; }

    // Curve term: -k d (t / (exp(t) - 1) - 1), t = 300 u; exact for tiny t, 0 at t = 0.
    static double curve (double u, double drive, double depth) noexcept
    {
        return -depth * drive * (brumvelt_voices::ratioOverExpm1 (curveArgument (u)) - 1.0);
    }

    // Factors of the integrator for a leak and a rate, the same for a whole block.
    struct Factors
    {
        double keep;  // 1 - leak
        double scale; // 192000 / rate
    };

    static Factors factorsFor (double leak, double rate) noexcept { return { 1.0 - leak, 192000.0 / rate }; }

    // Steps 1-3 of the hat shaper from the curve's ratio r: returns the high-passed integrator L.
    double integrateRatio (double r, double drive, double depth, Factors k) noexcept
    {
        return integrateInput (integratorInput (r, drive, depth), k);
    }

    // What a step adds to the kept integrator, from the curve's ratio r and the drive; lane by
    // lane for two steps at once, off the integrator's chain.
    template <typename T>
    static T integratorInput (T r, T drive, double depth) noexcept
    {
        const T f = T (-depth) * drive * (r - T (1.0)); // the curve term
        const T d2 = drive * drive;
        return T (0.01) * d2 * d2 + T (0.05) * drive + T (0.7) * f;
    }

    // Steps 2-3 from integratorInput's term: returns the high-passed integrator L.
    double integrateInput (double input, Factors k) noexcept
    {
        // The kept integrator is added last: the chain from one step to the next is short.
        integrator = k.keep * integrator + input;

        if (integrator < 0.0)
            integrator *= 0.1;

        return highPass.process (k.scale * integrator);
    }

    // 0.25 tanh(15 L) d, as 0.25 - 0.5 / (exp (30 L) + 1): large L saturates instead of
    // overflowing into NaN. The same bits as the stretch loops' emphasisOfReciprocal.
    static double emphasis (double L, double drive) noexcept
    {
        return emphasisOfReciprocal (reciprocalOfExpPlusOne (simd::Double2 (emphasisArgument (L))).get (0), drive);
    }

    template <typename T>
    static T emphasisArgument (T L) noexcept { return T (30.0) * L; }

    // 1 / (exp (a) + 1) lane by lane, within 1e-11 relative. a is held to [-40, 40] (beyond,
    // the result moves by less than 5e-18), so no lane overflows or underflows; exp (a) from
    // brumvelt_voices::expParts. Halving or doubling the result is exact, so 0.5 / (e + 1)
    // comes out of it with its own bits.
    static simd::Double2 reciprocalOfExpPlusOne (simd::Double2 a) noexcept
    {
        using simd::Double2;
        Double2 r, r2, p;
        const Double2 scale = brumvelt_voices::expParts (xsimd::min (xsimd::max (a, Double2 (-40.0)), Double2 (40.0)), r, r2, p);
        const Double2 e = (Double2 (1.0) + (r + r2 * p)) * scale;
        return Double2 (1.0) / (e + Double2 (1.0));
    }
    // The emphasis from r = 1 / (exp (30 L) + 1).
    // With T a Double2, lane by lane with each lane's own bits.
    template <typename T>
    static T emphasisOfReciprocal (T r, T drive) noexcept { return (T (0.25) - T (0.5) * r) * drive; }
};
