#include "engine/effects/InsertDelay.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
constexpr double activityThreshold = 1.5258699932019226e-05;

// Largest magnitude response over all phases of a polyphase interpolator table.
double peakGainOf (const float* table, int taps, int phases)
{
    double peak = 0.0;
    for (int p = 0; p < phases; ++p)
        for (int k = 0; k <= 512; ++k)
        {
            const double w = 3.141592653589793 * k / 512.0;
            std::complex<double> sum = 0.0;
            for (int t = 0; t < taps; ++t)
                sum += (double) table[taps * p + t] * std::polar (1.0, -w * t);
            peak = std::max (peak, std::abs (sum));
        }
    return peak;
}
} // namespace

namespace effects
{
InsertDelay::InsertDelay (const SampleRateConstants& constants)
    : InsertEffect (constants),
      smoother (constants, 4),
      feedbackFilter (constants, 48.0, -48.0),
      lineLeft (constants, 24.0f, true),
      lineRight (constants, 24.0f, true)
{
    interpolatorPeakGain = peakGainOf (lineLeft.getTable(), lineLeft.getTaps(), lineLeft.getPhases());
    prepare (constants, 0);
}

void InsertDelay::sizeSpreadRing()
{
    const double rate = rateConstants.sampleRate > 0.0 ? rateConstants.sampleRate : 44100.0;
    // Sized for the current rate: the spread offset reaches half of a 24 s line.
    const auto needed = (size_t) ((float) rate * 12.0f) + 1;
    if (spreadRing.size() != needed)
        spreadRing.assign (needed, 0.0);
    spreadWrite = 0;
}

void InsertDelay::prepare (const SampleRateConstants&, int)
{
    lineLeft.prepare();
    lineRight.prepare();
    updateDelayTime();
    lineLeft.snapDelay();
    lineRight.snapDelay();
    sizeSpreadRing();
    followerDecay = 1.0 - rateConstants.slowCoefficientScale * followerDecayTime;
    smoother.updateCoefficient();
    smoother.snap();
    feedbackFilter.reset();
    reset();
}

void InsertDelay::reset()
{
    lineLeft.snapDelay();
    lineRight.snapDelay();
    lineLeft.clear();
    lineRight.clear();
    std::fill (spreadRing.begin(), spreadRing.end(), 0.0);
    spreadWrite = 0;
    smoother.snap();
    feedbackFilter.reset();
    feedbackLeft = feedbackRight = 0.0;
}

void InsertDelay::setTempo (double bpm)
{
    if (! std::isfinite (bpm) || bpm <= 0.0 || bpm == tempo)
        return;
    tempo = bpm;
    updateDelayTime();
}

void InsertDelay::updateDelayTime()
{
    const double rate = rateConstants.sampleRate > 0.0 ? rateConstants.sampleRate : 44100.0;
    if (syncOn != 0.0)
    {
        const double beats = tempo * 0.004166666666666667;
        const double rl = syncLeft.noteDivisor / (double) syncLeft.unit * syncLeft.rateFactor * beats;
        const double rr = syncRight.noteDivisor / (double) syncRight.unit * syncRight.rateFactor * beats;
        lineLeft.setDelay ((float) (rate / rl));
        lineRight.setDelay ((float) (rate / rr));
    }
    else
    {
        lineLeft.setDelay ((float) (rate * freeTime));
        lineRight.setDelay ((float) (rate * freeTime));
    }
    spreadRight = spread > 0.0 ? 1 : 0;
    smoother.setTarget (2, std::abs (spread));
}

void InsertDelay::setFilterType (int type)
{
    if (type == filterType)
        return;
    filterType = type;
    static constexpr StateVariableFilter::Mode modes[] { StateVariableFilter::Mode::bypass, StateVariableFilter::Mode::lowPass,
                                                         StateVariableFilter::Mode::bandPass, StateVariableFilter::Mode::highPass };
    feedbackFilter.setMode (modes[std::clamp (type, 0, 3)]);
}

void InsertDelay::setSpread (double n)
{
    spread = (double) (float) (2.0 * n - 1.0);
    spreadRight = spread > 0.0 ? 1 : 0;
    smoother.setTarget (2, std::abs (spread));
}

void InsertDelay::setRateSync (int item)
{
    syncOn = item != 3 ? 1.0 : 0.0;
    if (item >= 0 && item <= 2)
    {
        static constexpr double factors[3] { 1.5, 0.6666666666666666, 1.0 };
        syncLeft.rateFactor = syncRight.rateFactor = factors[item];
    }
    updateDelayTime();
}

void InsertDelay::setRateDuration (int item)
{
    static constexpr int divisors[4] { 4, 8, 16, 32 };
    const int d = divisors[std::clamp (item, 0, 3)];
    syncLeft.noteDivisor = syncRight.noteDivisor = d;
    updateDelayTime();
}

void InsertDelay::parameterChanged (const ParameterReading& r)
{
    switch (r.row)
    {
        case 1: setFeedback (r.normalised); break;
        case 2: setFilterCutoff (r.value); break;
        case 3: setFilterResonance (r.normalised); break;
        case 4: setFilterType (r.intValue); break;
        case 5: setSpread (r.normalised); break;
        case 6: setFreeTime (r.value); break;
        case 7: setRateSync (r.intValue); break;
        case 8: setRateDuration (r.intValue); break;
        case 9: setMix (r.normalised); break;
        default: break;
    }
}

double InsertDelay::getFilterPeakGain() const
{
    if (filterType <= 0 || filterType > 3)
        return 1.0;
    // Analog prototype peaks; the bilinear transform keeps peak magnitudes.
    const double R = 1.0 / (2.0 * resonance + 2.0 * feedbackFilter.getQOffset());
    if (filterType == 2)
        return std::max (1.0, 1.0 / (2.0 * R));
    if (R < 0.7071067811865476)
        return 1.0 / (2.0 * R * std::sqrt (1.0 - R * R));
    return 1.0;
}

void InsertDelay::process (double* left, double* right, int numSamples)
{
    const double loopPeak = getFilterPeakGain() * interpolatorPeakGain;
    const double feedbackLimit = maximumLoopGain / loopPeak;
    const int ringSize = (int) spreadRing.size();
    const double nyquistLimit = rateConstants.nyquistFrequency - 1.0;
    // The filter's coefficients follow the cutoff alone within a block (the resonance and
    // the type change between blocks): a repeated cutoff would only repeat them.
    bool filterSet = false;
    double lastCutoff = 0.0;
    double fb = 0.0, dryGain = 0.0, wetGain = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const double inL = left[i], inR = right[i];
        if (std::abs (inL) > activityThreshold) { active[0] = true; follower[0] = 1.0; silentTime = 0.0; }
        if (std::abs (inR) > activityThreshold) { active[1] = true; follower[1] = 1.0; silentTime = 0.0; }

        smoother.step();
        // Values taken again only when they moved (or at the block's first sample).
        const uint64_t moved = i == 0 ? ~uint64_t { 0 } : smoother.movedMask();
        if (moved != 0)
        {
            spreadOffset = (int) (smoother.get (2) * 0.5 * lineLeft.getTargetDelay());
            spreadOffset = std::clamp (spreadOffset, 0, ringSize - 1);
            // The guard only bites where the loop could otherwise grow (resonant filter).
            fb = std::min (smoother.get (0), feedbackLimit);
            const double m = smoother.get (1);
            dryGain = std::min (2.0 * (1.0 - m), 1.0);
            wetGain = std::min (2.0 * m, 1.0);
        }

        if (! active[0] && ! active[1])
        {
            left[i] = right[i] = 0.0;
            continue;
        }

        double eL = inL + fb * feedbackLeft;
        double eR = inR + fb * feedbackRight;
        if (filterType != 0)
        {
            double cutoff = smoother.get (3);
            if (cutoff < 1e-4)
                cutoff = 1e-5;
            cutoff = std::min (cutoff, nyquistLimit);
            if (! filterSet || ! (cutoff == lastCutoff))
            {
                feedbackFilter.setFrequency (cutoff, resonance);
                filterSet = true;
                lastCutoff = cutoff;
            }
            feedbackFilter.processSample<StateVariableFilter::Form::linear> (eL, eR);
        }

        double yL = lineLeft.tick ((float) eL);
        double yR = lineRight.tick ((float) eR);
        feedbackLeft = yL;
        feedbackRight = yR;

        double& spreadSide = spreadRight ? yR : yL;
        spreadRing[(size_t) spreadWrite] = spreadSide;
        int readIndex = spreadWrite - spreadOffset;
        if (readIndex < 0)
            readIndex += ringSize;
        spreadSide = spreadRing[(size_t) readIndex];
        if (++spreadWrite >= ringSize)
            spreadWrite = 0;

        const double outL = dryGain * inL + wetGain * yL;
        const double outR = dryGain * inR + wetGain * yR;

        follower[0] *= followerDecay;
        follower[1] *= followerDecay;
        if (follower[0] < activityThreshold && follower[1] < activityThreshold)
        {
            silentTime += rateConstants.sampleTime;
            if (silentTime >= silenceHold)
                active[0] = active[1] = false;
        }
        if (std::abs (outL) > activityThreshold) { active[0] = true; follower[0] = 1.0; silentTime = 0.0; }
        if (std::abs (outR) > activityThreshold) { active[1] = true; follower[1] = 1.0; silentTime = 0.0; }

        left[i] = outL;
        right[i] = outR;
    }
}
} // namespace effects
