#include "engine/effects/InsertFilter.h"

#include "engine/effects/GateFeed.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace effects
{
InsertFilter::InsertFilter (const SampleRateConstants& constants)
    : InsertEffect (constants),
      filterLeft (constants, 48.0, -48.0),
      filterRight (constants, 48.0, -48.0),
      gate (constants),
      smoother (constants, 4),
      lfoLeft (constants),
      lfoRight (constants),
      envelope (constants)
{
    filterLeft.setDoubleRate (true);
    filterRight.setDoubleRate (true);
    // A type change is heard at once.
    filterLeft.setSwitchFades (false);
    filterRight.setSwitchFades (false);
    for (auto* lfo : { &lfoLeft, &lfoRight })
    {
        lfo->setOutputSmoothing (0.02);
        lfo->updateRate();
    }
    envelope.setDecayTime (0.0);
}

void InsertFilter::prepare (const SampleRateConstants&, int)
{
    gate.prepare();
    smoother.updateCoefficient();
    smoother.snap();
    filterLeft.setDoubleRate (true);
    filterRight.setDoubleRate (true);
    filterLeft.reset();
    filterRight.reset();
    lfoLeft.prepare();
    lfoRight.prepare();
    envelope.prepare();
}

void InsertFilter::reset()
{
    gate.reset();
    smoother.snap();
    filterLeft.reset();
    filterRight.reset();
    up.reset();
    down.reset();
}

void InsertFilter::setTempo (double bpm)
{
    lfoLeft.setTempo (bpm);
    lfoRight.setTempo (bpm);
}

void InsertFilter::syncToPosition (double ppq)
{
    lfoLeft.syncToPosition (ppq);
    lfoRight.syncToPosition (ppq);
}

void InsertFilter::instrumentTriggered (int instrument)
{
    for (int t : envelopeTriggers)
        if (t == instrument && instrument >= 0)
        {
            envelope.trigger();
            return;
        }
}

void InsertFilter::setFilterType (int type)
{
    if (type == filterType)
        return;
    filterType = type;
    static constexpr StateVariableFilter::Mode modes[] { StateVariableFilter::Mode::bypass, StateVariableFilter::Mode::lowPass,
                                                         StateVariableFilter::Mode::bandPass, StateVariableFilter::Mode::highPass };
    filterLeft.setMode (modes[std::clamp (type, 0, 3)]);
    filterRight.setMode (modes[std::clamp (type, 0, 3)]);
}

void InsertFilter::setLfoSync (int choice)
{
    for (auto* lfo : { &lfoLeft, &lfoRight })
    {
        if (choice >= 0 && choice <= 2)
        {
            lfo->setModifier (choice == 0 ? 2 : (choice == 1 ? 1 : 0));
            lfo->setSynced (true);
        }
        else
        {
            lfo->setSynced (false);
        }
    }
}

void InsertFilter::setLfoWaveform (int item)
{
    using Waveform = TempoModulator::Waveform;
    static constexpr Waveform codes[6] { Waveform::Sine, Waveform::Triangle, Waveform::HyperTriangle,
                                         Waveform::RampDown, Waveform::Square, Waveform::SampleHold };
    if (item < 0 || item > 5)
        return;
    lfoLeft.setWaveform (codes[item]);
    lfoRight.setWaveform (codes[item]);
}

void InsertFilter::parameterChanged (const ParameterReading& r)
{
    switch (r.row)
    {
        case 1: setFilterType (r.intValue); break;
        case 2: smoother.setTarget (1, r.value); break;
        case 3: smoother.setTarget (2, 20.0 * r.normalised * r.normalised); break;
        case 4: modulationType = r.intValue == 0 ? Envelope : Lfo; break;
        case 5: smoother.setTarget (3, 16.0 * r.normalised - 8.0); break;
        case 6: case 7: case 8: envelopeTriggers[r.row - 6] = r.intValue - 1; break;
        case 9: envelope.setAttackTime (r.value); break;
        case 10: envelope.setHoldTime (r.value); break;
        case 11: envelope.setReleaseTime (r.value); break;
        case 12:
            lfoLeft.setFreeFrequency (r.value);
            lfoRight.setFreeFrequency (r.value);
            break;
        case 13: setLfoSync (r.intValue); break;
        case 14:
            lfoLeft.setNoteValue (r.intValue + 2);
            lfoRight.setNoteValue (r.intValue + 2);
            break;
        case 15: setLfoWaveform (r.intValue); break;
        case 16: lfoRight.setPhaseOffsetTarget (r.normalised * 3.141592653589793); break;
        default: break;
    }
}

double InsertFilter::octaveFactor (double octaves) noexcept
{
    // A settled smoother with no modulation (or an amount of 0) repeats the argument.
    if (! (octaves == lastOctaves))
    {
        lastOctaves = octaves;
        lastOctaveFactor = std::exp2 (octaves);
    }
    return lastOctaveFactor;
}

void InsertFilter::process (double* left, double* right, int numSamples)
{
    // LFOs without a stereo offset tick alike: within the block only the left one runs,
    // and the right one takes its state at the end.
    const Twins twins { modulationType == Lfo && lfoRight.ticksLike (lfoLeft) };

    // A shut gate leaves the quiet input as it is; each sample's output is offered to the
    // gate after its decay.
    gatefeed::process<SignalActivityGate::OutputOffer::afterDecay> (
        gate, left, right, numSamples, [] (double x) { return x; },
        [this] (int, int count)
        {
            for (int k = 0; k < count; ++k)
                smoother.step();
        },
        [this, left, right, &twins] (int start, int count)
        {
            for (int k = start; k < start + count; k += chunkSize)
                processOpen (left + k, right + k, std::min (chunkSize, start + count - k), twins);
        });

    if (twins.lfos)
        lfoRight.copyTickState (lfoLeft);
}

// The settings and the modulation of every sample first, then the cutoffs, the way up, the
// filters and the way down, each over the whole stretch: each keeps its own order of steps.
void InsertFilter::processOpen (double* left, double* right, int n, const Twins& twins) noexcept
{
    alignas (16) double cutoffs[chunkSize], dampings[chunkSize], amounts[chunkSize];
    alignas (16) double modLeft[chunkSize], modRight[chunkSize];
    for (int k = 0; k < n; ++k)
    {
        smoother.step();
        cutoffs[k] = smoother.get (1);
        dampings[k] = smoother.get (2);
        amounts[k] = smoother.get (3);
    }
    // The way up (its chain of dependent steps beside the sines' work where an LFO runs) runs
    // on a local copy: its state stays in registers instead of going through memory that the
    // stores to the arrays might alias. Both samples at twice the rate of sample k are
    // twice[2k] and twice[2k + 1].
    StereoPair twice[2 * chunkSize];
    StereoHalfBandStage stage = up;
    auto wayUp = [&stage, &twice, left, right] (int k)
    { stage.up (StereoPair::of (left[k], right[k]), twice[2 * k], twice[2 * k + 1]); };
    if (modulationType == Lfo)
    {
        lfoLeft.tickBlock (modLeft, n, wayUp);
        if (! twins.lfos)
            lfoRight.tickBlock (modRight, n);
        for (int k = 0; k < n; ++k)
        {
            modLeft[k] = (modLeft[k] + 1.0) * 0.5;
            modRight[k] = twins.lfos ? modLeft[k] : (modRight[k] + 1.0) * 0.5;
        }
    }
    else
        for (int k = 0; k < n; ++k)
        {
            double e = 0.0;
            envelope.process (e);
            modLeft[k] = modRight[k] = e;
            wayUp (k);
        }
    up = stage;

    // Each sample's cutoffs first (exp2 kept for repeated arguments), then the filters tuned
    // and run over the stretch in one pass.
    alignas (16) double hzLeft[chunkSize], hzRight[chunkSize];
    for (int k = 0; k < n; ++k)
    {
        const double amount = amounts[k];
        hzLeft[k] = cutoffs[k] * octaveFactor (modLeft[k] * amount);
        // Equal modulation values give equal arguments (exp2 of either zero is 1).
        hzRight[k] = modRight[k] == modLeft[k] ? hzLeft[k] : cutoffs[k] * octaveFactor (modRight[k] * amount);
    }

    StateVariableFilter::processPairGliding<StateVariableFilter::Form::saturating> (filterLeft, filterRight, hzLeft,
                                                                                   hzRight, dampings, twice, n, 2);

    stage = down;
    for (int k = 0; k < n; ++k)
    {
        const StereoPair out = stage.down (twice[2 * k], twice[2 * k + 1]);
        left[k] = out.left();
        right[k] = out.right();
    }
    down = stage;
}
} // namespace effects
