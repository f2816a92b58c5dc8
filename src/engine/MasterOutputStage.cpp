#include "engine/MasterOutputStage.h"

#include "engine/MeterFeeding.h"
#include "dsp/GainMath.h"
#include "dsp/SharedTables.h"
#include "dsp/SameBits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

LookAheadLimiter::LookAheadLimiter (const SampleRateConstants& constants)
    : rateConstants (constants), delayLeft (2000, 0.0), delayRight (2000, 0.0)
{
    setAttack (attackMs);
    setRelease (releaseMs);
    updateWindow();
}

void LookAheadLimiter::setAttack (double ms) noexcept
{
    attackMs = ms;
    const double d = ms * rateConstants.sampleRate;
    attackCoefficient = d > 0.0 ? 1.0 - std::exp (-1000.0 / d) : 1.0;
}

void LookAheadLimiter::setRelease (double ms) noexcept
{
    releaseMs = ms;
    const double d = ms * rateConstants.sampleRate;
    releaseCoefficient = d > 0.0 ? 1.0 - std::exp (-1000.0 / d) : 1.0;
}

void LookAheadLimiter::updateWindow() noexcept
{
    const double fs = rateConstants.sampleRate > 0.0 ? rateConstants.sampleRate : 44100.0;
    // The averaging window reads up to 64 entries either side of its centre.
    halfWindow = std::clamp ((int) (10.0 * 44100.0 / fs), 1, 64);
    window = 2 * halfWindow;
    windowScale = 1.0 / window;
}

void LookAheadLimiter::prepare (int minimumCapacity)
{
    // Converted only once it is known to fit: the rate is a host's.
    const double lookAheadSamples = rateConstants.sampleRate * 0.003319;
    lookAhead = lookAheadSamples > 0.0 && lookAheadSamples < 1.0e6 ? (int) lookAheadSamples : 0;
    // The ring's two halves must each be longer than the look-ahead.
    const int required = std::max (minimumCapacity, 2 * (lookAhead + 1));
    if (required > capacity)
    {
        capacity = required;
        ringLength = required / 2;
        delayLeft.assign ((size_t) capacity, 0.0);
        delayRight.assign ((size_t) capacity, 0.0);
    }
    std::fill (delayLeft.begin(), delayLeft.end(), 0.0);
    std::fill (delayRight.begin(), delayRight.end(), 0.0);
    std::fill (std::begin (history), std::end (history), 0.0);
    writePosition = historyPosition = steadySteps = 0;
    envelope = lastAverage = 0.0;
    thresholdCurrent = thresholdTarget;
    makeUpCurrent = makeUpTarget;
    setAttack (attackMs);
    setRelease (releaseMs);
    updateWindow();
}

void LookAheadLimiter::process (double* left, double* right, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += chunkSize)
        processChunk (left + start, right + start, std::min (chunkSize, numSamples - start));
}

// Three passes: the smoothing and the delay line sample by sample; the levels' decibels and
// knee two samples at a time; the envelope and its averages sample by sample; the gains two
// at a time. Every sample's values come from the same lane-wise functions wherever it
// falls in a chunk or pair, so the bits do not depend on the block size.
void LookAheadLimiter::processChunk (double* left, double* right, int n) noexcept
{
    alignas (16) double thresholds[chunkSize + 1], makeUpDbs[chunkSize + 1];
    alignas (16) double delayedLeft[chunkSize + 1], delayedRight[chunkSize + 1];
    alignas (16) double overs[chunkSize + 1], averages[chunkSize + 1];
    const bool makeUpMoves = advanceSmoothing (thresholds, makeUpDbs, n);
    runDelay (left, right, delayedLeft, delayedRight, n);
    // An odd last sample runs in both lanes of a pair: the padding entries repeat it.
    for (double* values : { thresholds, makeUpDbs, delayedLeft, delayedRight })
        values[n] = values[n - 1];
    findOvershoots (left, right, thresholds, quietLevel (*std::min_element (thresholds, thresholds + n)),
                    kneeWidth, kneeSharpness, overs, n);
    const bool settled = runEnvelope (overs, averages, n);
    averages[n] = averages[n - 1];

    using simd::Double2;
    const Double2 ratioTerm (inverseRatio - 1.0);
    const Double2 settledMakeUp (makeUpMoves ? 1.0 : makeUpPower (0.05 * makeUpDbs[n - 1]));
    auto applyGains = [&] (auto gainAt)
    {
        for (int i = 0; i < n; i += 2)
        {
            const Double2 gain = gainAt (i);
            const Double2 makeUp = makeUpMoves ? gain_math::powerOfTen (Double2 (0.05) * Double2::load_aligned (makeUpDbs + i)) : settledMakeUp;
            const Double2 l = Double2::load_aligned (delayedLeft + i) * gain * makeUp;
            const Double2 r = Double2::load_aligned (delayedRight + i) * gain * makeUp;
            if (i + 1 < n)
            {
                l.store_unaligned (left + i);
                r.store_unaligned (right + i);
            }
            else
            {
                left[i] = l.get (0);
                right[i] = r.get (0);
            }
        }
    };
    auto gainOf = [ratioTerm] (Double2 average) { return gain_math::powerOfTen (ratioTerm * average * Double2 (0.05)); };
    if (settled)
    {
        // A settled chunk repeats one average: its gain once, lane by lane as every pair's.
        const Double2 gain = gainOf (Double2 (lastAverage));
        applyGains ([gain] (int) { return gain; });
    }
    else
        applyGains ([&] (int i) { return gainOf (Double2::load_aligned (averages + i)); });
}

namespace
{
// Steps a smoothed value n times towards its goal, recording each step's value. A step that
// leaves the value's bits as they were leaves them so at every later step: then the rest is
// a fill. Returns whether the value moved.
bool glide (double& value, double goal, double k, double* values, int n) noexcept
{
    double v = value;
    int i = 0;
    for (; i < n; ++i)
    {
        const double next = v - (v - goal) * k;
        if (next == v)
            break;
        values[i] = v = next;
    }
    std::fill (values + i, values + n, v);
    const bool moved = ! (v == value);
    value = v;
    return moved;
}
} // namespace

// Steps the threshold and the make-up towards their targets, recording each sample's value;
// returns whether the make-up moved.
bool LookAheadLimiter::advanceSmoothing (double* thresholds, double* makeUpDbs, int n) noexcept
{
    const double k = (double) rateConstants.smoothingCoefficientF;
    glide (thresholdCurrent, thresholdTarget, k, thresholds, n);
    return glide (makeUpCurrent, makeUpTarget, k, makeUpDbs, n);
}

// Runs that neither wrap nor reach an entry they still read (ring - delay >= run) are
// written first and then read back delay entries behind.
void LookAheadLimiter::runDelay (const double* left, const double* right, double* delayedLeft, double* delayedRight, int n) noexcept
{
    const int ring = ringLength, delay = lookAhead;
    int w = writePosition;
    for (int i = 0; i < n;)
    {
        const int run = std::min ({ n - i, ring - w, ring - delay });
        for (auto [in, line, out] : { std::tuple (left + i, delayLeft.data() + w, delayedLeft + i), std::tuple (right + i, delayRight.data() + w, delayedRight + i) })
        {
            std::copy (in, in + run, line);
            std::copy (in, in + run, line + ring);
            std::copy (line + ring - delay, line + ring - delay + run, out);
        }
        i += run;
        w = w + run == ring ? 0 : w + run;
    }
    writePosition = w;
}

// The knee gives exactly 0 where 2 sharpness (over - knee) < -40 (see below), that is for
// levels below threshold + knee - 20 / sharpness dB; 0.01 dB lower leaves room for the
// rounding of the decibels (a few ulp) and of this power. Levels at or below 1e-16 count
// as -320 dB, which is far below the knee only for thresholds above -300.
double LookAheadLimiter::quietLevelFor (double threshold, double kneeDb, double sharpness) noexcept
{
    if (! (threshold > -300.0))
        return 0.0;
    return std::pow (10.0, (threshold + kneeDb - 20.0 / sharpness - 0.01) / 20.0);
}

// 0 where the level is not finite.
void LookAheadLimiter::findOvershoots (const double* left, const double* right, const double* thresholds, double quiet,
                                       double kneeDb, double sharpness, double* overs, int n) noexcept
{
    using simd::Double2;
    const Double2 infinity (std::numeric_limits<double>::infinity());
    for (int i = 0; i < n; i += 2)
    {
        const bool pair = i + 1 < n;
        const Double2 l = pair ? Double2::load_unaligned (left + i) : Double2 (left[i]);
        const Double2 r = pair ? Double2::load_unaligned (right + i) : Double2 (right[i]);
        const Double2 level = (xsimd::abs (l) + xsimd::abs (r)) * Double2 (0.5);   // the bits of / 2, without the division
        if (xsimd::all (level < Double2 (quiet)))
        {
            Double2 (-1000.0).store_aligned (overs + i);   // far below the knee: 0 in the loop below
            continue;
        }
        const Double2 dB = xsimd::select (level > Double2 (1e-16), gain_math::decibelsOfNormal (level), Double2 (-320.0));
        const Double2 over = dB - Double2::load_aligned (thresholds + i);
        xsimd::select ((over - over == Double2 (0.0)) & (level != infinity), over, Double2 (0.0)).store_aligned (overs + i);
    }

    // Below -40 exp stays under 4.3e-18, far below half an ulp of 1 (2^-54 = 5.6e-17): the
    // knee gives exactly 0 there, and exp is needed only for pairs with a lane nearer.
    const Double2 knee (kneeDb), twiceSharpness (2.0 * sharpness);
    for (int i = 0; i < n; i += 2)
    {
        const Double2 over = Double2::load_aligned (overs + i);
        const Double2 x = twiceSharpness * (over - knee);
        const auto below = over < knee, far = x < Double2 (-40.0);
        if (! xsimd::any (below))
            continue;
        Double2 kneed (0.0);
        if (! xsimd::all (far))
            kneed = xsimd::select (far, kneed, knee * (Double2 (2.0) - Double2 (2.0) / (Double2 (1.0) + simd::exp (x))));
        xsimd::select (below, kneed, over).store_aligned (overs + i);
    }
}

// Sample by sample. The window sums read entries written 64 - halfWindow to 64 + halfWindow
// samples before (the averages also those of the raw entries before them): after three
// turns of the history with the envelope unchanged, every entry and every sum is settled.
bool LookAheadLimiter::runEnvelope (const double* overs, double* averages, int n) noexcept
{
    const double attack = attackCoefficient, release = releaseCoefficient, scale = windowScale;
    const int hw = halfWindow;
    double* const raw = history;
    double* const averaged = history + 1;
    double env = envelope, last = lastAverage;
    int h = historyPosition, steady = steadySteps, settled = 0;
    for (int i = 0; i < n; ++i, h = (h + 1) & 127)
    {
        const double over = overs[i];
        const double next = env - (env - over) * (over > env ? attack : release);
        steady = sameBits (next, env) ? std::min (steady + 1, settleSteps) : 0;
        env = next;
        if (steady == settleSteps)
        {
            averages[i] = last;
            ++settled;
            continue;
        }

        raw[2 * h] = raw[2 * (h + 128)] = env;
        const int first = h - hw + 64, end = h + hw + 64;
        if (hw < 64)
        {
            // The window [h + 64 - hw, h + 64 + hw) misses entry h and its mirror h + 128, so
            // the second sum does not read the average written now: both sums run together,
            // each in its own lane, adding in the same order. The window is even: two entries
            // a turn, four while the window holds them.
            auto at = [] (const double* entry) { return simd::Double2::load_aligned (entry); };
            simd::Double2 sum (0.0);
            const double* e = history + 2 * first;
            for (const double* const stop = history + 2 * end; e < stop; e += 4)
            {
                if (e + 8 <= stop)
                {
                    sum = (sum + at (e)) + at (e + 2);
                    e += 4;
                }
                sum = (sum + at (e)) + at (e + 2);
            }
            averaged[2 * h] = averaged[2 * (h + 128)] = scale * sum.get (0);
            averages[i] = scale * sum.get (1);
        }
        else
        {
            double sum = 0.0;
            for (int j = first; j < end; ++j)
                sum += raw[2 * j];
            averaged[2 * h] = averaged[2 * (h + 128)] = scale * sum;
            sum = 0.0;
            for (int j = first; j < end; ++j)
                sum += averaged[2 * j];
            averages[i] = scale * sum;
        }
        last = averages[i];
    }
    envelope = env;
    lastAverage = last;
    historyPosition = h;
    steadySteps = steady;
    return settled == n;
}

//==============================================================================
void MasterOutputStage::Chain::design (double f, double fs, double T) noexcept
{
    f = f < 0.001 ? 0.001 : std::min (f, fs / 2.0);
    frequency = f;
    constexpr float twoPi = 6.28318530718f;   // the split filters were tuned with the float constant
    const double g = std::tan (f * (double) twoPi * T / 2.0) * (2.0 / T) * (T / 2.0);
    G = g / (1.0 + g);
}

// Per section: v = (x - s) G, y = v + s, s = y + v; the low pass passes y on, the high
// pass x - y, found as (x - s) - v. Four operations a step: the four chains and their six
// sections each keep their own state, so the steps of one sample overlap.
void MasterOutputStage::Chain::lowPass (StereoPair& first, StereoPair& second, int from, int to) noexcept
{
    const StereoPair g = StereoPair::both (G);
    for (int k = from; k < to; ++k)
    {
        StereoPair& s = state[k];
        StereoPair z = s;
        for (StereoPair* x : { &first, &second })
        {
            const StereoPair v = (*x - z) * g;
            const StereoPair y = v + z;
            z = y + v;
            *x = y;
        }
        s = z;
    }
}

void MasterOutputStage::Chain::highPass (StereoPair& first, StereoPair& second, int from, int to) noexcept
{
    const StereoPair g = StereoPair::both (G);
    for (int k = from; k < to; ++k)
    {
        StereoPair& s = state[k];
        StereoPair z = s;
        for (StereoPair* x : { &first, &second })
        {
            const StereoPair d = *x - z;
            const StereoPair v = d * g;
            z = (v + z) + v;
            *x = d - v;
        }
        s = z;
    }
}

MasterOutputStage::MasterOutputStage (const SampleRateConstants& constants)
    : rateConstants (constants),
      bandCompressors { LookAheadCompressor (constants), LookAheadCompressor (constants), LookAheadCompressor (constants) },
      smoother (constants, 6), limiter (constants), clipTable (shared_tables::tanh()),
      meters { { constants, outputScale }, { constants, outputScale }, { constants, reductionScale },
               { constants, reductionScale }, { constants, reductionScale } }
{
    for (auto& c : bandCompressors)
        c.setLookAhead (0.0);
    smoother.setTarget (OutputGain, 1.0);
    smoother.setTarget (Split1, 200.0);
    smoother.setTarget (Split2, 2000.0);
    for (int b = 0; b < 3; ++b)
        smoother.setTarget (MakeUp1 + b, 1.0);
    smoother.snap();
    limiter.prepare (2000);
}

void MasterOutputStage::prepare (int blockSize)
{
    limiter.prepare (blockSize);
    for (auto& c : bandCompressors)
    {
        c.setLookAhead (bandLookAheadSeconds);
        c.reset();   // also redoes the attack and release at the new rate
    }
    // The bypass delays follow the band look-ahead at the new rate.
    for (auto& b : bypassDelays)
        b.setDelay (bandCompressors[0].getLookAheadSamples());
    for (auto* chain : { &lowBandLow, &midBandLow, &midBandHigh, &highBandHigh })
        *chain = Chain {};   // cleared, and designed again at the next sample
    smoother.updateCoefficient();
    smoother.snap();
}

bool MasterOutputStage::setParameter (const ParameterReading& p)
{
    const int id = p.id;
    if (id == 57) { mbActive = p.boolValue; return true; }
    if (id == 58)
    {
        static constexpr double seconds[3] { 0.005, 0.001, 0.0 };
        bandLookAheadSeconds = seconds[std::clamp (p.intValue, 0, 2)];
        for (auto& c : bandCompressors)
            c.setLookAhead (bandLookAheadSeconds);
        const int d = bandCompressors[0].getLookAheadSamples();
        for (auto& b : bypassDelays)
            b.setDelay (d);
        return true;
    }
    if (id >= 59 && id <= 81 && id != 66 && id != 74)
    {
        const int band = id < 67 ? 0 : (id < 75 ? 1 : 2);
        auto& comp = bandCompressors[band];
        switch ((id - 59) % 8)
        {
            case 0: bandEnabled[band] = p.boolValue; break;
            case 1: comp.setAttack (p.value); break;
            case 2: comp.setRelease (p.value); break;
            case 3: comp.setThreshold (p.value); break;
            case 4: comp.setRatio (p.value); break;
            case 5: bandSolo[band] = p.boolValue; break;
            case 6: smoother.setTarget (MakeUp1 + band, std::pow (10.0, 0.05 * p.value)); break;
            default: break;
        }
        return false;
    }
    switch (id)
    {
        case 66: smoother.setTarget (Split1, p.value); break;
        case 74: smoother.setTarget (Split2, p.value); break;
        case 82: limiterActive = p.boolValue; return true;
        case 83: limiter.setThreshold (p.value); break;
        case 84: limiter.setAttack (p.value); break;
        case 85: limiter.setRelease (p.value); break;
        case 86: softClip = p.boolValue; break;
        case 87: smoother.setTarget (OutputGain, p.squareLevel()); break;
        case 275: quality = static_cast<Quality> (std::clamp (p.intValue, 0, 3)); break;
        default: break;
    }
    return false;
}

void MasterOutputStage::processBands (double* left, double* right, int numSamples, bool anySolo) noexcept
{
    const double fs = rateConstants.sampleRate;
    const double T = (double) rateConstants.sampleTimeF;
    bool included[3];
    for (int b = 0; b < 3; ++b)
        included[b] = ! anySolo || bandSolo[b];

    // Chunks of the block: first the three bands of every sample (twice the rate and down
    // again), then each band's compressor or bypass delay over the chunk, then the sum.
    constexpr int chunkSize = 64;
    double bandLeft[3][chunkSize], bandRight[3][chunkSize], gains[chunkSize];
    // A smoothed value whose step left its bits unchanged has the same inputs at every later
    // step: from then on this block skips its steps (the smoother ends in the same state).
    bool splitsRest = false;
    bool makeUpRests[3] {};
    double makeUps[3];
    for (int b = 0; b < 3; ++b)
        makeUps[b] = smoother.get (MakeUp1 + b);
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min (chunkSize, numSamples - start);
        // The second half of each band's sections (and the middle band's low pass) runs a
        // sample behind the first, before the next sample's design, so that the sections of
        // one sample need not wait on each other all the way down.
        StereoPair bands[3][2];   // each band's two sub-samples
        for (int i = 0;; ++i)
        {
            if (i > 0)
            {
                lowBandLow.lowPass (bands[0][0], bands[0][1], 3, 6);
                midBandLow.lowPass (bands[1][0], bands[1][1]);
                highBandHigh.highPass (bands[2][0], bands[2][1], 3, 6);
                for (int b = 0; b < 3; ++b)
                {
                    const StereoPair out = downSamplers[b].down (bands[b][0], bands[b][1]);
                    bandLeft[b][i - 1] = out.left();
                    bandRight[b][i - 1] = out.right();
                }
            }
            if (i == n)
                break;
            if (! splitsRest)
            {
                const double s1a = smoother.stepValue (Split1);
                const double s1b = smoother.stepValue (Split1);
                const double s2a = smoother.stepValue (Split2);
                const double s2b = smoother.stepValue (Split2);
                lowBandLow.designIfMoved (2.0 * s1a, fs, T);
                midBandHigh.designIfMoved (0.5 * s1b, fs, T);
                midBandLow.designIfMoved (2.0 * s2a, fs, T);
                highBandHigh.designIfMoved (0.5 * s2b, fs, T);
                splitsRest = sameBits (s1a, s1b) && sameBits (s2a, s2b);
            }

            StereoPair sub0, sub1;
            upSampler.up (StereoPair::of (left[start + i], right[start + i]), sub0, sub1);
            for (auto& band : bands)
            {
                band[0] = sub0;
                band[1] = sub1;
            }
            lowBandLow.lowPass (bands[0][0], bands[0][1], 0, 3);
            midBandHigh.highPass (bands[1][0], bands[1][1]);
            highBandHigh.highPass (bands[2][0], bands[2][1], 0, 3);
        }

        for (int b = 0; b < 3; ++b)
        {
            double* l = bandLeft[b];
            double* r = bandRight[b];
            auto& meter = meters[2 + b];
            if (bandEnabled[b])
            {
                bandCompressors[b].processStereoSelfKeyed (l, r, gains, n);
                makeUpRests[b] = applySmoothed (MakeUp1 + b, makeUps[b], makeUpRests[b], l, r, n);
                // The gains come from a table and repeat: so does their meter index, and
                // a run of one index is fed at once.
                for (int i = 0; i < n;)
                {
                    const double gain = gains[i];
                    int end = i + 1;
                    while (end < n && sameBits (gains[end], gain))
                        ++end;
                    meter.feedIndexRepeated (reductionScale.indexOf (1.0 - gain), end - i);
                    i = end;
                }
            }
            else
            {
                bypassDelays[b].process (l, r, n);
                meter.feedRepeated (0.0, n);
            }
            meter.publish();
        }

        for (int i = 0; i < n; ++i)
        {
            double sumL = 0.0, sumR = 0.0;
            for (int b = 0; b < 3; ++b)
                if (included[b])
                {
                    sumL += bandLeft[b][i];
                    sumR += bandRight[b][i];
                }
            left[start + i] = sumL;
            right[start + i] = sumR;
        }
    }
}

// A step that leaves the value's bits unchanged has the same inputs at every later step:
// from then on (or from the start when it rests already) the samples are scaled by the value
// without stepping it. Returns whether it rests.
bool MasterOutputStage::applySmoothed (int id, double& value, bool rests, double* left, double* right, int n) noexcept
{
    int i = 0;
    for (; i < n && ! rests; ++i)
    {
        const double before = value;
        value = smoother.stepValue (id);
        rests = sameBits (before, value);
        left[i] *= value;
        right[i] *= value;
    }
    for (const double v = value; i < n; ++i)
    {
        left[i] *= v;
        right[i] *= v;
    }
    return rests;
}

void MasterOutputStage::process (double* left, double* right, int numSamples) noexcept
{
    if (numSamples >= 1)
    {
        if (mbActive)
            processBands (left, right, numSamples, bandSolo[0] || bandSolo[1] || bandSolo[2]);
        else
        {
            for (int b = 0; b < 3; ++b)
            {
                meters[2 + b].feedRepeated (0.0, numSamples);
                meters[2 + b].publish();
            }
        }

        // Limiter, volume and clipper each keep their own state: one pass each over the block.
        if (limiterActive)
            limiter.process (left, right, numSamples);
        double gain = smoother.get (OutputGain);
        applySmoothed (OutputGain, gain, false, left, right, numSamples);
        if (limiterActive && softClip)
        {
            switch (quality)
            {
                case Quality::Draft:
                    for (int i = 0; i < numSamples; ++i)
                    {
                        left[i] = SoftClip<double>::clip (clipTable, left[i]);
                        right[i] = SoftClip<double>::clip (clipTable, right[i]);
                    }
                    break;
                case Quality::Normal: clip4x.process (left, right, numSamples); break;
                case Quality::High: clip8x.process (left, right, numSamples); break;
                case Quality::Ultra: clip16x.process (left, right, numSamples); break;
            }
        }

        meter_feeding::feedSamplesPair (meters[0], left, meters[1], right, numSamples);
    }
    meters[0].publish();
    meters[1].publish();
}
