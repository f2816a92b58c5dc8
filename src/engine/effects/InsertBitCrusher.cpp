#include "engine/effects/InsertBitCrusher.h"

#include "engine/effects/StepResidual.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace effects
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double activityThreshold = 1.5258699932019226e-05;
constexpr double inputFloor = 5.960464478e-8;
constexpr int dryDelay = 22;

int lowestBit (uint64_t bits) noexcept
{
#if defined(__GNUC__)
    return __builtin_ctzll (bits);
#else
    int k = 0;
    while ((bits & 1u) == 0)
    {
        bits >>= 1;
        ++k;
    }
    return k;
#endif
}

// A frame of a 16-byte aligned array of frames.
inline StereoPair loadFrame (const double* p) noexcept
{
    return { simd::Double2::load_aligned (p) };
}

int countBits (uint64_t bits) noexcept
{
    bits -= (bits >> 1) & 0x5555555555555555ull;
    bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
    bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return (int) ((bits * 0x0101010101010101ull) >> 56);
}

// The step residual with one more zero, so that an interpolation at the last index reads
// inside the table.
const std::vector<double>& paddedResidual()
{
    static const std::vector<double> table = []
    {
        auto t = InsertBitCrusher::stepResidualTable();
        t.push_back (0.0);
        return t;
    }();
    return table;
}

// All 36 steps of the queue in order, the zero tail included (see sumSteps), two read
// positions at a time; positions move on with residualAt's clamp. With findLive, live gets
// the steps short of silentFrom afterwards.
template <bool findLive>
StereoPair sumAllSteps (double* positions, const double (*heights)[2], const double* residual, double step,
                      double silentFrom, uint64_t& live) noexcept
{
    constexpr double end = InsertBitCrusher::residualSize - 1;
    StereoPair sum = StereoPair::zero();
    uint64_t stillLive = 0;
    using simd::Double2;
    const Double2 stepPair (step), endPair (end), silent (silentFrom);
    Double2 total = sum.v, odd (0.0);   // two running sums: shorter dependency chains
    for (int k = 0; k < 36; k += 2)
    {
        const Double2 p = Double2::load_aligned (positions + k);
        alignas (16) double at[2];
        p.store_aligned (at);
        const int i0 = (int) at[0], i1 = (int) at[1];
        const Double2 fraction = p - Double2 { (double) i0, (double) i1 };
        const Double2 a = Double2::load_unaligned (residual + i0), b = Double2::load_unaligned (residual + i1);
        const Double2 below = xsimd::zip_lo (a, b), above = xsimd::zip_hi (a, b);
        const Double2 r = below + (above - below) * fraction;
        total = total + xsimd::zip_lo (r, r) * Double2::load_aligned (heights[k]);
        odd = odd + xsimd::zip_hi (r, r) * Double2::load_aligned (heights[k + 1]);
        const Double2 next = xsimd::min (endPair, p + stepPair);   // NaN passes like ?:
        next.store_aligned (positions + k);
        if (findLive)
            stillLive |= (uint64_t) simd::laneBits (next < silent) << k;
    }
    sum.v = total + odd;
    if (findLive)
        live = stillLive;
    return sum;
}
} // namespace

const std::vector<double>& InsertBitCrusher::interpolationRows()
{
    static const std::vector<double> rows = []
    {
        const int size = phases * taps;   // 524288
        const double N = size - 1;
        std::vector<double> t ((size_t) size, 0.0);
        for (int i = 0; i < size - 1; ++i)
        {
            const double x = (i - 262143) / 16384.0;
            const double s = x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
            const double w = 0.35875 - 0.48829 * std::cos (2 * pi * i / N) + 0.14128 * std::cos (4 * pi * i / N)
                           - 0.01168 * std::cos (6 * pi * i / N);
            t[(size_t) ((i % phases) * taps + i / phases)] = s * w;
        }
        return t;
    }();
    return rows;
}

const std::vector<double>& InsertBitCrusher::interpolationTable()
{
    static const std::vector<double> table = []
    {
        const auto& rows = interpolationRows();
        std::vector<double> t (rows.size());
        for (int i = 0; i < phases * taps; ++i)
            t[(size_t) i] = rows[(size_t) ((i % phases) * taps + i / phases)];
        return t;
    }();
    return table;
}

const std::vector<double>& InsertBitCrusher::stepResidualTable()
{
    static const std::vector<double> table = buildStepResidual (residualSize);
    return table;
}

int InsertBitCrusher::residualSilentFrom()
{
    static const int index = []
    {
        const auto& r = stepResidualTable();
        int i = residualSize;
        while (i > 0 && r[(size_t) i - 1] == 0.0)
            --i;
        return i;
    }();
    return index;
}

double InsertBitCrusher::residualAt (double position) noexcept
{
    const auto& r = stepResidualTable();
    if (! (position >= 0.0))
        return r[0];
    const int i = (int) position;
    if (i >= residualSize - 1)
        return 0.0;
    return r[(size_t) i] + (r[(size_t) i + 1] - r[(size_t) i]) * (position - i);
}

double InsertBitCrusher::rateCurve (double n)
{
    double rate = n >= 0.2 ? std::exp2 (5.0 * n) * 1378.125
                           : n / (n * 0.000115580051896725 + 0.000049791640913874434) + 13.05369;
    rate = std::clamp (rate, 44.1, 44100.0);
    return rate * 0.000022675736961451248;
}

InsertBitCrusher::InsertBitCrusher (const SampleRateConstants& constants)
    : InsertEffect (constants),
      ownConstants (44100.0),
      inputSmoother (ownConstants, 4),
      outputSmoother (ownConstants, 4),
      antiAlias (ownConstants, 48.0, -48.0),
      dcBlocker (ownConstants)
{
    rows = interpolationRows().data();
    regularTable = &regularSteps();
    residual = paddedResidual().data();
    silentFrom = residualSilentFrom();
    followerDecay = 1.0 - 0.0004 * ownConstants.slowCoefficientScale;
    antiAlias.setCascaded (true);
    antiAlias.setMode (StateVariableFilter::Mode::lowPass);
    antiAlias.settleMode();
    antiAlias.reset();
    dcBlocker.setFrequency (2.0);
    inputSmoother.setTarget (0, 1.0);
    inputSmoother.setTarget (1, holdRatio);
    inputSmoother.setTarget (2, 1.0);
    inputSmoother.setTarget (3, 1.0);
    outputSmoother.setTarget (0, 1.0);
    outputSmoother.setTarget (2, 1.0);
    inputSmoother.snap();
    outputSmoother.snap();
    for (auto& p : stepPosition)
        p = residualSize - 1;
    prepareCrusher (true);
}

int InsertBitCrusher::getLatency() const
{
    const double fs = rateConstants.sampleRate;
    if (fs == 44100.0 || ! (fs > 0.0))
        return dryDelay;
    return (int) (fs / 44100.0 * 54.0 + 32.5);
}

void InsertBitCrusher::prepareCrusher (bool sampleRateChanged)
{
    for (auto& frame : fifo)
        frame[0] = frame[1] = 0.0;
    fifoWrite = fifoRead = fifoCount = 0;
    ringPosition = 0;
    inputSmoother.snap();
    outputSmoother.snap();

    const double fs = rateConstants.sampleRate;
    if (sampleRateChanged)
    {
        const bool resample = fs > 0.0 && fs != 44100.0;
        toInternal = resample ? std::make_unique<Resampler::StereoResampler> ((int) fs, 44100) : nullptr;
        fromInternal = resample ? std::make_unique<Resampler::StereoResampler> (44100, (int) fs) : nullptr;
        holdRatio = rateCurve (frequencyValue);
    }
    if (toInternal != nullptr) toInternal->reset();
    if (fromInternal != nullptr) fromInternal->reset();
}

void InsertBitCrusher::setFrequency (double n)
{
    frequencyValue = n;
    holdRatio = rateCurve (n);
    inputSmoother.setTarget (1, holdRatio);
}

void InsertBitCrusher::setShift (double n)
{
    ifShift = std::exp2 (7.0 * n);
    inputSmoother.setTarget (3, ifShift);
}

void InsertBitCrusher::parameterChanged (const ParameterReading& r)
{
    switch (r.row)
    {
        case 1: setBits (r.intValue); break;
        case 2: dithering = r.normalised; break;
        case 3: afActive = r.boolValue; break;
        case 4: inputSmoother.setTarget (2, std::exp2 ((r.normalised - 0.5) * 8.0)); break;
        case 5: setFrequency (r.normalised); break;
        case 6: jitter = r.normalised; break;
        case 7: ifActive = r.boolValue; break;
        case 8: setShift (r.normalised); break;
        case 9: outputSmoother.setTarget (2, r.normalised); break;
        default: break;
    }
}

void InsertBitCrusher::ditherStep() noexcept
{
    ditherValue = (double) (int32_t) ditherA * 0x1p-31;
    ditherB = ditherA ^ ditherB;
    ditherA = ditherA + ditherB;
}

int InsertBitCrusher::nextJitterDraw() noexcept
{
    // A 15-bit uniform draw from the effect's own generator.
    jitterState = jitterState * 1103515245u + 12345u;
    return (int) ((jitterState >> 16) & 0x7fffu);
}

// The read positions of steps that came with samples of a new step at fraction 1 and step size
// 128, and residualAt's values there, by age (0: the newest), as the general path computes them.
const InsertBitCrusher::RegularSteps& InsertBitCrusher::regularSteps()
{
    static const RegularSteps steps = []
    {
        RegularSteps r {};
        double p = 128.0 * 1.0;
        for (int age = 0; age < 36; ++age)
        {
            r.before[age] = p;
            const double value = residualAt (p);
            r.residual[age][0] = r.residual[age][1] = r.residual[age + 36][0] = r.residual[age + 36][1] = value;
            p = p + 128.0 >= residualSize - 1 ? residualSize - 1 : p + 128.0;
            r.after[age] = p;
        }
        return r;
    }();
    return steps;
}

// While the queue is regular its positions are not kept; they are written back from the ages.
void InsertBitCrusher::restorePositions (int newestStep, const double* byAge) noexcept
{
    for (int k = 0; k < 36; ++k)
        stepPosition[k] = byAge[(newestStep - k + 36) % 36];
    liveSteps = ((uint64_t) 1 << 36) - 1;   // a superset of the live steps is enough
    positionsDeferred = false;
}

// Each step adds residual (position) * height, in queue order, for both channels at once.
// A step whose position reached the residual's zero tail adds a zero product, which leaves
// the sum as it is (the sum starts at +0 and so is never -0): the live steps are enough,
// unless a height is not finite (0 * NaN is not zero), where all are added as they are.
// Many live steps go faster as all 36, two positions at a time.
StereoPair InsertBitCrusher::sumSteps() noexcept
{
    const double step = interpolationStep;
    StereoPair sum = StereoPair::zero();
    if (nonFiniteStep)
    {
        for (int k = 0; k < 36; ++k)
        {
            double& p = stepPosition[k];
            sum = sum + StereoPair::both (residualAt (p)) * StereoPair::load (stepHeight[k]);
            p = p + step >= residualSize - 1 ? residualSize - 1 : p + step;
        }
        return sum;
    }

    // Bits of steps gone silent may stay set for a while here: the loop below drops them.
    if (countBits (liveSteps) >= 14)
    {
        if (++wholeQueueSums < 16)
            return sumAllSteps<false> (stepPosition, stepHeight, residual, step, silentFrom, liveSteps);
        wholeQueueSums = 0;
        return sumAllSteps<true> (stepPosition, stepHeight, residual, step, silentFrom, liveSteps);
    }

    for (uint64_t live = liveSteps; live != 0; live &= live - 1)
    {
        const int k = lowestBit (live);
        double& p = stepPosition[k];
        const int i = (int) p;
        const double r = residual[i] + (residual[i + 1] - residual[i]) * (p - i);
        sum = sum + StereoPair::both (r) * StereoPair::load (stepHeight[k]);
        const double next = p + step;
        if (next >= silentFrom)
        {
            p = residualSize - 1;
            liveSteps &= ~((uint64_t) 1 << k);
        }
        else
        {
            p = next;
        }
    }
    return sum;
}

// The twelve two-stage low passes in series, both channels in lanes, at the cutoff the hold
// rate and the deviation set.
StereoPair InsertBitCrusher::antiAliasFilter (StereoPair x, double ratio) noexcept
{
    const double cutoff = std::clamp (ratio * inputSmoother.get (2) * 22000.0, 12.0, 22000.0);
    if (! (cutoff == antiAliasCutoff))
    {
        antiAlias.setFrequency (cutoff, (double) 0.9f);
        antiAliasCutoff = cutoff;
    }
    // Each trapezoidal stage's low-pass output, lp = g * (g * hp + z1) + z2 with
    // hp = (x - (g + 2R) * z1 - z2) * h, written as g^2 h * x plus a part of the state alone.
    // Two stages in a row are then (g^2 h)^2 * x plus a part of both states: the next pair
    // waits for one product and one sum instead of two of each, and the first stage's input
    // to the second is formed beside it. (Rounding apart from the stages' own order by a few
    // ulp of their terms.)
    const StateVariableFilter::Coefficients k = antiAlias.getCoefficients();
    const StereoPair g = StereoPair::both (k.g), h = StereoPair::both (k.h);
    const StereoPair gPlusTwoR = StereoPair::both (k.g + k.twoR);
    const double gghValue = k.g * k.g * k.h;
    const StereoPair ggh = StereoPair::both (gghValue), gghSquared = StereoPair::both (gghValue * gghValue);
    auto update = [&g, &h] (StereoPair in, StereoPair held, StereoPair lp, double* z1, double* z2)
    {
        const StereoPair hp = (in - held) * h;
        const StereoPair bp = g * hp + StereoPair::load (z1);
        (g * hp + bp).store (z1);
        (g * bp + lp).store (z2);
    };
    for (auto& filter : antiAliasState)
    {
        const StereoPair z1a = StereoPair::load (filter[0]), z2a = StereoPair::load (filter[1]);
        const StereoPair z1b = StereoPair::load (filter[2]), z2b = StereoPair::load (filter[3]);
        const StereoPair heldA = gPlusTwoR * z1a + z2a, heldB = gPlusTwoR * z1b + z2b;
        const StereoPair restA = g * z1a + z2a - ggh * heldA, restB = g * z1b + z2b - ggh * heldB;
        const StereoPair mid = ggh * x + restA;
        const StereoPair out = gghSquared * x + (ggh * restA + restB);
        update (x, heldA, mid, filter[0], filter[1]);
        update (mid, heldB, out, filter[2], filter[3]);
        x = out;
    }
    return x;
}

StereoPair InsertBitCrusher::processSample (StereoPair input) noexcept
{
    inputSmoother.step();
    outputSmoother.step();
    const double ratio = inputSmoother.get (1);
    interpolationStep = ifActive ? std::clamp (ratio * 128.0 * inputSmoother.get (3), 1.0, 128.0) : 128.0;

    input.store (dryRing[ringPosition]);
    input.store (dryRing[ringPosition + 128]);
    const StereoPair dry = StereoPair::load (dryRing[ringPosition + 128 - dryDelay]);

    const StereoPair x = afActive ? antiAliasFilter (input, ratio) : input;
    const double xs[2] { x.left(), x.right() };
    double q[2];
    if (levels > 32768.0)
    {
        for (int c = 0; c < 2; ++c)
            q[c] = std::clamp (xs[c], -0.999, 0.999);
    }
    else
    {
        const double offset = (1.0 / levels) * dithering * (ditherValue * 0.5);
        const double s = 1.0 / levels;
        for (int c = 0; c < 2; ++c)
            q[c] = std::floor (std::clamp (xs[c] + offset, -0.999, 0.999 - s) * levels + 0.5) * s;
    }
    for (int c = 0; c < 2; ++c)
        quantisedRing[c][ringPosition] = quantisedRing[c][ringPosition + 128] = q[c];
    const StereoPair quantised = StereoPair::of (q[0], q[1]);
    quantised.store (quantisedFrames[ringPosition]);
    quantised.store (quantisedFrames[ringPosition + 128]);

    holdCounter -= 1.0;
    jitterSpan = ratio * 0.9 * jitter;
    if (holdCounter <= 0.0)
    {
        holdFraction = -holdCounter;
        newInstant = true;
        const int draw = nextJitterDraw();
        holdCounter += 1.0 / (ratio - (draw % 10000) * jitterSpan * 0.0001);
    }
    holdPhase = (int) (holdFraction * phases);

    // A new step each sample at fraction 1 with the full step size: see RegularSteps.
    const bool regular = newInstant && holdFraction == 1.0 && interpolationStep == 128.0;
    if (positionsDeferred && ! regular)
        restorePositions (queueIndex == 0 ? 35 : queueIndex - 1, regularTable->after);

    if (newInstant)
    {
        newInstant = false;
        // A fraction of 1 is phase 0 of a window one sample older; the table has
        // phases 0..16383 only.
        int phase = holdPhase;
        int newest = ringPosition + 128;
        if (phase >= phases)
        {
            phase -= phases;
            newest -= 1;
        }
        phase = std::clamp (phase, 0, phases - 1);
        const double* T = rows + (size_t) phase * taps;
        const double* frames = quantisedFrames[newest - 31];
        // Four running sums: short dependency chains (a few ulp from the serial order).
        StereoPair part[4] { StereoPair::zero(), StereoPair::zero(), StereoPair::zero(), StereoPair::zero() };
        for (int j = 0; j < taps; j += 4)
            for (int k = 0; k < 4; ++k)
                part[k] = part[k] + loadFrame (frames + 2 * (j + k)) * StereoPair::both (T[j + k]);
        const StereoPair v = (part[0] + part[1]) + (part[2] + part[3]);
        const StereoPair height = v - StereoPair::load (held);
        height.store (stepHeight[queueIndex]);
        stepPosition[queueIndex] = interpolationStep * holdFraction;
        v.store (held);
        constexpr double largest = std::numeric_limits<double>::max();
        if (! (std::abs (height.left()) <= largest && std::abs (height.right()) <= largest))
            nonFiniteStep = true;
        liveSteps |= (uint64_t) 1 << queueIndex;
        if (++queueIndex == 36)
            queueIndex = 0;
    }

    regularRun = regular ? std::min (regularRun + 1, 36) : 0;
    const int newestStep = queueIndex == 0 ? 35 : queueIndex - 1;
    StereoPair sum;
    if (regularRun == 36 && ! nonFiniteStep)
    {
        // Every step in the queue came with such a sample: the residual values are known by age.
        const double (*byAge)[2] = regularTable->residual + newestStep + 36;
        StereoPair part[4] { StereoPair::zero(), StereoPair::zero(), StereoPair::zero(), StereoPair::zero() };
        for (int k = 0; k < 36; k += 4)
            for (int j = 0; j < 4; ++j)
                part[j] = part[j] + loadFrame (byAge[-(k + j)]) * loadFrame (stepHeight[k + j]);
        sum = (part[0] + part[1]) + (part[2] + part[3]);
        positionsDeferred = true;
    }
    else
    {
        if (positionsDeferred)
            restorePositions (newestStep, regularTable->before);
        sum = sumSteps();
    }
    const StereoPair wet = StereoPair::load (held) + sum;
    // The DC blocker's trapezoidal low pass: v = (x - s) * G; y = v + s; s = y + v.
    const StereoPair G = StereoPair::both (dcBlocker.getCoefficient());
    const StereoPair s = StereoPair::load (dcState);
    const StereoPair v = (wet - s) * G;
    const StereoPair y = v + s;
    (y + v).store (dcState);
    const StereoPair blocked = wet - y;
    return dry + (blocked - dry) * StereoPair::both (outputSmoother.get (2));
}

void InsertBitCrusher::process (double* left, double* right, int numSamples)
{
    const bool resampling = toInternal != nullptr;
    for (int i = 0; i < numSamples; ++i)
    {
        double in[2] { left[i], right[i] };
        for (int c = 0; c < 2; ++c)
        {
            if (std::abs (in[c]) < inputFloor)
                in[c] = 0.0;
            if (std::abs (in[c]) > activityThreshold)
            {
                channelActive[c] = true;
                follower[c] = 1.0;
                silentTime = 0.0;
            }
        }

        if (! channelActive[0] && ! channelActive[1])
        {
            left[i] = right[i] = 0.0;
            if (! resampling)
                ringPosition = (ringPosition + 1) & 127;
            continue;
        }

        double out[2];
        if (! resampling)
        {
            ditherStep();
            const StereoPair y = processSample (StereoPair::of (in[0], in[1]));
            ringPosition = (ringPosition + 1) & 127;
            out[0] = y.left();
            out[1] = y.right();
        }
        else
        {
            alignas (16) double internal[16][2];
            const int k = toInternal->process (in[0], in[1], internal[0]);
            for (int s = 0; s < k; ++s)
            {
                ditherStep();
                const StereoPair y = processSample (StereoPair::load (internal[s]));
                ringPosition = (ringPosition + 1) & 127;
                const int m = fromInternal->process (y.left(), y.right(), outputResampled[0]);
                for (int o = 0; o < m; ++o)
                {
                    StereoPair::load (outputResampled[o]).store (fifo[fifoWrite]);
                    if (++fifoWrite == 50)
                        fifoWrite = 0;
                    fifoCount = std::min (fifoCount + 1, 50);
                }
            }
            if (fifoCount == 0)
                ++fifoUnderruns;   // would repeat an old value; the resamplers' pacing prevents it
            out[0] = fifo[fifoRead][0];
            out[1] = fifo[fifoRead][1];
            if (++fifoRead == 50)
                fifoRead = 0;
            fifoCount = std::max (fifoCount - 1, 0);
        }

        for (int c = 0; c < 2; ++c)
            if (std::abs (out[c]) > activityThreshold)
            {
                channelActive[c] = true;
                follower[c] = 1.0;
                silentTime = 0.0;
            }
        follower[0] *= followerDecay;
        follower[1] *= followerDecay;
        if (follower[0] < activityThreshold && follower[1] < activityThreshold)
        {
            silentTime += ownConstants.sampleTime;
            channelActive[0] = channelActive[1] = false;
        }
        left[i] = out[0];
        right[i] = out[1];
    }
}
} // namespace effects
