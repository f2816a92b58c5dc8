/*
 * Maps parameter positions between a normalised 0 to 1 scale and real values, and guards an
 * integer parameter whose decimal digits give an order of five effects. Each float curve is a pair
 * of closed formulas that undo each other, so a constant changed in one direction must be changed
 * in the other too. Constructors that take a start value run initialiseNormalisedFromCurve once
 * the curve is usable, while the copying constructors, reached through clone, do not. For the
 * integer parameter, host-style setters go through offerReorder, which accepts only a permutation
 * of the stored digits; setText and setOrder may bring in a different set.
 */
#include "parameters/DrumMachineParameterManager.h"

#include <cmath>

using DMPM = DrumMachineParameterManager;

//==============================================================================
DMPM::StripLevelParameter::StripLevelParameter (int idx, const juce::String& n, float v) : FloatParameter (idx, n, -320.0f, 24.0f, v)
{
    // Called from this body and not left to the base constructor, because virtual calls made while
    // FloatParameter is being built cannot reach this class's curve.
    initialiseNormalisedFromCurve();
}
DMPM::StripLevelParameter::StripLevelParameter (const StripLevelParameter& o, int idx, const juce::String& n) : FloatParameter (o, idx, n) {}
Parameter* DMPM::StripLevelParameter::clone (int idx, const juce::String& n) const { return new StripLevelParameter (*this, idx, n); }

float DMPM::StripLevelParameter::normalisedToValue (float n) const
{
    // Fourth-power gain law: n = 0.5 gives x = 1, which is 0 dB, so half of the travel lies below
    // unity.
    const float x = 16.0f * n * n * n * n;
    // Keeps log10 away from zero at n = 0. The threshold meets the floor without a jump, since 20
    // * log10(1e-16) is -320.
    if ((double) x > 1e-16)
        return 20.0f * std::log10 (x);
    return -320.0f;
}

float DMPM::StripLevelParameter::valueToNormalised (float v) const
{
    // Turns decibels back into gain, divides by 16 and takes the fourth root. For 0 dB that is
    // 0.0625 to the power 0.25, or 0.5; the -320 floor comes back as about 0.00005, not exactly 0.
    return (float) std::pow (0.0625 * std::pow (10.0, (double) 0.05f * (double) v), 0.25);
}

//==============================================================================
DMPM::EQGainParameter::EQGainParameter (int idx, const juce::String& n, float v) : FloatParameter (idx, n, -24.0f, 24.0f, v)
{
    initialiseNormalisedFromCurve();
}
DMPM::EQGainParameter::EQGainParameter (const EQGainParameter& o, int idx, const juce::String& n) : FloatParameter (o, idx, n) {}
Parameter* DMPM::EQGainParameter::clone (int idx, const juce::String& n) const { return new EQGainParameter (*this, idx, n); }
float DMPM::EQGainParameter::normalisedToValue (float n) const { return 48.0f * n - 24.0f; }
// The factor is 1/48, the inverse of the 48 dB span: 12 dB gives 0.75, and 48 * 0.75 - 24 is 12
// again.
float DMPM::EQGainParameter::valueToNormalised (float v) const { return 0.020833334f * v + 0.5f; }

//==============================================================================
DMPM::DistortionGapParameter::DistortionGapParameter (int idx, const juce::String& n, float mn, float mx, float v)
    : FloatParameter (idx, n, mn, mx, v)
{
    initialiseNormalisedFromCurve();
}
DMPM::DistortionGapParameter::DistortionGapParameter (const DistortionGapParameter& o, int idx, const juce::String& n) : FloatParameter (o, idx, n) {}
Parameter* DMPM::DistortionGapParameter::clone (int idx, const juce::String& n) const { return new DistortionGapParameter (*this, idx, n); }
// Six octaves centred on 1: n = 0 gives 0.125, 0.5 gives 1 and 1 gives 8. The curve is fixed, so
// mn and mx from the constructor do not reshape it.
float DMPM::DistortionGapParameter::normalisedToValue (float n) const { return (float) std::exp2 (6.0 * (double) n - 3.0); }
float DMPM::DistortionGapParameter::valueToNormalised (float v) const
{
    // The factor is 1 / (6 ln 2). A value of 2 gives about 0.667. The value must be above zero for
    // the logarithm to be finite.
    return (float) (0.2404491734814939 * std::log ((double) v) + 0.5);
}

//==============================================================================
DMPM::EQFrqParameter::EQFrqParameter (int idx, const juce::String& n, float v) : FloatParameter (idx, n, 20.0f, 16000.0f, v)
{
    // Has to come before the next call, because both curve directions read a, b and c, and the
    // inverse divides by a and b.
    setCoefficients();
    initialiseNormalisedFromCurve();
}
DMPM::EQFrqParameter::EQFrqParameter (const EQFrqParameter& o, int idx, const juce::String& n) : FloatParameter (o, idx, n)
{
    // The coefficients are not taken from o, so the copy must set its own before its curve is
    // used.
    setCoefficients();
}
Parameter* DMPM::EQFrqParameter::clone (int idx, const juce::String& n) const { return new EQFrqParameter (*this, idx, n); }

void DMPM::EQFrqParameter::setCoefficients()
{
    // These three put the curve through 20 at n = 0 (a + c), about 1000 at 0.5 and 16000 at 1.
    // They depend on each other, so changing one alone moves the end points.
    a = 68.50213980028536;
    b = 5.456505816839458;
    c = -48.502139800285796;
}

float DMPM::EQFrqParameter::normalisedToValue (float n) const { return (float) (a * std::exp (b * (double) n) + c); }
float DMPM::EQFrqParameter::valueToNormalised (float v) const { return (float) (std::log (((double) v - c) / a) / b); }

//==============================================================================
DMPM::EQBandwidthParameter::EQBandwidthParameter (int idx, const juce::String& n, float v) : FloatParameter (idx, n, 0.5f, 4.0f, v)
{
    initialiseNormalisedFromCurve();
}
DMPM::EQBandwidthParameter::EQBandwidthParameter (const EQBandwidthParameter& o, int idx, const juce::String& n) : FloatParameter (o, idx, n) {}
Parameter* DMPM::EQBandwidthParameter::clone (int idx, const juce::String& n) const { return new EQBandwidthParameter (*this, idx, n); }
// Falls as n rises: 4 at n = 0, 2 at 0.5 and 0.5 at n = 1.
float DMPM::EQBandwidthParameter::normalisedToValue (float n) const { return 4.0f - 4.5f * n + n * n; }
// The smaller root of the quadratic above, the one that lies within 0 to 1. For v = 2 the square
// root is 7, giving -0.25 * (7 - 9) = 0.5.
float DMPM::EQBandwidthParameter::valueToNormalised (float v) const { return -0.25f * (std::sqrt (16.0f * v + 17.0f) - 9.0f); }

//==============================================================================
float DMPM::LFOFrequencyWrapper::normalisedToValue (float n) const { return 0.012493767f * std::pow (1600.79833984375f, n); }
float DMPM::LFOFrequencyWrapper::valueToNormalised (float v) const { return 0.31207708f * std::log10 (80.03991f * v); }

float DMPM::DelayFilterFrequencyWrapper::normalisedToValue (float n) const
{
    // The subtracted offset bends the exponential so that it passes 10 at n = 0, about 1000 at 0.5
    // and 16000 at 1.
    return (float) (69.95717344753749 * std::pow (229.56841138659317, (double) n) - 59.95717344753752);
}
float DMPM::DelayFilterFrequencyWrapper::valueToNormalised (float v) const
{
    return (float) (0.4235651076344944 * std::log10 (0.0142944597490052 * (double) v + 0.8570554025099485));
}

DMPM::TableFloatParameter::TableFloatParameter (int idx, const juce::String& n, float mn, float mx, float v,
                                                const InterpolatedFloatParameterWrapper* w)
    : FloatParameter (idx, n, mn, mx, v), wrapper (w)
{
    // The initialiser list has already set wrapper, so the lookup can be used from here on.
    initialiseNormalisedFromCurve();
}
DMPM::TableFloatParameter::TableFloatParameter (const TableFloatParameter& o, int idx, const juce::String& n)
    : FloatParameter (o, idx, n), wrapper (o.wrapper)
{
}
float DMPM::TableFloatParameter::normalisedToValue (float n) const
{
    // Without a wrapper the base class mapping applies. The inverse makes the same test, so both
    // directions use the same curve.
    return wrapper != nullptr ? wrapper->lookupValue (n) : FloatParameter::normalisedToValue (n);
}
float DMPM::TableFloatParameter::valueToNormalised (float v) const
{
    return wrapper != nullptr ? wrapper->lookupNormalised (v) : FloatParameter::valueToNormalised (v);
}
Parameter* DMPM::LFOFrequencyParameter::clone (int idx, const juce::String& n) const { return new LFOFrequencyParameter (*this, idx, n); }
Parameter* DMPM::DelayFilterFrequencyParameter::clone (int idx, const juce::String& n) const
{
    return new DelayFilterFrequencyParameter (*this, idx, n);
}

//==============================================================================
DMPM::EarlySizeParameter::EarlySizeParameter (int idx, const juce::String& n, float mn, float mx, float v) : FloatParameter (idx, n, mn, mx, v)
{
    initialiseNormalisedFromCurve();
}
DMPM::EarlySizeParameter::EarlySizeParameter (const EarlySizeParameter& o, int idx, const juce::String& n) : FloatParameter (o, idx, n) {}
Parameter* DMPM::EarlySizeParameter::clone (int idx, const juce::String& n) const { return new EarlySizeParameter (*this, idx, n); }
// Reaches 20.487293 at n = 1 and halves for each 0.24 step down: n = 0.76 gives about 10.24.
float DMPM::EarlySizeParameter::normalisedToValue (float n) const { return 20.487293f * std::exp2 (-4.166667f * (1.0f - n)); }
float DMPM::EarlySizeParameter::valueToNormalised (float v) const { return 0.3462468f * std::log (0.024405371f * v) + 1.2400001f; }

DMPM::LateSizeParameter::LateSizeParameter (int idx, const juce::String& n, float mn, float mx, float v) : FloatParameter (idx, n, mn, mx, v)
{
    initialiseNormalisedFromCurve();
}
DMPM::LateSizeParameter::LateSizeParameter (const LateSizeParameter& o, int idx, const juce::String& n) : FloatParameter (o, idx, n) {}
Parameter* DMPM::LateSizeParameter::clone (int idx, const juce::String& n) const { return new LateSizeParameter (*this, idx, n); }
float DMPM::LateSizeParameter::normalisedToValue (float n) const
{
    // Doubles for each 0.3 of n. The exponent is zero at n = 0.75, which gives 28.68; the ends are
    // about 5.07 and 51.1.
    return 28.682209f * std::exp2 (0.8333334f - 3.3333335f * (1.0f - n));
}
float DMPM::LateSizeParameter::valueToNormalised (float v) const { return 0.43280852f * std::log (0.017432408f * v) + 1.0500001f; }

DMPM::AttenuationParameter::AttenuationParameter (int idx, const juce::String& n, float mn, float mx, float v) : FloatParameter (idx, n, mn, mx, v)
{
    initialiseNormalisedFromCurve();
}
DMPM::AttenuationParameter::AttenuationParameter (const AttenuationParameter& o, int idx, const juce::String& n) : FloatParameter (o, idx, n) {}
Parameter* DMPM::AttenuationParameter::clone (int idx, const juce::String& n) const { return new AttenuationParameter (*this, idx, n); }
// Runs from 20 at n = 0 through about 2000 at 0.5 to about 22000 at 1.
float DMPM::AttenuationParameter::normalisedToValue (float n) const { return (float) (217.5583 * std::exp (4.625271 * (double) n) - 197.5583); }
float DMPM::AttenuationParameter::valueToNormalised (float v) const
{
    return (float) (0.21620354785697965 * std::log (0.0045964690843787615 * (double) v + 0.9080706183124247));
}

//==============================================================================
DMPM::ChainOrderParameter::ChainOrderParameter (int idx, const juce::String& n, int mn, int mx, int v) : IntParameter (idx, n, mn, mx, v) {}
DMPM::ChainOrderParameter::ChainOrderParameter (const ChainOrderParameter& o, int idx, const juce::String& n) : IntParameter (o, idx, n) {}
Parameter* DMPM::ChainOrderParameter::clone (int idx, const juce::String& n) const { return new ChainOrderParameter (*this, idx, n); }

// Records each digit as a bit in a mask and fails at the first repeat: 12345 passes, 11234 does
// not. The range check comes first so that five decimal digits can hold the whole number.
bool DMPM::ChainOrderParameter::hasFiveDifferentEffects (int order) noexcept
{
    if (order < 0 || order > 99999)
        return false;
    int digits[5];
    splitChainOrder (order, digits);
    int seen = 0;
    for (int d : digits)
    {
        if ((seen & (1 << d)) != 0)
            return false;
        seen |= 1 << d;
    }
    return true;
}

bool DMPM::ChainOrderParameter::isReorderOf (int order, int current) noexcept
{
    // Equal masks prove a permutation only when neither number repeats a digit. It also means that
    // a current order with a repeat refuses every candidate.
    if (! hasFiveDifferentEffects (order) || ! hasFiveDifferentEffects (current))
        return false;
    int a[5], b[5];
    splitChainOrder (order, a);
    splitChainOrder (current, b);
    int maskA = 0, maskB = 0;
    for (int i = 0; i < 5; ++i)
    {
        maskA |= 1 << a[i];
        maskB |= 1 << b[i];
    }
    // 54321 and 12345 both give mask 62, so they match; 12346 gives 94 and is refused.
    return maskA == maskB;
}

void DMPM::ChainOrderParameter::offerReorder (int candidate, bool notify)
{
    const int clamped = clampInt (candidate);
    // Clamping serves as a range test here: an out-of-range candidate is dropped, not pulled to
    // the nearest limit, which would be a different order.
    if (clamped == candidate && isReorderOf (candidate, value.load()))
        store (candidate, notify);
}

void DMPM::ChainOrderParameter::setValue (float x, bool notify)
{
    // Converting NaN or a float too large for int is undefined behaviour, so both are turned away
    // before the cast. The cast drops any fraction.
    if (std::isnan (x) || std::abs (x) > 1.0e6f)
        return;
    offerReorder ((int) x, notify);
}

void DMPM::ChainOrderParameter::setNormalisedValue (float n, bool notify)
{
    // Positions outside 0 to 1 are ignored and not clamped, leaving the stored order as it was.
    if (std::isnan (n) || n < 0.0f || n > 1.0f)
        return;
    offerReorder (normalisedToInt (n), notify);
}

void DMPM::ChainOrderParameter::setIntValue (int i, bool notify) { offerReorder (i, notify); }

// A bool cannot express an order, so the call leaves the stored one unchanged.
void DMPM::ChainOrderParameter::setBoolValue (bool, bool) {}

void DMPM::ChainOrderParameter::setValueFrom (const Parameter& source, bool notify) { offerReorder (source.getIntValue(), notify); }

void DMPM::ChainOrderParameter::setText (const juce::String& text, bool notify)
{
    const int order = leadingInteger (text);
    // Does not compare with the stored order, so text may swap in other effects as long as the
    // five digits differ and the number is in range.
    if (order == clampInt (order) && hasFiveDifferentEffects (order))
        store (order, notify);
}

// Direct route for choosing a new set of effects, where setIntValue would accept only a
// rearrangement of the present ones.
void DMPM::ChainOrderParameter::setOrder (int order, bool notify)
{
    if (order == clampInt (order) && hasFiveDifferentEffects (order))
        store (order, notify);
}
