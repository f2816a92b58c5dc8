#include "dsp/InterpolatedDelayLine.h"

#include "dsp/SampleRateConstants.h"

#include "dsp/Simd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace
{
// A double window's sum: pairs of products go to four running sums in turn, added up at the
// end, so the chain of dependent additions is short (fixedTaps: the taps known when
// compiling, 0 for any; alignedRow: the row may be loaded as aligned pairs). Taps come in
// eights, or four at the end.
//
// The sums start at their first products, not at +0 plus them: that differs only where a
// sum is a zero, by its sign, and never past the final +0 added (a sum started at +0 is
// never -0; x + 0 is x for every other x).
template <int fixedTaps = 0, bool alignedRow = false>
inline double dotInPairs (const double* src, const double* row, int anyTaps) noexcept
{
    using simd::Double2;
    const int taps = fixedTaps > 0 ? fixedTaps : anyTaps;
    auto product = [src, row] (int t)
    {
        const Double2 r = alignedRow ? Double2::load_aligned (row + t) : Double2::load_unaligned (row + t);
        return Double2::load_unaligned (src + t) * r;
    };
    if (taps < 8)
    {
        const Double2 sum = product (0) + product (2);
        return (sum.get (0) + sum.get (1)) + 0.0;
    }
    Double2 a0 = product (0), a1 = product (2), a2 = product (4), a3 = product (6);
    int t = 8;
    for (; t + 8 <= taps; t += 8)
    {
        a0 = a0 + product (t);
        a1 = a1 + product (t + 2);
        a2 = a2 + product (t + 4);
        a3 = a3 + product (t + 6);
    }
    if (t < taps)   // four taps left
    {
        a0 = a0 + product (t);
        a1 = a1 + product (t + 2);
    }
    const Double2 sum = (a0 + a1) + (a2 + a3);
    return (sum.get (0) + sum.get (1)) + 0.0;
}

void readWindows (const double* row, int groups, const double* hist, int count, double* out) noexcept
{
    for (int q = 0; q < count; ++q)
        out[q] = dotInPairs (hist + q, row, 4 * groups);
}

// A single-precision window's sum: lane j of a four-wide running sum adds the products of
// taps j, j + 4, j + 8 ... in turn, then the four lanes are added to zero one after another.
// Every read, alone or four at a time, sums in this order.
inline float addLanes (float l0, float l1, float l2, float l3) noexcept
{
    return (((0.0f + l0) + l1) + l2) + l3;   // from +0, as an empty sum: zeros never give -0
}

// Dot products of one polyphase row with `count` consecutive windows (window q starts at
// hist + q), each summed in the order of interpolate; four windows at a time in lanes.
template <typename Out>
void readWindows (const float* row, int groups, const float* hist, int count, Out* out) noexcept
{
    using simd::Float4;
    int q = 0;
    // The row's coefficients, each in all four lanes, once for the whole run.
    constexpr int maxTaps = 32;
    Float4 coefficient[maxTaps];
    if (4 * groups <= maxTaps)
        for (int t = 0; t < 4 * groups; ++t)
            coefficient[t] = Float4 (row[t]);
    for (; 4 * groups <= maxTaps && q + 4 <= count; q += 4)
    {
        // lane[j]: the running sum of tap lane j for the four windows.
        Float4 lane[4];
        for (int j = 0; j < 4; ++j)
            lane[j] = coefficient[j] * Float4::load_unaligned (hist + q + j);
        for (int t = 4; t < 4 * groups; t += 4)
            for (int j = 0; j < 4; ++j)
                lane[j] = lane[j] + coefficient[t + j] * Float4::load_unaligned (hist + q + t + j);
        const Float4 sum = (((Float4 (0.0f) + lane[0]) + lane[1]) + lane[2]) + lane[3];
        alignas (16) float sums[4];
        sum.store_aligned (sums);
        for (int k = 0; k < 4; ++k)
            out[q + k] = sums[k];
    }
    for (; q < count; ++q)
    {
        const float* src = hist + q;
        float lane[4];
        for (int j = 0; j < 4; ++j)
            lane[j] = row[j] * src[j];
        for (int t = 4; t < 4 * groups; t += 4)
            for (int j = 0; j < 4; ++j)
                lane[j] = lane[j] + row[t + j] * src[t + j];
        out[q] = addLanes (lane[0], lane[1], lane[2], lane[3]);
    }
}
} // namespace

namespace
{
// Four windows at ring indices starts[k] read with table rows rows[k]: each window's lanes
// as interpolate sums them, then a four-by-four turn puts the windows in the lanes.
template <int fixedTaps>
inline void readFour (const float* base, const float* table, int anyTaps, const int* starts, const int* rows, float* out) noexcept
{
    using simd::Float4;
    const int taps = fixedTaps > 0 ? fixedTaps : anyTaps;
    Float4 p[4];
    for (int k = 0; k < 4; ++k)
    {
        // Both indices are never negative: as unsigned they need no widening.
        const float* src = base + (unsigned) starts[k];
        const float* row = table + (unsigned) (taps * rows[k]);
        p[k] = Float4::load_unaligned (src) * Float4::load_unaligned (row);
        for (int t = 4; t < taps; t += 4)
            p[k] = p[k] + Float4::load_unaligned (src + t) * Float4::load_unaligned (row + t);
    }
    simd::transpose (p[0], p[1], p[2], p[3]);
    ((((Float4 (0.0f) + p[0]) + p[1]) + p[2]) + p[3]).store_unaligned (out);
}

// Where reads at write positions p, p + 1, ... (wrapped) find their windows, four at a time,
// from the first of `count` (a multiple of four) until a group holds a delay below one sample:
// returns how many were placed. With every delay of at least a sample and the phases a power
// of two, the start is an integer minus ceil(d) and the phase (ceil(d) - d) * phases, both
// exact in single precision, as place() finds them. The starts come out as ring indices.
int placeFours (int length, int taps, int phases, int position, const float* delays, int count, int* starts,
                int* rows) noexcept
{
    using simd::Float4;
    using simd::Int4;
    const Float4 highest ((float) (length - 1)), lowest (BasicInterpolatedDelayLine<float>::minimumRawDelay);
    const Float4 one (1.0f), zero (0.0f), phasesF ((float) phases);
    const Int4 ringLength (length);
    // With d * phases exact and below 2^31, k = ceil (d * phases) gives both: ceil (d) is
    // ceil (k / phases) and the phase ceil (d) * phases - k.
    int shift = 0;
    while ((1 << shift) < phases)
        ++shift;
    const Float4 keyHighest = (double) length * phases < 1073741824.0 ? highest : Float4 (-1.0f);
    // The unwrapped start of the group's first window before ceil (d) is taken off, in every lane
    // plus the lane's place in the group; it moves on and wraps with the write position.
    Int4 here = Int4 (length - taps + position) + Int4 { 0, 1, 2, 3 };
    const Int4 lastBeforeWrap (2 * length - taps - 1);
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const Float4 raw = Float4::load_unaligned (delays + i);
        Int4 back, row;   // ceil (d) and the phase
        if (xsimd::all (raw >= one && raw <= keyHighest))
        {
            const Float4 u = raw * phasesF;
            const Int4 truncated = xsimd::batch_cast<std::int32_t> (u);
            const Int4 key = truncated + xsimd::batch_cast<std::int32_t> (xsimd::select (xsimd::batch_cast<float> (truncated) < u, one, zero));
            back = (key + Int4 (phases - 1)) >> shift;
            row = (back << shift) - key;
        }
        else
        {
            const Float4 d = xsimd::min (highest, xsimd::max (lowest, raw));
            if (! xsimd::all (d >= one))
                break;
            const Int4 whole = xsimd::batch_cast<std::int32_t> (d);
            const Float4 fraction = d - xsimd::batch_cast<float> (whole);
            const auto rounds = fraction > zero;
            back = whole + xsimd::batch_cast<std::int32_t> (xsimd::select (rounds, one, zero));
            row = xsimd::batch_cast<std::int32_t> (xsimd::select (rounds, (one - fraction) * phasesF, zero));
        }
        // Unwrapped (position < length) within [1 - taps, 2 length - taps + 2): ringIndex.
        Int4 start = here - back;
        start = start - xsimd::select (start > ringLength - Int4 (1), ringLength, Int4 (0));
        start = start + xsimd::select (start < Int4 (0), ringLength, Int4 (0));
        start.store_aligned (starts + i);
        row.store_aligned (rows + i);
        here = here + Int4 (4);
        here = here - xsimd::select (simd::laneToAll<0> (here) > lastBeforeWrap, ringLength, Int4 (0));
    }
    return i;
}
} // namespace

template <typename SampleType>
std::vector<SampleType> BasicInterpolatedDelayLine<SampleType>::buildTable (int P, int N)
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
    std::vector<SampleType> table ((size_t) M, SampleType (0));
    for (int p = 0; p < P; ++p)
        for (int j = 0; j < N; ++j)
            table[(size_t) (N * p + (N - 1) - j)] = (SampleType) h[(size_t) (p + P * j)];
    return table;
}

template <typename SampleType>
BasicInterpolatedDelayLine<SampleType>::BasicInterpolatedDelayLine (const SampleRateConstants& constants, float seconds, bool isCentred)
    : rateConstants (&constants), ownTable (buildTable (4, 16)), maxSeconds (seconds), centred (isCentred)
{
    table = ownTable.data();
    const float fs = constants.sampleRateF > 0.0f ? constants.sampleRateF : 44100.0f;
    allocate ((int) (fs * maxSeconds));
    delayCoefficient = (SampleType) (smoothTime * constants.slowCoefficientScaleF);
}

template <typename SampleType>
void BasicInterpolatedDelayLine<SampleType>::allocate (int newLength)
{
    length = std::max (newLength, taps + 1);
    buffer.assign ((size_t) (length + taps), SampleType (0));
    writeIndex = 0;
    memoDelay = std::numeric_limits<SampleType>::quiet_NaN();
}

template <typename SampleType>
void BasicInterpolatedDelayLine<SampleType>::setTable (const SampleType* sharedTable, int numTaps, int numPhases) noexcept
{
    table = sharedTable;
    taps = numTaps;
    groups = numTaps / 4;
    phases = numPhases;
    memoDelay = std::numeric_limits<SampleType>::quiet_NaN();
    if ((int) buffer.size() < length + taps)
        buffer.assign ((size_t) (length + taps), SampleType (0));
}

template <typename SampleType>
void BasicInterpolatedDelayLine<SampleType>::prepare()
{
    const int wanted = (int) (rateConstants->sampleRate * maxSeconds);
    currentDelay = targetDelay;
    delayCoefficient = (SampleType) (smoothTime * rateConstants->slowCoefficientScaleF);
    if (length < wanted)
        allocate (wanted);   // a new buffer is all zeros already
    else
        clear();
}

template <typename SampleType>
void BasicInterpolatedDelayLine<SampleType>::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), SampleType (0));
}

template <typename SampleType>
void BasicInterpolatedDelayLine<SampleType>::setDelay (SampleType d) noexcept
{
    if (centred)
    {
        d -= (SampleType) ((taps + 1) / 2 + 1);
        if (d < (SampleType) taps)
            d = (SampleType) taps;
    }
    if (d >= (SampleType) length)
        d = (SampleType) (length - 1);
    targetDelay = d;
}

template <typename SampleType>
void BasicInterpolatedDelayLine<SampleType>::setRawDelay (SampleType d) noexcept
{
    targetDelay = std::clamp (d, minimumRawDelay, (SampleType) (length - 1));
}

template <typename SampleType>
typename BasicInterpolatedDelayLine<SampleType>::Place BasicInterpolatedDelayLine<SampleType>::place (SampleType delaySamples, int position) const noexcept
{
    // A delay up to length - 1 keeps the window within the last length samples.
    const SampleType d = std::clamp (delaySamples, minimumRawDelay, (SampleType) (length - 1));
    if (d >= 1.0f && length < (1 << 23))
    {
        // d >= 1 is a multiple of 2^-23, so the double position (length + position - taps - d)
        // is exact: its floor is length + position - taps - ceil(d) and its fraction
        // ceil(d) - d, which single precision holds exactly as well.
        const int whole = (int) d;
        const SampleType fraction = d - (SampleType) whole;
        if (fraction > 0.0f)
            return { length + position - taps - whole - 1,
                     std::min ((int) ((double) (1.0f - fraction) * phases), phases - 1) };
        return { length + position - taps - whole, 0 };
    }
    // length + position is an exact integer either way; the truncation then steps down for
    // negative fractions, which is floor() for this range.
    const double pos = (double) (length + position) - (double) d - taps;
    int i0 = (int) pos;
    if ((double) i0 > pos)
        --i0;
    return { i0, std::min ((int) ((pos - i0) * phases), phases - 1) };
}

template <typename SampleType>
SampleType BasicInterpolatedDelayLine<SampleType>::read (SampleType delaySamples) const noexcept
{
    if (delaySamples == memoDelay)   // the same request clamps to the same delay
        return interpolate ({ writeIndex + memoOffset, memoPhase });
    const Place at = place (delaySamples, writeIndex);
    // The window start then moves with the write index alone, the phase stays: always for
    // delays of at least one sample; below that when every step of the double position is
    // exact (53 bits) for any write index, which holds with length + writeIndex below 2^24
    // and a single-precision delay a multiple of 2^-28 (zero or at least 2^-5 in size).
    const SampleType d = std::clamp (delaySamples, minimumRawDelay, (SampleType) (length - 1));
    constexpr bool single = std::is_same<SampleType, float>::value;
    if (length < (1 << 23) && (d >= 1 || d == 0 || (single && std::abs (d) >= 0.03125f)))
    {
        memoDelay = delaySamples;
        memoOffset = at.start - writeIndex;
        memoPhase = at.phase;
    }
    return interpolate (at);
}

// Single precision: four lanes of running sums over the taps, then the lanes (addLanes).
template <>
float BasicInterpolatedDelayLine<float>::interpolate (Place at) const noexcept
{
    using simd::Float4;
    const float* src = buffer.data() + ringIndex (at.start);
    const float* row = table + taps * at.phase;
    Float4 sum = Float4::load_unaligned (src) * Float4::load_unaligned (row);
    for (int t = 4; t < taps; t += 4)
        sum = sum + Float4::load_unaligned (src + t) * Float4::load_unaligned (row + t);
    alignas (16) float lanes[4];
    sum.store_aligned (lanes);
    return addLanes (lanes[0], lanes[1], lanes[2], lanes[3]);
}

template <>
double BasicInterpolatedDelayLine<double>::interpolate (Place at) const noexcept
{
    return dotInPairs (buffer.data() + ringIndex (at.start), table + taps * at.phase, taps);
}

template <typename SampleType>
void BasicInterpolatedDelayLine<SampleType>::readEach (const SampleType* delays, SampleType* out, int count) const noexcept
{
    for (int k = 0; k < count; ++k)
        out[k] = interpolate (place (delays[k], writeIndex));
}

// The windows of n write-then-read steps, placed as place() does for delays of at least one
// sample: the start is an integer minus ceil(d), the row (ceil(d) - d) * phases.
template <>
template <int fixedTaps, bool alignedRow>
void BasicInterpolatedDelayLine<double>::readAfterWritesWith (const double* delays, double* out, int n) const noexcept
{
    const double* b = buffer.data();
    const int taps = fixedTaps > 0 ? fixedTaps : this->taps;
    int position = writeIndex + 1 >= length ? 0 : writeIndex + 1;
    // Where every window lies first, then the sums: the sums' loads wait on no conversions.
    constexpr int batch = 64;
    int starts[batch], rows[batch];
    for (int from = 0; from < n; from += batch)
    {
        const int count = std::min (batch, n - from);
        for (int i = 0; i < count; ++i)
        {
            const double d = delays[from + i];
            const int whole = (int) d;
            const double fraction = d - (double) whole;
            int start = length + position - taps - whole, phase = 0;
            if (fraction > 0.0)
            {
                --start;
                phase = std::min ((int) ((1.0 - fraction) * phases), phases - 1);
            }
            starts[i] = start >= length ? start - length : start;   // within [0, 2 length) for these delays
            rows[i] = taps * phase;
            position = position + 1 == length ? 0 : position + 1;
        }
        for (int i = 0; i < count; ++i)
            out[from + i] = dotInPairs<fixedTaps, alignedRow> (b + starts[i], table + rows[i], taps);
    }
}

template <>
bool BasicInterpolatedDelayLine<double>::readsBehindWrites (const double* delays, int n) const noexcept
{
    if (n < 1 || length >= (1 << 23) || taps != 4 * groups)
        return false;
    // Step i's window ends ceil(d) samples behind its write: behind the block's first write
    // for d >= n, and short of the ring's oldest sample the block overwrites for d <= length - taps.
    const double lowest = n, highest = length - taps;
    for (int i = 0; i < n; ++i)
        if (! (delays[i] >= lowest && delays[i] <= highest))
            return false;
    return true;
}

template <>
void BasicInterpolatedDelayLine<double>::readBehindWrites (const double* delays, double* out, int n) const noexcept
{
    if (taps == 32 && reinterpret_cast<std::uintptr_t> (table) % 16 == 0)
        readAfterWritesWith<32, true> (delays, out, n);
    else
        readAfterWritesWith<0, false> (delays, out, n);
}

template <>
bool BasicInterpolatedDelayLine<double>::readAfterWrites (const double* delays, double* out, int n) const noexcept
{
    if (! readsBehindWrites (delays, n))
        return false;
    readBehindWrites (delays, out, n);
    return true;
}

template <>
bool BasicInterpolatedDelayLine<float>::readsBehindWrites (const float*, int) const noexcept
{
    return false;
}

template <>
bool BasicInterpolatedDelayLine<float>::readAfterWrites (const float*, float*, int) const noexcept
{
    return false;
}

// Step i reads nothing newer than ceil(d) steps back: from step s on, the steps whose delays
// exceed their distance from s (and lie where readAfterWrites reads) read nothing written
// since s, so their reads come first and their writes follow from them. Other steps go one
// at a time. Either way each window is summed as read sums it.
template <typename SampleType>
void BasicInterpolatedDelayLine<SampleType>::runFeedbackLoop (const SampleType* x, const SampleType* feedback,
                                                              const SampleType* firstDelays, const SampleType* secondDelays,
                                                              SampleType* firstOut, SampleType* secondOut, int n,
                                                              SampleType& last) noexcept
{
    constexpr int maxRun = 64;
    constexpr bool isDouble = std::is_same<SampleType, double>::value;
    const bool runs = isDouble && length < (1 << 23) && taps == 4 * groups;
    const SampleType highest = (SampleType) (length - taps);
    auto readsBeforeRun = [highest] (SampleType d, int distance) { return d >= 1 && d > distance && d <= highest; };
    for (int s = 0; s < n;)
    {
        int e = s;
        while (runs && e < n && e - s < maxRun && readsBeforeRun (firstDelays[e], e - s) && readsBeforeRun (secondDelays[e], e - s))
            ++e;
        if (e == s)
        {
            write (x[s] + feedback[s] * last);
            last = firstOut[s] = interpolate (place (firstDelays[s], writeIndex));
            secondOut[s] = interpolate (place (secondDelays[s], writeIndex));
            ++s;
            continue;
        }
        if constexpr (isDouble)
        {
            readBehindWrites (firstDelays + s, firstOut + s, e - s);
            readBehindWrites (secondDelays + s, secondOut + s, e - s);
        }
        alignas (16) SampleType v[maxRun];
        v[0] = x[s] + feedback[s] * last;
        for (int i = s + 1; i < e; ++i)
            v[i - s] = x[i] + feedback[i] * firstOut[i - 1];
        writeBlock (v, e - s);
        last = firstOut[e - 1];
        s = e;
    }
}

template <typename SampleType>
void BasicInterpolatedDelayLine<SampleType>::readBlock (const SampleType* delays, SampleType* out, int n) const noexcept
{
    // The tap count is chosen once per block, so the four-read step inlines with its loops unrolled.
    if constexpr (! std::is_same<SampleType, float>::value)
        readBlockWith<-1> (delays, out, n);
    else if (taps == 8)
        readBlockWith<8> (delays, out, n);
    else if (taps == 16)
        readBlockWith<16> (delays, out, n);
    else
        readBlockWith<0> (delays, out, n);
}

template <typename SampleType>
template <int fixedTaps>
void BasicInterpolatedDelayLine<SampleType>::readBlockWith (const SampleType* delays, SampleType* out, int n) const noexcept
{
    if constexpr (fixedTaps >= 0)
        if (readSteady (delays, out, n))
            return;
    // Four at a time in single precision (fixedTaps -1: one at a time): where the windows lie
    // for a batch of groups, then their reads.
    constexpr int batch = 64;
    alignas (16) int starts[batch], rows[batch];
    const bool fourAtOnce = length < (1 << 23) && (phases & (phases - 1)) == 0 && length >= 4;
    const SampleType* base = buffer.data();   // in registers over the loop
    const SampleType* rowsFrom = table;
    int position = writeIndex;
    int i = 0;
    if constexpr (fixedTaps >= 0)
        while (i + 4 <= n)
        {
            int placed = fourAtOnce ? placeFours (length, taps, phases, position, delays + i, std::min (n - i, batch) & ~3, starts, rows) : 0;
            if (placed == 0)   // a group with a delay below one sample
            {
                for (int k = 0; k < 4; ++k)
                {
                    const Place at = place (delays[i + k], position + k >= length ? position + k - length : position + k);
                    starts[k] = ringIndex (at.start);
                    rows[k] = at.phase;
                }
                placed = 4;
            }
            for (int q = 0; q < placed; q += 4)
                readFour<fixedTaps> (base, rowsFrom, taps, starts + q, rows + q, out + i + q);
            i += placed;
            for (position += placed; position >= length;)
                position -= length;
        }
    for (; i < n; ++i)
    {
        out[i] = interpolate (place (delays[i], position));
        position = position + 1 >= length ? 0 : position + 1;
    }
}

// One delay of at least a sample for the whole block: every step reads with the same row, from
// a window one sample further on, so the windows are read in a row (split where they pass
// the ring's end) with the row's coefficients held in lanes.
template <>
bool BasicInterpolatedDelayLine<float>::readSteady (const float* delays, float* out, int n) const noexcept
{
    const float d = delays[0];
    if (n < 4 || ! (d >= 1.0f) || length >= (1 << 23) || taps != 4 * groups || taps > 32)
        return false;
    for (int i = 1; i < n; ++i)
        if (delays[i] != d)
            return false;
    const Place at = place (d, writeIndex);
    const int start = ringIndex (at.start);
    const int first = std::min (n, length - start);
    const float* row = table + taps * at.phase;
    readWindows (row, groups, buffer.data() + start, first, out);
    if (first < n)
        readWindows (row, groups, buffer.data(), n - first, out + first);
    return true;
}

template <>
bool BasicInterpolatedDelayLine<double>::readSteady (const double*, double*, int) const noexcept
{
    return false;
}

template <typename SampleType>
void BasicInterpolatedDelayLine<SampleType>::glideDelays (SampleType* delays, int n) const noexcept
{
    SampleType delay = currentDelay;
    for (int i = 0; i < n; ++i)
        delays[i] = delay = delay - (delay - targetDelay) * delayCoefficient;
}

template <typename SampleType>
void BasicInterpolatedDelayLine<SampleType>::glide (int n) noexcept
{
    if (isResting())
        return;
    SampleType delay = currentDelay;
    for (int i = 0; i < n; ++i)
        delay = delay - (delay - targetDelay) * delayCoefficient;
    currentDelay = delay;
}

// Where tick i reads does not depend on the write index apart from moving with it: the
// position is an integer minus the delay, so how far back the window's newest sample lies
// and the phase are taken at the current write index. Ticks whose delays give the same
// window and phase form a run, read in one go from the ring's history followed by the block.
template <typename SampleType>
bool BasicInterpolatedDelayLine<SampleType>::readTicks (const SampleType* x, const SampleType* delays, int n, double* out,
                                       const TickScratch& scratch) const noexcept
{
    const int L = length, w = writeIndex;
    if (taps != 4 * groups || 3 * n > scratch.runsSize)
        return false;
    int* runStart = scratch.runs;
    int* runNewest = runStart + n;
    int* runPhase = runNewest + n;
    int runs = 0;
    auto locate = [this, L, w] (SampleType at, int& newest, int& phase)
    {
        const Place p = place (at, w);
        phase = p.phase;
        newest = L + w - taps - p.start + 1;
    };
    auto addRun = [&] (int from, SampleType at)
    {
        runStart[runs] = from;
        locate (at, runNewest[runs], runPhase[runs]);
        ++runs;
    };
    if (delays == nullptr)
        addRun (0, currentDelay);   // one position for the whole block
    else
    {
        // With 0 <= coefficient <= 1/2 each glide step moves the delay towards the target
        // without passing it, so the delays run one way and the position, a monotone step
        // function of the delay, changes at a few places found by halving.
        const bool oneWay = delayCoefficient >= 0.0f && delayCoefficient <= 0.5f;
        addRun (0, delays[0]);
        for (int i = 1; i < n;)
        {
            auto differs = [&] (int j)
            {
                int newest, phase;
                locate (delays[j], newest, phase);
                return newest != runNewest[runs - 1] || phase != runPhase[runs - 1];
            };
            if (! oneWay)
            {
                if (differs (i))
                    addRun (i, delays[i]);
                ++i;
                continue;
            }
            if (! differs (n - 1))
                break;
            int same = i - 1, other = n - 1;   // the run's key holds at `same`, not at `other`
            while (other - same > 1)
            {
                const int mid = same + (other - same) / 2;
                (differs (mid) ? other : same) = mid;
            }
            addRun (other, delays[other]);
            i = other + 1;
        }
    }
    for (int r = 0; r < runs; ++r)
        if (runNewest[r] < 1 || runNewest[r] - 1 + taps > L)
            return false;
    if (2 * (taps - 1) > scratch.historySize)
        return false;

    // Tick i of a run whose newest sample lies `newest` back reads a window that ends in the
    // ring while i < newest, starts in the block from i >= newest + taps - 1 and straddles
    // the two in between: those few windows read the ring's last taps - 1 samples followed by
    // the block's first ones, gathered in the scratch.
    const SampleType* b = buffer.data();
    const int last = L + w + 1 - taps;   // plus i - newest: the start of tick i's window, from w on
    // The ring's last taps - 1 samples lie in one piece, through the guard if they wrap.
    SampleType* seam = scratch.history;
    std::copy (b + ringIndex (last), b + ringIndex (last) + (taps - 1), seam);
    std::copy (x, x + std::min (n, taps - 1), seam + (taps - 1));
    for (int r = 0; r < runs; ++r)
    {
        const SampleType* row = table + taps * runPhase[r];
        const int newest = runNewest[r];
        const int from = runStart[r], end = r + 1 < runs ? runStart[r + 1] : n;
        const int ringEnd = std::min (end, std::max (from, newest));
        const int seamEnd = std::min (end, std::max (ringEnd, newest + taps - 1));
        if (from < ringEnd)
        {
            // The windows that start before the ring's end, then those that start past it.
            const int first = last - newest;
            const int wrap = std::clamp (L - first, from, ringEnd);
            if (from < wrap)
                readWindows (row, groups, b + first + from, wrap - from, out + from);
            if (wrap < ringEnd)
                readWindows (row, groups, b + first + wrap - L, ringEnd - wrap, out + wrap);
        }
        if (ringEnd < seamEnd)
            readWindows (row, groups, seam + (ringEnd - newest), seamEnd - ringEnd, out + ringEnd);
        if (seamEnd < end)
            readWindows (row, groups, x + (seamEnd - newest - (taps - 1)), end - seamEnd, out + seamEnd);
    }
    return true;
}

// write()'s steps in runs that do not wrap: the ring and, at its start, the guard.
// fill (to, from, count) puts samples [from, from + count) of the block.
template <typename SampleType>
template <typename Fill>
void BasicInterpolatedDelayLine<SampleType>::writeRuns (int n, Fill fill) noexcept
{
    SampleType* b = buffer.data();
    for (int done = 0; done < n;)
    {
        const int i = writeIndex;
        const int run = std::min (n - done, length - i);
        fill (b + i, done, run);
        if (i < taps)
            fill (b + length + i, done, std::min (run, taps - i));
        writeIndex = i + run >= length ? 0 : i + run;
        done += run;
    }
}

template <typename SampleType>
void BasicInterpolatedDelayLine<SampleType>::prefetchBlock (SampleType delay, int ahead, int n) const noexcept
{
    constexpr int perLine = 64 / (int) sizeof (SampleType);
    const SampleType* b = buffer.data();
    auto ask = [this, b] (int from, int count, bool forWrite)
    {
        // Every cache line from the first sample to the last, wrapped into the ring.
        from = ((from % length) + length) % length;
        const int end = from + std::min (count, length);
        for (int i = from; i < end + perLine - 1; i += perLine)
        {
            const int at = std::min (i, end - 1);
            const SampleType* p = b + (at >= length ? at - length : at);
            if (forWrite)
                simd::prefetchForWrite (const_cast<SampleType*> (p));
            else
                simd::prefetch (p);
        }
    };
    const int w = writeIndex + ahead;
    if (delay >= 0 && delay < (SampleType) length)
        ask (w - taps - (int) delay - 1, n + taps + 1, false);
    ask (w, n, true);
}

template <typename SampleType>
void BasicInterpolatedDelayLine<SampleType>::writeBlock (const SampleType* x, int n) noexcept
{
    writeRuns (n, [x] (SampleType* to, int from, int count) { std::copy (x + from, x + from + count, to); });
}

template <typename SampleType>
void BasicInterpolatedDelayLine<SampleType>::writeZeros (int n) noexcept
{
    writeRuns (std::min (n, length + n % length), [] (SampleType* to, int, int count) { std::fill (to, to + count, SampleType (0)); });
}

template class BasicInterpolatedDelayLine<float>;
template class BasicInterpolatedDelayLine<double>;
