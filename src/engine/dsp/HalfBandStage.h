#pragma once

#include "engine/dsp/StereoPair.h"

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
