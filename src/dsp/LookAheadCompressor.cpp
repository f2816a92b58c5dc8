#include "dsp/LookAheadCompressor.h"

#include "dsp/SampleRateConstants.h"
#include "dsp/Simd.h"
#include "dsp/SameBits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int curveSteps = 32768;

struct CurveTables
{
    std::vector<double> level, gain;

    CurveTables() : level (curveSteps), gain (curveSteps)
    {
        level[0] = -320.0;
        for (int i = 1; i < curveSteps; ++i)
            level[(size_t) i] = 20.0 * std::log10 (i / 32767.0);
        for (int i = 0; i < curveSteps; ++i)
            gain[(size_t) i] = std::pow (10.0, -2.0 * i / 32767.0);
    }
};

// Built by the first compressor constructed, never on the audio thread.
const CurveTables& curveTables()
{
    static const CurveTables tables;
    return tables;
}
} // namespace

LookAheadCompressor::LookAheadCompressor (const SampleRateConstants& constants)
    : rateConstants (&constants), levelTable (curveTables().level.data()), gainTable (curveTables().gain.data()),
      ringLeft (2000, 0.0), ringRight (2000, 0.0)
{
    setAttack (attackTime);
    setRelease (releaseTime);
}

void LookAheadCompressor::setAttack (double ms) noexcept
{
    attackTime = ms;
    const double d = ms * rateConstants->sampleRate;
    attackCoefficient = d > 0.0 ? std::exp (-1000.0 / d) : 0.0;
}

void LookAheadCompressor::setRelease (double ms) noexcept
{
    releaseTime = ms;
    const double d = ms * rateConstants->sampleRate;
    releaseCoefficient = d > 0.0 ? std::exp (-1000.0 / d) : 0.0;
    releaseOfRun = std::pow (releaseCoefficient, (double) restingRun);
}

void LookAheadCompressor::setLookAhead (double seconds)
{
    lookAheadTime = seconds;
    lookAheadSamples = std::max (0, (int) (seconds * rateConstants->sampleRate));
    if (lookAheadSamples >= halfLength)
    {
        // Two halves, each longer than the look-ahead, so the mirrored read never wraps.
        halfLength = lookAheadSamples + 1;
        capacity = 2 * halfLength;
        ringLeft.assign ((size_t) capacity, 0.0);
        ringRight.assign ((size_t) capacity, 0.0);
        writePosition = 0;
    }
}

void LookAheadCompressor::reset()
{
    setLookAhead (lookAheadTime);
    std::fill (ringLeft.begin(), ringLeft.end(), 0.0);
    std::fill (ringRight.begin(), ringRight.end(), 0.0);
    thresholdCurrent = thresholdTarget;
    envelope = 0.0;
    writePosition = 0;
    smoothingCoefficient = 0.001 * rateConstants->slowCoefficientScale;
    setAttack (attackTime);
    setRelease (releaseTime);
    currentGain = 1.0;
    makeUpCurrent = makeUpTarget;
}

void LookAheadCompressor::updateAutoMakeUp() noexcept
{
    if (! autoMakeUp)
        return;
    // The static curve's reduction of a 0 dBFS peak, given back.
    const double reductionDb = std::max (0.0, -thresholdTarget) * (1.0 - inverseRatio);
    makeUpTarget = std::pow (10.0, std::min (reductionDb, 40.0) / 20.0);
}


namespace
{
// std::max (a, b), that is (a < b) ? b : a, as a select: compilers branch on std::max, and
// the side chain crosses the threshold (and left and right take turns) unpredictably.
inline simd::Double2 maxOf (simd::Double2 a, simd::Double2 b) noexcept { return xsimd::select (a < b, b, a); }
inline double maxOf (double a, double b) noexcept { return maxOf (simd::Double2 (a), simd::Double2 (b)).get (0); }

// The side level of two samples from their left and right (the same for mono): the larger
// magnitude, so the left's where the right is NaN, and 0 for NaN.
inline simd::Double2 sideLevel (simd::Double2 left, simd::Double2 right) noexcept
{
    const simd::Double2 side = maxOf (xsimd::abs (left), xsimd::abs (right));
    return xsimd::select (side == side, side, simd::Double2 (0.0));
}
} // namespace

// The compressor's gain path with the state in locals: the loops below do not reload
// it after every store to the rings.
struct LookAheadCompressor::GainState
{
    const double* levels;
    const double* gains;
    double smoothing, thresholdGoal, makeUpGoal, attack, release, releaseOfRun, ratioTerm;
    double threshold, makeUp, env, gain;

    // One sample: the smoothing step, the envelope and the gain.
    double next (double sideLevel) noexcept
    {
        threshold -= (threshold - thresholdGoal) * smoothing;
        makeUp -= (makeUp - makeUpGoal) * smoothing;
        env = envelopeStep (env, overThreshold (sideLevel));
        gain = gainAt (env);
        return gain;
    }

    // Indices below quietBelow, whose entries are not over the threshold, read entry 0
    // instead: the same 0, from a line that stays in cache.
    double overThreshold (double sideLevel, int quietBelow = 0) const noexcept
    {
        const int index = (int) (std::min (sideLevel, 1.0) * 32767.0);
        return maxOf (levels[index < quietBelow ? 0 : index] - threshold, 0.0);
    }

    double envelopeStep (double e, double over) const noexcept
    {
        const double c = over > e ? attack : release;
        return over + (e - over) * c;
    }

    double gainAt (double e) const noexcept
    {
        int index = (int) (ratioTerm * e * -(double) 819.2f);
        index = std::clamp (index, 0, 32767);
        return gains[(size_t) index];
    }

    // next without the smoothing step (threshold and make-up at rest) over samples [i, n) in
    // runs of two passes: the levels over the threshold, then the envelope and the gains,
    // each handed to out (sample, gain) in turn. Every step from side level to gain is monotonic (rounding is), so a run
    // whose loudest level is not over the threshold has nothing over it anywhere; its
    // envelope then only falls, to release^run of itself at least (less 64 roundings of
    // 2^-53 while it stays normal, and pow's ulp: 1e-9 covers both), and when the gains at
    // both ends of that span agree, the run has that one gain whatever its steps give.
    // The side levels come two at a time from levelPair (k) where the run allows, else from
    // sideLevel (k); levels are never NaN, so the loudest is the same in any order.
    template <class Side, class SidePair, class Out>
    void restingRuns (int i, int n, Side&& sideLevel, SidePair&& levelPair, Out&& out) noexcept
    {
        constexpr int run = restingRun;
        double over[run];
        // The level table rises, so the entries not over the threshold come first.
        const int quietBelow = threshold == threshold ? (int) (std::upper_bound (levels, levels + curveSteps, threshold) - levels) : 0;
        for (; i < n; i += run)
        {
            const int m = std::min (run, n - i);
            simd::Double2 loud (0.0), louder (0.0);
            auto levelsAt = [&] (int k) { const simd::Double2 v = levelPair (i + k); v.store_unaligned (over + k); return v; };
            int k = 0;
            for (; k + 4 <= m; k += 4)
            {
                loud = xsimd::max (loud, levelsAt (k));
                louder = xsimd::max (louder, levelsAt (k + 2));
            }
            loud = xsimd::max (loud, louder);
            double loudest = std::max (loud.get (0), loud.get (1));
            for (; k < m; ++k)
                loudest = std::max (loudest, over[k] = sideLevel (i + k));
            const bool quiet = overThreshold (loudest, quietBelow) == 0.0;
            const double lowest = env * releaseOfRun > 1e-200 ? env * releaseOfRun * (1.0 - 1e-9) : 0.0;
            if (quiet && gainAt (lowest) == gainAt (env))
            {
                // The envelope's steps run beside the samples' (neither waits on the other).
                gain = gainAt (env);
                for (int k = 0; k < m; ++k)
                {
                    out (i + k, gain);
                    env *= release;
                }
                continue;
            }
            if (! quiet)
                for (int k = 0; k < m; ++k)
                    over[k] = overThreshold (over[k], quietBelow);
            for (int k = 0; k < m; ++k)
            {
                // The envelope is never negative: with nothing over the threshold its
                // step is env * release to the bit, one multiply instead of a chain of three.
                env = quiet || over[k] == 0.0 ? env * release : envelopeStep (env, over[k]);
                gain = gainAt (env);
                out (i + k, gain);
            }
        }
    }
};

LookAheadCompressor::GainState LookAheadCompressor::gainState() const noexcept
{
    return { levelTable, gainTable, smoothingCoefficient, thresholdTarget, makeUpTarget,
             attackCoefficient, releaseCoefficient, releaseOfRun, inverseRatio - 1.0,
             thresholdCurrent, makeUpCurrent, envelope, currentGain };
}

void LookAheadCompressor::keep (const GainState& s) noexcept
{
    thresholdCurrent = s.threshold;
    makeUpCurrent = s.makeUp;
    envelope = s.env;
    currentGain = s.gain;
}

namespace
{
// body (i) for i = 0, 1 ... with the smoothing step, until a step leaves threshold and
// make-up bits unchanged: every later step then has the same inputs and would too, so the
// samples from the one returned on run without it.
template <class State, class Body>
int smoothingSteps (State& s, int n, Body&& body) noexcept
{
    int i = 0;
    while (i < n)
    {
        const double threshold = s.threshold, makeUp = s.makeUp;
        body (i++);
        if (sameBits (threshold, s.threshold) && sameBits (makeUp, s.makeUp))
            break;
    }
    return i;
}
} // namespace

double LookAheadCompressor::processMono (double x, double side) noexcept
{
    ringLeft[(size_t) writePosition] = ringLeft[(size_t) (writePosition + halfLength)] = x;
    GainState s = gainState();
    const double gain = s.next (sideLevel (simd::Double2 (side), simd::Double2 (side)).get (0));
    keep (s);
    const double y = gain * ringLeft[(size_t) (writePosition + halfLength - lookAheadSamples)] * makeUpCurrent;
    advance();
    return y;
}

void LookAheadCompressor::processMonoSelfKeyed (double* x, int n) noexcept
{
    GainState s = gainState();
    double* ring = ringLeft.data();
    const int half = halfLength, delay = lookAheadSamples;
    int w = writePosition;
    auto level = [x] (int k) { return sideLevel (simd::Double2 (x[k]), simd::Double2 (x[k])).get (0); };
    auto levelPair = [x] (int k) { const auto v = simd::Double2::load_unaligned (x + k); return sideLevel (v, v); };
    auto store = [&] (int i, double gain)
    {
        ring[w] = ring[w + half] = x[i];
        x[i] = gain * ring[w + half - delay] * s.makeUp;
        if (++w >= half)
            w = 0;
    };
    // The level is taken before the sample is stored over it.
    const int resting = smoothingSteps (s, n, [&] (int i) { const double side = level (i); store (i, s.next (side)); });
    s.restingRuns (resting, n, level, levelPair, store);
    keep (s);
    writePosition = w;
}

template <bool recordGains>
void LookAheadCompressor::processStereoBlock (double* left, double* right, const double* sideLeft, const double* sideRight,
                                              double* gains, int n) noexcept
{
    GainState s = gainState();
    double* ringL = ringLeft.data();
    double* ringR = ringRight.data();
    const int half = halfLength, delay = lookAheadSamples;
    int w = writePosition;
    auto level = [sideLeft, sideRight] (int k) { return sideLevel (simd::Double2 (sideLeft[k]), simd::Double2 (sideRight[k])).get (0); };
    auto levelPair = [sideLeft, sideRight] (int k)
    { return sideLevel (simd::Double2::load_unaligned (sideLeft + k), simd::Double2::load_unaligned (sideRight + k)); };
    auto store = [&] (int i, double gain)
    {
        ringL[w] = ringL[w + half] = left[i];
        ringR[w] = ringR[w + half] = right[i];
        if constexpr (recordGains)
            gains[i] = gain;
        const int r = w + half - delay;
        left[i] = gain * ringL[r] * s.makeUp;
        right[i] = gain * ringR[r] * s.makeUp;
        if (++w >= half)
            w = 0;
    };
    // The side level is taken before the sample is stored (the side may be the input).
    const int resting = smoothingSteps (s, n, [&] (int i) { const double side = level (i); store (i, s.next (side)); });
    s.restingRuns (resting, n, level, levelPair, store);
    keep (s);
    writePosition = w;
}

void LookAheadCompressor::processStereo (double* left, double* right, const double* sideLeft, const double* sideRight, int n) noexcept
{
    processStereoBlock<false> (left, right, sideLeft, sideRight, nullptr, n);
}

void LookAheadCompressor::processStereoSelfKeyed (double* left, double* right, double* gains, int n) noexcept
{
    processStereoBlock<true> (left, right, left, right, gains, n);
}
