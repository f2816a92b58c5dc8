#pragma once

#include "dsp/HalfBandStage.h"
#include "dsp/LookupTable.h"

#include <cmath>
#include <type_traits>

// Oversampling by cascaded 2x IIR half-band stages (factor 2^S) around a static
// waveshaper given as a callable (inlined: no virtual call per sample). Reports no latency.
namespace OversampleIIR
{
template <typename T, int C, int S>
class Base
{
public:
    static_assert (C == 1 || C == 2, "mono or stereo");
    static_assert (S >= 1 && S <= 4, "2x to 16x");
    static constexpr int numSubSamples = 1 << S;

protected:
    // The input through every up stage: numSubSamples values in time order.
    void upsample (T x, T* out) noexcept
    {
        T a[numSubSamples], b[numSubSamples];
        a[0] = x;
        int n = 1;
        T* src = a;
        T* dst = b;
        for (int s = 0; s < S; ++s)
        {
            for (int i = 0; i < n; ++i)
            {
                double first, second;
                upStages[s].up ((double) src[i], first, second);
                dst[2 * i] = (T) first;
                dst[2 * i + 1] = (T) second;
            }
            n *= 2;
            T* t = src; src = dst; dst = t;
        }
        for (int i = 0; i < numSubSamples; ++i)
            out[i] = src[i];
    }

    // The shaped sub-samples down from the highest-rate stage to one output.
    T downsample (T* in) noexcept
    {
        int n = numSubSamples;
        for (int s = S - 1; s >= 0; --s)
        {
            for (int i = 0; i < n / 2; ++i)
                in[i] = (T) downStages[s].down ((double) in[2 * i], (double) in[2 * i + 1]);
            n /= 2;
        }
        return in[0];
    }

    // One input pair through the stages (stereo double only), shape (l, r) on the sub-sample
    // pairs, for a waveshaper that returns x unchanged unless x > bound or x < -bound: pairs
    // with neither lane beyond the bound skip it.
    template <class Shape>
    void runStereoWith (T& left, T& right, Shape&& shape, double bound) noexcept
    {
        static_assert (std::is_same<T, double>::value && C == 2, "stereo double only");
        alignas (16) double leaves[2 * numSubSamples];
        upInput (left, right, leaves);
        shapePairsBeyond (leaves, bound, shape);
        downInput (leaves, left, right);
    }

public:
    // The block form (stereo double only): chunks of up to chunkSize inputs go up through
    // every stage into a scratch of sub-samples, the shaper runs over the whole chunk, and
    // the sub-samples go back down. shapeChunk (leaves, first, count) gets the sub-samples of
    // inputs first .. first + count - 1: input first + j owns the numSubSamples left/right
    // pairs at leaves + 2 * numSubSamples * j, in time order. Each stage sees its inputs in
    // the order the per-sample form gives them, so the bits are the same.
    static constexpr int chunkSize = 32;

    template <class ShapeChunk>
    void process (double* left, double* right, int numSamples, ShapeChunk&& shapeChunk) noexcept
    {
        static_assert (std::is_same<T, double>::value && C == 2, "stereo double only");
        if (numSamples <= 0)
            return;
        // The up stages' chains and the down stages' chains do not wait on each other, but each
        // waits on itself from one input to the next: a chunk goes up beside the previous
        // chunk going down, so that both chains run at once (two scratches, used in turn).
        int first = 0, count = numSamples < chunkSize ? numSamples : chunkSize;
        for (int j = 0; j < count; ++j)
            upInput (left[j], right[j], chunkLeaves[0] + pairsPerInput * j);
        shapeChunk (static_cast<double*> (chunkLeaves[0]), 0, count);
        for (int c = 1;; ++c)
        {
            const int next = first + count;
            const int nextCount = numSamples - next < chunkSize ? numSamples - next : chunkSize;
            const double* shaped = chunkLeaves[(c - 1) & 1];
            double* const rising = chunkLeaves[c & 1];
            for (int j = 0; j < count; ++j)
            {
                if (j < nextCount)
                    upInput (left[next + j], right[next + j], rising + pairsPerInput * j);
                downInput (shaped + pairsPerInput * j, left[first + j], right[first + j]);
            }
            if (nextCount <= 0)
                break;
            shapeChunk (rising, next, nextCount);
            first = next;
            count = nextCount;
        }
    }

    // shape (l, r) on the left/right pairs of one input's sub-samples that have a lane
    // beyond +-bound (the shaper must leave values within the bound unchanged). A NaN lane
    // compares false: it is never shaped. pairs is 16-byte aligned (each load then folds
    // into the instruction that takes the magnitude).
    template <class Shape>
    static void shapePairsBeyond (double* pairs, double bound, Shape&& shape) noexcept
    {
        // The largest magnitude, two running maxima side by side. max (a, m) keeps m where a
        // is NaN on x86 and gives NaN on other targets: a NaN can only send the pairs to the
        // lane by lane test below (which never shapes it), never hide a lane beyond.
        using simd::Double2;
        Double2 largest[2] { Double2 (0.0), Double2 (0.0) };
        for (int k = 0; k < numSubSamples; ++k)
            largest[k & 1] = xsimd::max (xsimd::abs (Double2::load_aligned (pairs + 2 * k)), largest[k & 1]);
        if (xsimd::all (xsimd::max (largest[0], largest[1]) <= Double2 (bound)))
            return;
        for (int k = 0; k < numSubSamples; ++k)
        {
            double& l = pairs[2 * k];
            double& r = pairs[2 * k + 1];
            if (l > bound || l < -bound || r > bound || r < -bound)
                shape (l, r);
        }
    }

private:
    static constexpr int pairsPerInput = 2 * numSubSamples;
    alignas (16) double chunkLeaves[2][chunkSize * pairsPerInput];

    void upInput (double left, double right, double* leaves) noexcept
    {
        const StereoPair in[1] { StereoPair::of (left, right) };
        upLevels<0> (in, leaves);
    }

    void downInput (const double* leaves, double& left, double& right) noexcept
    {
        StereoPair out[1];
        downLeaves (leaves, out);
        // The down stages leave out their halving: scaling by a power of two is exact
        // (above the subnormal range), so these are the bits of halving at every stage.
        const StereoPair y = out[0] * StereoPair::both (1.0 / numSubSamples);
        left = y.left();
        right = y.right();
    }
    // The mono path's stages.
    HalfBandStage upStages[S], downStages[S];
    // The stereo double path keeps both channels of each stage in one pair instead.
    StereoHalfBandStage upPairs[S], downPairs[S];

    // One level per instantiation: constant trip counts unroll, the stage's state lives in
    // registers while it runs over the level, and the levels between the input and the
    // leaves stay in small local arrays (registers) instead of memory. Node k of a level
    // splits into 2k and 2k+1 of the next on the way up; the leaves are the sub-samples in
    // time order (left/right interleaved), and on the way down node k is the down stage's
    // output of 2k and 2k+1. Each stage sees its inputs in the original order.
    template <int s>
    void upLevels (const StereoPair* in, double* leaves) noexcept
    {
        if constexpr (s < S)
        {
            StereoHalfBandStage stage = upPairs[s];
            if constexpr (s == S - 1)
            {
                for (int k = 0; k < (1 << s); ++k)
                {
                    StereoPair first, second;
                    stage.up (in[k], first, second);
                    first.store (leaves + 4 * k);
                    second.store (leaves + 4 * k + 2);
                }
                upPairs[s] = stage;
            }
            else
            {
                StereoPair out[2 << s];
                for (int k = 0; k < (1 << s); ++k)
                    stage.up (in[k], out[2 * k], out[2 * k + 1]);
                upPairs[s] = stage;
                upLevels<s + 1> (out, leaves);
            }
        }
    }

    // The leaves through the highest down stage, then the levels below it.
    void downLeaves (const double* leaves, StereoPair* out) noexcept
    {
        StereoPair level[numSubSamples / 2];
        StereoHalfBandStage stage = downPairs[S - 1];
        for (int k = 0; k < numSubSamples / 2; ++k)
            level[k] = stage.downUnscaled ({ simd::Double2::load_aligned (leaves + 4 * k) }, { simd::Double2::load_aligned (leaves + 4 * k + 2) });
        downPairs[S - 1] = stage;
        downFrom<S - 2> (level, out);
    }

    // The levels below the highest one, from the node values of level s + 1.
    template <int s>
    void downFrom (const StereoPair* in, StereoPair* out) noexcept
    {
        if constexpr (s < 0)
            out[0] = in[0];
        else
        {
            StereoPair level[1 << s];
            StereoHalfBandStage stage = downPairs[s];
            for (int k = 0; k < (1 << s); ++k)
                level[k] = stage.downUnscaled (in[2 * k], in[2 * k + 1]);
            downPairs[s] = stage;
            downFrom<s - 1> (level, out);
        }
    }

protected:
    // One mono input through the stages, shape (x) on every sub-sample.
    template <class Shape>
    void runMonoWith (T& x, Shape&& shape) noexcept
    {
        T v[numSubSamples];
        upsample (x, v);
        for (int i = 0; i < numSubSamples; ++i)
            shape (v[i]);
        x = downsample (v);
    }
};

template <typename T> using x2Mono = Base<T, 1, 1>;
template <typename T> using x4Mono = Base<T, 1, 2>;
template <typename T> using x8Mono = Base<T, 1, 3>;
template <typename T> using x16Mono = Base<T, 1, 4>;
template <typename T> using x2Stereo = Base<T, 2, 1>;
template <typename T> using x4Stereo = Base<T, 2, 2>;
template <typename T> using x8Stereo = Base<T, 2, 3>;
template <typename T> using x16Stereo = Base<T, 2, 4>;
} // namespace OversampleIIR

// The master's soft clipper: slope 1 up to +-0.8, then a tanh knee towards +-1.
template <typename T>
class SoftClip
{
public:
    static constexpr T knee = (T) 0.8f;

    static T clip (const LookupTable& table, T x) noexcept
    {
        if (x > knee)
            return (T) 0.2 * (T) table.lookup ((double) ((x - knee) * (T) 5)) + knee;
        if (x < -knee)
            return (T) 0.2 * (T) table.lookup ((double) (x * (T) 5 + knee * (T) 5)) - knee;
        return x;
    }

    // tanh (min (a, 5.9999)) for a >= 0, the curve the tanh table gives the clipper: a cubic
    // per 1/32 matching tanh and its slope at both ends (Hermite), within 1.1e-8 of tanh and
    // of the table (whose linear steps are within 1.3e-9 of tanh); through the clipper's 0.2,
    // within 2.2e-9. 6 kB, where the table's 960 kB kept missing the caches.
    class KneeCurve
    {
    public:
        KneeCurve()
        {
            for (int i = 0; i < intervals; ++i)
            {
                const double y0 = std::tanh (i * step), y1 = std::tanh ((i + 1) * step);
                const double m0 = (1.0 - y0 * y0) * step, m1 = (1.0 - y1 * y1) * step;
                double* c = cubic + 4 * i;
                c[0] = y0;
                c[1] = m0;
                c[2] = 3.0 * (y1 - y0) - 2.0 * m0 - m1;
                c[3] = 2.0 * (y0 - y1) + m0 + m1;
            }
        }

        double operator() (double a) const noexcept
        {
            const double p = (a < top ? a : top) * (double) perUnit;
            const int i = (int) p;
            const double t = p - i;
            const double* c = cubic + 4 * i;
            return c[0] + t * (c[1] + t * (c[2] + t * c[3]));
        }

    private:
        static constexpr int perUnit = 32, intervals = 6 * perUnit;
        static constexpr double step = 1.0 / perUnit, top = 5.9999;
        alignas (16) double cubic[4 * intervals];
    };

    // Built by the first clipper constructed, never on the audio thread.
    static const KneeCurve& kneeCurve()
    {
        static const KneeCurve curve;
        return curve;
    }

    // clip () through the knee curve instead of the table.
    static T clipByCurve (const KneeCurve& curve, T x) noexcept
    {
        if (x > knee)
            return (T) 0.2 * (T) curve ((double) ((x - knee) * (T) 5)) + knee;
        if (x < -knee)
            return -((T) 0.2 * (T) curve ((double) ((-x - knee) * (T) 5)) + knee);
        return x;
    }

    // The oversampled clippers shape through the knee curve.
    template <class Oversampler>
    class StereoClipper : public Oversampler
    {
    public:
        StereoClipper() : curve (kneeCurve()) {}
        void processStereo (T& l, T& r) noexcept
        {
            const KneeCurve& c = curve;
            this->runStereoWith (l, r, [&c] (T& a, T& b) { a = clipByCurve (c, a); b = clipByCurve (c, b); }, (double) knee);
        }

        // The block form of processStereo.
        void process (T* left, T* right, int numSamples) noexcept
        {
            const KneeCurve& c = curve;
            Oversampler::process (left, right, numSamples, [&c] (double* leaves, int, int count)
            {
                for (int j = 0; j < count; ++j)
                    Oversampler::shapePairsBeyond (leaves + 2 * Oversampler::numSubSamples * j, (double) knee,
                                                   [&c] (double& l, double& r) { l = clipByCurve (c, l); r = clipByCurve (c, r); });
            });
        }

    private:
        const KneeCurve& curve;
    };

    template <class Oversampler>
    class MonoClipper : public Oversampler
    {
    public:
        MonoClipper() : curve (kneeCurve()) {}
        void processMono (T& x) noexcept
        {
            const KneeCurve& c = curve;
            this->runMonoWith (x, [&c] (T& v) { v = clipByCurve (c, v); });
        }

    private:
        const KneeCurve& curve;
    };

    using OverdriveStereo4x = StereoClipper<OversampleIIR::x4Stereo<T>>;
    using OverdriveStereo8x = StereoClipper<OversampleIIR::x8Stereo<T>>;
    using OverdriveStereo16x = StereoClipper<OversampleIIR::x16Stereo<T>>;
    using OverdriveMono4x = MonoClipper<OversampleIIR::x4Mono<T>>;
    using OverdriveMono8x = MonoClipper<OversampleIIR::x8Mono<T>>;
    using OverdriveMono16x = MonoClipper<OversampleIIR::x16Mono<T>>;
};
