#include "dsp/InterpolatedDelayLine.h"

#include "dsp/SampleRateConstants.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

std::vector<float> InterpolatedDelayLine::buildTable (int P, int N)
{
    const int M = P * N;
    const double pi = 3.141592653589793;
    std::vector<double> h ((size_t) M, 0.0);
    for (int k = 0; k < M - 1; ++k)
    {
        const double d = k - (M - 2) / 2.0;
        h[(size_t) k] = d != 0.0 ? P * std::sin (pi * d / P) / (pi * d) : 1.0;
    }
    for (int k = 0; k < M; ++k)
    {
        const double x = (double) k / (M - 1);
        const double w = 0.35875 - 0.48829 * std::cos (2.0 * pi * x) + 0.14128 * std::cos (4.0 * pi * x)
                         - 0.01168 * std::cos (6.0 * pi * x);
        h[(size_t) k] *= w;
    }
    std::vector<float> table ((size_t) M, 0.0f);
    for (int p = 0; p < P; ++p)
        for (int j = 0; j < N; ++j)
            table[(size_t) (N * p + (N - 1) - j)] = (float) h[(size_t) (p + P * j)];
    return table;
}

InterpolatedDelayLine::InterpolatedDelayLine (const SampleRateConstants& constants, float seconds, bool isCentred)
    : rateConstants (&constants), ownTable (buildTable (4, 16)), maxSeconds (seconds), centred (isCentred)
{
    table = ownTable.data();
    ownColumns.resize (ownTable.size());
    for (int p = 0; p < phases; ++p)
        for (int j = 0; j < 4; ++j)
            for (int g = 0; g < groups; ++g)
                ownColumns[(size_t) (taps * p + groups * j + g)] = ownTable[(size_t) (taps * p + 4 * g + j)];
    columns = ownColumns.data();
    const float fs = constants.sampleRateF > 0.0f ? constants.sampleRateF : 44100.0f;
    allocate ((int) (fs * maxSeconds));
    delayCoefficient = smoothTime * constants.slowCoefficientScaleF;
}

void InterpolatedDelayLine::allocate (int newLength)
{
    length = std::max (newLength, taps + 1);
    buffer.assign ((size_t) (2 * length + taps), 0.0f);
    writeIndex = 0;
    memoDelay = std::numeric_limits<float>::quiet_NaN();
}

void InterpolatedDelayLine::setTable (const float* sharedTable, int numTaps, int numPhases) noexcept
{
    table = sharedTable;
    columns = nullptr;
    taps = numTaps;
    groups = numTaps / 4;
    phases = numPhases;
    memoDelay = std::numeric_limits<float>::quiet_NaN();
    if ((int) buffer.size() < 2 * length + taps)
        buffer.assign ((size_t) (2 * length + taps), 0.0f);
}

void InterpolatedDelayLine::prepare()
{
    const int wanted = (int) (rateConstants->sampleRate * maxSeconds);
    currentDelay = targetDelay;
    delayCoefficient = smoothTime * rateConstants->slowCoefficientScaleF;
    modulationState = 0.0;
    if (length < wanted)
        allocate (wanted);   // a new buffer is all zeros already
    else
        clear();
}

void InterpolatedDelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

void InterpolatedDelayLine::setDelay (float d) noexcept
{
    if (centred)
    {
        d -= (float) ((taps + 1) / 2 + 1);
        if (d < (float) taps)
            d = (float) taps;
    }
    if (d >= (float) length)
        d = (float) (length - 1);
    targetDelay = d;
    twiceTargetDelay = 2.0f * d;
}

void InterpolatedDelayLine::setRawDelay (float d) noexcept
{
    targetDelay = std::clamp (d, minimumRawDelay, (float) (length - 1));
    twiceTargetDelay = 2.0f * targetDelay;
}

float InterpolatedDelayLine::read (float delaySamples) const noexcept
{
    // Logical indices run from -taps; the guard in front mirrors the ring's end, so a delay
    // up to length - 1 keeps the read window inside the buffer.
    int i0, p;
    if (delaySamples == memoDelay)   // the same request clamps to the same delay
    {
        i0 = writeIndex + memoOffset;
        p = memoPhase;
        return interpolate (i0, p);
    }
    const float d = std::clamp (delaySamples, minimumRawDelay, (float) (length - 1));
    if (d >= 1.0f && length < (1 << 23))
    {
        // d >= 1 is a multiple of 2^-23, so pos below is exact: its floor is length +
        // writeIndex - taps - ceil(d) and its fraction ceil(d) - d, which single precision
        // holds exactly as well.
        const int whole = (int) d;
        const float fraction = d - (float) whole;
        i0 = length + writeIndex - taps - whole;
        p = 0;
        if (fraction > 0.0f)
        {
            --i0;
            p = std::min ((int) ((double) (1.0f - fraction) * phases), phases - 1);
        }
        memoDelay = delaySamples;
        memoOffset = i0 - writeIndex;
        memoPhase = p;
    }
    else
    {
        // length + writeIndex is an exact integer either way; the truncation then steps down
        // for negative fractions, which is floor() for this range.
        const double pos = (double) (length + writeIndex) - (double) d - taps;
        i0 = (int) pos;
        if ((double) i0 > pos)
            --i0;
        p = std::min ((int) ((pos - i0) * phases), phases - 1);
        // With length + writeIndex below 2^24 and d a multiple of 2^-28 (zero or at least
        // 2^-5 in size), every step of pos is exact (53 bits) for any write index: floor
        // and fraction then depend on d alone.
        if (length < (1 << 23) && (d == 0.0f || std::abs (d) >= 0.03125f))
        {
            memoDelay = delaySamples;
            memoOffset = i0 - writeIndex;
            memoPhase = p;
        }
    }
    return interpolate (i0, p);
}

float InterpolatedDelayLine::interpolate (int i0, int p) const noexcept
{
    const float* src = buffer.data() + taps + i0;
    float sum = 0.0f;
#if defined(__SSE2__)
    if (columns != nullptr)
    {
        // Lane g sums group g's four products in the scalar order; the group sums are then
        // added to zero one after another, as the scalar loop does.
        __m128 a0 = _mm_loadu_ps (src), a1 = _mm_loadu_ps (src + 4), a2 = _mm_loadu_ps (src + 8), a3 = _mm_loadu_ps (src + 12);
        _MM_TRANSPOSE4_PS (a0, a1, a2, a3);
        const float* c = columns + 16 * p;
        __m128 acc = _mm_mul_ps (_mm_loadu_ps (c), a0);
        acc = _mm_add_ps (acc, _mm_mul_ps (_mm_loadu_ps (c + 4), a1));
        acc = _mm_add_ps (acc, _mm_mul_ps (_mm_loadu_ps (c + 8), a2));
        acc = _mm_add_ps (acc, _mm_mul_ps (_mm_loadu_ps (c + 12), a3));
        __m128 s = _mm_add_ss (_mm_setzero_ps(), acc);
        s = _mm_add_ss (s, _mm_shuffle_ps (acc, acc, 1));
        s = _mm_add_ss (s, _mm_movehl_ps (acc, acc));
        s = _mm_add_ss (s, _mm_shuffle_ps (acc, acc, 3));
        sum = _mm_cvtss_f32 (s);
    }
    else
#endif
    {
        const float* row = table + taps * p;
        for (int g = 0; g < groups; ++g)
        {
            const int t = 4 * g;
            sum += row[t] * src[t] + row[t + 1] * src[t + 1] + row[t + 2] * src[t + 2] + row[t + 3] * src[t + 3];
        }
    }
    return sum;
}
