#include "engine/effects/InsertBitCrusher.h"

#include "engine/PiConstants.h"
#include "engine/effects/StepResidual.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace effects
{
namespace
{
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

// std::clamp in both lanes: min and max return their second operand for a NaN, so a NaN
// stays NaN.
inline simd::Double2 clampLanes (simd::Double2 v, double lowest, double highest) noexcept
{
    return xsimd::max (simd::Double2 (lowest), xsimd::min (simd::Double2 (highest), v));
}

// floor, exact for |x| < 2^51 and NaN: adding and taking away 1.5 * 2^52 rounds to an integer,
// one less where that went up (taking away +0 elsewhere keeps every value, -0 included).
inline simd::Double2 floorOfSmall (simd::Double2 x) noexcept
{
    const simd::Double2 magic (6755399441055744.0);
    const simd::Double2 rounded = (x + magic) - magic;
    return rounded - xsimd::select (rounded > x, simd::Double2 (1.0), simd::Double2 (0.0));
}

// One trapezoidal low-pass section, both channels in lanes: hp = (x - (g + 2R) z1 - z2) h,
// bp = g hp + z1, lp = g bp + z2; the states move on to g hp + bp and g bp + lp.
template <class Coefficients>
inline simd::Double2 lowPassSection (simd::Double2 x, simd::Double2& z1, simd::Double2& z2, const Coefficients& k) noexcept
{
    const simd::Double2 hp = (x - (k.gPlusTwoR * z1 + z2)) * k.h;
    const simd::Double2 ghp = k.g * hp;
    const simd::Double2 bp = ghp + z1;
    const simd::Double2 gbp = k.g * bp;
    const simd::Double2 lp = gbp + z2;
    z1 = ghp + bp;
    z2 = gbp + lp;
    return lp;
}

// count sections in series over n frames (in to out, which may be the same), with the
// coefficients of each frame. Section j works on frame t - j while section 0 takes frame t:
// the sections' chains run side by side instead of one after another, each frame's section
// computing exactly what it computes one frame at a time.
template <int count, bool uniform, class Coefficients>
void runSectionsSkewed (double (*state)[2][2], const double (*in)[2], double (*out)[2], const Coefficients* k, int n) noexcept
{
    using simd::Double2;
    Double2 z1[count], z2[count], carry[count];
    for (int j = 0; j < count; ++j)
    {
        z1[j] = Double2::load_aligned (state[j][0]);
        z2[j] = Double2::load_aligned (state[j][1]);
        carry[j] = Double2 (0.0);
    }
    auto step = [&] (int t, auto edges)
    {
        constexpr bool checked = decltype (edges)::value;
        for (int j = count - 1; j >= 0; --j)
        {
            const int frame = t - j;
            if (checked && (frame < 0 || frame >= n))
                continue;
            const Double2 x = j == 0 ? Double2::load_aligned (in[frame]) : carry[j - 1];
            carry[j] = lowPassSection (x, z1[j], z2[j], k[uniform ? 0 : frame]);
        }
        const int last = t - (count - 1);
        if (! checked || (last >= 0 && last < n))
            carry[count - 1].store_aligned (out[last]);
    };
    const int total = n + count - 1;
    int t = 0;
    for (; t < std::min (count - 1, total); ++t)
        step (t, std::true_type {});
    for (; t < n; ++t)
        step (t, std::false_type {});
    for (; t < total; ++t)
        step (t, std::true_type {});
    for (int j = 0; j < count; ++j)
    {
        z1[j].store_aligned (state[j][0]);
        z2[j].store_aligned (state[j][1]);
    }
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
    inputSmoother.setTarget (3, std::exp2 (7.0 * n));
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

InsertBitCrusher::InputSettings InsertBitCrusher::stepInputSettings() noexcept
{
    inputSmoother.step();
    const double ratio = inputSmoother.get (1);
    if (afActive)
    {
        // The anti-alias cutoff follows the hold rate and the deviation.
        const double cutoff = std::clamp (ratio * inputSmoother.get (2) * 22000.0, 12.0, 22000.0);
        if (! (cutoff == antiAliasCutoff))
        {
            antiAlias.setFrequency (cutoff, (double) 0.9f);
            antiAliasCutoff = cutoff;
        }
    }
    return { ratio, ifActive ? std::clamp (ratio * 128.0 * inputSmoother.get (3), 1.0, 128.0) : 128.0 };
}

InsertBitCrusher::SectionCoefficients InsertBitCrusher::antiAliasCoefficients() const noexcept
{
    const StateVariableFilter::Coefficients k = antiAlias.getCoefficients();
    return { simd::Double2 (k.g), simd::Double2 (k.g + k.twoR), simd::Double2 (k.h) };
}

// The anti-alias sections one after another on one frame (the gate's edges and single
// samples; runs of frames go through runSectionsSkewed, which rounds alike).
StereoPair InsertBitCrusher::antiAliasFilter (StereoPair x) noexcept
{
    const SectionCoefficients k = antiAliasCoefficients();
    simd::Double2 v = x.v;
    for (auto& section : antiAliasState)
    {
        simd::Double2 z1 = simd::Double2::load_aligned (section[0]), z2 = simd::Double2::load_aligned (section[1]);
        v = lowPassSection (v, z1, z2, k);
        z1.store_aligned (section[0]);
        z2.store_aligned (section[1]);
    }
    return { v };
}

StereoPair InsertBitCrusher::crushSample (StereoPair input, StereoPair x, InputSettings settings) noexcept
{
    outputSmoother.step();
    const double ratio = settings.ratio;
    interpolationStep = settings.step;

    input.store (dryRing[ringPosition]);
    input.store (dryRing[ringPosition + 128]);
    const StereoPair dry = StereoPair::load (dryRing[ringPosition + 128 - dryDelay]);

    using simd::Double2;
    const double q = levelStep;
    const Double2 offset (q * dithering * (ditherValue * 0.5));
    quantised.write (ringPosition, levels > 32768.0 ? clampLanes (x.v, -0.999, 0.999)
                                                    : floorOfSmall (clampLanes (x.v + offset, -0.999, 0.999 - q) * Double2 (levels) + Double2 (0.5)) * Double2 (q));

    holdCounter -= 1.0;
    const bool newInstant = holdCounter <= 0.0;
    if (newInstant)
    {
        holdFraction = -holdCounter;
        const double jitterSpan = ratio * 0.9 * jitter;
        const int draw = nextJitterDraw();
        holdCounter += 1.0 / (ratio - (draw % 10000) * jitterSpan * 0.0001);
    }

    // A new step each sample at fraction 1 with the full step size: see RegularSteps.
    const bool regular = newInstant && holdFraction == 1.0 && interpolationStep == 128.0;
    if (positionsDeferred && ! regular)
        restorePositions (queueIndex == 0 ? 35 : queueIndex - 1, regularTable->after);

    if (newInstant)
    {
        // A fraction of 1 is phase 0 of a window one sample older; the table has
        // phases 0..16383 only.
        int phase = (int) (holdFraction * phases);
        int newest = ringPosition + 128;
        if (phase >= phases)
        {
            phase -= phases;
            newest -= 1;
        }
        phase = std::clamp (phase, 0, phases - 1);
        // Each channel's window against the phase's taps two at a time, in two running sums
        // per channel (a few ulp from the serial order), the lanes of each added at the end.
        using simd::Double2;
        const double* T = rows + (size_t) phase * taps;
        const double (*windowLeft)[2] = quantised.pairs[0] + newest - 30;   // the pair of taps j, j + 1 at [j]
        const double (*windowRight)[2] = quantised.pairs[1] + newest - 30;
        Double2 left0 (0.0), left1 (0.0), right0 (0.0), right1 (0.0);
        for (int j = 0; j < taps; j += 4)
        {
            const Double2 t0 = Double2::load_unaligned (T + j), t1 = Double2::load_unaligned (T + j + 2);
            left0 = left0 + t0 * Double2::load_aligned (windowLeft[j]);
            left1 = left1 + t1 * Double2::load_aligned (windowLeft[j + 2]);
            right0 = right0 + t0 * Double2::load_aligned (windowRight[j]);
            right1 = right1 + t1 * Double2::load_aligned (windowRight[j + 2]);
        }
        const Double2 left = left0 + left1, right = right0 + right1;
        const StereoPair v { xsimd::zip_lo (left, right) + xsimd::zip_hi (left, right) };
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

void InsertBitCrusher::noteActivity (const double* values) noexcept
{
    for (int c = 0; c < 2; ++c)
        if (std::abs (values[c]) > activityThreshold)
        {
            channelActive[c] = true;
            follower[c] = 1.0;
        }
}

void InsertBitCrusher::decayFollowers() noexcept
{
    follower[0] *= followerDecay;
    follower[1] *= followerDecay;
    if (follower[0] < activityThreshold && follower[1] < activityThreshold)
        channelActive[0] = channelActive[1] = false;
}

void InsertBitCrusher::pushResampled (StereoPair y) noexcept
{
    const int m = fromInternal->process (y.left(), y.right(), outputResampled[0]);
    for (int o = 0; o < m; ++o)
    {
        StereoPair::load (outputResampled[o]).store (fifo[fifoWrite]);
        if (++fifoWrite == 50)
            fifoWrite = 0;
        fifoCount = std::min (fifoCount + 1, 50);
    }
}

StereoPair InsertBitCrusher::popResampled() noexcept
{
    if (fifoCount == 0)
        ++fifoUnderruns;   // would repeat an old value; the resamplers' pacing prevents it
    const StereoPair out = StereoPair::load (fifo[fifoRead]);
    if (++fifoRead == 50)
        fifoRead = 0;
    fifoCount = std::max (fifoCount - 1, 0);
    return out;
}

void InsertBitCrusher::processOneSample (double& left, double& right) noexcept
{
    const bool resampling = toInternal != nullptr;
    double in[2] { left, right };
    for (auto& x : in)
        if (std::abs (x) < inputFloor)
            x = 0.0;
    noteActivity (in);

    if (! channelActive[0] && ! channelActive[1])
    {
        left = right = 0.0;
        if (! resampling)
        {
            quantised.keep (ringPosition);
            ringPosition = (ringPosition + 1) & 127;
        }
        return;
    }

    auto crush = [this] (StereoPair input)
    {
        ditherStep();
        const InputSettings settings = stepInputSettings();
        const StereoPair y = crushSample (input, afActive ? antiAliasFilter (input) : input, settings);
        ringPosition = (ringPosition + 1) & 127;
        return y;
    };
    if (! resampling)
        return finishSample (crush (StereoPair::of (in[0], in[1])), left, right);
    alignas (16) double internal[16][2];
    const int k = toInternal->process (in[0], in[1], internal[0]);
    for (int s = 0; s < k; ++s)
        pushResampled (crush (StereoPair::load (internal[s])));
    finishSample (popResampled(), left, right);
}

void InsertBitCrusher::finishSample (StereoPair out, double& left, double& right) noexcept
{
    const double outs[2] { out.left(), out.right() };
    noteActivity (outs);
    decayFollowers();
    left = outs[0];
    right = outs[1];
}

template <bool uniform>
void InsertBitCrusher::runAntiAlias (int frames) noexcept
{
    // Twelve chains side by side hide each section's latency better than eight, despite spills.
    runSectionsSkewed<12, uniform> (antiAliasState, chunkInput, chunkFiltered, chunkCoefficients, frames);
    runSectionsSkewed<12, uniform> (antiAliasState + 12, chunkFiltered, chunkFiltered, chunkCoefficients, frames);
}

// Returns the samples done, 0 when the gate might close within the next one (the caller then
// goes sample by sample). The louder follower, left to decay without any new activity, bounds
// both from below: while it stays above the threshold the gate stays open.
int InsertBitCrusher::processChunk (double* left, double* right, int numSamples) noexcept
{
    if (! channelActive[0] && ! channelActive[1])
        return 0;
    const bool resampling = toInternal != nullptr;
    const int most = resampling ? toInternal->getMaxOutputsPerInput() : 1;
    double quietest = std::max (follower[0], follower[1]);
    int count = 0, frames = 0;
    while (count < numSamples && count < chunkFrames && frames + most <= chunkFrames)
    {
        quietest *= followerDecay;
        if (quietest < activityThreshold)
            break;
        double& l = left[count];
        double& r = right[count];
        if (std::abs (l) < inputFloor)
            l = 0.0;
        if (std::abs (r) < inputFloor)
            r = 0.0;
        int k = 1;
        if (resampling)
            k = toInternal->process (l, r, chunkInput[frames]);
        else
            StereoPair::of (l, r).store (chunkInput[frames]);
        chunkCounts[count++] = k;
        frames += k;
    }
    if (count == 0)
        return 0;

    // Once the input smoother rests, every further step gives the settings (and the anti-alias
    // design) of the one before: the first frame's then hold for the whole chunk.
    bool uniform = false;
    for (int f = 0; f < frames && ! uniform; ++f)
    {
        chunkSettings[f] = stepInputSettings();
        if (afActive)
            chunkCoefficients[f] = antiAliasCoefficients();
        uniform = f == 0 && inputSmoother.isSettled();
    }
    const double (*filtered)[2] = chunkInput;
    if (afActive)
    {
        if (uniform)
            runAntiAlias<true> (frames);
        else
            runAntiAlias<false> (frames);
        filtered = chunkFiltered;
    }

    // All frames crushed first (into chunkInput), then resampled: two short loops whose
    // iterations overlap where one long one's do not.
    for (int f = 0; f < frames; ++f)
    {
        ditherStep();
        crushSample (StereoPair::load (chunkInput[f]), StereoPair::load (filtered[f]), chunkSettings[uniform ? 0 : f])
            .store (chunkInput[f]);
        ringPosition = (ringPosition + 1) & 127;
    }
    for (int i = 0, f = 0; i < count; ++i)
    {
        const double in[2] { left[i], right[i] };
        noteActivity (in);
        for (int s = 0; resampling && s < chunkCounts[i]; ++s)
            pushResampled (loadFrame (chunkInput[f++]));
        finishSample (resampling ? popResampled() : loadFrame (chunkInput[i]), left[i], right[i]);
    }
    return count;
}

void InsertBitCrusher::process (double* left, double* right, int numSamples)
{
    for (int i = 0; i < numSamples;)
    {
        const int done = processChunk (left + i, right + i, numSamples - i);
        if (done == 0)
            processOneSample (left[i], right[i]);
        i += std::max (done, 1);
    }
}
} // namespace effects
