/*
 * Sets the raised output gain, derives the smoothing coefficient from the rate and caps render
 * lengths.
 */
#include "engine/voices/BrumveltInstrument.h"

BrumveltInstrument::BrumveltInstrument (const SampleRateConstants& constants)
    : DrumMachineInstrument (constants)
{
    outputGain = voiceGain;
}

void BrumveltInstrument::prepare()
{
    DrumMachineInstrument::prepare();
    outputSmoothing = rateConstants.fastCoefficientScale * 0.25;
}

int BrumveltInstrument::renderableSamples (int numSamples) const noexcept
{
    jassert (numSamples <= voiceBuffer.getNumSamples());
    // Release builds compile the assertion out, so this clamp still bounds the writes.
    return juce::jmin (numSamples, voiceBuffer.getNumSamples());
}
