/*
 * Converts four kinds of float parameter between a normalised position and a value in dB,
 * milliseconds or Hz. Each class holds a pair of inverse functions, so a changed constant in one
 * direction has to be matched in the other. The constructors that take a starting value finish by
 * deriving the position from it, and clone makes a copy under a new index and name.
 */
#include "parameters/CommonFloatParameters.h"

#include <cmath>

namespace CommonFloatParameters
{
OutputVolume::OutputVolume (int idx, const juce::String& n, float v) : FloatParameter (idx, n, -320.0f, 12.0f, v)
{
    // Called in this body because a virtual call made by the base constructor would not yet reach
    // this class's curve.
    initialiseNormalisedFromCurve();
}

OutputVolume::OutputVolume (const OutputVolume& other, int idx, const juce::String& n) : FloatParameter (other, idx, n) {}

Parameter* OutputVolume::clone (int idx, const juce::String& n) const { return new OutputVolume (*this, idx, n); }

float OutputVolume::normalisedToValue (float n) const
{
    // At n = 0.5 this is 1, which gives 0 dB; at n = 0.25 it is 0.25, about -12 dB.
    const float b = (float) (4.0f * n * n);
    // 20 log10 of 1e-16 is -320, so the cut-off meets the floor below and keeps zero out of the
    // logarithm.
    if ((double) b > 1e-16)
        return (float) (20.0 * (double) std::log10 (b));
    return -320.0f;
}

float OutputVolume::valueToNormalised (float v) const
{
    return (float) std::sqrt ((double) std::pow (10.0f, (float) (v * 0.05f)) * 0.25);
}

//==============================================================================
AttDec1To500::AttDec1To500 (int idx, const juce::String& n, float mn, float mx, float v) : FloatParameter (idx, n, mn, mx, v)
{
    initialiseNormalisedFromCurve();
}

AttDec1To500::AttDec1To500 (const AttDec1To500& other, int idx, const juce::String& n)
    : FloatParameter (other, idx, n), k1 (other.k1), k2 (other.k2)
{
}

Parameter* AttDec1To500::clone (int idx, const juce::String& n) const { return new AttDec1To500 (*this, idx, n); }

float AttDec1To500::normalisedToValue (float n) const
{
    // The two constants put 0 at 1 ms, 0.5 at about 20 ms and 1 at about 500 ms.
    return (float) ((1.0 - std::exp ((double) n * k2)) * k1 + 1.0);
}

float AttDec1To500::valueToNormalised (float v) const
{
    const double invK1 = 1.0 / k1;
    return (float) (std::log (invK1 - (double) v * invK1 + 1.0) / k2);
}

//==============================================================================
AttDec1To1000::AttDec1To1000 (int idx, const juce::String& n, float mn, float mx, float v) : FloatParameter (idx, n, mn, mx, v)
{
    initialiseNormalisedFromCurve();
}

AttDec1To1000::AttDec1To1000 (const AttDec1To1000& other, int idx, const juce::String& n) : FloatParameter (other, idx, n) {}

Parameter* AttDec1To1000::clone (int idx, const juce::String& n) const { return new AttDec1To1000 (*this, idx, n); }

float AttDec1To1000::normalisedToValue (float n) const { return n * n * 999.0f + 1.0f; }

float AttDec1To1000::valueToNormalised (float v) const
{
    const float x = (v - 1.0f) * 0.001001001f;
    // Values under 1 ms would give a negative argument, so they land on 0 instead of NaN.
    return x > 0.0f ? std::sqrt (x) : 0.0f;
}

//==============================================================================
Freq2To22kHz::Freq2To22kHz (int idx, const juce::String& n, float mn, float mx, float v) : FloatParameter (idx, n, mn, mx, v)
{
    initialiseNormalisedFromCurve();
}

Freq2To22kHz::Freq2To22kHz (const Freq2To22kHz& other, int idx, const juce::String& n) : FloatParameter (other, idx, n) {}

Parameter* Freq2To22kHz::clone (int idx, const juce::String& n) const { return new Freq2To22kHz (*this, idx, n); }

float Freq2To22kHz::normalisedToValue (float n) const
{
    // For n = 0.5 this is about 0.0908, which becomes about 2000 Hz.
    const float p = (float) std::pow ((double) n, 3.46074);
    return p * 21998.0f + 2.0f;
}

float Freq2To22kHz::valueToNormalised (float v) const
{
    const float x = (float) ((v - 2.0f) * 4.5458677e-5f);
    if (x <= 0.0f)
        return 0.0f;
    return (float) std::pow ((double) x, 0.2889555413004155);
}
} // namespace CommonFloatParameters
