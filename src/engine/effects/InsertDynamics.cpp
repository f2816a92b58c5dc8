/*
 * Shapes stereo audio in place along one of two paths: a look-ahead compressor blended with a
 * delayed dry copy, or a gain driven by a triggered envelope. Settings arrive by row in
 * parameterChanged; the wet amount and the VCA gain become smoother targets that process glides
 * towards. setLookAhead ties the dry delay to the compressor's look-ahead, so the two signals line
 * up when mixed.
 */
#include "engine/effects/InsertDynamics.h"

#include <algorithm>
#include <cmath>

namespace effects
{
InsertDynamics::InsertDynamics (const SampleRateConstants& constants, int type)
    : InsertEffect (constants),
      compressor (constants),
      smoother (constants, 2),
      dryDelay (1024),
      envelope (constants),
      effectType (type)
{
    envelope.setAttackShape (1.5, 0.368 * 1.5);
}

void InsertDynamics::prepare (const SampleRateConstants&, int)
{
    compressor.reset();
    // The look-ahead in samples follows the rate; the dry path must follow it too.
    setLookAhead (lookAheadChoice);
    smoother.updateCoefficient();
    smoother.snap();
    dryDelay.clear();
    envelope.prepare();
    compressorHoldSamples = (int) (compressorHoldMs * 0.001 * rateConstants.sampleRate);
}

void InsertDynamics::reset()
{
    compressor.reset();
    dryDelay.clear();
    smoother.snap();
}

// Choice 0 is 5 ms, 1 is 1 ms and anything else is off. The choice is stored, not the length, so
// that prepare can work it out again at a new rate: 5 ms is about 240 samples at 48 kHz and 480 at
// 96 kHz.
int InsertDynamics::setLookAhead (int choice)
{
    lookAheadChoice = choice;
    const double seconds = choice == 0 ? 0.005 : (choice == 1 ? 0.001 : 0.0);
    compressor.setLookAhead (seconds);
    const int length = compressor.getLookAheadSamples();
    if (length < dryDelay.getLength() && length != dryDelay.getDelay())
        dryDelay.setDelay (length);
    return length;
}

void InsertDynamics::setMode (int newMode)
{
    mode = newMode == Compressor ? Compressor : VCA;
    // The compressor does not run in VCA mode, so its history would be out of date on the way
    // back.
    compressor.reset();
}

void InsertDynamics::setModulation (double n)
{
    modulation = 2.0 * n - 1.0;
    envelope.setOutputGain (modulation);
}

void InsertDynamics::instrumentTriggered (int instrument)
{
    // Returning at the first match gives one trigger even when several slots hold the same
    // instrument. The check for a negative instrument keeps -1 from matching an empty slot.
    for (int t : vcaTriggers)
        if (t == instrument && instrument >= 0)
        {
            envelope.trigger();
            return;
        }
}

void InsertDynamics::parameterChanged (const ParameterReading& r)
{
    switch (r.row)
    {
        case 1: setMode (r.intValue); break;
        case 2: setLookAhead (r.intValue); break;
        case 3: compressor.setThreshold (r.value); break;
        case 4: compressor.setRatio (r.value); break;
        case 5: sidechainActive = r.boolValue; break;
        case 6: sidechainInstrument = r.intValue; break;
        case 7: compressor.setAttack (r.value); break;
        case 8:
            compressorHoldMs = r.value;
            compressorHoldSamples = (int) (r.value * 0.001 * rateConstants.sampleRate);
            break;
        case 9: compressor.setRelease (r.value); break;
        // Decibels to linear gain: 6 dB gives about 1.995.
        case 10: compressor.setMakeUp (std::pow (10.0, 0.05 * r.value)); break;
        case 11: smoother.setTarget (0, r.normalised); break;
        // Rows 12 to 14 map to slots 0 to 2. Item 0 becomes -1, an empty slot.
        case 12: case 13: case 14: vcaTriggers[r.row - 12] = r.intValue - 1; break;
        case 15: envelope.setAttackTime (r.value); break;
        case 16: envelope.setHoldTime (r.value); break;
        case 17: envelope.setReleaseTime (r.value); break;
        case 18: setModulation (r.normalised); break;
        case 19: smoother.setTarget (1, r.squareLevel()); break;
        default: break;
    }
}

void InsertDynamics::process (double* left, double* right, int numSamples)
{
    const double* side = sidechainActive ? sidechain : nullptr;
    if (mode == Compressor)
    {
        // The dry path is a pure delay: run it over a chunk at once.
        for (int start = 0; start < numSamples; start += scratchSize)
        {
            // A block of 600 samples runs as 256, 256 and 88, so the scratch arrays are never
            // overrun.
            const int n = std::min (scratchSize, numSamples - start);
            double* l = left + start;
            double* r = right + start;
            // The compressor overwrites l and r, so the dry signal has to be saved first.
            std::copy (l, l + n, dryLeft);
            std::copy (r, r + n, dryRight);
            dryDelay.process (dryLeft, dryRight, n);
            // The compressor never looks at the mix amount: it runs over the chunk first,
            // keyed by the side chain or by its own input.
            compressor.processStereo (l, r, side != nullptr ? side + start : l, side != nullptr ? side + start : r, n);
            auto mix = [&] (int i, double wet)
            {
                const double dl = dryLeft[i], dr = dryRight[i];
                l[i] = dl + (l[i] - dl) * wet;
                r[i] = dr + (r[i] - dr) * wet;
            };
            // Once the smoother rests its steps change nothing: the rest of the chunk
            // mixes with one amount, in a loop free of the per-sample step.
            int i = 0;
            for (; i < n && ! smoother.isSettled(); ++i)
            {
                smoother.step();
                mix (i, smoother.get (0));
            }
            const double wet = smoother.get (0);
            for (; i < n; ++i)
                mix (i, wet);
        }
    }
    else
    {
        // With an envelope running from 0 to modulation, the gain never passes 1 before the
        // smoothed level. A setting of 0.8 gives modulation 0.6 and offset 0.4, so a hit opens
        // from 0.4 to 1; 0.2 gives -0.6 and offset 1, so a hit ducks from 1 to 0.4.
        const double offset = modulation >= 0.0 ? 1.0 - modulation : 1.0;
        for (int i = 0; i < numSamples; ++i)
        {
            smoother.step();
            double e = 0.0;
            envelope.process (e);
            const double gain = (e + offset) * smoother.get (1);
            left[i] *= gain;
            right[i] *= gain;
        }
    }
    // The pointer serves one block only. Unless setSidechain is called again before the next
    // block, the compressor keys from its own input.
    sidechain = nullptr;
}
} // namespace effects
