#include "engine/effects/InsertDelay.h"

#include "dsp/StereoPair.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
constexpr double activityThreshold = 1.5258699932019226e-05;
// The tail detector's follower falls by this per sample at 44.1 kHz, and the tail ends once
// the follower has stayed below the threshold this many seconds.
constexpr double followerDecayTime = 0.0004;
constexpr double silenceHold = 10.0;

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
    tail.spreadWrite = 0;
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
    tail.spreadWrite = 0;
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
    if (synced)
    {
        const double beats = tempo * 0.004166666666666667;
        const double cyclesPerSecond = sync.noteDivisor * sync.rateFactor * beats;
        lineLeft.setDelay ((float) (rate / cyclesPerSecond));
        lineRight.setDelay ((float) (rate / cyclesPerSecond));
    }
    else
    {
        lineLeft.setDelay ((float) (rate * freeTime));
        lineRight.setDelay ((float) (rate * freeTime));
    }
    spreadRight = spread > 0.0;
    smoother.setTarget (2, std::abs (spread));
}

void InsertDelay::setFilterType (int type)
{
    if (type == (int) filterType)
        return;
    filterType = (FeedbackFilter) type;
    static constexpr StateVariableFilter::Mode modes[] { StateVariableFilter::Mode::bypass, StateVariableFilter::Mode::lowPass,
                                                         StateVariableFilter::Mode::bandPass, StateVariableFilter::Mode::highPass };
    feedbackFilter.setMode (modes[std::clamp (type, 0, 3)]);
}

void InsertDelay::setSpread (double n)
{
    spread = (double) (float) (2.0 * n - 1.0);
    spreadRight = spread > 0.0;
    smoother.setTarget (2, std::abs (spread));
}

void InsertDelay::setRateSync (int item)
{
    synced = item != 3;
    if (item >= 0 && item <= 2)
    {
        static constexpr double factors[3] { 1.5, 0.6666666666666666, 1.0 };
        sync.rateFactor = factors[item];
    }
    updateDelayTime();
}

void InsertDelay::setRateDuration (int item)
{
    static constexpr int divisors[4] { 4, 8, 16, 32 };
    const int d = divisors[std::clamp (item, 0, 3)];
    sync.noteDivisor = d;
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
    if ((int) filterType <= 0 || (int) filterType > 3)
        return 1.0;
    // Analog prototype peaks; the bilinear transform keeps peak magnitudes.
    const double R = 1.0 / (2.0 * resonance + 2.0 * feedbackFilter.getQOffset());
    if (filterType == FeedbackFilter::BandPass)
        return std::max (1.0, 1.0 / (2.0 * R));
    if (R < 0.7071067811865476)
        return 1.0 / (2.0 * R * std::sqrt (1.0 - R * R));
    return 1.0;
}

void InsertDelay::process (double* left, double* right, int numSamples)
{
    const double loopPeak = getFilterPeakGain() * interpolatorPeakGain;
    blockSettings = { maximumLoopGain / loopPeak, rateConstants.nyquistFrequency - 1.0, (int) spreadRing.size() };
    // The filter's coefficients follow the cutoff alone within a block (the resonance and
    // the type change between blocks): a repeated cutoff would only repeat them.
    cutoffSet = false;
    SampleSettings settings[chunkSize];
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min (chunkSize, numSamples - start);
        stepSettings (settings, n, start == 0);
        if (processChunk (left + start, right + start, n, settings))
            continue;
        for (int k = start; k < start + n; ++k)
            if (! processChunk (left + k, right + k, 1, settings + k - start))
                left[k] = right[k] = 0.0;
    }
}

void InsertDelay::stepSettings (SampleSettings* settings, int n, bool blockStart) noexcept
{
    const auto& block = blockSettings;
    for (int k = 0; k < n; ++k)
    {
        smoother.step();
        // Values taken again only when they moved (or at the block's first sample).
        if ((blockStart && k == 0) || smoother.movedMask() != 0)
        {
            auto& s = current;
            s.spreadOffset = (int) (smoother.get (2) * 0.5 * lineLeft.getTargetDelay());
            s.spreadOffset = std::clamp (s.spreadOffset, 0, block.ringSize - 1);
            // The guard only bites where the loop could otherwise grow (resonant filter).
            s.feedback = std::min (smoother.get (0), block.feedbackLimit);
            const double m = smoother.get (1);
            s.dryGain = std::min (2.0 * (1.0 - m), 1.0);
            s.wetGain = std::min (2.0 * m, 1.0);
            double cutoff = smoother.get (3);
            if (cutoff < 1e-4)
                cutoff = 1e-5;
            s.cutoff = std::min (cutoff, block.nyquistLimit);
        }
        settings[k] = current;
    }
    spreadOffset = current.spreadOffset;
}

void InsertDelay::setFilterCutoffNow (double cutoff) noexcept
{
    if (! cutoffSet || ! (cutoff == lastCutoff))
    {
        feedbackFilter.setFrequency (cutoff, resonance);
        cutoffSet = true;
        lastCutoff = cutoff;
    }
}

// The spread side through its ring first, then the mix and the tail detector with the
// channels side by side: a loud input or output sets its channel's follower to 1 and restarts
// the hold, which counts while both followers are quiet.
void InsertDelay::finish (double* left, double* right, const float* readLeft, const float* readRight,
                          const SampleSettings* settings, int n) noexcept
{
    alignas (16) double wet[2][chunkSize];
    const int ringSize = blockSettings.ringSize, side = spreadRight ? 1 : 0;
    int w = tail.spreadWrite;
    for (int k = 0; k < n; ++k)
    {
        wet[0][k] = readLeft[k];
        wet[1][k] = readRight[k];
        spreadRing[(size_t) w] = wet[side][k];
        const int from = w - settings[k].spreadOffset;
        wet[side][k] = spreadRing[(size_t) (from < 0 ? from + ringSize : from)];
        w = w + 1 >= ringSize ? 0 : w + 1;
    }
    tail.spreadWrite = w;
    const simd::Double2 threshold (activityThreshold), decay (followerDecay), one (1.0);
    simd::Double2 follower { tail.follower[0], tail.follower[1] };
    xsimd::batch_bool<double, simd::Double2::arch_type> loud (false);
    double silent = tail.silentTime;
    bool ended = false;
    for (int k = 0; k < n; ++k)
    {
        const StereoPair in = StereoPair::of (left[k], right[k]);
        const SampleSettings& s = settings[k];
        const StereoPair out = StereoPair::both (s.dryGain) * in + StereoPair::both (s.wetGain) * StereoPair::of (wet[0][k], wet[1][k]);
        const auto inLoud = xsimd::abs (in.v) > threshold, outLoud = xsimd::abs (out.v) > threshold;
        follower = xsimd::select (inLoud, one, follower) * decay;
        // Both followers quiet (no loud input then): the hold counts, and may end the tail.
        if (xsimd::all (follower < threshold))
        {
            silent += rateConstants.sampleTime;
            if (silent >= silenceHold)
            {
                ended = true;
                loud = xsimd::batch_bool<double, simd::Double2::arch_type> (false);
            }
        }
        if (xsimd::any (inLoud | outLoud))
            silent = 0.0;
        follower = xsimd::select (outLoud, one, follower);
        loud = loud | inLoud | outLoud;
        left[k] = out.left();
        right[k] = out.right();
    }
    tail.follower[0] = follower.get (0);
    tail.follower[1] = follower.get (1);
    tail.silentTime = silent;
    const std::uint32_t loudBits = simd::laneBits (loud);
    tail.active[0] = (tail.active[0] && ! ended) || (loudBits & 1u) != 0;
    tail.active[1] = (tail.active[1] && ! ended) || (loudBits & 2u) != 0;
}

namespace
{
// The delays of a line's next n ticks; false when a block read of them would not read what
// the ticks would.
bool tickDelays (const InterpolatedDelayLine& line, float* delays, int n) noexcept
{
    if (line.isResting())
        std::fill (delays, delays + n, line.getCurrentDelay());
    else
        line.glideDelays (delays, n);
    const auto range = std::minmax_element (delays, delays + n);
    return line.readsAhead (*range.first, *range.second, n);
}
} // namespace

bool InsertDelay::processChunk (double* left, double* right, int n, const SampleSettings* settings) noexcept
{
    // A sample runs while the tail is on or its input is loud (which restarts the hold). The tail may
    // end at the last sample, not before: n - 1 steps of the hold, as many again for their rounding.
    const bool opens = std::abs (left[0]) > activityThreshold || std::abs (right[0]) > activityThreshold;
    const double held = opens ? 0.0 : tail.silentTime;
    if (! (tail.active[0] || tail.active[1] || opens) || ! (held + 2 * (n - 1) * rateConstants.sampleTime < silenceHold))
        return false;
    alignas (16) float delaysLeft[chunkSize], delaysRight[chunkSize];
    if (! tickDelays (lineLeft, delaysLeft, n) || ! tickDelays (lineRight, delaysRight, n))
        return false;

    // Every read lies behind the chunk's writes: the outputs are known before the inputs.
    alignas (16) float readLeft[chunkSize], readRight[chunkSize];
    lineLeft.readBlock (delaysLeft, readLeft, n);
    lineRight.readBlock (delaysRight, readRight, n);
    alignas (16) double eL[chunkSize], eR[chunkSize];
    double lastL = feedbackLeft, lastR = feedbackRight;
    for (int k = 0; k < n; ++k)
    {
        eL[k] = left[k] + settings[k].feedback * lastL;
        eR[k] = right[k] + settings[k].feedback * lastR;
        lastL = readLeft[k];
        lastR = readRight[k];
    }
    feedbackLeft = lastL;
    feedbackRight = lastR;

    if (filterType != FeedbackFilter::Off)
    {
        bool oneCutoff = true;
        for (int k = 1; k < n; ++k)
            oneCutoff = oneCutoff && settings[k].cutoff == settings[0].cutoff;
        if (oneCutoff)
        {
            setFilterCutoffNow (settings[0].cutoff);
            feedbackFilter.process<StateVariableFilter::Form::linear> (eL, eR, n);
        }
        else
            for (int k = 0; k < n; ++k)
            {
                setFilterCutoffNow (settings[k].cutoff);
                feedbackFilter.processSample<StateVariableFilter::Form::linear> (eL[k], eR[k]);
            }
    }

    alignas (16) float writeLeft[chunkSize], writeRight[chunkSize];
    for (int k = 0; k < n; ++k)
    {
        writeLeft[k] = (float) eL[k];
        writeRight[k] = (float) eR[k];
    }
    lineLeft.writeBlock (writeLeft, n);
    lineRight.writeBlock (writeRight, n);
    lineLeft.setCurrentDelay (delaysLeft[n - 1]);
    lineRight.setCurrentDelay (delaysRight[n - 1]);

    finish (left, right, readLeft, readRight, settings, n);
    return true;
}
} // namespace effects
