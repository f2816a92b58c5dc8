#pragma once

#include "dsp/MeterScale.h"
#include "dsp/SampleRateConstants.h"
#include "dsp/Simd.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

// One meter channel: the last scaled sample, a held and decaying peak, and the peak
// published to the editor by atomic exchange.
class LevelMeter
{
public:
    LevelMeter (const SampleRateConstants& constants, const MeterScale& scale)
        : rateConstants (&constants), meterScale (&scale) {}

    void feed (double x) noexcept { feedPosition (meterScale->position (x)); }

    void feedIndex (int index) noexcept { feedPosition (meterScale->getEntry (index)); }

    void feedPosition (double v) noexcept
    {
        value = v;
        peak = (peak > v ? peak : v) * (double) rateConstants->slowDecayFactorF;
        if (peak < meterScale->getFloor())
            peak = 0.0;
    }

    // feed (x[i]) for each sample in turn. A run whose highest position (found from its
    // extreme samples) cannot reach the decayed peak only decays it; the table indices of
    // other runs are found a run at a time (two lanes at once), then the peak follows them.
    void feed (const double* x, int n) noexcept
    {
        if (n <= 0)
            return;
        const MeterScale& scale = *meterScale;
        const double* table = scale.getTable();
        const double decay = (double) rateConstants->slowDecayFactorF, floor = scale.getFloor();
        const double decayOfRun = runDecay (decay);
        double p = peak;
        int index[run];
        for (int start = 0; start < n; start += run)
        {
            const int count = n - start < run ? n - start : run;
            if (onlyDecays (p, highestPosition (scale, x + start, count), decayOfRun, floor))
            {
                for (int i = 0; i < count; ++i)
                    p *= decay;
                continue;
            }
            indicesOf (scale, x + start, count, index);
            p = followRun (p, decay, count, [table, &index] (int i) { return table[index[i]]; });
            if (p < floor)
                p = 0.0;
        }
        value = scale.position (x[n - 1]);
        peak = p;
    }

    // a.feed (xa, n) and b.feed (xb, n) side by side, one meter per lane: each peak is a
    // chain of dependent steps, and two chains in one register take the time of one.
    static void feedPair (LevelMeter& a, const double* xa, LevelMeter& b, const double* xb, int n) noexcept
    {
        if (n <= 0)
            return;
        const double* tableA = a.meterScale->getTable();
        const double* tableB = b.meterScale->getTable();
        const simd::Double2 decay { (double) a.rateConstants->slowDecayFactorF, (double) b.rateConstants->slowDecayFactorF };
        const simd::Double2 floor { a.meterScale->getFloor(), b.meterScale->getFloor() }, zero (0.0);
        const double decayOfRunA = a.runDecay (decay.get (0)), decayOfRunB = b.runDecay (decay.get (1));
        simd::Double2 p { a.peak, b.peak };
        int indexA[run], indexB[run];
        // A run of signal is nearly always followed by another, so after one the next run
        // is only checked if this one, as it turned out, only decayed both peaks.
        bool checks = true;
        for (int start = 0; start < n; start += run)
        {
            const int count = n - start < run ? n - start : run;
            if (checks && onlyDecays (p.get (0), highestPosition (*a.meterScale, xa + start, count), decayOfRunA, floor.get (0))
                && onlyDecays (p.get (1), highestPosition (*b.meterScale, xb + start, count), decayOfRunB, floor.get (1)))
            {
                for (int i = 0; i < count; ++i)
                    p = p * decay;
                continue;
            }
            indicesOf (*a.meterScale, xa + start, count, indexA);
            indicesOf (*b.meterScale, xb + start, count, indexB);
            // Peaks and table entries are never NaN, so max is "p > v ? p : v" everywhere.
            const simd::Double2 before = p;
            p = followRun (p, decay, count, [tableA, tableB, &indexA, &indexB] (int i)
                           { return simd::Double2 { tableA[indexA[i]], tableB[indexB[i]] }; });
            p = xsimd::select (p < floor, zero, p);
            checks = xsimd::all (p <= before * simd::Double2 { decayOfRunA, decayOfRunB } * simd::Double2 (1.0 + 1e-9));
        }
        a.value = a.meterScale->position (xa[n - 1]);
        b.value = b.meterScale->position (xb[n - 1]);
        a.peak = p.get (0);
        b.peak = p.get (1);
    }

    // feed (x) n times: once a step leaves the peak where it was, so do all later ones.
    void feedRepeated (double x, int n) noexcept
    {
        if (n > 0)
            feedPositionRepeated (meterScale->position (x), n);
    }

    // feedIndex (index) n times, the same way.
    void feedIndexRepeated (int index, int n) noexcept
    {
        if (n > 0)
            feedPositionRepeated (meterScale->getEntry (index), n);
    }

    // feedPosition (v) n times (n > 0).
    void feedPositionRepeated (double v, int n) noexcept
    {
        const double decay = (double) rateConstants->slowDecayFactorF, floor = meterScale->getFloor();
        double p = peak;
        for (int i = 0; i < n; ++i)
        {
            double next = (p > v ? p : v) * decay;
            if (next < floor)
                next = 0.0;
            if (next == p)
                break;
            p = next;
        }
        value = v;
        peak = p;
    }

    void publish() noexcept { publishedPeak.exchange (peak); }
    double getPublishedPeak() const noexcept { return publishedPeak.load(); }
    // The scaled position of the last sample fed, and the held peak as the audio thread has it.
    double getValue() const noexcept { return value; }
    double getPeak() const noexcept { return peak; }

private:
    double value = 0.0;
    double peak = 0.0;
    std::atomic<double> publishedPeak { 0.0 };
    const SampleRateConstants* rateConstants;
    const MeterScale* meterScale;

    // Samples whose table indices are found at once. Shorter runs find more of them that
    // only decay (a plain multiply per step); 16 measured fastest on decaying hits.
    static constexpr int run = 16;
    double cachedDecay = -1.0, cachedRunDecay = 0.0;

    // decay^run, the least a peak keeps over a run of steps (recomputed when the rate moves).
    double runDecay (double decay) noexcept
    {
        if (decay != cachedDecay)
        {
            cachedDecay = decay;
            cachedRunDecay = std::pow (decay, (double) run);
        }
        return cachedRunDecay;
    }

    static double maxOf (double p, double v) noexcept { return p > v ? p : v; }
    static simd::Double2 maxOf (simd::Double2 p, simd::Double2 v) noexcept { return xsimd::max (p, v); }

    // p = max (p, v[i]) * decay for each step of a run, leaving the floor to the caller.
    // Rounding is monotonic, so max (p, v) * decay == max (p * decay, v * decay) bit for
    // bit (decay > 0), and four steps give max (p d d d d, v0 d d d d, v1 d d d, v2 d d, v3 d)
    // with every product rounded in the same order. The chain through p is then four
    // multiplies and one max, while the values' part runs beside it. Testing the floor
    // only at the end gives the same peak: a peak the floor would have zeroed stays below
    // it until a value takes over, and a value that does takes over from 0 alike (values
    // are never negative, decay <= 1).
    template <typename T, typename ValueAt>
    static T followRun (T p, T decay, int count, ValueAt valueAt) noexcept
    {
        int i = 0;
        for (; i + 4 <= count; i += 4)
        {
            T m = valueAt (i) * decay;
            m = maxOf (m, valueAt (i + 1)) * decay;
            m = maxOf (m, valueAt (i + 2)) * decay;
            m = maxOf (m, valueAt (i + 3)) * decay;
            p = maxOf (p * decay * decay * decay * decay, m);
        }
        for (; i < count; ++i)
            p = maxOf (p, valueAt (i)) * decay;
        return p;
    }

    // Whether a run of steps from peak p would only multiply it by the decay: no table
    // value of the run (the highest is given) reaches the least the decayed peak can be,
    // and that stays above the floor. Each rounded step keeps at least p decay (1 - 2^-53),
    // so a margin far wider than a run of such roundings makes the bound safe; max (p, v)
    // is then p at every step. A resting peak (0) stays 0 the same way while every value
    // is under the floor: each step's max (0, v) decay falls below it.
    static bool onlyDecays (double p, double highest, double decayOfRun, double floor) noexcept
    {
        const double least = p * decayOfRun * (1.0 - 1e-9);
        return least >= floor ? highest <= least : p == 0.0 && highest < floor;
    }

    // The highest table position of x[0..count) without an index per sample. Indices never
    // fall as the sample grows (every rounded step is monotonic) and positions never fall
    // with the distance from the centre index, so the smallest and the largest sample hold
    // the highest; a NaN goes to index 0, the end of the table.
    static double highestPosition (const MeterScale& scale, const double* x, int count) noexcept
    {
        int i = 0;
        double low = x[0], high = x[0];
        bool nan = x[0] != x[0];
        if (count >= 4)
        {
            // Two lanes of running extremes; a NaN lane only decides the flag.
            simd::Double2 lo = simd::Double2::load_unaligned (x), hi = lo;
            auto unordered = lo != lo;
            for (i = 2; i + 2 <= count; i += 2)
            {
                const auto v = simd::Double2::load_unaligned (x + i);
                lo = xsimd::min (lo, v);
                hi = xsimd::max (hi, v);
                unordered = unordered | (v != v);
            }
            nan = xsimd::any (unordered);
            low = std::min (lo.get (0), lo.get (1));
            high = std::max (hi.get (0), hi.get (1));
        }
        for (; i < count; ++i)
        {
            low = std::min (low, x[i]);
            high = std::max (high, x[i]);
            nan = nan || x[i] != x[i];
        }
        const double* table = scale.getTable();
        const double extremes[2] { low, high };
        int index[2];
        indicesOf (scale, extremes, 2, index);
        const double ends = std::max (table[index[0]], table[index[1]]);
        return nan ? std::max (ends, table[0]) : ends;
    }

    // MeterScale::indexOf for each of x[0..count).
    static void indicesOf (const MeterScale& scale, const double* x, int count, int* index) noexcept
    {
        int i = 0;
        // The same product, quotient and sum per lane; NaN fails the comparison with 0 and
        // goes to 0, then truncation as the cast. Past that select p is never NaN, so min
        // is "p < 255 ? p : 255" on every target, in one instruction.
        const simd::Double2 centre (scale.getCentre()), gain (scale.getMaximumGain());
        const simd::Double2 zero (0.0), top (255.0);
        for (; i + 2 <= count; i += 2)
        {
            simd::Double2 p = simd::Double2::load_unaligned (x + i) * centre / gain + centre;
            p = xsimd::min (xsimd::select (p > zero, p, zero), top);
            index[i] = (int) p.get (0);
            index[i + 1] = (int) p.get (1);
        }
        for (; i < count; ++i)
            index[i] = scale.indexOf (x[i]);
    }
};
