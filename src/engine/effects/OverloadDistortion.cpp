/*
 * Compresses a stereo signal, drives it into a tanh-shaped saturation curve and mixes the result
 * with the dry input. process picks a saturation loop by quality and hands it to processWith,
 * which takes the block in chunks through work buffers shared by the stages. With the split on,
 * splitChunk moves the low band to buffers of its own and leaves the high band in the work
 * buffers, so drive and saturation act on the high band alone. Gains, threshold, knee and split
 * design follow the smoother sample by sample.
 */
#include "engine/effects/OverloadDistortion.h"

#include "dsp/SharedTables.h"

#include <algorithm>
#include <cmath>

namespace effects
{
namespace
{
// Damping that gives the split sections 2R = 2 / (0.382696 + 2 x 0.53).
constexpr double splitDamping = 0.382696 / 2.0;
} // namespace

OverloadDistortion::OverloadDistortion (const SampleRateConstants& constants)
    : InsertEffect (constants),
      clipTable (shared_tables::tanh()),
      smoother (constants, 8),
      decibelTable (shared_tables::decibelsToGain()),
      compressor (constants),
      lowFilter (constants, 48.0, -48.0),
      highFilter (constants, 48.0, -48.0)
{
    compressor.setRatio (10.0);
    compressor.setAttack (1.0);
    compressor.setRelease (100.0);
    compressor.setLookAhead (0.0);
    compressor.setAutoMakeUp (true);

    for (auto* f : { &lowFilter, &highFilter })
    {
        f->setDoubleRate (true);
        // The address tells the two filters apart. They only supply the design: splitChunk takes
        // their coefficients and runs the sections itself.
        f->setMode (f == &lowFilter ? StateVariableFilter::Mode::lowPass : StateVariableFilter::Mode::highPass);
        f->settleMode();
    }
    lowCascade.clear();
    highCascade.clear();
    // Settings a freshly built effect holds until the parameters arrive.
    smoother.setTarget (1, 1.0);
    smoother.setTarget (2, 1.0);
    smoother.setTarget (3, splitFrequency);
    smoother.setTarget (4, 1.0);
    smoother.snap();
}

void OverloadDistortion::prepare (const SampleRateConstants&, int)
{
    compressor.reset();
    for (auto* f : { &lowFilter, &highFilter })
    {
        f->setDoubleRate (true);
        f->reset();
    }
    lowCascade.clear();
    highCascade.clear();
    // No real sample rate equals -1, so the next split sample redesigns both filters even if
    // frequency and gap are unchanged.
    designedRate = -1.0;
    smoother.updateCoefficient();
    smoother.snap();
}

void OverloadDistortion::reset()
{
    smoother.snap();
}

// The request is kept apart from the effective state, since a split below 2 Hz counts as off.
// Requested at 1.5 Hz it stays inactive; a later setSplitFrequency (100) turns it on without a new
// request.
void OverloadDistortion::setSplitActive (bool on)
{
    splitRequested = on;
    splitActive = splitRequested && splitFrequency >= 2.0;
}

void OverloadDistortion::setSplitFrequency (double hz)
{
    splitFrequency = hz;
    smoother.setTarget (3, hz);
    splitActive = splitRequested && splitFrequency >= 2.0;
}

// The two factors are reciprocals, so at gap 1 the corners lie at equal ratios around the
// frequency: 1000 Hz gives a low-pass at about 1367 Hz and a high-pass at about 732 Hz. A gap of 2
// moves them to about 683 and 1463 Hz, which parts the bands.
void OverloadDistortion::redesignSplit (double frequency, double gap, double fs) noexcept
{
    designedFrequency = frequency;
    designedGap = gap;
    designedRate = fs;
    // The sections see two sub-samples per input, so their Nyquist frequency is fs and the cap
    // stays 1 Hz below it. Zero and negative values become 0.00001.
    auto limit = [fs] (double f) { return f < 0.0001 ? 0.00001 : std::min (f, fs - 1.0); };
    lowFilter.setFrequency (limit (1.366876 * frequency / gap), splitDamping);
    highFilter.setFrequency (limit (0.7315952580921752 * frequency * gap), splitDamping);
    lowCascade.setCoefficients (lowFilter);
    highCascade.setCoefficients (highFilter);
}

// One set of coefficients serves all five sections. Their states are left alone, so a redesign in
// mid-signal does not restart the filter.
void OverloadDistortion::Cascade::setCoefficients (const StateVariableFilter& design) noexcept
{
    const StateVariableFilter::Coefficients k = design.getCoefficients();
    g = StereoPair::both (k.g);
    gPlusTwoR = StereoPair::both (k.g + k.twoR);
    h = StereoPair::both (k.h);
}

void OverloadDistortion::Cascade::clear() noexcept
{
    for (int k = 0; k < 5; ++k)
        z1[k] = z2[k] = StereoPair::zero();
}

// The filter's trapezoidal section: hp = (x - (g + 2R) z1 - z2) h, bp = g hp + z1,
// lp = g bp + z2, then z1 = g hp + bp and z2 = g bp + lp. The four chains splitBands runs
// side by side hide each other's waits, so the fewest operations win here.
template <bool highPass>
static inline StereoPair section (StereoPair x, StereoPair& z1, StereoPair& z2, const OverloadDistortion::Cascade& c) noexcept
{
    const StereoPair held = c.gPlusTwoR * z1 + z2;
    const StereoPair hp = (x - held) * c.h;
    const StereoPair ghp = c.g * hp;
    const StereoPair bp = ghp + z1;
    const StereoPair gbp = c.g * bp;
    const StereoPair lp = gbp + z2;
    z1 = ghp + bp;
    z2 = gbp + lp;
    return highPass ? hp : lp;
}

// Both sub-samples of one input through the five low-pass sections (into low0, low1) and
// the five high-pass ones (into high0, high1), section by section, first before second.
static inline void splitBands (OverloadDistortion::Cascade& lowPass, OverloadDistortion::Cascade& highPass,
                               StereoPair& low0, StereoPair& low1, StereoPair& high0, StereoPair& high1) noexcept
{
    for (int k = 0; k < 5; ++k)
    {
        StereoPair la = lowPass.z1[k], lb = lowPass.z2[k];
        StereoPair ha = highPass.z1[k], hb = highPass.z2[k];
        // The second sub-sample must find the states the first one left, hence low0 before low1 on
        // the same la and lb.
        low0 = section<false> (low0, la, lb, lowPass);
        high0 = section<true> (high0, ha, hb, highPass);
        low1 = section<false> (low1, la, lb, lowPass);
        high1 = section<true> (high1, ha, hb, highPass);
        lowPass.z1[k] = la;
        lowPass.z2[k] = lb;
        highPass.z1[k] = ha;
        highPass.z2[k] = hb;
    }
}

void OverloadDistortion::splitChunk (int n) noexcept
{
    const double fs = rateConstants.sampleRate;
    // The stages and sections run on local copies: their state stays in registers instead of
    // going through memory that the stores to the chunk's arrays might alias.
    StereoHalfBandStage up = splitUp, downLow = lowDown, downHigh = highDown;
    Cascade low = lowCascade, high = highCascade;
    for (int k = 0; k < n; ++k)
    {
        const double frequency = settings[sFrequency][k], gap = settings[sGap][k];
        // While frequency or gap glides, each sample whose value moved gets a new design; at rest
        // only the comparisons remain.
        if (! (frequency == designedFrequency && gap == designedGap && fs == designedRate))
        {
            redesignSplit (frequency, gap, fs);
            // redesignSplit updates the member cascades, but the loop runs on the copies, which
            // would otherwise keep the old coefficients and write them back at the end.
            low.setCoefficients (lowFilter);
            high.setCoefficients (highFilter);
        }
        StereoPair low0, low1;
        up.up (StereoPair::loadTwo (compressedLeft + k, compressedRight + k), low0, low1);
        StereoPair high0 = low0, high1 = low1;
        splitBands (low, high, low0, low1, high0, high1);
        const StereoPair lowOut = downLow.down (low0, low1);
        const StereoPair highOut = downHigh.down (high0, high1);
        lowLeft[k] = lowOut.left();
        lowRight[k] = lowOut.right();
        // The up stage has already read sample k, so the high band can overwrite its input.
        compressedLeft[k] = highOut.left();
        compressedRight[k] = highOut.right();
    }
    splitUp = up;
    lowDown = downLow;
    highDown = downHigh;
    lowCascade = low;
    highCascade = high;
}

void OverloadDistortion::parameterChanged (const ParameterReading& r)
{
    const double n = r.normalised;
    switch (r.row)
    {
        // Both orders compress before the saturation. ClipFirst moves the compressor behind the
        // split, where it sees the high band alone, and changes nothing while the split is
        // inactive.
        case 1: dynamicsOrder = r.intValue == 1 ? DynamicsOrder::ClipFirst : DynamicsOrder::CompressFirst; break;
        case 2: compressor.setThreshold (-40.0 * n); break;
        case 3: setSplitActive (r.boolValue); break;
        case 4: setSplitFrequency (r.value); break;
        case 5: smoother.setTarget (4, r.value); break;
        // The drive runs from 1 to 10^2.4, about 251.
        case 6: smoother.setTarget (0, std::pow (10.0, 2.4000000000000004 * n)); break;
        // The mirror of the drive: about 0.004 (-48 dB) at 0, rising to 1 at full setting.
        case 7: smoother.setTarget (1, std::pow (10.0, -2.4000000000000004 * (double) (1.0f - (float) n))); break;
        // Grows with the cube of the setting: 0 gives 1, 0.5 gives 6 and 1 gives 41. Starting at 1
        // keeps the knee, by which shape divides, away from zero.
        case 8: smoother.setTarget (2, 1.0 + n * n * (40.0 * n)); break;
        case 9: smoother.setTarget (5, decibelTable.lookup (r.value)); break;
        case 10: smoother.setTarget (6, decibelTable.lookup (r.value)); break;
        case 11: smoother.setTarget (7, n); break;
        default: break;
    }
}

void OverloadDistortion::process (double* left, double* right, int numSamples)
{
    // The quality holds for the block: one loop per saturation path.
    switch (quality)
    {
        case 0:
            processWith (left, right, numSamples, [this] (int n)
            {
                // At the base rate the curve is applied in place. With t = 0.5 and c = 2 it is
                // straight up to 0.5 and levels out towards 1.
                for (int k = 0; k < n; ++k)
                {
                    const double t = settings[sThreshold][k], c = settings[sKnee][k];
                    compressedLeft[k] = shape (clipTable, compressedLeft[k], t, c);
                    compressedRight[k] = shape (clipTable, compressedRight[k], t, c);
                }
            });
            break;
        case 1: processWith (left, right, numSamples, [this] (int n) { saturateOversampled (overdrive4x, n); }); break;
        case 2: processWith (left, right, numSamples, [this] (int n) { saturateOversampled (overdrive8x, n); }); break;
        default: processWith (left, right, numSamples, [this] (int n) { saturateOversampled (overdrive16x, n); }); break;
    }
}

template <class Oversampler>
void OverloadDistortion::saturateOversampled (Oversampler& oversampler, int n) noexcept
{
    const LookupTable& table = clipTable;
    const double* thresholds = settings[sThreshold];
    const double* knees = settings[sKnee];
    oversampler.process (compressedLeft, compressedRight, n, [&] (double* leaves, int first, int count)
    {
        for (int j = 0; j < count; ++j)
        {
            // All sub-samples of an input share its settings. The leaves start at input first of
            // the chunk, so the settings need that offset and the leaves do not.
            const double t = thresholds[first + j], c = knees[first + j];
            Oversampler::shapePairsBeyond (leaves + 2 * Oversampler::numSubSamples * j, t,
                                           [&table, t, c] (double& l, double& r)
            {
                l = shape (table, l, t, c);
                r = shape (table, r, t, c);
            });
        }
    });
}

template <class Saturate>
void OverloadDistortion::processWith (double* left, double* right, int numSamples, Saturate&& saturate) noexcept
{
    // Without the split, the compressor just before the saturation sees the input too.
    const bool compressFirst = dynamicsOrder == DynamicsOrder::CompressFirst || ! splitActive;
    for (int start = 0; start < numSamples; start += compressedSize)
    {
        const int n = std::min (compressedSize, numSamples - start);
        for (int k = 0; k < n; ++k)
        {
            // Steps once per sample, so the glides do not depend on how the block is cut: 300
            // samples run as 128, 128 and 44.
            smoother.step();
            for (int j = 0; j < numSettings; ++j)
                settings[j][k] = smoother.get (j);
        }
        // The stages work on copies because left and right must still hold the dry input for the
        // mix at the end.
        std::copy (left + start, left + start + n, compressedLeft);
        std::copy (right + start, right + start + n, compressedRight);
        if (compressFirst)
            compressor.processStereo (compressedLeft, compressedRight, compressedLeft, compressedRight, n);
        if (splitActive)
        {
            splitChunk (n);
            if (! compressFirst)
                compressor.processStereo (compressedLeft, compressedRight, compressedLeft, compressedRight, n);
        }

        // The drive is the linear gain of the displayed 0 to 48 dB.
        for (int k = 0; k < n; ++k)
        {
            compressedLeft[k] *= settings[sDrive][k];
            compressedRight[k] *= settings[sDrive][k];
        }

        saturate (n);

        for (int k = 0; k < n; ++k)
        {
            const int i = start + k;
            const double dryL = left[i], dryR = right[i];
            double L = compressedLeft[k] * settings[sClipOut][k];
            double R = compressedRight[k] * settings[sClipOut][k];
            if (splitActive)
            {
                // The low band skipped drive and saturation and returns at its own gain. The test
                // matters because its buffers keep their last contents while the split is off.
                L += settings[sLowOut][k] * lowLeft[k];
                R += settings[sLowOut][k] * lowRight[k];
            }
            const double wet = settings[sWet][k];
            // Wet 0 returns the dry sample and 1 the processed one: dry 0.2, processed 0.6 and wet
            // 0.25 give 0.3.
            left[i] = dryL + (L - dryL) * wet;
            right[i] = dryR + (R - dryR) * wet;
        }
    }
}
} // namespace effects
