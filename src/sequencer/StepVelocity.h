#pragma once

#include "sequencer/Pattern.h"

// Velocities of a pattern's notes, shared by playback and MIDI export.
// Percent settings become single-precision factors (v / 100 rounded to float), products are
// taken in single precision and truncated: this reproduces 90, 71, 53, 36 for four sub-steps
// from 100 % to 40 % at base 90, and 90, 63, 36 for three.
struct StepVelocity
{
    static float percent (int v) noexcept { return static_cast<float> (v) / 100.0f; }

    explicit StepVelocity (const Pattern& p) noexcept
        : normal (p.normalVelocity.load()),
          accented (p.accentedVelocity.load()),
          boost (p.globalAccentBoost.load()),
          graceFactor (percent (p.graceVolume.load())),
          st (percent (p.startVolume.load())),
          en (percent (p.endVolume.load())),
          secondOfFour (st + (en - st) * 0.33333334f),
          thirdOfFour (st + (en - st) * 0.6666667f),
          secondOfThree (st + (en - st) * 0.5f)
    {
    }

    // Base velocity of a step value given the global-accent step at the same index.
    int base (int step, int globalAccentStep) const noexcept
    {
        int b = (step & StepFlags::Accent) != 0 ? accented : normal;
        if ((globalAccentStep & StepFlags::On) != 0)
            b += boost;
        return b < 0 ? 0 : (b > 127 ? 127 : b);
    }

    static int scaled (int b, float factor) noexcept
    {
        const float product = static_cast<float> (b) * factor;
        return static_cast<int> (product);
    }

    int grace (int b) const noexcept { return scaled (b, graceFactor); }

    static int clampForMidi (int v) noexcept { return (v >= 128 || v < 0) ? 127 : v; }

    int normal, accented, boost;
    float graceFactor, st, en, secondOfFour, thirdOfFour, secondOfThree;
};
