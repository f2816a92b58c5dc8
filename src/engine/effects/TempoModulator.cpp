/*
 * Sets the rate, phase and wave shapes of a low-frequency modulator. The setters for note value,
 * modifier, sync and tempo lead to updateRate, which turns the rate into the phase step that tick
 * adds per sample. syncToPosition derives the phase from the host position, and waveValue gives
 * tick the shapes other than the sine. The rate constants are held by pointer, so they must
 * outlive the modulator.
 */
#include "engine/effects/TempoModulator.h"

#include "engine/PiConstants.h"

#include <algorithm>
#include <cmath>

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

void TempoModulator::updateRate()
{
    // Cycles per beat times beats per minute over 60: the initial 4 and 120 give 8 Hz.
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
        // k = 8 gives one cycle per beat, 0 gives 1/256 and 12 gives 16.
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
    // Written as a negation so that a NaN tempo is refused along with zero and negative ones.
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
        // At rate 4, position 1.3 is 5.2 cycles; with no sync offset the phase lands on 0.2 of a
        // turn, about 1.257 radians.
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
    // Takes the seed from before the update and scales it to -1 .. 1. The updates below run
    // unsigned, where overflow wraps.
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
            v = sine (w - quarterPi);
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
            // Draws once per cycle, when the angle returns from the second half to the first.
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
            // Bends the triangle into a parabola: t = -1 and 1 stay as they are, 0 becomes 0.5.
            v = 1.0 - 2.0 * u * u;
            break;
        }
        default:
            break;
    }
    return (double) (float) v;
}
} // namespace effects
