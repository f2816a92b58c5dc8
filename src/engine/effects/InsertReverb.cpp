#include "engine/effects/InsertReverb.h"

#include "engine/effects/GateFeed.h"

#include <algorithm>
#include <cmath>
#include <random>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace effects
{
namespace
{
constexpr float lengthFactor = 0.9448743126826654f;
constexpr double pi = 3.141592653589793;

// One allpass step around a line's output A: returns the output and sets w, what goes
// back into the line.
inline float allpass (float A, float g, float x, bool minusForm, float& w) noexcept
{
    if (minusForm)
    {
        const float y = -(A + g * x);
        w = x + g * y;
        return y;
    }
    const float y = g * x - A;
    w = x - g * y;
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
        preDelayLines.emplace_back (constants, 5.0f, false);
    for (int i = 0; i < numEarly; ++i)
        earlyLines.emplace_back (constants, 1.0f, false);
    for (int i = 0; i < numLate; ++i)
        lateLines.emplace_back (constants, 1.0f, false);
    for (auto* group : { &preDelayLines, &earlyLines, &lateLines })
        for (auto& line : *group)
            line.setTable (table.data(), 8, 512);
    earlyMod.resize (numEarly);
    lateMod.resize (numLate);
    setSeed (1);

    parameterSmoothing = (float) (rateConstants.smoothingCoefficient * rateConstants.slowCoefficientScale);
    updateEarlyLengths();
    updateLateLengths();
    updatePreDelayLength();
}

void InsertReverb::setSeed (uint32_t seed)
{
    std::minstd_rand generator (seed == 0 ? 1u : seed);
    for (auto* mods : { &earlyMod, &lateMod })
        for (auto& m : *mods)
        {
            m.seedB = 12345 + (int32_t) (generator() % 3060u);
            m.seedA = 12345 + (int32_t) (generator() % 3060u);
        }
}

void InsertReverb::prepareModulation (InterpolatedDelayLine& line, Modulation& mod)
{
    // The smoothing follows the delay in samples, which already scales with the rate.
    mod.mc = (float) (1.0 - std::exp (-1.0 / std::max (1.0f, line.targetDelay)));
    mod.countdown = 2.0f * line.targetDelay;
}

void InsertReverb::prepareReverb (bool rateChanged)
{
    if (! rateChanged)   // otherwise every line's prepare clears it
        for (auto* group : { &preDelayLines, &earlyLines, &lateLines })
            for (auto& line : *group)
                line.clear();

    if (rateChanged)
    {
        gate.prepare();
        parameterSmoothing = (float) (rateConstants.smoothingCoefficient * rateConstants.slowCoefficientScale);
        for (auto& line : preDelayLines)
            line.prepare();
        updateEarlyLengths();
        updateRecirculationLengths();
        for (int i = 0; i < numEarly; ++i)
        {
            earlyLines[(size_t) i].prepare();
            prepareModulation (earlyLines[(size_t) i], earlyMod[(size_t) i]);
        }
        updateLateLengths();
        for (int i = 0; i < numLate; ++i)
        {
            lateLines[(size_t) i].prepare();
            prepareModulation (lateLines[(size_t) i], lateMod[(size_t) i]);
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

void InsertReverb::setLineDelay (InterpolatedDelayLine& line, Modulation* mod, float d)
{
    line.setDelay (d);
    if (mod != nullptr)
        mod->countdown = 2.0f * line.targetDelay;
}

void InsertReverb::updateEarlyLengths()
{
    float b = rateConstants.sampleRateF * 0.0059701493f * earlySize;
    for (int k = 0; k < 12; ++k)
    {
        setLineDelay (earlyLines[(size_t) k], &earlyMod[(size_t) k], b - (float) lineOffset);
        b *= lengthFactor;
    }
}

void InsertReverb::updateLateLengths()
{
    float b = rateConstants.sampleRateF * 0.0059701493f * lateSize;
    for (int k = 0; k < 16; ++k)
    {
        setLineDelay (lateLines[(size_t) k], &lateMod[(size_t) k], b - (float) lineOffset);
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
    setLineDelay (earlyLines[12], &earlyMod[12], (float) (std::pow (2.0, -(y - 7.123) / 12.0) * r * 0.12231220585573963 - lineOffset));
    setLineDelay (earlyLines[13], &earlyMod[13], (float) (std::pow (2.0, -(y - 8.234) / 12.0) * r * 0.12231220585573963 - lineOffset));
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
    updateEarlyLengths();
}

void InsertReverb::setEarlyDiffusion (double n)
{
    earlyDiffusion = (float) n;
    const float g = 0.25f * (float) n + 0.44999998807907104f;
    for (int k = 0; k < 12; ++k)
        earlyMod[(size_t) k].g = g;
}

void InsertReverb::setEarlyModulation (double n)
{
    const float depth = 0.10000000149011612f * (float) (n * n * n);
    for (int k = 0; k < 12; ++k)
        earlyMod[(size_t) k].depth = depth;
}

void InsertReverb::setLateSize (double metres, double normalised)
{
    lateSizeNormalised = (float) normalised;
    updateRecirculationLengths();
    lateSize = (float) metres;
    updateLateLengths();
}

void InsertReverb::setLateDiffusion (double n)
{
    lateDiffusion = (float) n;
    const float g = 0.25f * (float) n + 0.5f;
    for (auto& m : lateMod)
        m.g = g;
}

void InsertReverb::setLateFeedback (double n)
{
    lateFeedback = 0.9900000095367432f * (float) n;
    updateLateLengths();
}

void InsertReverb::setLateModulation (double n)
{
    const float depth = 0.1f * (float) (n * n * n);
    for (auto& m : lateMod)
        m.depth = depth;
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

float InsertReverb::readLine (const InterpolatedDelayLine& line, float delaySamples) noexcept
{
    const float d = std::clamp (delaySamples, InterpolatedDelayLine::minimumRawDelay, (float) (line.length - 1));
    const double pos = (double) line.length + line.writeIndex - (double) d - line.taps;
    const int i0 = (int) std::floor (pos);
    const int p = std::min ((int) ((pos - i0) * line.phases), line.phases - 1);
    const float* row = line.table + line.taps * p;
    const float* src = line.buffer.data() + line.taps + i0;
    float sum = 0.0f;
    for (int g = 0; g < line.groups; ++g)
    {
        const int t = 4 * g;
        sum += row[t] * src[t] + row[t + 1] * src[t + 1] + row[t + 2] * src[t + 2] + row[t + 3] * src[t + 3];
    }
    return sum;
}

void InsertReverb::writeLine (InterpolatedDelayLine& line, float w) noexcept
{
    float* b = line.buffer.data() + line.taps;
    b[line.writeIndex + line.length] = w;
    b[line.writeIndex] = w;
    if (line.writeIndex >= line.length - line.taps)
        b[line.writeIndex - line.length] = w;
    if (++line.writeIndex >= line.length)
        line.writeIndex = 0;
}

void InsertReverb::writeZeros (InterpolatedDelayLine& line, int count) noexcept
{
    // writeLine (line, 0.0f) count times, in runs that do not wrap: the ring, its mirror
    // and, near the end, the guard in front.
    float* b = line.buffer.data() + line.taps;
    const int n = line.length;
    while (count > 0)
    {
        const int i = line.writeIndex;
        const int run = std::min (count, n - i);
        std::fill (b + i, b + i + run, 0.0f);
        std::fill (b + i + n, b + i + n + run, 0.0f);
        const int guardFrom = std::max (i, n - line.taps);
        if (guardFrom < i + run)
            std::fill (b + guardFrom - n, b + i + run - n, 0.0f);
        line.writeIndex = i + run >= n ? 0 : i + run;
        count -= run;
    }
}

float InsertReverb::plainStep (InterpolatedDelayLine& line, float x) noexcept
{
    return line.tick (x);
}

float InsertReverb::modulatedStep (InterpolatedDelayLine& line, Modulation& mod, float x, bool minusForm) noexcept
{
    const float D = line.currentDelay -= (line.currentDelay - line.targetDelay) * line.delayCoefficient;
    mod.smoothedDepth -= (mod.smoothedDepth - mod.depth) * line.delayCoefficient;

    const float before = mod.countdown;
    mod.countdown -= 1.0f;
    if (before < 0.0f)
    {
        mod.countdown = 2.0f * D;
        const int32_t a = mod.seedA;
        mod.seedB = (int32_t) ((uint32_t) mod.seedA ^ (uint32_t) mod.seedB);
        mod.seedA = (int32_t) ((uint32_t) mod.seedA + (uint32_t) mod.seedB);
        mod.randomTarget = (float) (((double) a * 4.656612873077393e-10 + 1.0) * 0.5);
    }
    mod.s1 += (mod.randomTarget - mod.s1) * mod.mc;
    mod.m += (mod.s1 - mod.m) * mod.mc;
    mod.m = std::clamp (mod.m, 0.0f, 1.0f);

    const float A = readLine (line, D + D * mod.m * mod.smoothedDepth);
    float w;
    const float y = allpass (A, mod.g, x, minusForm, w);
    writeLine (line, w);
    return y;
}

void InsertReverb::colour (ColourFilter& f, float cutoff, float& l, float& r) const noexcept
{
    if (cutoff != f.cutoff)
    {
        f.cutoff = cutoff;
        const double limited = std::clamp ((double) cutoff, 0.001, rateConstants.nyquistFrequency);
        const double g = std::tan (pi * limited / rateConstants.sampleRate);
        f.G = (float) (g / (1.0 + g));
    }
    const float vl = (l - f.state[0]) * f.G;
    const float yl = f.state[0] + vl;
    f.state[0] = yl + vl;
    const float vr = (r - f.state[1]) * f.G;
    const float yr = f.state[1] + vr;
    f.state[1] = yr + vr;
    l = yl;
    r = yr;
}

bool InsertReverb::gatherLanes() noexcept
{
    for (int k = 0; k < numLanes; ++k)
    {
        const bool pre = k >= 30;
        auto& line = pre ? preDelayLines[(size_t) (k - 30)]
                   : k < 12 ? earlyLines[(size_t) k]
                   : k < 28 ? lateLines[(size_t) (k - 12)]
                            : earlyLines[(size_t) (k - 16)];
        if (line.table != table.data() || line.taps != 8 || line.phases != 512 || line.length >= (1 << 28))
            return false;   // readLanes relies on this shape and size
        lanes.line[k] = &line;
        lanes.current[k] = line.currentDelay;
        lanes.target[k] = line.targetDelay;
        lanes.coefficient[k] = line.delayCoefficient;
        lanes.maxDelay[k] = (float) (line.length - 1);
        lanes.buffer[k] = line.buffer.data() + line.taps;
        lanes.length[k] = line.length;
        lanes.writeIndex[k] = line.writeIndex;

        Modulation* mod = pre ? nullptr : k < 12 ? &earlyMod[(size_t) k] : k < 28 ? &lateMod[(size_t) (k - 12)] : &earlyMod[(size_t) (k - 16)];
        lanes.mod[k] = mod;
        Modulation none;   // the pre-delay lanes: no modulation, zero coefficients
        none.mc = 0.0f;
        const Modulation& m = mod != nullptr ? *mod : none;
        lanes.depth[k] = m.depth;
        lanes.smoothedDepth[k] = m.smoothedDepth;
        lanes.countdown[k] = m.countdown;
        lanes.randomTarget[k] = m.randomTarget;
        lanes.s1[k] = m.s1;
        lanes.m[k] = m.m;
        lanes.mc[k] = m.mc;
        lanes.g[k] = m.g;
    }
    lanes.sharedPosition = true;
    for (int k = 1; k < 30; ++k)
        if (lanes.length[k] != lanes.length[0] || lanes.writeIndex[k] != lanes.writeIndex[0])
            lanes.sharedPosition = false;
    return true;
}

void InsertReverb::scatterLanes() noexcept
{
    for (int k = 0; k < numLanes; ++k)
    {
        auto& line = *lanes.line[k];
        line.currentDelay = lanes.current[k];
        line.writeIndex = lanes.writeIndex[k];
        if (auto* mod = lanes.mod[k])
        {
            mod->smoothedDepth = lanes.smoothedDepth[k];
            mod->countdown = lanes.countdown[k];
            mod->randomTarget = lanes.randomTarget[k];
            mod->s1 = lanes.s1[k];
            mod->m = lanes.m[k];
        }
    }
}

// modulatedStep's modulation for every lane (the pre-delay lanes only glide).
void InsertReverb::advanceModulation() noexcept
{
    auto& q = lanes;
    uint32_t due = 0;
#if defined(__SSE2__)
    const __m128 one = _mm_set1_ps (1.0f), zero = _mm_setzero_ps();
    for (int o = 0; o < numLanes; o += 4)
    {
        const __m128 cur = _mm_load_ps (q.current + o), coef = _mm_load_ps (q.coefficient + o);
        _mm_store_ps (q.current + o, _mm_sub_ps (cur, _mm_mul_ps (_mm_sub_ps (cur, _mm_load_ps (q.target + o)), coef)));
        const __m128 sd = _mm_load_ps (q.smoothedDepth + o);
        _mm_store_ps (q.smoothedDepth + o, _mm_sub_ps (sd, _mm_mul_ps (_mm_sub_ps (sd, _mm_load_ps (q.depth + o)), coef)));
        const __m128 before = _mm_load_ps (q.countdown + o);
        _mm_store_ps (q.countdown + o, _mm_sub_ps (before, one));
        due |= (uint32_t) _mm_movemask_ps (_mm_cmplt_ps (before, zero)) << o;
    }
#else
    for (int k = 0; k < numLanes; ++k)
    {
        q.current[k] -= (q.current[k] - q.target[k]) * q.coefficient[k];
        q.smoothedDepth[k] -= (q.smoothedDepth[k] - q.depth[k]) * q.coefficient[k];
        const float before = q.countdown[k];
        q.countdown[k] -= 1.0f;
        if (before < 0.0f)
            due |= 1u << k;
    }
#endif
    for (due &= (1u << 30) - 1; due != 0; due &= due - 1)
    {
        int k = 0;
        while ((due & (1u << k)) == 0)
            ++k;
        Modulation& mod = *q.mod[k];
        q.countdown[k] = 2.0f * q.current[k];
        const int32_t a = mod.seedA;
        mod.seedB = (int32_t) ((uint32_t) mod.seedA ^ (uint32_t) mod.seedB);
        mod.seedA = (int32_t) ((uint32_t) mod.seedA + (uint32_t) mod.seedB);
        q.randomTarget[k] = (float) (((double) a * 4.656612873077393e-10 + 1.0) * 0.5);
    }
#if defined(__SSE2__)
    for (int o = 0; o < numLanes; o += 4)
    {
        const __m128 mc = _mm_load_ps (q.mc + o);
        __m128 s1 = _mm_load_ps (q.s1 + o), m = _mm_load_ps (q.m + o);
        s1 = _mm_add_ps (s1, _mm_mul_ps (_mm_sub_ps (_mm_load_ps (q.randomTarget + o), s1), mc));
        m = _mm_add_ps (m, _mm_mul_ps (_mm_sub_ps (s1, m), mc));
        m = _mm_min_ps (one, _mm_max_ps (zero, m));   // std::clamp's choices, NaN and -0 included
        _mm_store_ps (q.s1 + o, s1);
        _mm_store_ps (q.m + o, m);
        const __m128 D = _mm_load_ps (q.current + o);
        _mm_store_ps (q.delay + o, _mm_add_ps (D, _mm_mul_ps (_mm_mul_ps (D, m), _mm_load_ps (q.smoothedDepth + o))));
    }
#else
    for (int k = 0; k < numLanes; ++k)
    {
        q.s1[k] += (q.randomTarget[k] - q.s1[k]) * q.mc[k];
        q.m[k] += (q.s1[k] - q.m[k]) * q.mc[k];
        q.m[k] = std::clamp (q.m[k], 0.0f, 1.0f);
        const float D = q.current[k];
        q.delay[k] = D + D * q.m[k] * q.smoothedDepth[k];
    }
#endif
    q.delay[30] = q.current[30];
    q.delay[31] = q.current[31];
}

namespace
{
// readLine's window start and phase: the double position, floored by truncation and a step
// down for negative fractions (the same as floor() in this range).
inline void locate (float d, int length, int writeIndex, int& i0, int& p) noexcept
{
    const double pos = (double) (length + writeIndex) - (double) d - 8;
    i0 = (int) pos;
    if ((double) i0 > pos)
        --i0;
    p = std::min ((int) ((pos - i0) * 512), 511);
}
} // namespace

// readLine for every lane. The window starts and phases come four lines at a time: for a
// delay of at least one sample (a multiple of 2^-23) and lines shorter than 2^28 samples,
// pos = (length + writeIndex - 8) - d is exact in double, so
// floor(pos) is that integer minus ceil(d) and the fraction ceil(d) - d, which single
// precision also holds exactly (and 512 times it). Smaller delays take the double path.
// The interpolation then runs four lines per step, a line in each lane: its two groups of
// four products are summed in the scalar order, and the two group sums are then added to
// zero one after the other.
void InsertReverb::readLanes() noexcept
{
    auto& q = lanes;
#if defined(__SSE2__)
    const __m128 minimum = _mm_set1_ps (InterpolatedDelayLine::minimumRawDelay), one = _mm_set1_ps (1.0f);
    const __m128 zero = _mm_setzero_ps(), phases = _mm_set1_ps (512.0f);
    const __m128i taps = _mm_set1_epi32 (8);
    for (int o = 0; o < numLanes; o += 4)
    {
        const __m128 d = _mm_min_ps (_mm_load_ps (q.maxDelay + o), _mm_max_ps (minimum, _mm_load_ps (q.delay + o)));
        if (_mm_movemask_ps (_mm_cmpnge_ps (d, one)) != 0)
        {
            alignas (16) float c[4];
            _mm_store_ps (c, d);
            for (int k = 0; k < 4; ++k)
            {
                int p = 0;
                locate (c[k], q.length[o + k], q.writeIndex[o + k], q.start[o + k], p);
                q.tableOffset[o + k] = 8 * p;
            }
            continue;
        }
        const __m128i whole = _mm_cvttps_epi32 (d);
        const __m128 fraction = _mm_sub_ps (d, _mm_cvtepi32_ps (whole));
        const __m128 rounds = _mm_cmpgt_ps (fraction, zero);   // ceil(d) = whole + 1
        const __m128i base = _mm_sub_epi32 (_mm_add_epi32 (_mm_load_si128 ((const __m128i*) (q.length + o)),
                                                           _mm_load_si128 ((const __m128i*) (q.writeIndex + o))), taps);
        _mm_store_si128 ((__m128i*) (q.start + o), _mm_add_epi32 (_mm_sub_epi32 (base, whole), _mm_castps_si128 (rounds)));
        const __m128 frac = _mm_and_ps (rounds, _mm_sub_ps (one, fraction));
        _mm_store_si128 ((__m128i*) (q.tableOffset + o), _mm_slli_epi32 (_mm_cvttps_epi32 (_mm_mul_ps (frac, phases)), 3));
    }
    // Rows of 8 floats from operator new's block, 16-byte aligned on x86-64: there the
    // products read them straight from memory.
    const float* const rows = table.data();
 #if defined(__x86_64__) || defined(_M_X64)
    auto row = [] (const float* p) { return _mm_load_ps (p); };
 #else
    auto row = [] (const float* p) { return _mm_loadu_ps (p); };
 #endif
    for (int k = 0; k < numLanes; k += 4)
    {
        // The products of each line's two groups of four taps, then turned so that a_j holds
        // tap j and b_j tap 4 + j of the four lines.
        __m128 a[4], b[4];
        for (int j = 0; j < 4; ++j)
        {
            const float* src = q.buffer[k + j] + q.start[k + j];
            const float* c = rows + q.tableOffset[k + j];
            a[j] = _mm_mul_ps (_mm_loadu_ps (src), row (c));
            b[j] = _mm_mul_ps (_mm_loadu_ps (src + 4), row (c + 4));
        }
        _MM_TRANSPOSE4_PS (a[0], a[1], a[2], a[3]);
        _MM_TRANSPOSE4_PS (b[0], b[1], b[2], b[3]);
        const __m128 first = _mm_add_ps (_mm_add_ps (_mm_add_ps (a[0], a[1]), a[2]), a[3]);
        const __m128 second = _mm_add_ps (_mm_add_ps (_mm_add_ps (b[0], b[1]), b[2]), b[3]);
        _mm_storeu_ps (q.value + k, _mm_add_ps (_mm_add_ps (zero, first), second));
    }
#else
    for (int k = 0; k < numLanes; ++k)
    {
        const float d = std::clamp (q.delay[k], InterpolatedDelayLine::minimumRawDelay, q.maxDelay[k]);
        int p = 0;
        locate (d, q.length[k], q.writeIndex[k], q.start[k], p);
        q.tableOffset[k] = 8 * p;
        const float* row = table.data() + q.tableOffset[k];
        const float* src = q.buffer[k] + q.start[k];
        float sum = 0.0f;
        sum += row[0] * src[0] + row[1] * src[1] + row[2] * src[2] + row[3] * src[3];
        sum += row[4] * src[4] + row[5] * src[5] + row[6] * src[6] + row[7] * src[7];
        q.value[k] = sum;
    }
#endif
}

float InsertReverb::allpassLane (int k, float x, bool minusForm) noexcept
{
    return allpass (lanes.value[k], lanes.g[k], x, minusForm, lanes.written[k]);
}

void InsertReverb::writeLane (int k, float w) noexcept
{
    float* b = lanes.buffer[k];
    const int i = lanes.writeIndex[k], n = lanes.length[k];
    b[i + n] = w;
    b[i] = w;
    if (i >= n - 8)
        b[i - n] = w;
    lanes.writeIndex[k] = i + 1 >= n ? 0 : i + 1;
}

void InsertReverb::writeModulatedLanes() noexcept
{
    auto& q = lanes;
    if (! q.sharedPosition)
    {
        for (int k = 0; k < 30; ++k)
            writeLane (k, q.written[k]);
        return;
    }
    // One write position for all: writeLane's steps, line after line.
    const int i = q.writeIndex[0], n = q.length[0];
    auto put = [&q] (int k, int at, int mirror)
    {
        float* b = q.buffer[k];
        const float w = q.written[k];
        b[mirror] = w;
        b[at] = w;
    };
    for (int k = 0; k < 30; k += 5)   // five per step: the loop overhead is most of the work
    {
        put (k, i, i + n);
        put (k + 1, i, i + n);
        put (k + 2, i, i + n);
        put (k + 3, i, i + n);
        put (k + 4, i, i + n);
    }
    if (i >= n - 8)
        for (int k = 0; k < 30; ++k)
            q.buffer[k][i - n] = q.written[k];
    const int next = i + 1 >= n ? 0 : i + 1;
    for (int k = 0; k < 30; ++k)
        q.writeIndex[k] = next;
}

// Early/late crossfade, latency-aligned dry/wet and the parameter glides (the output feeds
// the idle gate after the block).
void InsertReverb::mixOutput (float eL, float eR, float lL, float lR, double& left, double& right) noexcept
{
    const float mix = current[4], fx = current[5];
    const float wetGain = std::min (2.0f * fx, 1.0f);
    const float dryGain = std::min (2.0f * (1.0f - fx), 1.0f);
    const int delayed = dryIndex + 128 - latencySamples;
    const float outL = (eL + (lL - eL) * mix) * wetGain + dryGain * dryL[delayed];
    const float outR = (eR + (lR - eR) * mix) * wetGain + dryGain * dryR[delayed];
    if (++dryIndex >= 128)
        dryIndex = 0;

    left = outL;
    right = outR;

    for (int k = 0; k < 6; ++k)
        current[k] += (pending[k] - current[k]) * parameterSmoothing;
}

void InsertReverb::processLanes (double* left, double* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = (float) left[i], xR = (float) right[i];
        dryL[dryIndex] = dryL[dryIndex + 128] = xL;
        dryR[dryIndex] = dryR[dryIndex + 128] = xR;

        advanceModulation();
        readLanes();

        const float pL = lanes.value[30], pR = lanes.value[31];
        writeLane (30, xL);
        writeLane (31, xR);

        float eL = pL, eR = pR;
        for (int k = 0; k < 12; k += 4)
        {
            eL = allpassLane (k, eL, true);
            eR = allpassLane (k + 1, eR, false);
            eL = allpassLane (k + 2, eL, false);
            eR = allpassLane (k + 3, eR, true);
        }
        colour (earlyColor, current[0], eL, eR);

        float lL = lateFeedback * t1 + eL;
        float lR = lateFeedback * t0 + eR;
        for (int k = 12; k < 28; k += 4)
        {
            lL = allpassLane (k, lL, true);
            lR = allpassLane (k + 1, lR, false);
            lL = allpassLane (k + 2, lL, false);
            lR = allpassLane (k + 3, lR, true);
        }
        colour (lateColor, current[1], lL, lR);

        t0 = allpassLane (28, lL, true);
        t1 = allpassLane (29, lR, true);
        writeModulatedLanes();

        mixOutput (eL, eR, lL, lR, left[i], right[i]);
    }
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
    for (auto* group : { &preDelayLines, &earlyLines, &lateLines })
        for (auto& line : *group)
            writeZeros (line, numSamples);
}

void InsertReverb::processNetwork (double* left, double* right, int numSamples) noexcept
{
    if (gatherLanes())
    {
        processLanes (left, right, numSamples);
        scatterLanes();
        return;
    }

    auto& E = earlyLines;
    auto& L = lateLines;
    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = (float) left[i], xR = (float) right[i];
        dryL[dryIndex] = dryL[dryIndex + 128] = xL;
        dryR[dryIndex] = dryR[dryIndex + 128] = xR;

        const float pL = plainStep (preDelayLines[0], xL);
        const float pR = plainStep (preDelayLines[1], xR);

        float eL = pL, eR = pR;
        for (int k = 0; k < 6; ++k)
        {
            eL = modulatedStep (E[(size_t) (2 * k)], earlyMod[(size_t) (2 * k)], eL, k % 2 == 0);
            eR = modulatedStep (E[(size_t) (2 * k + 1)], earlyMod[(size_t) (2 * k + 1)], eR, k % 2 == 1);
        }
        colour (earlyColor, current[0], eL, eR);

        // t0 and t1: the recirculation delays' outputs of the previous sample (figure eight).
        float lL = lateFeedback * t1 + eL;
        float lR = lateFeedback * t0 + eR;
        for (int k = 0; k < 8; ++k)
        {
            lL = modulatedStep (L[(size_t) (2 * k)], lateMod[(size_t) (2 * k)], lL, k % 2 == 0);
            lR = modulatedStep (L[(size_t) (2 * k + 1)], lateMod[(size_t) (2 * k + 1)], lR, k % 2 == 1);
        }
        colour (lateColor, current[1], lL, lR);

        t0 = modulatedStep (E[12], earlyMod[12], lL, true);
        t1 = modulatedStep (E[13], earlyMod[13], lR, true);

        mixOutput (eL, eR, lL, lR, left[i], right[i]);
    }
}
} // namespace effects
