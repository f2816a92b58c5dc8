#include "engine/effects/InsertReverb.h"

#include "dsp/Simd.h"
#include "engine/PiConstants.h"
#include "engine/effects/GateFeed.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <type_traits>

namespace effects
{
namespace
{
constexpr float lengthFactor = 0.9448743126826654f;
constexpr float metresToSeconds = 1.0f / 167.5f;
constexpr double recirculationSeconds = 0.12231220585573963;
constexpr int numModulated = 30;   // the lanes before the two pre-delay lines
constexpr int firstLate = 12, firstRecirculation = 28, firstPreDelay = 30;
constexpr float initialSmoothing = 0.63212055f;   // 1 - 1/e
// The rings hold the longest delays the settings reach, and little more, so that the
// samples between a line's write position and its reads stay in cache: the largest early
// size (20.5 m, 0.122 s) and late size (51.1 m, 0.305 s) lengthened by the deepest
// modulation (a tenth), the recirculation lines at the largest late size (0.351 s, not
// modulated) and the longest pre-delay (1 s), with room for the window and a chunk.
constexpr float earlySeconds = 0.15f, lateSeconds = 0.37f, preDelaySeconds = 1.01f;

inline void store (float x, float* to) noexcept { *to = x; }
inline void store (simd::Float4 x, float* to) noexcept { x.store_unaligned (to); }
inline float load (const float* from, float) noexcept { return *from; }
inline simd::Float4 load (const float* from, simd::Float4) noexcept { return simd::Float4::load_aligned (from); }

// One allpass step around a line's output A (a float, or four samples' in a Float4):
// returns the output and stores w, what goes back into the line.
template <typename Value>
inline Value allpass (Value A, Value g, Value x, bool minusForm, float* w) noexcept
{
    if (minusForm)
    {
        const Value y = -(A + g * x);
        store (x + g * y, w);
        return y;
    }
    const Value y = g * x - A;
    store (x - g * y, w);
    return y;
}
} // namespace

InsertReverb::InsertReverb (const SampleRateConstants& constants)
    : InsertEffect (constants),
      gate (constants),
      table (InterpolatedDelayLine::buildTable (512, 8))
{
    preDelayLines.reserve (2);
    earlyLines.reserve (numEarly);
    lateLines.reserve (numLate);
    for (int i = 0; i < 2; ++i)
        preDelayLines.emplace_back (constants, preDelaySeconds, false);
    for (int i = 0; i < numEarly; ++i)
        earlyLines.emplace_back (constants, i < firstLate ? earlySeconds : lateSeconds, false);   // then T0, T1
    for (int i = 0; i < numLate; ++i)
        lateLines.emplace_back (constants, lateSeconds, false);
    for (auto* group : { &preDelayLines, &earlyLines, &lateLines })
        for (auto& line : *group)
            line.setTable (table.data(), 8, 512);
    for (int k = 0; k < numLanes; ++k)
        lanes[k] = k < firstLate ? &earlyLines[(size_t) k]
                 : k < firstRecirculation ? &lateLines[(size_t) (k - firstLate)]
                 : k < firstPreDelay ? &earlyLines[(size_t) (k - firstRecirculation + 12)]
                                     : &preDelayLines[(size_t) (k - firstPreDelay)];
    for (int k = 0; k < numLanes; ++k)
    {
        mod.mc[k] = k < numModulated ? initialSmoothing : 0.0f;
        mod.seedA[k] = mod.seedB[k] = 12345;
    }
    setSeed (1);

    parameterSmoothing = (float) (rateConstants.smoothingCoefficient * rateConstants.slowCoefficientScale);
    updateLengths (0, firstLate, earlySize);
    updateLengths (firstLate, firstRecirculation, lateSize);
    updatePreDelayLength();
}

void InsertReverb::setSeed (uint32_t seed)
{
    // The early lines' seeds first (E0..E11, T0, T1), then the late ones.
    std::minstd_rand generator (seed == 0 ? 1u : seed);
    auto draw = [&generator] (int k, Modulation& m)
    {
        m.seedB[k] = 12345 + (int32_t) (generator() % 3060u);
        m.seedA[k] = 12345 + (int32_t) (generator() % 3060u);
    };
    for (int k = 0; k < firstLate; ++k)
        draw (k, mod);
    draw (firstRecirculation, mod);
    draw (firstRecirculation + 1, mod);
    for (int k = firstLate; k < firstRecirculation; ++k)
        draw (k, mod);
}

void InsertReverb::prepareModulation (int k)
{
    // The smoothing follows the delay in samples, which already scales with the rate.
    const float d = lanes[k]->getTargetDelay();
    mod.mc[k] = (float) (1.0 - std::exp (-1.0 / std::max (1.0f, d)));
    mod.countdown[k] = 2.0f * d;
}

void InsertReverb::prepareReverb (bool rateChanged)
{
    if (! rateChanged)   // otherwise every line's prepare clears it
        for (auto* line : lanes)
            line->clear();

    if (rateChanged)
    {
        gate.prepare();
        parameterSmoothing = (float) (rateConstants.smoothingCoefficient * rateConstants.slowCoefficientScale);
        for (auto& line : preDelayLines)
            line.prepare();
        updateLengths (0, firstLate, earlySize);
        updateRecirculationLengths();
        for (int k : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, firstRecirculation, firstRecirculation + 1 })
        {
            lanes[k]->prepare();
            prepareModulation (k);
        }
        updateLengths (firstLate, firstRecirculation, lateSize);
        for (int k = firstLate; k < firstRecirculation; ++k)
        {
            lanes[k]->prepare();
            prepareModulation (k);
        }
        updatePreDelayLength();
        for (auto& line : preDelayLines)
            line.snapDelay();
        earlyColor.cutoff = lateColor.cutoff = -1.0f;   // recomputed for the new rate
    }

    for (auto* c : { &earlyColor, &lateColor })
        c->state[0] = c->state[1] = 0.0f;
    t0 = t1 = 0.0f;
    std::fill (std::begin (dryL), std::end (dryL), 0.0f);
    std::fill (std::begin (dryR), std::end (dryR), 0.0f);
    for (int i = 0; i < 6; ++i)
        current[i] = pending[i];
}

void InsertReverb::setLineDelay (int k, float d)
{
    lanes[k]->setDelay (d);
    if (k < numModulated)
        mod.countdown[k] = 2.0f * lanes[k]->getTargetDelay();
}

// The diffusers of lanes [first, end) at a size: each a fixed ratio shorter than the one before.
void InsertReverb::updateLengths (int first, int end, float size)
{
    float b = rateConstants.sampleRateF * metresToSeconds * size;
    for (int k = first; k < end; ++k)
    {
        setLineDelay (k, b - (float) lineOffset);
        b *= lengthFactor;
    }
}

void InsertReverb::updatePreDelayLength()
{
    const float d = preDelay * rateConstants.sampleRateF - (float) lineOffset + (float) latencySamples;
    for (auto& line : preDelayLines)
        line.setDelay (d);
}

void InsertReverb::updateRecirculationLengths()
{
    if (lateSizeNormalised < 0.0f)
        return;
    const double y = 40.0 * (1.0 - lateSizeNormalised) - 10.0;
    const double r = rateConstants.sampleRate;
    setLineDelay (firstRecirculation, (float) (std::pow (2.0, -(y - 7.123) / 12.0) * r * recirculationSeconds - lineOffset));
    setLineDelay (firstRecirculation + 1, (float) (std::pow (2.0, -(y - 8.234) / 12.0) * r * recirculationSeconds - lineOffset));
}

void InsertReverb::setPreDelay (double n)
{
    if ((float) n == preDelay)
        return;
    preDelay = (float) n;
    updatePreDelayLength();
}

void InsertReverb::setEarlySize (double metres)
{
    earlySize = (float) metres;
    updateLengths (0, firstLate, earlySize);
}

void InsertReverb::setEarlyDiffusion (double n)
{
    earlyDiffusion = (float) n;
    std::fill (mod.g, mod.g + firstLate, 0.25f * (float) n + 0.45f);
}

void InsertReverb::setEarlyModulation (double n)
{
    std::fill (mod.depth, mod.depth + firstLate, 0.1f * (float) (n * n * n));
}

void InsertReverb::setLateSize (double metres, double normalised)
{
    lateSizeNormalised = (float) normalised;
    updateRecirculationLengths();
    lateSize = (float) metres;
    updateLengths (firstLate, firstRecirculation, lateSize);
}

void InsertReverb::setLateDiffusion (double n)
{
    lateDiffusion = (float) n;
    std::fill (mod.g + firstLate, mod.g + firstRecirculation, 0.25f * (float) n + 0.5f);
}

void InsertReverb::setLateFeedback (double n)
{
    lateFeedback = 0.99f * (float) n;
    updateLengths (firstLate, firstRecirculation, lateSize);
}

void InsertReverb::setLateModulation (double n)
{
    std::fill (mod.depth + firstLate, mod.depth + firstRecirculation, 0.1f * (float) (n * n * n));
}

void InsertReverb::parameterChanged (const ParameterReading& r)
{
    switch (r.row)
    {
        case 1: setPreDelay (r.normalised); break;
        case 2: setEarlySize (r.value); break;
        case 3: setEarlyDiffusion (r.normalised); break;
        case 4: setEarlyColor (r.value); break;
        case 5: setEarlyModulation (r.normalised); break;
        case 6: setLateSize (r.value, r.normalised); break;
        case 7: setLateDiffusion (r.normalised); break;
        case 8: setLateFeedback (r.normalised); break;
        case 9: setLateColor (r.value); break;
        case 10: setLateModulation (r.normalised); break;
        case 11: setMix (r.normalised); break;
        case 12: setDryWet (r.normalised); break;
        default: break;
    }
}

void InsertReverb::loadGlides() noexcept
{
    for (int k = 0; k < numLanes; ++k)
    {
        const auto& line = *lanes[k];
        mod.current[k] = line.getCurrentDelay();
        mod.target[k] = line.getTargetDelay();
        mod.coefficient[k] = line.getGlideCoefficient();
        mod.maxDelay[k] = (float) (line.getLength() - 1);
    }
}

void InsertReverb::storeGlides() noexcept
{
    for (int k = 0; k < numLanes; ++k)
        lanes[k]->setCurrentDelay (mod.current[k]);
}

// How many samples the lines can read ahead of their writes. A delay glides between its
// current value and its target, and the modulation only lengthens it (by up to the larger
// depth); a sample of margin covers the rounding.
int InsertReverb::chunkLength (int remaining) const noexcept
{
    int n = std::min (remaining, maxChunk);
    for (int k = 0; k < numLanes && n > 1; ++k)
    {
        const float a = std::min (mod.current[k], mod.target[k]), b = std::max (mod.current[k], mod.target[k]);
        const float reach = std::max (mod.smoothedDepth[k], mod.depth[k]);
        if (! (a >= 1.0f && mod.smoothedDepth[k] >= 0.0f && mod.depth[k] >= 0.0f && reach <= 1.0f))
            return 1;
        n = std::min (n, (int) (a - 1.0f) + 1);
        if (! lanes[k]->readsAhead (a - 1.0f, b + b * reach + 1.0f, n))
            return 1;
    }
    return std::max (n, 1);
}

// Sample i's delay of every line: the glides, the depth smoothing, the random targets that
// fall due and the two smoothing steps towards them.
// Four lanes to a group. A group's steps wait on its previous sample, so two groups run side
// by side to fill those waits; their state stays in registers between the samples where a
// random target falls due, found ahead from the countdowns (one step takes exactly one off).
// The recirculation lines have no depth and the pre-delay lines no modulation: their delay
// is the glide's value (cur + cur m 0 is cur), and their modulation state is never read.
namespace
{
using simd::Float4;
using simd::Int4;

struct ModulationGroup
{
    Float4 coef, target, depth, mc, cur, sd, countdown, randomTarget, s1, m;

    template <typename State>
    static ModulationGroup load (const State& q, int at) noexcept
    {
        return { Float4::load_aligned (q.coefficient + at), Float4::load_aligned (q.target + at),
                 Float4::load_aligned (q.depth + at),       Float4::load_aligned (q.mc + at),
                 Float4::load_aligned (q.current + at),     Float4::load_aligned (q.smoothedDepth + at),
                 Float4::load_aligned (q.countdown + at),   Float4::load_aligned (q.randomTarget + at),
                 Float4::load_aligned (q.s1 + at),          Float4::load_aligned (q.m + at) };
    }

    template <typename State>
    void store (State& q, int at) const noexcept
    {
        cur.store_aligned (q.current + at);
        sd.store_aligned (q.smoothedDepth + at);
        countdown.store_aligned (q.countdown + at);
        s1.store_aligned (q.s1 + at);
        m.store_aligned (q.m + at);
    }

    // Whether a glide step leaves the delays and the depths as they are, bit for bit: then
    // every step does, and the steps may leave the glides out.
    bool rests() const noexcept
    {
        auto same = [] (Float4 a, Float4 b) { return xsimd::all (xsimd::bitwise_cast<Int4> (a) == xsimd::bitwise_cast<Int4> (b)); };
        return same (cur - (cur - target) * coef, cur) && same (sd - (sd - depth) * coef, sd);
    }

    // One sample in which no target falls due: returns the delays.
    template <bool glides>
    Float4 step() noexcept
    {
        if (glides)
            glide();
        countdown = countdown - Float4 (1.0f);
        return smooth();
    }

    // A line without modulation: the glide alone.
    Float4 glideOnly() noexcept
    {
        cur = cur - (cur - target) * coef;
        return cur;
    }

    void glide() noexcept
    {
        cur = cur - (cur - target) * coef;
        sd = sd - (sd - depth) * coef;
    }

    Float4 smooth() noexcept
    {
        const Float4 one (1.0f), zero (0.0f);
        s1 = s1 + (randomTarget - s1) * mc;
        m = m + (s1 - m) * mc;
        m = xsimd::min (one, xsimd::max (zero, m));   // std::clamp's choices, NaN and -0 included
        return cur + cur * m * sd;
    }
};

// The steps from now until a drawable lane's countdown first falls below zero (n: none
// within n).
int stepsUntilDue (const float* countdown, uint32_t drawable, int n) noexcept
{
    int steps = n;
    for (int k = 0; drawable != 0; ++k, drawable >>= 1)
        if ((drawable & 1u) != 0)
        {
            const float c = countdown[k];
            if (c < 0.0f)
                return 0;
            if (c < (float) n)
                steps = std::min (steps, (int) c + 1);
        }
    return steps;
}

// n samples of four groups (the last without modulation when lastGlidesOnly) into their
// rows; draw (i) steps them through sample i, where a target falls due.
template <bool glides, bool lastGlidesOnly, typename Rows, typename Draw>
void stepFour (ModulationGroup (&g)[4], const float* countdowns, uint32_t drawable, int n, Rows& rows, Draw&& draw) noexcept
{
    for (int i = 0; i < n;)
    {
        const int quiet = i + stepsUntilDue (countdowns, drawable, n - i);
        for (; i < quiet; ++i)
        {
            g[0].step<glides>().store_aligned (rows[0][i]);
            g[1].step<glides>().store_aligned (rows[1][i]);
            g[2].step<glides>().store_aligned (rows[2][i]);
            (lastGlidesOnly ? g[3].glideOnly() : g[3].template step<glides>()).store_aligned (rows[3][i]);
        }
        if (i == n)
            break;
        draw (i);
        ++i;
    }
}
} // namespace

// Four groups side by side (their steps wait on their own previous samples only).
void InsertReverb::advanceModulation (int n) noexcept
{
    auto& q = mod;
    alignas (16) float rows[4][maxChunk][4];
    for (int o = 0; o < numLanes; o += 16)
    {
        ModulationGroup g[4] { ModulationGroup::load (q, o), ModulationGroup::load (q, o + 4),
                               ModulationGroup::load (q, o + 8), ModulationGroup::load (q, o + 12) };
        const bool lastGlidesOnly = o + 12 >= firstRecirculation;
        const uint32_t drawable = lastGlidesOnly ? 0xFFFu : 0xFFFFu;
        auto draw = [&] (int i)
        {
            // Sample i draws: the due lanes' new targets and countdowns come from the state.
            for (int h = 0; h < 4; ++h)
            {
                const int at = o + 4 * h;
                if (h == 3 && lastGlidesOnly)
                {
                    g[h].glideOnly().store_aligned (rows[h][i]);
                    continue;
                }
                g[h].glide();
                const auto due = g[h].countdown < Float4 (0.0f);
                g[h].countdown = g[h].countdown - Float4 (1.0f);
                g[h].cur.store_aligned (q.current + at);
                g[h].countdown.store_aligned (q.countdown + at);
                drawTargets ((simd::laneBits (due) & (drawable >> (4 * h)) & 15u) << at);
                g[h].countdown = Float4::load_aligned (q.countdown + at);
                g[h].randomTarget = Float4::load_aligned (q.randomTarget + at);
                g[h].smooth().store_aligned (rows[h][i]);
            }
        };
        const bool glides = ! (g[0].rests() && g[1].rests() && g[2].rests() && (lastGlidesOnly || g[3].rests()));
        if (lastGlidesOnly)
            glides ? stepFour<true, true> (g, q.countdown + o, drawable, n, rows, draw)
                   : stepFour<false, true> (g, q.countdown + o, drawable, n, rows, draw);
        else
            glides ? stepFour<true, false> (g, q.countdown + o, drawable, n, rows, draw)
                   : stepFour<false, false> (g, q.countdown + o, drawable, n, rows, draw);
        for (int h = 0; h < 4; ++h)
            g[h].store (q, o + 4 * h);
        storeDelays (rows, o, n);
    }
}

// Lane-major rows to the lines' sample-major delays, four samples at a turn.
void InsertReverb::storeDelays (const float (*rows)[maxChunk][4], int o, int n) noexcept
{
    for (int h = 0; h < 4; ++h)
    {
        const int at = o + 4 * h;
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            Float4 r0 = Float4::load_aligned (rows[h][i]), r1 = Float4::load_aligned (rows[h][i + 1]);
            Float4 r2 = Float4::load_aligned (rows[h][i + 2]), r3 = Float4::load_aligned (rows[h][i + 3]);
            simd::transpose (r0, r1, r2, r3);
            r0.store_aligned (delays[at] + i);
            r1.store_aligned (delays[at + 1] + i);
            r2.store_aligned (delays[at + 2] + i);
            r3.store_aligned (delays[at + 3] + i);
        }
        for (; i < n; ++i)
            for (int k = 0; k < 4; ++k)
                delays[at + k][i] = rows[h][i][k];
    }
}

void InsertReverb::drawTargets (uint32_t due) noexcept
{
    for (; due != 0; due &= due - 1)
    {
        int k = 0;
        while ((due & (1u << k)) == 0)
            ++k;
        mod.countdown[k] = 2.0f * mod.current[k];
        const int32_t a = mod.seedA[k];
        mod.seedB[k] = (int32_t) ((uint32_t) mod.seedA[k] ^ (uint32_t) mod.seedB[k]);
        mod.seedA[k] = (int32_t) ((uint32_t) mod.seedA[k] + (uint32_t) mod.seedB[k]);
        mod.randomTarget[k] = (float) (((double) a * 0x1p-31 + 1.0) * 0.5);
    }
}

// The chains of lanes first .. first + count - 1 (a multiple of four) for n samples, eight
// side by side, the rest one at a time: samples wait on each other only through the colours
// and the parameter glides, which run after and before. The left input goes through lanes
// first, first + 2 ..., the right one through first + 1, first + 3 ...; the lanes 4j and
// 4j + 3 take the minus form.
void InsertReverb::runDiffusers (int first, int count, const float* inL, const float* inR, float* outL, float* outR,
                                 int n) noexcept
{
    // The steps through lanes k .. k + 3 for the samples from i: four side by side or one.
    auto steps = [this] (int k, auto& l, auto& r, int i)
    {
        using V = std::decay_t<decltype (l)>;
        l = allpass (load (values[k] + i, V {}), V (mod.g[k]), l, true, to[k] + i);
        r = allpass (load (values[k + 1] + i, V {}), V (mod.g[k + 1]), r, false, to[k + 1] + i);
        l = allpass (load (values[k + 2] + i, V {}), V (mod.g[k + 2]), l, false, to[k + 2] + i);
        r = allpass (load (values[k + 3] + i, V {}), V (mod.g[k + 3]), r, true, to[k + 3] + i);
    };
    int i = 0;
    // Eight samples at a turn, so that each channel has two independent chains.
    for (; i + 8 <= n; i += 8)
    {
        Float4 l = Float4::load_aligned (inL + i), r = Float4::load_aligned (inR + i);
        Float4 l2 = Float4::load_aligned (inL + i + 4), r2 = Float4::load_aligned (inR + i + 4);
        for (int k = first; k < first + count; k += 4)
        {
            steps (k, l, r, i);
            steps (k, l2, r2, i + 4);
        }
        l.store_aligned (outL + i);
        r.store_aligned (outR + i);
        l2.store_aligned (outL + i + 4);
        r2.store_aligned (outR + i + 4);
    }
    for (; i < n; ++i)
    {
        float l = inL[i], r = inR[i];
        for (int k = first; k < first + count; k += 4)
            steps (k, l, r, i);
        outL[i] = l;
        outR[i] = r;
    }
}

// The parameters each of n samples sees (colours, mix, dry/wet), gliding after every
// sample; a glide that has come to rest (a step leaves every value as it is) stays so.
void InsertReverb::glideParameters (int n) noexcept
{
    bool resting = true;
    for (int k = 0; k < 6; ++k)
        resting = resting && current[k] + (pending[k] - current[k]) * parameterSmoothing == current[k];
    if (resting)
    {
        // Bit for bit: -0 + 0 would be +0, so a resting -0 glides on.
        for (int k = 0; k < 6; ++k)
            resting = resting && ! (current[k] == 0.0f && std::signbit (current[k]));
    }
    for (int i = 0; i < n; ++i)
    {
        glided[0][i] = current[0];
        glided[1][i] = current[1];
        glided[2][i] = current[4];
        glided[3][i] = current[5];
        if (! resting)
            for (int k = 0; k < 6; ++k)
                current[k] += (pending[k] - current[k]) * parameterSmoothing;
    }
}

// One-pole low-passes on both channels; the states stay in registers over the run, out of
// the chain's way through memory.
void InsertReverb::colourRun (ColourFilter& f, const float* cutoffs, float* l, float* r, int n) const noexcept
{
    float sl = f.state[0], sr = f.state[1];
    for (int i = 0; i < n; ++i)
    {
        if (cutoffs[i] != f.cutoff)
        {
            f.cutoff = cutoffs[i];
            const double limited = std::clamp ((double) f.cutoff, 0.001, rateConstants.nyquistFrequency);
            const double g = std::tan (pi * limited / rateConstants.sampleRate);
            f.G = (float) (g / (1.0 + g));
        }
        const float G = f.G;
        const float vl = (l[i] - sl) * G, vr = (r[i] - sr) * G;
        const float yl = sl + vl, yr = sr + vr;
        sl = yl + vl;
        sr = yr + vr;
        l[i] = yl;
        r[i] = yr;
    }
    f.state[0] = sl;
    f.state[1] = sr;
}

// The input in single precision into the pre-delay lines and the dry line.
void InsertReverb::takeInput (const double* left, const double* right, int n) noexcept
{
    for (int i = 0, at = dryIndex; i < n; ++i)
    {
        const float xL = (float) left[i], xR = (float) right[i];
        dryL[at] = dryL[at + 128] = xL;
        dryR[at] = dryR[at + 128] = xR;
        to[firstPreDelay][i] = xL;
        to[firstPreDelay + 1][i] = xR;
        at = at + 1 >= 128 ? 0 : at + 1;
    }
}

// Early/late crossfade and the latency-aligned dry/wet (the output feeds the idle gate after
// the block). The dry line holds 128 samples twice over, so that four in a row lie in one
// piece; a chunk (at most 64) overwrites none of the 13 before it.
void InsertReverb::mixOutput (const float* eL, const float* eR, const float* lL, const float* lR, double* left,
                              double* right, int n) noexcept
{
    const float* mix = glided[2];
    const float* fx = glided[3];
    alignas (16) float outL[maxChunk], outR[maxChunk];
    const Float4 one (1.0f), two (2.0f);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const int delayed = (dryIndex + i) % 128 + 128 - latencySamples;
        const Float4 m = Float4::load_aligned (mix + i), f = Float4::load_aligned (fx + i);
        const Float4 wetGain = xsimd::min (two * f, one), dryGain = xsimd::min (two * (one - f), one);
        const Float4 el = Float4::load_aligned (eL + i), er = Float4::load_aligned (eR + i);
        ((el + (Float4::load_aligned (lL + i) - el) * m) * wetGain + dryGain * Float4::load_unaligned (dryL + delayed))
            .store_aligned (outL + i);
        ((er + (Float4::load_aligned (lR + i) - er) * m) * wetGain + dryGain * Float4::load_unaligned (dryR + delayed))
            .store_aligned (outR + i);
    }
    for (; i < n; ++i)
    {
        const int delayed = (dryIndex + i) % 128 + 128 - latencySamples;
        const float wetGain = std::min (2.0f * fx[i], 1.0f);
        const float dryGain = std::min (2.0f * (1.0f - fx[i]), 1.0f);
        outL[i] = (eL[i] + (lL[i] - eL[i]) * mix[i]) * wetGain + dryGain * dryL[delayed];
        outR[i] = (eR[i] + (lR[i] - eR[i]) * mix[i]) * wetGain + dryGain * dryR[delayed];
    }
    for (int j = 0; j < n; ++j)
    {
        left[j] = outL[j];
        right[j] = outR[j];
    }
    dryIndex = (dryIndex + n) % 128;
}

// The chunk's samples through the diffusers, the figure-eight loop and the mix, from the
// lines' reads; what each line is to be written goes where `to` points. Stage by stage over the
// chunk, each sample's operations as one sample at a time would do them.
void InsertReverb::runChains (double* left, double* right, int n) noexcept
{
    float* eL = early[0];
    float* eR = early[1];
    float* lL = late[0];
    float* lR = late[1];
    takeInput (left, right, n);
    glideParameters (n);

    runDiffusers (0, firstLate, values[firstPreDelay], values[firstPreDelay + 1], eL, eR, n);
    colourRun (earlyColor, glided[0], eL, eR, n);

    // t0 and t1: the recirculation delays' outputs of the sample before (figure eight).
    alignas (16) float before0[maxChunk + 4], before1[maxChunk + 4];
    before0[0] = t0;
    before1[0] = t1;
    for (int i = 0; i < n; ++i)
    {
        before0[i + 1] = -values[firstRecirculation][i];
        before1[i + 1] = -values[firstRecirculation + 1][i];
    }
    for (int i = 0; i < n; ++i)
    {
        lL[i] = lateFeedback * before1[i] + eL[i];
        lR[i] = lateFeedback * before0[i] + eR[i];
    }
    runDiffusers (firstLate, numLate, lL, lR, lL, lR, n);
    colourRun (lateColor, glided[1], lL, lR, n);

    // The recirculation lines' allpass gain stays 0, so the step's output -(A + 0 x) is -A:
    // a line's read is never -0 (its sum starts from +0), and x is finite.
    for (int k : { firstRecirculation, firstRecirculation + 1 })
    {
        const float* x = k == firstRecirculation ? lL : lR;
        const float* before = k == firstRecirculation ? before0 : before1;
        for (int i = 0; i < n; ++i)
            to[k][i] = x[i] + mod.g[k] * before[i + 1];
    }
    t0 = before0[n];
    t1 = before1[n];

    mixOutput (eL, eR, lL, lR, left, right, n);
}

void InsertReverb::process (double* left, double* right, int numSamples)
{
    // The gate sees the input as the network takes it, in single precision.
    gatefeed::process (
        gate, left, right, numSamples, [] (double x) { return (double) (float) x; },
        [this] (int, int count) { idle (count); },
        [this, left, right] (int start, int count) { processNetwork (left + start, right + start, count); });
}

// Shut: the input passes untouched while zeros go into the lines and the glides go on.
void InsertReverb::idle (int numSamples) noexcept
{
    t0 = t1 = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        dryL[dryIndex] = dryL[dryIndex + 128] = 0.0f;
        dryR[dryIndex] = dryR[dryIndex + 128] = 0.0f;
        if (++dryIndex >= 128)
            dryIndex = 0;
        for (int k = 0; k < 6; ++k)
            current[k] += (pending[k] - current[k]) * parameterSmoothing;
    }
    for (auto* line : lanes)
        line->writeZeros (numSamples);
}

void InsertReverb::processNetwork (double* left, double* right, int numSamples) noexcept
{
    loadGlides();
    // The rest of the engine has run since the last chunk: ask for the first chunk's windows
    // and write fronts while the modulation is worked out.
    for (int k = 0; k < numLanes; ++k)
        lanes[k]->prefetchBlock (mod.current[k], 0, std::min (numSamples, (int) maxChunk));
    for (int start = 0; start < numSamples;)
    {
        const int n = chunkLength (numSamples - start);
        advanceModulation (n);
        for (int k = 0; k < numLanes; ++k)
        {
            lanes[k]->readBlock (delays[k], values[k], n);
            // The next chunk's windows and write front, while this one runs.
            lanes[k]->prefetchBlock (delays[k][n - 1], n, maxChunk);
        }
        // Straight into the rings where the chunk's writes lie in one piece (their write
        // fronts asked for ahead), otherwise through a buffer.
        for (int k = 0; k < numLanes; ++k)
        {
            float* front = lanes[k]->writeFront (n);
            to[k] = front != nullptr ? front : written[k];
        }
        runChains (left + start, right + start, n);
        for (int k = 0; k < numLanes; ++k)
            if (to[k] == written[k])
                lanes[k]->writeBlock (written[k], n);
            else
                lanes[k]->wroteFront (n);
        start += n;
    }
    storeGlides();
}
} // namespace effects
