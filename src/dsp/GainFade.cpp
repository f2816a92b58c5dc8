/*
 * Turns the fade's times into per-sample steps, and starts or resets it.
 */
#include "dsp/GainFade.h"

#include "dsp/SampleRateConstants.h"

void GainFade::prepare() noexcept
{
    const double spm = rateConstants->samplesPerMillisecond;
    // At a zero rate the whole fade takes one sample.
    step = spm > 0.0 ? 1.0 / (fadeTimeMs * spm) : 1.0;
    holdSamples = (int) (holdTimeMs * spm) + 1;
}

void GainFade::reset() noexcept
{
    active = false;
    state = State::idle;
    gain = 1.0;
}

void GainFade::startFadeOut() noexcept
{
    gain = 1.0;
    active = true;
    state = State::fadingOut;
    // Reloads the hold count, which the last hold ran down.
    prepare();
}
