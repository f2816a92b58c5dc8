#include "dsp/LookAheadCompressor.h"

#include "dsp/SampleRateConstants.h"
#include "dsp/Simd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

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


void LookAheadCompressor::processStereo (double& left, double& right, double sideLeft, double sideRight) noexcept
{
    ringLeft[(size_t) writePosition] = ringLeft[(size_t) (writePosition + halfLength)] = left;
    ringRight[(size_t) writePosition] = ringRight[(size_t) (writePosition + halfLength)] = right;
    const double side = std::max (std::abs (sideLeft), std::abs (sideRight));
    const double gain = computeGain (side == side ? side : 0.0);
    const int r = writePosition + halfLength - lookAheadSamples;
    left = gain * ringLeft[(size_t) r] * makeUpCurrent;
    right = gain * ringRight[(size_t) r] * makeUpCurrent;
    advance();
}

double LookAheadCompressor::processMono (double x, double side) noexcept
{
    ringLeft[(size_t) writePosition] = ringLeft[(size_t) (writePosition + halfLength)] = x;
    const double s = std::abs (side);
    const double gain = computeGain (s == s ? s : 0.0);
    const double y = gain * ringLeft[(size_t) (writePosition + halfLength - lookAheadSamples)] * makeUpCurrent;
    advance();
    return y;
}

namespace
{
// std::max (a, b), that is (a < b) ? b : a, as a select: compilers branch on std::max, and
// the side chain crosses the threshold (and left and right take turns) unpredictably.
inline double maxOf (double a, double b) noexcept
{
    const simd::Double2 x (a), y (b);
    return xsimd::select (x < y, y, x).get (0);
}
} // namespace

// The compressor's gain path with the state in locals: the loops below do not reload
// it after every store to the rings.
struct LookAheadCompressor::GainState
{
    const double* levels;
    const double* gains;
    double smoothing, thresholdGoal, makeUpGoal, attack, release, ratioTerm;
    double threshold, makeUp, env, gain;

    // Without the smoothing step once threshold and make-up rest (see stepsThenRests).
    template <bool smooth = true>
    double next (double sideLevel) noexcept
    {
        if constexpr (smooth)
        {
            threshold -= (threshold - thresholdGoal) * smoothing;
            makeUp -= (makeUp - makeUpGoal) * smoothing;
        }
        const double level = std::min (sideLevel, 1.0);
        const double levelDb = levels[(size_t) (int) (level * 32767.0)];
        const double over = maxOf (levelDb - threshold, 0.0);
        const double c = over > env ? attack : release;
        env = over + (env - over) * c;
        int index = (int) (ratioTerm * env * -(double) 819.2f);
        index = std::clamp (index, 0, 32767);
        gain = gains[(size_t) index];
        return gain;
    }
};

LookAheadCompressor::GainState LookAheadCompressor::gainState() const noexcept
{
    return { levelTable, gainTable, smoothingCoefficient, thresholdTarget, makeUpTarget,
             attackCoefficient, releaseCoefficient, inverseRatio - 1.0,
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
bool sameBits (double a, double b) noexcept
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// body (i, smooth) for i = 0 .. n-1. Once a smoothing step leaves threshold and make-up
// bits unchanged, every later step has the same inputs and would too: the remaining
// samples run without it (smooth is std::false_type there).
template <class State, class Body>
void stepsThenRests (State& s, int n, Body&& body) noexcept
{
    int i = 0;
    while (i < n)
    {
        const double threshold = s.threshold, makeUp = s.makeUp;
        body (i++, std::true_type {});
        if (sameBits (threshold, s.threshold) && sameBits (makeUp, s.makeUp))
            break;
    }
    for (; i < n; ++i)
        body (i, std::false_type {});
}
} // namespace

// One sample of the gain path: the same step the block loops take.
double LookAheadCompressor::computeGain (double sideLevel) noexcept
{
    GainState s = gainState();
    const double gain = s.next (sideLevel);
    keep (s);
    return gain;
}

void LookAheadCompressor::processMonoSelfKeyed (double* x, int n) noexcept
{
    GainState s = gainState();
    double* ring = ringLeft.data();
    const int half = halfLength, delay = lookAheadSamples;
    int w = writePosition;
    auto store = [&] (int i, double gain)
    {
        x[i] = gain * ring[w + half - delay] * s.makeUp;
        if (++w >= half)
            w = 0;
    };
    // While threshold and make-up still glide, one sample at a time.
    int i = 0;
    while (i < n)
    {
        const double threshold = s.threshold, makeUp = s.makeUp;
        const double in = x[i];
        ring[w] = ring[w + half] = in;
        const double a = std::abs (in);
        store (i++, s.next (a == a ? a : 0.0));
        if (sameBits (threshold, s.threshold) && sameBits (makeUp, s.makeUp))
            break;
    }
    // Then in runs of three passes, so that only the envelope's own steps wait on each
    // other: the levels over the threshold, the envelope, and the gains and outputs.
    constexpr int run = 64;
    double over[run], env[run];
    for (; i < n; i += run)
    {
        const int m = std::min (run, n - i);
        for (int k = 0; k < m; ++k)
        {
            const double a = std::abs (x[i + k]);
            const double level = std::min (a == a ? a : 0.0, 1.0);
            over[k] = maxOf (s.levels[(size_t) (int) (level * 32767.0)] - s.threshold, 0.0);
        }
        double e = s.env;
        for (int k = 0; k < m; ++k)
        {
            // The envelope is never negative: with nothing over the threshold its step
            // is e * release to the bit, one multiply instead of three steps in a chain.
            if (over[k] == 0.0)
                e *= s.release;
            else
            {
                const double c = over[k] > e ? s.attack : s.release;
                e = over[k] + (e - over[k]) * c;
            }
            env[k] = e;
        }
        s.env = e;
        for (int k = 0; k < m; ++k)
        {
            const double in = x[i + k];
            ring[w] = ring[w + half] = in;
            const int index = std::clamp ((int) (s.ratioTerm * env[k] * -(double) 819.2f), 0, 32767);
            s.gain = s.gains[(size_t) index];
            store (i + k, s.gain);
        }
    }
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
    stepsThenRests (s, n, [&] (int i, auto smooth)
    {
        const double side = maxOf (std::abs (sideLeft[i]), std::abs (sideRight[i]));
        ringL[w] = ringL[w + half] = left[i];
        ringR[w] = ringR[w + half] = right[i];
        const double gain = s.template next<decltype (smooth)::value> (side == side ? side : 0.0);
        if constexpr (recordGains)
            gains[i] = gain;
        const int r = w + half - delay;
        left[i] = gain * ringL[r] * s.makeUp;
        right[i] = gain * ringR[r] * s.makeUp;
        if (++w >= half)
            w = 0;
    });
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
