#include "engine/effects/InsertReverb.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace effects
{
namespace
{
constexpr float lengthFactor = 0.9448743126826654f;
constexpr double pi = 3.141592653589793;
} // namespace

InsertReverb::InsertReverb (const SampleRateConstants& constants)
    : InsertEffect (constants),
      gate (constants),
      table (InterpolatedDelayLine::buildTable (512, 8))
{
    preDelayLines.reserve (2);
    earlyLines.reserve (numEarly);
    lateLines.reserve (numLate);
    for (int i = 0; i < 2; ++i)
        preDelayLines.emplace_back (constants, 5.0f, false);
    for (int i = 0; i < numEarly; ++i)
        earlyLines.emplace_back (constants, 1.0f, false);
    for (int i = 0; i < numLate; ++i)
        lateLines.emplace_back (constants, 1.0f, false);
    for (auto* group : { &preDelayLines, &earlyLines, &lateLines })
        for (auto& line : *group)
            line.setTable (table.data(), 8, 512);
    earlyMod.resize (numEarly);
    lateMod.resize (numLate);
    setSeed (1);

    parameterSmoothing = (float) (rateConstants.smoothingCoefficient * rateConstants.slowCoefficientScale);
    updateEarlyLengths();
    updateLateLengths();
    updatePreDelayLength();
}

void InsertReverb::setSeed (uint32_t seed)
{
    std::minstd_rand generator (seed == 0 ? 1u : seed);
    for (auto* mods : { &earlyMod, &lateMod })
        for (auto& m : *mods)
        {
            m.seedB = 12345 + (int32_t) (generator() % 3060u);
            m.seedA = 12345 + (int32_t) (generator() % 3060u);
        }
}

void InsertReverb::prepareModulation (InterpolatedDelayLine& line, Modulation& mod)
{
    // The smoothing follows the delay in samples, which already scales with the rate.
    mod.mc = (float) (1.0 - std::exp (-1.0 / std::max (1.0f, line.targetDelay)));
    mod.countdown = 2.0f * line.targetDelay;
}

void InsertReverb::prepareReverb (bool rateChanged)
{
    for (auto* group : { &preDelayLines, &earlyLines, &lateLines })
        for (auto& line : *group)
            line.clear();

    if (rateChanged)
    {
        gate.prepare();
        parameterSmoothing = (float) (rateConstants.smoothingCoefficient * rateConstants.slowCoefficientScale);
        for (auto& line : preDelayLines)
            line.prepare();
        updateEarlyLengths();
        updateRecirculationLengths();
        for (int i = 0; i < numEarly; ++i)
        {
            earlyLines[(size_t) i].prepare();
            prepareModulation (earlyLines[(size_t) i], earlyMod[(size_t) i]);
        }
        updateLateLengths();
        for (int i = 0; i < numLate; ++i)
        {
            lateLines[(size_t) i].prepare();
            prepareModulation (lateLines[(size_t) i], lateMod[(size_t) i]);
        }
        updatePreDelayLength();
        for (auto& line : preDelayLines)
            line.snapDelay();
        earlyColor.cutoff = lateColor.cutoff = -1.0f;   // recomputed for the new rate
    }

    for (auto* c : { &earlyColor, &lateColor })
        c->state[0] = c->state[1] = 0.0f;
    t0 = t1 = 0.0f;
    std::fill (std::begin (dryL), std::end (dryL), 0.0f);
    std::fill (std::begin (dryR), std::end (dryR), 0.0f);
    for (int i = 0; i < 6; ++i)
        current[i] = pending[i];
}

void InsertReverb::setLineDelay (InterpolatedDelayLine& line, Modulation* mod, float d)
{
    line.setDelay (d);
    if (mod != nullptr)
        mod->countdown = 2.0f * line.targetDelay;
}

void InsertReverb::updateEarlyLengths()
{
    float b = rateConstants.sampleRateF * 0.0059701493f * earlySize;
    for (int k = 0; k < 12; ++k)
    {
        setLineDelay (earlyLines[(size_t) k], &earlyMod[(size_t) k], b - (float) lineOffset);
        b *= lengthFactor;
    }
}

void InsertReverb::updateLateLengths()
{
    float b = rateConstants.sampleRateF * 0.0059701493f * lateSize;
    for (int k = 0; k < 16; ++k)
    {
        setLineDelay (lateLines[(size_t) k], &lateMod[(size_t) k], b - (float) lineOffset);
        b *= lengthFactor;
    }
}

void InsertReverb::updatePreDelayLength()
{
    const float d = preDelay * rateConstants.sampleRateF - (float) lineOffset + (float) latencySamples;
    for (auto& line : preDelayLines)
        line.setDelay (d);
}

void InsertReverb::updateRecirculationLengths()
{
    if (lateSizeNormalised < 0.0f)
        return;
    const double y = 40.0 * (1.0 - lateSizeNormalised) - 10.0;
    const double r = rateConstants.sampleRate;
    setLineDelay (earlyLines[12], &earlyMod[12], (float) (std::pow (2.0, -(y - 7.123) / 12.0) * r * 0.12231220585573963 - lineOffset));
    setLineDelay (earlyLines[13], &earlyMod[13], (float) (std::pow (2.0, -(y - 8.234) / 12.0) * r * 0.12231220585573963 - lineOffset));
}

void InsertReverb::setPreDelay (double n)
{
    if ((float) n == preDelay)
        return;
    preDelay = (float) n;
    updatePreDelayLength();
}

void InsertReverb::setEarlySize (double metres)
{
    earlySize = (float) metres;
    updateEarlyLengths();
}

void InsertReverb::setEarlyDiffusion (double n)
{
    earlyDiffusion = (float) n;
    const float g = 0.25f * (float) n + 0.44999998807907104f;
    for (int k = 0; k < 12; ++k)
        earlyMod[(size_t) k].g = g;
}

void InsertReverb::setEarlyModulation (double n)
{
    const float depth = 0.10000000149011612f * (float) (n * n * n);
    for (int k = 0; k < 12; ++k)
        earlyMod[(size_t) k].depth = depth;
}

void InsertReverb::setLateSize (double metres, double normalised)
{
    lateSizeNormalised = (float) normalised;
    updateRecirculationLengths();
    lateSize = (float) metres;
    updateLateLengths();
}

void InsertReverb::setLateDiffusion (double n)
{
    lateDiffusion = (float) n;
    const float g = 0.25f * (float) n + 0.5f;
    for (auto& m : lateMod)
        m.g = g;
}

void InsertReverb::setLateFeedback (double n)
{
    lateFeedback = 0.9900000095367432f * (float) n;
    updateLateLengths();
}

void InsertReverb::setLateModulation (double n)
{
    const float depth = 0.1f * (float) (n * n * n);
    for (auto& m : lateMod)
        m.depth = depth;
}

void InsertReverb::parameterChanged (const ParameterReading& r)
{
    switch (r.row)
    {
        case 1: setPreDelay (r.normalised); break;
        case 2: setEarlySize (r.value); break;
        case 3: setEarlyDiffusion (r.normalised); break;
        case 4: setEarlyColor (r.value); break;
        case 5: setEarlyModulation (r.normalised); break;
        case 6: setLateSize (r.value, r.normalised); break;
        case 7: setLateDiffusion (r.normalised); break;
        case 8: setLateFeedback (r.normalised); break;
        case 9: setLateColor (r.value); break;
        case 10: setLateModulation (r.normalised); break;
        case 11: setMix (r.normalised); break;
        case 12: setDryWet (r.normalised); break;
        default: break;
    }
}

float InsertReverb::readLine (const InterpolatedDelayLine& line, float delaySamples) noexcept
{
    const float d = std::clamp (delaySamples, InterpolatedDelayLine::minimumRawDelay, (float) (line.length - 1));
    const double pos = (double) line.length + line.writeIndex - (double) d - line.taps;
    const int i0 = (int) std::floor (pos);
    const int p = std::min ((int) ((pos - i0) * line.phases), line.phases - 1);
    const float* row = line.table + line.taps * p;
    const float* src = line.buffer.data() + line.taps + i0;
    float sum = 0.0f;
    for (int g = 0; g < line.groups; ++g)
    {
        const int t = 4 * g;
        sum += row[t] * src[t] + row[t + 1] * src[t + 1] + row[t + 2] * src[t + 2] + row[t + 3] * src[t + 3];
    }
    return sum;
}

void InsertReverb::writeLine (InterpolatedDelayLine& line, float w) noexcept
{
    float* b = line.buffer.data() + line.taps;
    b[line.writeIndex + line.length] = w;
    b[line.writeIndex] = w;
    if (line.writeIndex >= line.length - line.taps)
        b[line.writeIndex - line.length] = w;
    if (++line.writeIndex >= line.length)
        line.writeIndex = 0;
}

float InsertReverb::plainStep (InterpolatedDelayLine& line, float x) noexcept
{
    return line.tick (x);
}

float InsertReverb::modulatedStep (InterpolatedDelayLine& line, Modulation& mod, float x, bool minusForm) noexcept
{
    const float D = line.currentDelay -= (line.currentDelay - line.targetDelay) * line.delayCoefficient;
    mod.smoothedDepth -= (mod.smoothedDepth - mod.depth) * line.delayCoefficient;

    const float before = mod.countdown;
    mod.countdown -= 1.0f;
    if (before < 0.0f)
    {
        mod.countdown = 2.0f * D;
        const int32_t a = mod.seedA;
        mod.seedB = (int32_t) ((uint32_t) mod.seedA ^ (uint32_t) mod.seedB);
        mod.seedA = (int32_t) ((uint32_t) mod.seedA + (uint32_t) mod.seedB);
        mod.randomTarget = (float) (((double) a * 4.656612873077393e-10 + 1.0) * 0.5);
    }
    mod.s1 += (mod.randomTarget - mod.s1) * mod.mc;
    mod.m += (mod.s1 - mod.m) * mod.mc;
    mod.m = std::clamp (mod.m, 0.0f, 1.0f);

    const float A = readLine (line, D + D * mod.m * mod.smoothedDepth);
    const float g = mod.g;
    float y, w;
    if (minusForm)
    {
        y = -(A + g * x);
        w = x + g * y;
    }
    else
    {
        y = g * x - A;
        w = x - g * y;
    }
    writeLine (line, w);
    return y;
}

void InsertReverb::colour (ColourFilter& f, float cutoff, float& l, float& r) const noexcept
{
    if (cutoff != f.cutoff)
    {
        f.cutoff = cutoff;
        const double limited = std::clamp ((double) cutoff, 0.001, rateConstants.nyquistFrequency);
        const double g = std::tan (pi * limited / rateConstants.sampleRate);
        f.G = (float) (g / (1.0 + g));
    }
    const float vl = (l - f.state[0]) * f.G;
    const float yl = f.state[0] + vl;
    f.state[0] = yl + vl;
    const float vr = (r - f.state[1]) * f.G;
    const float yr = f.state[1] + vr;
    f.state[1] = yr + vr;
    l = yl;
    r = yr;
}

void InsertReverb::process (double* left, double* right, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        gate.detect (0, (float) left[i]);
        gate.detect (1, (float) right[i]);
    }

    if (! gate.isActive())
    {
        t0 = t1 = 0.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            dryL[dryIndex] = dryL[dryIndex + 128] = 0.0f;
            dryR[dryIndex] = dryR[dryIndex + 128] = 0.0f;
            if (++dryIndex >= 128)
                dryIndex = 0;
            for (auto* group : { &preDelayLines, &earlyLines, &lateLines })
                for (auto& line : *group)
                    writeLine (line, 0.0f);
            for (int k = 0; k < 6; ++k)
                current[k] += (pending[k] - current[k]) * parameterSmoothing;
        }
        return;
    }

    auto& E = earlyLines;
    auto& L = lateLines;
    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = (float) left[i], xR = (float) right[i];
        dryL[dryIndex] = dryL[dryIndex + 128] = xL;
        dryR[dryIndex] = dryR[dryIndex + 128] = xR;

        const float pL = plainStep (preDelayLines[0], xL);
        const float pR = plainStep (preDelayLines[1], xR);

        float eL = pL, eR = pR;
        for (int k = 0; k < 6; ++k)
        {
            eL = modulatedStep (E[(size_t) (2 * k)], earlyMod[(size_t) (2 * k)], eL, k % 2 == 0);
            eR = modulatedStep (E[(size_t) (2 * k + 1)], earlyMod[(size_t) (2 * k + 1)], eR, k % 2 == 1);
        }
        colour (earlyColor, current[0], eL, eR);

        // t0 and t1: the recirculation delays' outputs of the previous sample (figure eight).
        float lL = lateFeedback * t1 + eL;
        float lR = lateFeedback * t0 + eR;
        for (int k = 0; k < 8; ++k)
        {
            lL = modulatedStep (L[(size_t) (2 * k)], lateMod[(size_t) (2 * k)], lL, k % 2 == 0);
            lR = modulatedStep (L[(size_t) (2 * k + 1)], lateMod[(size_t) (2 * k + 1)], lR, k % 2 == 1);
        }
        colour (lateColor, current[1], lL, lR);

        t0 = modulatedStep (E[12], earlyMod[12], lL, true);
        t1 = modulatedStep (E[13], earlyMod[13], lR, true);

        const float mix = current[4], fx = current[5];
        const float wetGain = std::min (2.0f * fx, 1.0f);
        const float dryGain = std::min (2.0f * (1.0f - fx), 1.0f);
        const int delayed = dryIndex + 128 - latencySamples;
        const float outL = (eL + (lL - eL) * mix) * wetGain + dryGain * dryL[delayed];
        const float outR = (eR + (lR - eR) * mix) * wetGain + dryGain * dryR[delayed];
        if (++dryIndex >= 128)
            dryIndex = 0;

        left[i] = outL;
        right[i] = outR;

        gate.detect (0, outL);
        gate.detect (1, outR);
        gate.advance();

        for (int k = 0; k < 6; ++k)
            current[k] += (pending[k] - current[k]) * parameterSmoothing;
    }
}
} // namespace effects
