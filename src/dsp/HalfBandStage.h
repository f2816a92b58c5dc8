#pragma once

#include "dsp/StereoPair.h"

#include <cassert>
#include <cstring>

// One 2x IIR half-band stage: two first-order allpass branches in z^-2 (polyphase
// A(z^2) + z^-1 B(z^2)). Used for up- and downsampling by every oversampler.
class HalfBandStage
{
public:
    static constexpr double coefficientA = 0.138024994073021;
    static constexpr double coefficientB = 0.5846832574873193;

    // The running state, for comparing and restoring stages bit for bit.
    struct State
    {
        double aX = 0.0, aY = 0.0, bX = 0.0, bY = 0.0;
        int phase = 0;
    };

    State getState() const noexcept { return { branchA.xPrev, branchA.yPrev, branchB.xPrev, branchB.yPrev, phase }; }
    void setState (const State& s) noexcept
    {
        branchA.xPrev = s.aX;
        branchA.yPrev = s.aY;
        branchB.xPrev = s.bX;
        branchB.yPrev = s.bY;
        phase = s.phase;
    }

    // Same state bit for bit (the coefficients are the same in every stage).
    bool holdsTheSameAs (const HalfBandStage& o) const noexcept
    {
        const double x[4] = { branchA.xPrev, branchA.yPrev, branchB.xPrev, branchB.yPrev };
        const double y[4] = { o.branchA.xPrev, o.branchA.yPrev, o.branchB.xPrev, o.branchB.yPrev };
        return phase == o.phase && std::memcmp (x, y, sizeof x) == 0;
    }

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

private:
    struct Branch
    {
        double a, xPrev = 0.0, yPrev = 0.0;
        // y = a (x - y') + x', arranged so that only a y' and a subtraction lie on the
        // chain from one output to the next (every stepping below keeps this order).
        double step (double x) noexcept
        {
            const double y = (a * x + xPrev) - a * yPrev;
            xPrev = x;
            yPrev = y;
            return y;
        }
    };

    int phase = 0;
    Branch branchA { coefficientA };
    Branch branchB { coefficientB };
};

// A HalfBandStage raising a band to twice the rate with its two branches in the lanes of one
// register (A gives the first sub-sample, in lane 0), each lane doing its own branch's scalar
// steps in their order: the bits of HalfBandStage::up. Taken from a stage and put back.
class UpsamplerLanes
{
public:
    explicit UpsamplerLanes (const HalfBandStage& stage) noexcept
    {
        const HalfBandStage::State s = stage.getState();
        xPrev = simd::Double2 { s.aX, s.bX };
        yPrev = simd::Double2 { s.aY, s.bY };
        phase = s.phase;
    }

    // One input into its two sub-samples.
    simd::Double2 up (double u) noexcept
    {
        const simd::Double2 x (u), a { HalfBandStage::coefficientA, HalfBandStage::coefficientB };
        const simd::Double2 y = (a * x + xPrev) - a * yPrev;
        xPrev = x;
        yPrev = y;
        return y;
    }

    void putBack (HalfBandStage& stage) const noexcept
    {
        stage.setState ({ xPrev.get (0), yPrev.get (0), xPrev.get (1), yPrev.get (1), phase });
    }

private:
    simd::Double2 xPrev, yPrev;
    int phase = 0;
};

// The other way: a HalfBandStage taking a sample's two sub-samples (the first in lane 0) down
// with its branches in the lanes of one register (B takes the first, A the second), each lane
// doing its own scalar steps in their order: the bits of HalfBandStage::down. The stage must
// stand between pairs.
class DownsamplerLanes
{
public:
    explicit DownsamplerLanes (const HalfBandStage& stage) noexcept
        : state (stage.getState())
    {
        assert (state.phase == 0);
        xPrev = simd::Double2 { state.bX, state.aX };
        yPrev = simd::Double2 { state.bY, state.aY };
    }

    double down (simd::Double2 z) noexcept
    {
        const simd::Double2 a { HalfBandStage::coefficientB, HalfBandStage::coefficientA };
        const simd::Double2 y = (a * z + xPrev) - a * yPrev;
        xPrev = z;
        yPrev = y;
        // (A + B) * 0.5 with A first, as the stage adds them.
        return (y.get (1) + y.get (0)) * 0.5;
    }

    void putBack (HalfBandStage& stage) noexcept
    {
        state.bX = xPrev.get (0);
        state.aX = xPrev.get (1);
        state.bY = yPrev.get (0);
        state.aY = yPrev.get (1);
        stage.setState (state);
    }

private:
    HalfBandStage::State state;
    simd::Double2 xPrev, yPrev;
};

// Two HalfBandStages, left and right, in the lanes of StereoPairs: the same steps in the
// same order, so each lane gives the bits of its own HalfBandStage. down() takes the two
// higher-rate inputs together (a HalfBandStage fed only through down()).
class StereoHalfBandStage
{
public:
    void up (StereoPair u, StereoPair& first, StereoPair& second) noexcept
    {
        first = step (StereoPair::both (HalfBandStage::coefficientA), u, aX, aY);
        second = step (StereoPair::both (HalfBandStage::coefficientB), u, bX, bY);
    }

    StereoPair down (StereoPair first, StereoPair second) noexcept
    {
        return downUnscaled (first, second) * StereoPair::both (0.5);
    }

    // down() without its halving, for trees of stages that halve once at the end.
    StereoPair downUnscaled (StereoPair first, StereoPair second) noexcept
    {
        step (StereoPair::both (HalfBandStage::coefficientB), first, bX, bY);
        step (StereoPair::both (HalfBandStage::coefficientA), second, aX, aY);
        return aY + bY;
    }

    void reset() noexcept { aX = aY = bX = bY = StereoPair::zero(); }

private:
    StereoPair aX = StereoPair::zero(), aY = StereoPair::zero();
    StereoPair bX = StereoPair::zero(), bY = StereoPair::zero();

    static StereoPair step (StereoPair a, StereoPair x, StereoPair& xPrev, StereoPair& yPrev) noexcept
    {
        const StereoPair y = (a * x + xPrev) - a * yPrev;
        xPrev = x;
        yPrev = y;
        return y;
    }
};
