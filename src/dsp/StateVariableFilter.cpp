#include "dsp/StateVariableFilter.h"

#include "dsp/HalfBandStage.h"
#include "dsp/SampleRateConstants.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>

StateVariableFilter::StateVariableFilter (const SampleRateConstants& constants, double maxGainDb, double minGainDb)
    : rateConstants (&constants), maxDb (maxGainDb), minDb (minGainDb)
{
    reset();
    offsetDecay = 1.0 - (double) (0.00005f * constants.slowCoefficientScaleF);
}

void StateVariableFilter::reset() noexcept
{
    const double fs = rateConstants->sampleRate > 0.0 ? rateConstants->sampleRate : 44100.0;
    T = (1.0 / fs) * periodMultiplier;
    s1 = s2 = s1b = s2b = previousOutput = switchOffset = StereoPair::zero();
    offsetDecay = 1.0 - 0.001 * rateConstants->slowCoefficientScale;
}

void StateVariableFilter::setDoubleRate (bool doubled) noexcept
{
    rateMultiplier = doubled ? 2.0 : 1.0;
    periodMultiplier = doubled ? 0.5 : 1.0;
    const double fs = rateConstants->sampleRate > 0.0 ? rateConstants->sampleRate : 44100.0;
    T = (1.0 / fs) * periodMultiplier;
}

void StateVariableFilter::setSwitchFades (bool on) noexcept
{
    fadesSwitches = on;
    if (! on)
        switchOffset = StereoPair::zero();
}

void StateVariableFilter::setDamping (double damping) noexcept
{
    if (mode == Mode::bell)
        damping *= A;
    const double b = cascaded ? damping / 4.0 : damping;
    R = 1.0 / (2.0 * b + 2.0 * qOffset);
    twoR = 2.0 * R;
    h = 1.0 / (1.0 + twoR * g + g * g);
}

void StateVariableFilter::computeFromAnalog (double damping) noexcept
{
    g = analogCoefficient * T / 2.0;
    setDamping (damping);
}

void StateVariableFilter::setAnalogCoefficient (double analog, double damping) noexcept
{
    if (mode == Mode::highShelf)
        analog *= m;
    else if (mode == Mode::lowShelf)
        analog /= m;
    analogCoefficient = analog;
    computeFromAnalog (damping);
}

bool StateVariableFilter::frequencyInputsChanged (double f, double damping) noexcept
{
    // Coefficients are a pure function of these inputs; a settled smoother repeats them.
    const FrequencyMemo now { f, damping, rateConstants->sampleRate, rateMultiplier, T, A, m, qOffset,
                              mode, (int) cascaded, angularFrequency, analogCoefficient, g, R, twoR, h };
    auto fields = [] (const FrequencyMemo& x)
    {
        return std::tie (x.f, x.damping, x.fs, x.rateMultiplier, x.T, x.A, x.m, x.qOffset, x.mode, x.cascaded,
                         x.angularFrequency, x.analogCoefficient, x.g, x.R, x.twoR, x.h);
    };
    if (fields (now) == fields (memo))
        return false;
    memo = now;   // the results follow in finishFrequency
    return true;
}

double StateVariableFilter::prewarpArgument (double f) noexcept
{
    const double fs = rateConstants->sampleRate;
    if (f < 1e-4)
        f = 1e-5;
    f = std::min (f, (fs / 2.0) * rateMultiplier - 1.0);
    angularFrequency = f * 6.2831854820251465;
    return T * angularFrequency / 2.0;
}

void StateVariableFilter::finishFrequency (double tangent, double damping) noexcept
{
    setAnalogCoefficient (tangent * 2.0 * rateConstants->sampleRate * rateMultiplier, damping);
    memo.angularFrequency = angularFrequency;
    memo.analogCoefficient = analogCoefficient;
    memo.g = g;
    memo.R = R;
    memo.twoR = twoR;
    memo.h = h;
}

// The arguments stay in [0, pi/2) (the frequency stays below the Nyquist frequency), where
// each lane's tangent does not depend on the other's.
void StateVariableFilter::setFrequency (double f, double damping) noexcept
{
    if (frequencyInputsChanged (f, damping))
        finishFrequency (simd::tanBelowHalfPi (simd::Double2 (prewarpArgument (f))).get (0), damping);
}

void StateVariableFilter::setFrequencies (StateVariableFilter& a, double fa, StateVariableFilter& b, double fb,
                                          double damping) noexcept
{
    const bool changedA = a.frequencyInputsChanged (fa, damping), changedB = b.frequencyInputsChanged (fb, damping);
    if (! changedA && ! changedB)
        return;
    const simd::Double2 x { changedA ? a.prewarpArgument (fa) : 0.0, changedB ? b.prewarpArgument (fb) : 0.0 };
    const simd::Double2 tangents = simd::tanBelowHalfPi (x);
    if (changedA)
        a.finishFrequency (tangents.get (0), damping);
    if (changedB)
        b.finishFrequency (tangents.get (1), damping);
}

namespace
{
using Mode = StateVariableFilter::Mode;
using Form = StateVariableFilter::Form;
using Coefficients = StateVariableFilter::Coefficients;

// A constant in every channel of T (double or StereoPair), and -x lane by lane.
template <typename T>
T constant (double v) noexcept
{
    if constexpr (std::is_same_v<T, double>)
        return v;
    else
        return StereoPair::both (v);
}
inline double negate (double x) noexcept { return -x; }
inline StereoPair negate (StereoPair x) noexcept { return { -x.v }; }

// The mode folded into the weights of the output y = x x + hp hp + bp bp + lp lp, so
// every mode runs the same code.
template <typename T>
struct OutputWeights
{
    T x = constant<T> (0.0), hp = constant<T> (0.0), bp = constant<T> (0.0), lp = constant<T> (0.0);
};

template <typename T>
OutputWeights<T> outputWeights (Mode mode, T twoR, T A) noexcept
{
    auto c = [] (double v) { return constant<T> (v); };
    OutputWeights<T> w;
    switch (mode)
    {
        case Mode::bypass:    w.x = c (1.0); break;
        case Mode::lowPass:
        case Mode::lowPass2:  w.lp = c (1.0); break;
        case Mode::bandPass:  w.bp = c (1.0); break;
        case Mode::highPass:  w.hp = c (1.0); break;
        case Mode::notch:     w.x = c (1.0); w.bp = negate (twoR); break;
        case Mode::peak:      w.lp = c (1.0); w.hp = c (-1.0); break;
        case Mode::bell:      w.x = c (1.0); w.bp = (A * A - c (1.0)) * twoR; break;
        case Mode::lowShelf:  w.x = c (1.0); w.lp = A * A - c (1.0); w.bp = (A - c (1.0)) * twoR; break;
        case Mode::highShelf: w.x = A * A; w.lp = c (1.0) - A * A; w.bp = (c (1.0) - A) * A * twoR; break;
        case Mode::allPass:   w.x = c (1.0); w.bp = c (-2.0) * twoR; break;
    }
    return w;
}

inline double tanhOf (double x) noexcept { return simd::tanhPade (simd::Double2 (x)).get (0); } // the bits of a lane
inline StereoPair tanhOf (StereoPair x) noexcept { return { simd::tanhPade (x.v) }; }

// One stage of the linear form in state-space form: the trapezoidal update and the mode's
// output multiplied out into weights of x and the two states. A state's next value is then
// three products away from the last, not seven steps.
template <typename V>
struct LinearStep
{
    V a11, b1, a21, a22, b2, d, c1, c2; // z1's weight of z2 is -b1

    // The weights of the coefficients g, 2R, h and A (in every channel of V).
    static LinearStep<V> design (Mode mode, V g, V twoR, V h, V A) noexcept
    {
        auto c = [] (double v) { return constant<V> (v); };
        const OutputWeights<V> w = outputWeights (mode, twoR, A);
        const V k = g + twoR;
        const V gh = g * h, keep = c (1.0) - gh * k;
        // hp = h x - hk z1 - h z2, bp = gh x + (1 - ghk) z1 - gh z2, lp = g bp + z2.
        return { c (1.0) - c (2.0) * gh * k, c (2.0) * gh, c (2.0) * g * keep, c (1.0) - c (2.0) * g * gh,
                 c (2.0) * g * gh, w.x + w.hp * h + w.bp * gh + w.lp * g * gh,
                 negate (w.hp) * h * k + w.bp * keep + w.lp * g * keep,
                 negate (w.hp) * h - w.bp * gh + w.lp * (c (1.0) - g * gh) };
    }

    static LinearStep<double> design (Mode mode, const Coefficients& c) noexcept
    {
        return LinearStep<double>::design (mode, c.g, c.twoR, c.h, c.A);
    }

    static LinearStep<StereoPair> pair (const LinearStep<double>& l, const LinearStep<double>& r) noexcept
    {
        auto p = [] (double a, double b) { return StereoPair::of (a, b); };
        return { p (l.a11, r.a11), p (l.b1, r.b1), p (l.a21, r.a21), p (l.a22, r.a22),
                 p (l.b2, r.b2),   p (l.d, r.d),   p (l.c1, r.c1),   p (l.c2, r.c2) };
    }

    V stage (V x, V& z1, V& z2) const noexcept
    {
        // x last: in a series it is the value that comes latest.
        const V y = d * x + (c1 * z1 + c2 * z2);
        const V next1 = a11 * z1 + b1 * (x - z2);
        const V next2 = (a21 * z1 + a22 * z2) + b2 * x;
        z1 = next1;
        z2 = next2;
        return y;
    }
};

// One stage of the saturating form: the trapezoidal update with tanh on the band-pass
// state (the output uses the unsaturated values, so it is linear in x and the states). The
// band-pass value is one product and sum away from z1 and the remaining updates hang off
// it, so the recursion through tanh is as short as it can be.
template <typename V>
struct SaturatingStep
{
    V gh, keep, twoG, d, c1, c2;

    static SaturatingStep<V> design (Mode mode, V g, V twoR, V h, V A) noexcept
    {
        auto c = [] (double v) { return constant<V> (v); };
        const LinearStep<V> out = LinearStep<V>::design (mode, g, twoR, h, A);
        const V gh = g * h;
        return { gh, c (1.0) - gh * (g + twoR), c (2.0) * g, out.d, out.c1, out.c2 };
    }

    static SaturatingStep<double> design (Mode mode, const Coefficients& c) noexcept
    {
        return SaturatingStep<double>::design (mode, c.g, c.twoR, c.h, c.A);
    }

    static SaturatingStep<StereoPair> pair (const SaturatingStep<double>& l, const SaturatingStep<double>& r) noexcept
    {
        auto p = [] (double a, double b) { return StereoPair::of (a, b); };
        return { p (l.gh, r.gh), p (l.keep, r.keep), p (l.twoG, r.twoG), p (l.d, r.d), p (l.c1, r.c1), p (l.c2, r.c2) };
    }

    V stage (V x, V& z1, V& z2) const noexcept
    {
        // bp = g hp + z1 with hp = h (x - (g + 2R) z1 - z2); the next z1 is tanh (bp) + g hp.
        const V bp = keep * z1 + gh * (x - z2);
        const V y = (d * x + c1 * z1) + c2 * z2;
        z1 = tanhOf (bp) + (bp - z1);
        z2 = twoG * bp + z2;
        return y;
    }
};

template <typename V, Form form>
using StepOf = std::conditional_t<form == Form::linear, LinearStep<V>, SaturatingStep<V>>;

template <typename V, Form form>
StepOf<V, form> designFor (Mode mode, const Coefficients& c) noexcept
{
    const auto one = StepOf<double, form>::design (mode, c);
    if constexpr (std::is_same_v<V, double>)
        return one;
    else
        return StepOf<double, form>::pair (one, one);
}

// One filter on one channel (double) or two (StereoPair): its step, state and switch fade.
template <typename V, Form form>
struct Lane
{
    StepOf<V, form> step;
    V s1, s2, s1b, s2b, offset, previous, decay;
    bool filters, twoStages;

    V run (V x) noexcept
    {
        if (! filters)
            return x; // bypass leaves the state alone
        const V y = step.stage (x, s1, s2);
        return twoStages ? step.stage (y, s1b, s2b) : y;
    }

    // The step heard after a mode switch is taken out and decays away.
    V fade (V y) noexcept
    {
        previous = y;
        const V out = y - offset;
        offset = offset * decay;
        return out;
    }
};

struct MonoBlock
{
    double* x;
    double load (int i) const noexcept { return x[i]; }
    void store (int i, double v) const noexcept { x[i] = v; }
};

// Samples at twice the rate of x[0, n / 2): sample pairs come from `up` on x, and pairs stored
// go through `down` back into x, one after another as the block calls would take them. In
// place: x[k] is written at the store of sample 2k + 1, after the load of 2k read it. Both
// are kept inline: a call in the filters' loop would spill every register they hold.
struct DoubledBlock
{
    double* x;
    UpsamplerLanes up;
    DownsamplerLanes down;
    double second = 0.0, first = 0.0;

    [[gnu::always_inline]] double load (int i) noexcept
    {
        if ((i & 1) != 0)
            return second;
        const simd::Double2 y = up.up (x[i >> 1]);
        second = y.get (1);
        return y.get (0);
    }
    [[gnu::always_inline]] void store (int i, double v) noexcept
    {
        if ((i & 1) == 0)
            first = v;
        else
            x[i >> 1] = down.down (simd::Double2 { first, v });
    }
};

struct StereoBlock
{
    double* left;
    double* right;
    StereoPair load (int i) const noexcept { return StereoPair::of (left[i], right[i]); }
    void store (int i, StereoPair v) const noexcept
    {
        left[i] = v.left();
        right[i] = v.right();
    }
};

// Whether x is +0 in every channel (bit for bit: y - (-0) would turn a -0 output into +0).
inline bool isPlusZero (double x) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits == 0;
}
inline bool isPlusZero (StereoPair x) noexcept { return isPlusZero (x.left()) && isPlusZero (x.right()); }

// Four linear single-stage filters in series on one channel, as a wavefront: the first two
// in the lanes of one register, the last two (in reverse order) in another, each filter one
// sample behind the one before it, so each lane does the scalar step's operations on the
// scalar step's values (same bits) and one pass of the loop does two filters' work per
// register. No switch fade may be under way.
template <typename Block>
void runWavefront (Lane<double, Form::linear>* f, Block& block, int from, int n) noexcept
{
    // Lead-in: filter k runs 3 - k samples ahead of the last. Every filter is one plain stage.
    auto run = [f] (int k, double x) { return f[k].step.stage (x, f[k].s1, f[k].s2); };
    const double a0 = run (0, block.load (from));
    const double a1 = run (1, a0);
    const double b0 = run (0, block.load (from + 1));
    const double a2 = run (2, a1);
    const double b1 = run (1, b0);
    const double c0 = run (0, block.load (from + 2));

    using Step = LinearStep<StereoPair>;
    auto both = [] (double a, double b) { return StereoPair::of (a, b); };
    const Step first = Step::pair (f[0].step, f[1].step), second = Step::pair (f[3].step, f[2].step);
    StereoPair z1First = both (f[0].s1, f[1].s1), z2First = both (f[0].s2, f[1].s2);
    StereoPair z1Second = both (f[3].s1, f[2].s1), z2Second = both (f[3].s2, f[2].s2);
    StereoPair yFirst = both (c0, b1), ySecond = both (0.0, a2);
    for (int i = from + 3; i < n; ++i)
    {
        // First register: filter 0 on sample i, filter 1 on i - 1; second: filter 3 on
        // i - 3, filter 2 on i - 2.
        const StereoPair inFirst { xsimd::zip_lo (simd::Double2 (block.load (i)), yFirst.v) };
        const StereoPair inSecond { xsimd::zip_hi (ySecond.v, yFirst.v) };
        yFirst = first.stage (inFirst, z1First, z2First);
        ySecond = second.stage (inSecond, z1Second, z2Second);
        block.store (i - 3, ySecond.left());
    }
    auto unpack = [] (StereoPair z, double& left, double& right) { left = z.left(); right = z.right(); };
    unpack (z1First, f[0].s1, f[1].s1);
    unpack (z2First, f[0].s2, f[1].s2);
    unpack (z1Second, f[3].s1, f[2].s1);
    unpack (z2Second, f[3].s2, f[2].s2);

    // Lead-out: the later filters catch up.
    const double last1 = run (1, yFirst.left());
    const double before2 = run (2, yFirst.right());
    const double last2 = run (2, last1);
    block.store (n - 3, run (3, ySecond.right()));
    block.store (n - 2, run (3, before2));
    const double last3 = run (3, last2);
    block.store (n - 1, last3);
    f[0].previous = yFirst.left();
    f[1].previous = last1;
    f[2].previous = last2;
    f[3].previous = last3;
}

// Samples [from, n) through count filters in turn; each filter's recursion depends on its
// own last sample only, so the filters' steps of neighbouring samples overlap.
template <int count, typename LaneType, typename Block>
void runSeries (LaneType* lanes, Block& blockIn, int from, int n) noexcept
{
    if (from >= n)
        return;
    // Copies the stores to the block cannot alias, so the states stay in registers.
    LaneType local[count];
    std::copy (lanes, lanes + count, local);
    Block block = blockIn;
    bool fading = false, plain = true;
    for (int f = 0; f < count; ++f)
    {
        fading = fading || ! isPlusZero (local[f].offset);
        plain = plain && local[f].filters && ! local[f].twoStages;
    }
    if constexpr (count == 4 && std::is_same_v<LaneType, Lane<double, Form::linear>>)
        if (plain && ! fading && n - from >= 4)
        {
            runWavefront (local, block, from, n);
            std::copy (local, local + count, lanes);
            blockIn = block;
            return;
        }
    // With no switch fading, y - 0 is y and the offset stays 0.
    if (fading)
        for (int i = from; i < n; ++i)
        {
            auto v = block.load (i);
            for (int f = 0; f < count; ++f)
                v = local[f].fade (local[f].run (v));
            block.store (i, v);
        }
    else if (plain)
        // One stage each, no bypass: the steps alone.
        for (int i = from; i < n; ++i)
        {
            auto v = block.load (i);
            for (int f = 0; f < count; ++f)
                local[f].previous = v = local[f].step.stage (v, local[f].s1, local[f].s2);
            block.store (i, v);
        }
    else
        for (int i = from; i < n; ++i)
        {
            auto v = block.load (i);
            for (int f = 0; f < count; ++f)
                local[f].previous = v = local[f].run (v);
            block.store (i, v);
        }
    std::copy (local, local + count, lanes);
    blockIn = block;
}

inline double channelsOf (StereoPair p, double) noexcept { return p.left(); }
inline StereoPair channelsOf (StereoPair p, StereoPair) noexcept { return p; }
inline StereoPair withChannels (StereoPair p, double v) noexcept { return StereoPair::of (v, p.right()); }
inline StereoPair withChannels (StereoPair, StereoPair v) noexcept { return v; }
} // namespace

// Moves filters' coefficients and state into lanes and back.
struct FilterLanes
{
    using Filter = StateVariableFilter;

    // The filter's own step at its coefficients; the linear form's from the last design
    // while mode and coefficients are those it came from (bit for bit).
    template <Form form>
    static StepOf<double, form> ownStep (Filter& f) noexcept
    {
        const Coefficients c = f.getCoefficients();
        if constexpr (form == Form::linear)
        {
            auto& cache = f.linearDesign;
            if (cache.mode != f.mode || std::memcmp (&cache.from, &c, sizeof c) != 0)
            {
                const LinearStep<double> s = LinearStep<double>::design (f.mode, c);
                cache = { s.a11, s.b1, s.a21, s.a22, s.b2, s.d, s.c1, s.c2, f.mode, c };
            }
            return { cache.a11, cache.b1, cache.a21, cache.a22, cache.b2, cache.d, cache.c1, cache.c2 };
        }
        else
            return StepOf<double, form>::design (f.mode, c);
    }

    template <typename V, Form form>
    static Lane<V, form> laneOf (const Filter& f, const StepOf<double, form>& step) noexcept
    {
        const V kind {};
        Lane<V, form> lane;
        if constexpr (std::is_same_v<V, double>)
            lane.step = step;
        else
            lane.step = StepOf<double, form>::pair (step, step);
        lane.s1 = channelsOf (f.s1, kind);
        lane.s2 = channelsOf (f.s2, kind);
        lane.s1b = channelsOf (f.s1b, kind);
        lane.s2b = channelsOf (f.s2b, kind);
        lane.offset = channelsOf (f.switchOffset, kind);
        lane.previous = channelsOf (f.previousOutput, kind);
        lane.decay = channelsOf (StereoPair::both (f.offsetDecay), kind);
        lane.filters = f.mode != Mode::bypass;
        lane.twoStages = f.cascaded;
        return lane;
    }

    template <typename V, Form form>
    static void store (const Lane<V, form>& lane, Filter& f) noexcept
    {
        f.s1 = withChannels (f.s1, lane.s1);
        f.s2 = withChannels (f.s2, lane.s2);
        f.s1b = withChannels (f.s1b, lane.s1b);
        f.s2b = withChannels (f.s2b, lane.s2b);
        f.switchOffset = withChannels (f.switchOffset, lane.offset);
        f.previousOutput = withChannels (f.previousOutput, lane.previous);
    }

    static bool switchPending (const Filter& f) noexcept { return f.fadesSwitches && f.mode != f.previousMode; }

    // The first sample notices a mode switch: the step is taken out and fades.
    template <typename V, Form form>
    static V firstSample (Filter& f, Lane<V, form>& lane, V x) noexcept
    {
        const V y = lane.run (x);
        if (switchPending (f))
        {
            f.previousMode = f.mode;
            lane.offset = y - lane.previous;
        }
        return lane.fade (y);
    }

    template <Form form, typename Block>
    static void series (Filter* const* filters, int count, Block&& block, int n) noexcept
    {
        using V = decltype (block.load (0));
        if (n <= 0)
            return;
        constexpr int maxLanes = 4;
        for (int first = 0; first < count; first += maxLanes)
        {
            const int lanesNow = std::min (maxLanes, count - first);
            Lane<V, form> lanes[maxLanes];
            V v = block.load (0);
            for (int f = 0; f < lanesNow; ++f)
            {
                Filter& filter = *filters[first + f];
                lanes[f] = laneOf<V, form> (filter, ownStep<form> (filter));
                v = firstSample (filter, lanes[f], v);
            }
            block.store (0, v);
            switch (lanesNow)
            {
                case 1: runSeries<1> (lanes, block, 1, n); break;
                case 2: runSeries<2> (lanes, block, 1, n); break;
                case 3: runSeries<3> (lanes, block, 1, n); break;
                default: runSeries<4> (lanes, block, 1, n); break;
            }
            for (int f = 0; f < lanesNow; ++f)
                store (lanes[f], *filters[first + f]);
        }
    }

    // The left channel's state of fl and of fr in the lanes of one register, and back.
    template <Form form>
    static Lane<StereoPair, form> joined (const Filter& fl, const Filter& fr) noexcept
    {
        auto both = [] (StereoPair l, StereoPair r) { return StereoPair::of (l.left(), r.left()); };
        return { {}, both (fl.s1, fr.s1), both (fl.s2, fr.s2), both (fl.s1b, fr.s1b), both (fl.s2b, fr.s2b),
                 both (fl.switchOffset, fr.switchOffset), both (fl.previousOutput, fr.previousOutput),
                 StereoPair::of (fl.offsetDecay, fr.offsetDecay), fl.mode != Mode::bypass, fl.cascaded };
    }

    template <Form form>
    static void split (const Lane<StereoPair, form>& lane, Filter& fl, Filter& fr) noexcept
    {
        auto keep = [] (StereoPair& l, StereoPair& r, StereoPair v)
        {
            l = withChannels (l, v.left());
            r = withChannels (r, v.right());
        };
        keep (fl.s1, fr.s1, lane.s1);
        keep (fl.s2, fr.s2, lane.s2);
        keep (fl.s1b, fr.s1b, lane.s1b);
        keep (fl.s2b, fr.s2b, lane.s2b);
        keep (fl.switchOffset, fr.switchOffset, lane.offset);
        keep (fl.previousOutput, fr.previousOutput, lane.previous);
    }

    template <Form form>
    static void pair (Filter& fl, Filter& fr, double* left, double* right, int n) noexcept
    {
        if (n <= 0)
            return;
        if (fl.mode != fr.mode || fl.cascaded != fr.cascaded || switchPending (fl) || switchPending (fr))
        {
            fl.process<form> (left, n);
            fr.process<form> (right, n);
            return;
        }
        Lane<StereoPair, form> lane = joined<form> (fl, fr);
        lane.step = StepOf<double, form>::pair (ownStep<form> (fl), ownStep<form> (fr));
        // The lane is local here: its state stays in registers without a copy.
        const StereoBlock block { left, right };
        if (isPlusZero (lane.offset))
            for (int i = 0; i < n; ++i) // no switch fade: y - 0 is y and the offset stays 0
                block.store (i, lane.previous = lane.run (block.load (i)));
        else
            for (int i = 0; i < n; ++i)
                block.store (i, lane.fade (lane.run (block.load (i))));
        split (lane, fl, fr);
    }

    template <Form form>
    static void pairGliding (Filter& fl, Filter& fr, const double* hzLeft, const double* hzRight,
                             const double* damping, StereoPair* x, int n, int perStep) noexcept
    {
        if (n <= 0)
            return;
        if (fl.mode != fr.mode || fl.cascaded != fr.cascaded || switchPending (fl) || switchPending (fr)
            || ! isPlusZero (fl.switchOffset.left()) || ! isPlusZero (fr.switchOffset.left()))
        {
            for (int i = 0; i < n; ++i)
            {
                Filter::setFrequencies (fl, hzLeft[i], fr, hzRight[i], damping[i]);
                for (int j = i * perStep; j < (i + 1) * perStep; ++j)
                {
                    double l = x[j].left(), r = x[j].right();
                    pair<form> (fl, fr, &l, &r, 1);
                    x[j] = StereoPair::of (l, r);
                }
            }
            return;
        }
        auto both = [] (double a, double b) { return StereoPair::of (a, b); };
        auto c = [] (double v) { return StereoPair::both (v); };
        const StereoPair T = both (fl.T, fr.T), rate = both (fl.rateMultiplier, fr.rateMultiplier);
        const StereoPair fs = both (fl.rateConstants->sampleRate, fr.rateConstants->sampleRate);
        const StereoPair top = (fs / c (2.0)) * rate - c (1.0);
        const StereoPair A = both (fl.A, fr.A), m = both (fl.m, fr.m), qOffset = both (fl.qOffset, fr.qOffset);
        const Mode mode = fl.mode;
        const bool cascaded = fl.cascaded;
        // No switch fade under way: y - 0 is y and the offset stays 0.
        Lane<StereoPair, form> lane = joined<form> (fl, fr);
        for (int i = 0; i < n; ++i)
        {
            // prewarpArgument, finishFrequency and setDamping, lane by lane.
            simd::Double2 f = both (hzLeft[i], hzRight[i]).v;
            f = xsimd::select (f < simd::Double2 (1e-4), simd::Double2 (1e-5), f);
            f = xsimd::select (top.v < f, top.v, f);
            const StereoPair argument = T * (StereoPair { f } * c (6.2831854820251465)) / c (2.0);
            StereoPair analog = StereoPair { simd::tanBelowHalfPi (argument.v) } * c (2.0) * fs * rate;
            if (mode == Mode::highShelf)
                analog = analog * m;
            else if (mode == Mode::lowShelf)
                analog = analog / m;
            const StereoPair g = analog * T / c (2.0);
            StereoPair b = c (damping[i]);
            if (mode == Mode::bell)
                b = b * A;
            if (cascaded)
                b = b / c (4.0);
            const StereoPair R = c (1.0) / (c (2.0) * b + c (2.0) * qOffset);
            const StereoPair twoR = c (2.0) * R;
            const StereoPair h = c (1.0) / (c (1.0) + twoR * g + g * g);
            lane.step = StepOf<StereoPair, form>::design (mode, g, twoR, h, A);
            for (int j = i * perStep; j < (i + 1) * perStep; ++j)
                x[j] = lane.previous = lane.run (x[j]);
        }
        split (lane, fl, fr);
        // The coefficients in place are those of the last step.
        Filter::setFrequencies (fl, hzLeft[n - 1], fr, hzRight[n - 1], damping[n - 1]);
    }

    template <Form form>
    static void gliding (Filter& f, double* left, double* right, int n, const Coefficients* perSample) noexcept
    {
        if (n <= 0)
            return;
        Lane<StereoPair, form> lane = laneOf<StereoPair, form> (f, StepOf<double, form>::design (f.mode, perSample[0]));
        const StereoBlock block { left, right };
        block.store (0, firstSample (f, lane, block.load (0)));
        for (int i = 1; i < n; ++i)
        {
            lane.step = designFor<StereoPair, form> (f.mode, perSample[i]);
            block.store (i, lane.fade (lane.run (block.load (i))));
        }
        store (lane, f);
    }
};

template <StateVariableFilter::Form form>
double StateVariableFilter::processSample (double x) noexcept
{
    process<form> (&x, 1);
    return x;
}

template <StateVariableFilter::Form form>
void StateVariableFilter::processSample (double& left, double& right) noexcept
{
    process<form> (&left, &right, 1);
}

template <StateVariableFilter::Form form>
void StateVariableFilter::process (double* x, int n) noexcept
{
    StateVariableFilter* self = this;
    FilterLanes::series<form> (&self, 1, MonoBlock { x }, n);
}

template <StateVariableFilter::Form form>
void StateVariableFilter::process (double* left, double* right, int n) noexcept
{
    StateVariableFilter* self = this;
    FilterLanes::series<form> (&self, 1, StereoBlock { left, right }, n);
}

template <StateVariableFilter::Form form>
void StateVariableFilter::process (double* left, double* right, int n, const Coefficients* perSample) noexcept
{
    FilterLanes::gliding<form> (*this, left, right, n, perSample);
}

template <StateVariableFilter::Form form>
void StateVariableFilter::processSeries (StateVariableFilter* const* filters, int count, double* x, int n) noexcept
{
    FilterLanes::series<form> (filters, count, MonoBlock { x }, n);
}

template <StateVariableFilter::Form form>
void StateVariableFilter::processSeries (StateVariableFilter* const* filters, int count, double* left,
                                         double* right, int n) noexcept
{
    FilterLanes::series<form> (filters, count, StereoBlock { left, right }, n);
}

template <StateVariableFilter::Form form>
void StateVariableFilter::processSeriesDoubled (StateVariableFilter* const* filters, int count, HalfBandStage& up,
                                                HalfBandStage& down, double* x, int n) noexcept
{
    if (down.getState().phase != 0 || count < 1 || count > 4)
    {
        // Sample by sample (no filter, or more than one pass of them, or a pair half taken).
        for (int k = 0; k < n; ++k)
        {
            double pair[2];
            up.up (x[k], pair[0], pair[1]);
            processSeries<form> (filters, count, pair, 2);
            x[k] = down.down (pair[0], pair[1]);
        }
        return;
    }
    DoubledBlock block { x, UpsamplerLanes (up), DownsamplerLanes (down) };
    FilterLanes::series<form> (filters, count, block, 2 * n);
    block.up.putBack (up);
    block.down.putBack (down);
}

template <StateVariableFilter::Form form>
void StateVariableFilter::processPair (StateVariableFilter& leftFilter, StateVariableFilter& rightFilter,
                                       double* left, double* right, int n) noexcept
{
    FilterLanes::pair<form> (leftFilter, rightFilter, left, right, n);
}

template <StateVariableFilter::Form form>
void StateVariableFilter::processPairGliding (StateVariableFilter& leftFilter, StateVariableFilter& rightFilter,
                                              const double* hzLeft, const double* hzRight, const double* damping,
                                              StereoPair* x, int n, int perStep) noexcept
{
    FilterLanes::pairGliding<form> (leftFilter, rightFilter, hzLeft, hzRight, damping, x, n, perStep);
}

#define BRUMVELT_SVF_FORM(F)                                                                                      \
    template double StateVariableFilter::processSample<F> (double) noexcept;                                       \
    template void StateVariableFilter::processSample<F> (double&, double&) noexcept;                              \
    template void StateVariableFilter::process<F> (double*, int) noexcept;                                         \
    template void StateVariableFilter::process<F> (double*, double*, int) noexcept;                                \
    template void StateVariableFilter::process<F> (double*, double*, int, const Coefficients*) noexcept;           \
    template void StateVariableFilter::processSeries<F> (StateVariableFilter* const*, int, double*, int) noexcept; \
    template void StateVariableFilter::processSeries<F> (StateVariableFilter* const*, int, double*, double*,      \
                                                         int) noexcept;                                            \
    template void StateVariableFilter::processSeriesDoubled<F> (StateVariableFilter* const*, int, HalfBandStage&,  \
                                                                HalfBandStage&, double*, int) noexcept;           \
    template void StateVariableFilter::processPair<F> (StateVariableFilter&, StateVariableFilter&, double*,        \
                                                       double*, int) noexcept;                         \
    template void StateVariableFilter::processPairGliding<F> (StateVariableFilter&, StateVariableFilter&,         \
                                                              const double*, const double*, const double*,        \
                                                              StereoPair*, int, int) noexcept;

BRUMVELT_SVF_FORM (StateVariableFilter::Form::linear)
BRUMVELT_SVF_FORM (StateVariableFilter::Form::saturating)
#undef BRUMVELT_SVF_FORM
