#include "dsp/GainFade.h"

#include "dsp/SampleRateConstants.h"

void GainFade::updateRate() noexcept
{
    const double spm = rateConstants->samplesPerMillisecond;
    fadeStep = spm > 0.0 ? 1.0 / (fadeTimeMs * spm) : 1.0;
    fadeHoldSamples = (int) (fadeHoldMs * spm) + 1;
}

void GainFade::startFadeOut() noexcept
{
    fadeGain = 1.0;
    fadeActive = true;
    fadeState = FadingOut;
    updateRate();
}
