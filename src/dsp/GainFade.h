#pragma once

class SampleRateConstants;

// A 100 ms fade that takes a source out of the mix and back without a click.
class GainFade
{
public:
    enum State { FadingOut = 0, Held, FadingIn, Idle };

    explicit GainFade (const SampleRateConstants& constants) : rateConstants (&constants) {}

    void updateRate() noexcept;   // step and hold from fadeTimeMs and fadeHoldMs
    void startFadeOut() noexcept;
    // From Held: the hold countdown, then the fade-in. A fade-out still running turns
    // round at its current gain, so enabling again never leaves the source silent.
    void startFadeIn() noexcept
    {
        if (fadeState == Held)
            fadeActive = true;
        else if (fadeState == FadingOut && fadeActive)
            fadeState = FadingIn;
    }

    // Advances one sample and returns the gain to apply.
    double next() noexcept
    {
        if (fadeActive)
        {
            switch (fadeState)
            {
                case FadingOut:
                    fadeGain -= fadeStep;
                    if (! (fadeGain > 0.0)) { fadeGain = 0.0; fadeState = Held; fadeActive = false; }
                    break;
                case Held:
                    if (--fadeHoldSamples <= 0) fadeState = FadingIn;
                    break;
                case FadingIn:
                    fadeGain += fadeStep;
                    if (fadeGain >= 1.0) { fadeGain = 1.0; fadeActive = false; }
                    break;
                default: break;
            }
        }
        return fadeGain;
    }

    const SampleRateConstants* rateConstants;
    bool fadeActive = false;
    int fadeState = Idle;
    double fadeGain = 1.0;
    double fadeTimeMs = 100.0;
    double fadeStep = 0.0;
    double fadeHoldMs = 0.0;
    int fadeHoldSamples = 0;
};
