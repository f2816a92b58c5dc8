#include "engine/effects/TempoModulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
} // namespace

namespace effects
{
TempoModulator::TempoModulator (const SampleRateConstants& rc) : rateConstants (&rc)
{
    offsetCoefficient = rc.smoothingCoefficient;
    updateRate();
}

void TempoModulator::prepare()
{
    updateRate();
    randomStep();
    phase = 0.0;
    phaseOffset = phaseOffsetTarget;
    syncOffsetCycles = 0.0;
    offsetCoefficient = rateConstants->smoothingCoefficient;
    inFirstHalf = true;
}

void TempoModulator::tickBlock (double* out, int n) noexcept
{
    if (waveform != Waveform::Sine)
    {
        for (int k = 0; k < n; ++k)
            out[k] = tick();
        return;
    }
    // The read phases of a stretch first, then their sines two to a register (each lane's
    // result is its own), then the smoothing: each pass keeps tick()'s order of steps, on
    // locals that stay in registers.
    constexpr double quarterPi = 0.7853981633974483;
    constexpr int stretch = 64;
    double p = phase, offset = phaseOffset, smoothed = output;
    const double step = increment, target = phaseOffsetTarget, offsetStep = offsetCoefficient,
                 outputStep = outputCoefficient;
    alignas (16) double w[stretch], sines[stretch];
    // An offset that one more glide step leaves with the same bits rests for good.
    const double glided = offset - (offset - target) * offsetStep;
    const bool offsetRests = std::memcmp (&glided, &offset, sizeof offset) == 0;
    for (int from = 0; from < n; from += stretch)
    {
        const int m = std::min (stretch, n - from);
        for (int j = 0; j < m; ++j)
        {
            if (p >= twoPi)
                p = std::fmod (p, twoPi);
            double x = p + offset;
            if (x >= twoPi) x -= twoPi;
            if (x < 0.0) x += twoPi;
            if (x >= twoPi || x < 0.0) x = std::fmod (x + 2.0 * twoPi, twoPi);
            w[j] = x - quarterPi;
            p += step;
            if (! offsetRests)
                offset = offset - (offset - target) * offsetStep;
        }
        if (m % 2 != 0)
            w[m] = 0.0;
        for (int j = 0; j < m; j += 2)
            simd::sinOfModerate (simd::Double2::load_aligned (w + j)).store_aligned (sines + j);
        for (int j = 0; j < m; ++j)
        {
            const double v = (double) (float) sines[j];
            smoothed = smoothed - (smoothed - (inverted ? -v : v)) * outputStep;
            out[from + j] = (double) (float) smoothed;
        }
    }
    phase = p;
    phaseOffset = offset;
    output = smoothed;
}

void TempoModulator::updateRate()
{
    frequency = synced ? clock.rate.load() * clock.tempo * 0.016666666666666666 : freeFrequency;
    const double sampleTime = rateConstants->sampleRate > 0.0 ? rateConstants->sampleTime : 1.0 / 44100.0;
    increment = frequency * sampleTime * twoPi;
    outputCoefficient = outputSmoothing * rateConstants->slowCoefficientScale;
}

void TempoModulator::setNoteValue (int k)
{
    if (k < 0) k = 0;
    if (k > 12) k = 12;
    if (k != clock.noteValue)
    {
        clock.noteValue = k;
        clock.cyclesPerBeat = std::ldexp (1.0, k - 8);
        clock.rate.store (clock.cyclesPerBeat * clock.factor);
        clock.changed.store (true);
    }
    updateRate();
}

void TempoModulator::setModifier (int modifier)
{
    if (modifier != clock.modifier)
    {
        clock.modifier = modifier;
        clock.factor = modifier == 2 ? 1.5 : (modifier == 1 ? 0.6666666666666666 : 1.0);
        clock.rate.store (clock.cyclesPerBeat * clock.factor);
        clock.changed.store (true);
    }
    updateRate();
}

void TempoModulator::setSynced (bool shouldSync)
{
    synced = shouldSync;
    updateRate();
}

void TempoModulator::setTempo (double bpm)
{
    if (! (bpm > 0.0) || bpm == clock.tempo)
        return;
    clock.tempo = bpm;
    clock.changed.store (true);
    if (synced)
        updateRate();
}

void TempoModulator::syncToPosition (double ppq)
{
    const bool moved = ! positionKnown || ppq != clock.position.load();
    if (! moved)
        return;
    positionKnown = true;
    clock.position.store (ppq);
    clock.changed.store (true);

    if (synced)
    {
        const double rate = clock.rate.load();
        const double c = ppq * rate;
        const double a = rate * syncOffsetCycles;
        double p = twoPi * ((c - std::floor (c)) - (a - std::floor (a)));
        while (p < 0.0)
            p += twoPi;
        phase = p;
    }
}

void TempoModulator::randomStep()
{
    const int32_t oldB = seedB;
    heldValue = (float) ((double) oldB / 2147483648.0);
    seedA = (int32_t) ((uint32_t) seedA ^ (uint32_t) oldB);
    seedB = (int32_t) ((uint32_t) seedA + (uint32_t) oldB);
}

double TempoModulator::waveValue (double w)
{
    double v = 0.0;
    switch (waveform)
    {
        case Waveform::Triangle:
            v = w < pi ? w * 0.6366197723675814 - 1.0 : (4.71238898038469 - w) * 0.6366197723675814;
            break;
        case Waveform::Sine:
            v = sine (w - 0.7853981633974483);
            break;
        case Waveform::Square:
            v = w < pi ? 1.0 : -1.0;
            break;
        case Waveform::RampDown:
            v = (twoPi - w) * 0.3183098861837907 - 1.0;
            break;
        case Waveform::SampleHold:
        {
            const bool firstHalf = w < pi;
            if (firstHalf && ! inFirstHalf)
                randomStep();
            inFirstHalf = firstHalf;
            v = heldValue;
            break;
        }
        case Waveform::HyperTriangle:
        {
            const double t = w < pi ? w * 0.6366197723675814 - 1.0 : (4.71238898038469 - w) * 0.6366197723675814;
            const double u = 0.5 - 0.5 * t;
            v = 1.0 - 2.0 * u * u;
            break;
        }
        default:
            break;
    }
    return (double) (float) v;
}
} // namespace effects
