#pragma once

#include "parameters/ParameterKinds.h"

// Float parameters whose normalised position follows a curve shared by all products.
namespace CommonFloatParameters
{
// Output level in dB, -320 to 12: 0.5 is 0 dB, v = 40 log10 (2n).
class OutputVolume : public FloatParameter
{
public:
    OutputVolume (int index, const juce::String& name, float value);
    OutputVolume (const OutputVolume& other, int index, const juce::String& name);
    Parameter* clone (int index, const juce::String& name) const override;
    float normalisedToValue (float n) const override;
    float valueToNormalised (float v) const override;
};

// Attack and decay times of 1 to 500 ms on an exponential travel.
class AttDec1To500 : public FloatParameter
{
public:
    AttDec1To500 (int index, const juce::String& name, float min, float max, float value);
    AttDec1To500 (const AttDec1To500& other, int index, const juce::String& name);
    Parameter* clone (int index, const juce::String& name) const override;
    float normalisedToValue (float n) const override;
    float valueToNormalised (float v) const override;

private:
    double k1 = -0.7830802603036866;
    double k2 = 6.458694249470994;
};

// Times of 1 to 1000 ms on a square-law travel.
class AttDec1To1000 : public FloatParameter
{
public:
    AttDec1To1000 (int index, const juce::String& name, float min, float max, float value);
    AttDec1To1000 (const AttDec1To1000& other, int index, const juce::String& name);
    Parameter* clone (int index, const juce::String& name) const override;
    float normalisedToValue (float n) const override;
    float valueToNormalised (float v) const override;
};

// Frequencies of 2 to 22000 Hz on a power-law travel.
class Freq2To22kHz : public FloatParameter
{
public:
    Freq2To22kHz (int index, const juce::String& name, float min, float max, float value);
    Freq2To22kHz (const Freq2To22kHz& other, int index, const juce::String& name);
    Parameter* clone (int index, const juce::String& name) const override;
    float normalisedToValue (float n) const override;
    float valueToNormalised (float v) const override;
};
} // namespace CommonFloatParameters
