#pragma once

#include "engine/voices/BandLimitedPulse.h"
#include "dsp/Simd.h"

#include <cmath>

// The metallic shaper of the hi-hats and the cymbal's upper path: an exponential
// transistor-like curve feeding a leaky integrator, a high-pass biquad and a
// tanh-shaped emphasis. Runs at twice the host rate.
struct MetallicShaper
{
    // High-pass biquad (RBJ form) with its histories.
    struct HighPass
    {
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

        void design (double frequency, double alphaPerSine, double rate) noexcept
        {
            constexpr double twoPi = 6.283185307179586;
            const double w0 = twoPi * frequency / rate;
            const double cosW0 = std::cos (w0);
            const double alpha = std::sin (w0) * alphaPerSine;
            const double a0 = 1.0 + alpha;
            b0 = (1.0 + cosW0) / 2.0 / a0;
            b1 = -(1.0 + cosW0) / a0;
            b2 = b0;
            a1 = -2.0 * cosW0 / a0;
            a2 = (1.0 - alpha) / a0;
            x1 = x2 = y1 = y2 = 0.0;
        }

        double process (double x) noexcept
        {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    double integrator = 0.0;
    HighPass highPass;

    void reset() noexcept
    {
        integrator = 0.0;
        highPass.x1 = highPass.x2 = highPass.y1 = highPass.y2 = 0.0;
    }

    // Argument t of the curve for an input u.
    static double curveArgument (double u) noexcept { return 300.0 * u; }

    // Curve term from r = t / (exp(t) - 1) (see ratioOverExpm1).
    static double curveOfRatio (double r, double drive, double depth) noexcept
    {
        return -depth * drive * (r - 1.0);
    }

    // Curve term: -k d (t / (exp(t) - 1) - 1), t = 300 u; exact for tiny t, 0 at t = 0.
    static double curve (double u, double drive, double depth) noexcept
    {
        return curveOfRatio (brumvelt_voices::ratioOverExpm1 (curveArgument (u)), drive, depth);
    }

    // Factors of the integrator for a leak and a rate, the same for a whole block.
    struct Factors
    {
        double keep;  // 1 - leak
        double scale; // 192000 / rate
    };

    static Factors factorsFor (double leak, double rate) noexcept { return { 1.0 - leak, 192000.0 / rate }; }

    // Steps 1-3 of the hat shaper: returns the high-passed integrator L.
    double integrate (double u, double drive, double depth, double leak, double rate) noexcept
    {
        return integrateRatio (brumvelt_voices::ratioOverExpm1 (curveArgument (u)), drive, depth, factorsFor (leak, rate));
    }

    // The same with the curve's ratio r already known.
    double integrateRatio (double r, double drive, double depth, Factors k) noexcept
    {
        const double f = curveOfRatio (r, drive, depth);
        const double d2 = drive * drive;
        integrator = 0.01 * d2 * d2 + 0.05 * drive + k.keep * integrator + 0.7 * f;

        if (integrator < 0.0)
            integrator *= 0.1;

        return highPass.process (k.scale * integrator);
    }

    // 0.25 tanh(15 L) d, written with exp so that large L saturates instead of overflowing into NaN.
    static double emphasis (double L, double drive) noexcept
    {
        return emphasisOfExp (simd::exp (emphasisArgument (L)), drive);
    }

    // The same split around its exp, for loops that take the exps of a whole stretch at once.
    static double emphasisArgument (double L) noexcept { return 30.0 * L; }
    static double emphasisOfExp (double e, double drive) noexcept { return (0.25 - 0.5 / (e + 1.0)) * drive; }

    // 1 / (exp (a) + 1) of two arguments in one division. Halving or doubling it is exact,
    // so 0.5 / (e + 1) and 2 / (e + 1) come out of it with the bits of their own divisions.
    static simd::Double2 reciprocalOfExpPlusOne (simd::Double2 a) noexcept
    {
        return simd::Double2 (1.0) / (simd::exp (a) + simd::Double2 (1.0));
    }
    // emphasisOfExp from r = 1 / (e + 1).
    static double emphasisOfReciprocal (double r, double drive) noexcept { return (0.25 - 0.5 * r) * drive; }
};
