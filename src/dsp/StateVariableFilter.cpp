#include "dsp/StateVariableFilter.h"

#include "dsp/SampleRateConstants.h"
#include "dsp/StereoPair.h"

#include <algorithm>
#include <cmath>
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
    twiceMultipliedRate = 2.0 * fs * rateMultiplier;
    for (int c = 0; c < 2; ++c)
        s1[c] = s2[c] = s1b[c] = s2b[c] = previousOutput[c] = switchOffset[c] = 0.0;
    offsetDecay = 1.0 - 0.001 * rateConstants->slowCoefficientScale;
}

void StateVariableFilter::setDoubleRate (bool doubled) noexcept
{
    rateMultiplier = doubled ? 2.0 : 1.0;
    periodMultiplier = doubled ? 0.5 : 1.0;
    const double fs = rateConstants->sampleRate > 0.0 ? rateConstants->sampleRate : 44100.0;
    T = (1.0 / fs) * periodMultiplier;
    twiceMultipliedRate = 2.0 * fs * rateMultiplier;
}

void StateVariableFilter::computeFromAnalog (double damping) noexcept
{
    if (mode == Bell)
        damping *= A;
    g = analogCoefficient * T / 2.0;
    const double b = stages == 1 ? damping / 4.0 : damping;
    R = 1.0 / (2.0 * b + 2.0 * qOffset);
    twoR = 2.0 * R;
    h = 1.0 / (1.0 + twoR * g + g * g);
}

void StateVariableFilter::setFrequency (double f, double damping) noexcept
{
    const double fs = rateConstants->sampleRate;
    // Coefficients are a pure function of these inputs; a settled smoother repeats them.
    if (f == memo.f && damping == memo.damping && fs == memo.fs && rateMultiplier == memo.rateMultiplier
        && T == memo.T && A == memo.A && m == memo.m && qOffset == memo.qOffset && mode == memo.mode
        && stages == memo.stages && angularFrequency == memo.angularFrequency
        && analogCoefficient == memo.analogCoefficient && g == memo.g && R == memo.R && twoR == memo.twoR
        && h == memo.h)
        return;
    memo.f = f;
    memo.damping = damping;
    memo.fs = fs;
    memo.rateMultiplier = rateMultiplier;
    memo.T = T;
    memo.A = A;
    memo.m = m;
    memo.qOffset = qOffset;
    memo.mode = mode;
    memo.stages = stages;
    if (f < 1e-4)
        f = 1e-5;
    f = std::min (f, (fs / 2.0) * rateMultiplier - 1.0);
    angularFrequency = f * 6.2831854820251465;
    const double x = T * angularFrequency / 2.0;
    analogCoefficient = std::tan (x) * 2.0 * fs * rateMultiplier;
    if (mode == HighShelf)
        analogCoefficient *= m;
    else if (mode == LowShelf)
        analogCoefficient /= m;
    computeFromAnalog (damping);
    memo.angularFrequency = angularFrequency;
    memo.analogCoefficient = analogCoefficient;
    memo.g = g;
    memo.R = R;
    memo.twoR = twoR;
    memo.h = h;
}

void StateVariableFilter::setFrequencyFromTable (double f, double damping) noexcept
{
    if (frequencyTable == nullptr || frequencyTableSize <= 0)
    {
        setFrequency (f, damping);
        return;
    }
    const int i = (int) std::clamp (f, 0.0, (double) (frequencyTableSize - 1));
    analogCoefficient = frequencyTable[i];
    computeFromAnalog (damping);
}

namespace
{
// simd::tanh, within 4 ulp; one value gives the bits it would in a lane.
inline double tanhOf (double x) noexcept { return simd::tanh (x); }
inline StereoPair tanhOf (StereoPair x) noexcept { return { simd::tanh (x.v) }; }
inline double splat (double x, double) noexcept { return x; }
inline StereoPair splat (double x, StereoPair) noexcept { return StereoPair::both (x); }

// The coefficients one sample uses, the mode folded into the weights of the output
// y = cx x + chp hp + cbp bp + clp lp, so every mode runs the same code.
template <typename V>
struct Weights
{
    V g, h, gPlusTwoR, cx, chp, cbp, clp;
    bool filters; // Bypass leaves the state alone and passes the input

    Weights (int mode, double gIn, double twoR, double hIn, double A) noexcept
        : g (splat (gIn, V {})), h (splat (hIn, V {})), gPlusTwoR (splat (gIn + twoR, V {})),
          cx (splat (0.0, V {})), chp (cx), cbp (cx), clp (cx), filters (mode != StateVariableFilter::Bypass)
    {
        double x = 0.0, hp = 0.0, bp = 0.0, lp = 0.0;
        using M = StateVariableFilter;
        switch (mode)
        {
            case M::Bypass:    x = 1.0; break;
            case M::LowPass:
            case M::LowPass2:  lp = 1.0; break;
            case M::BandPass:  bp = 1.0; break;
            case M::HighPass:  hp = 1.0; break;
            case M::Notch:     x = 1.0; bp = -twoR; break;
            case M::Peak:      lp = 1.0; hp = -1.0; break;
            case M::Bell:      x = 1.0; bp = (A * A - 1.0) * twoR; break;
            case M::LowShelf:  x = 1.0; lp = A * A - 1.0; bp = (A - 1.0) * twoR; break;
            case M::HighShelf: x = A * A; lp = 1.0 - A * A; bp = (1.0 - A) * A * twoR; break;
            case M::AllPass:   x = 1.0; bp = -2.0 * twoR; break;
            default:           x = 1.0; break; // outside the list: filters, passes the input
        }
        cx = splat (x, V {});
        chp = splat (hp, V {});
        cbp = splat (bp, V {});
        clp = splat (lp, V {});
    }
};

// Each lane with the coefficients of its own filter.
inline Weights<StereoPair> lanesOf (const Weights<double>& l, const Weights<double>& r) noexcept
{
    Weights<StereoPair> w (l.filters ? StateVariableFilter::LowPass : StateVariableFilter::Bypass, 0.0, 0.0, 0.0, 1.0);
    w.g = StereoPair::of (l.g, r.g);
    w.h = StereoPair::of (l.h, r.h);
    w.gPlusTwoR = StereoPair::of (l.gPlusTwoR, r.gPlusTwoR);
    w.cx = StereoPair::of (l.cx, r.cx);
    w.chp = StereoPair::of (l.chp, r.chp);
    w.cbp = StereoPair::of (l.cbp, r.cbp);
    w.clp = StereoPair::of (l.clp, r.clp);
    return w;
}

template <bool saturating, typename V>
inline V stage (V x, V& z1, V& z2, const Weights<V>& w) noexcept
{
    const V hp = (x - w.gPlusTwoR * z1 - z2) * w.h;
    const V gHp = w.g * hp;
    const V bp = gHp + z1;
    const V gBp = w.g * bp;
    const V lp = gBp + z2;
    z1 = saturating ? tanhOf (bp) + gHp : gHp + bp;
    z2 = gBp + lp;
    return ((w.cx * x + w.chp * hp) + w.cbp * bp) + w.clp * lp;
}

// The filter's state for one channel (double) or both (StereoPair).
template <typename V>
struct State
{
    V s1, s2, s1b, s2b;
};

template <bool saturating, typename V>
inline V run (V x, State<V>& st, bool twoStages, const Weights<V>& w) noexcept
{
    if (! w.filters)
        return x;
    V y = stage<saturating> (x, st.s1, st.s2, w);
    if (twoStages)
        y = stage<saturating> (y, st.s1b, st.s2b, w);
    return y;
}

// One filter of a series on both channels: its weights, state and switch fade.
struct StereoLane
{
    Weights<StereoPair> w { StateVariableFilter::Bypass, 0.0, 0.0, 0.0, 1.0 };
    State<StereoPair> st {};
    StereoPair offset {}, previous {}, decay {};
    bool twoStages = false;

    template <bool saturating>
    StereoPair step (StereoPair x) noexcept
    {
        const StereoPair y = run<saturating> (x, st, twoStages, w);
        previous = y;
        const StereoPair out = y - offset;
        offset = offset * decay;
        return out;
    }
};

// Samples [from, n) through count filters in turn, the filters' steps of neighbouring
// samples overlapping (each recursion depends on its own last sample only).
template <bool saturating, int count>
void runStereoSeries (StereoLane* lanes, double* left, double* right, int from, int n) noexcept
{
    StereoLane local[count];
    std::copy (lanes, lanes + count, local);
    for (int i = from; i < n; ++i)
    {
        StereoPair v = StereoPair::of (left[i], right[i]);
        for (int f = 0; f < count; ++f)
            v = local[f].template step<saturating> (v);
        left[i] = v.left();
        right[i] = v.right();
    }
    std::copy (local, local + count, lanes);
}
} // namespace
namespace
{
// One filter of a linear series in state-space form: the trapezoidal filter's update and
// its mode's output (y = cx x + chp hp + cbp bp + clp lp) multiplied out into weights of
// x and the two states. A state's next value is then three products away from the last,
// not seven steps, and filters of any modes run in one loop.
struct LinearLane
{
    double a11 = 1.0, a12 = 0.0, b1 = 0.0, a21 = 0.0, a22 = 1.0, b2 = 0.0, d = 1.0, c1 = 0.0, c2 = 0.0;
    double s1 = 0.0, s2 = 0.0, s1b = 0.0, s2b = 0.0, offset = 0.0, previous = 0.0, decay = 1.0;
    bool filters = true, twoStages = false;

    // From g, h, k = g + 2R and the mode's output weights.
    void design (double g, double h, double k, double cx, double chp, double cbp, double clp) noexcept
    {
        const double gh = g * h, keep = 1.0 - gh * k;
        a11 = 1.0 - 2.0 * gh * k;
        a12 = -2.0 * gh;
        b1 = 2.0 * gh;
        a21 = 2.0 * g * keep;
        a22 = 1.0 - 2.0 * g * gh;
        b2 = 2.0 * g * gh;
        // hp = h x - hk z1 - h z2, bp = gh x + (1 - ghk) z1 - gh z2, lp = g bp + z2.
        d = cx + chp * h + cbp * gh + clp * g * gh;
        c1 = -chp * h * k + cbp * keep + clp * g * keep;
        c2 = -chp * h - cbp * gh + clp * (1.0 - g * gh);
    }

    double stage (double x, double& z1, double& z2) const noexcept
    {
        const double y = (d * x + c1 * z1) + c2 * z2;
        const double next1 = (a11 * z1 + a12 * z2) + b1 * x;
        const double next2 = (a21 * z1 + a22 * z2) + b2 * x;
        z1 = next1;
        z2 = next2;
        return y;
    }

    double run (double x) noexcept
    {
        if (! filters)
            return x;
        const double y = stage (x, s1, s2);
        return twoStages ? stage (y, s1b, s2b) : y;
    }

    // The step heard after a mode switch is taken out and decays away.
    double afterSwitchFade (double y) noexcept
    {
        previous = y;
        const double out = y - offset;
        offset *= decay;
        return out;
    }
};

void design (LinearLane& lane, const Weights<double>& w) noexcept
{
    lane.filters = w.filters;
    lane.design (w.g, w.h, w.gPlusTwoR, w.cx, w.chp, w.cbp, w.clp);
}

// Samples [from, n) through count filters in turn; each filter's recursion depends on its
// own last sample only, so the filters' steps of neighbouring samples overlap.
template <int count>
void runSeries (LinearLane* lanes, double* x, int from, int n) noexcept
{
    // Copies the stores to x cannot alias, so the states stay in registers.
    LinearLane local[count];
    std::copy (lanes, lanes + count, local);
    for (int i = from; i < n; ++i)
    {
        double v = x[i];
        for (int f = 0; f < count; ++f)
            v = local[f].afterSwitchFade (local[f].run (v));
        x[i] = v;
    }
    std::copy (local, local + count, lanes);
}
} // namespace

void StateVariableFilter::processMonoLinearSeries (StateVariableFilter* const* filters, int count, double* x, int n) noexcept
{
    if (n <= 0)
        return;
    constexpr int maxLanes = 4;
    for (int first = 0; first < count; first += maxLanes)
    {
        const int lanesNow = std::min (maxLanes, count - first);
        LinearLane lanes[maxLanes];
        double v = x[0];
        for (int f = 0; f < lanesNow; ++f)
        {
            StateVariableFilter& filter = *filters[first + f];
            LinearLane& lane = lanes[f];
            design (lane, Weights<double> (filter.mode, filter.g, filter.twoR, filter.h, filter.A));
            lane.twoStages = filter.stages == 1;
            lane.s1 = filter.s1[0];
            lane.s2 = filter.s2[0];
            lane.s1b = filter.s1b[0];
            lane.s2b = filter.s2b[0];
            lane.offset = filter.switchOffset[0];
            lane.previous = filter.previousOutput[0];
            lane.decay = filter.offsetDecay;
            // The first sample notices a mode switch.
            const double y = lane.run (v);
            if (filter.mode != filter.previousMode)
            {
                filter.previousMode = filter.mode;
                lane.offset = y - lane.previous;
            }
            v = lane.afterSwitchFade (y);
        }
        x[0] = v;
        switch (lanesNow)
        {
            case 1: runSeries<1> (lanes, x, 1, n); break;
            case 2: runSeries<2> (lanes, x, 1, n); break;
            case 3: runSeries<3> (lanes, x, 1, n); break;
            default: runSeries<4> (lanes, x, 1, n); break;
        }
        for (int f = 0; f < lanesNow; ++f)
        {
            StateVariableFilter& filter = *filters[first + f];
            const LinearLane& lane = lanes[f];
            filter.s1[0] = lane.s1;
            filter.s2[0] = lane.s2;
            filter.s1b[0] = lane.s1b;
            filter.s2b[0] = lane.s2b;
            filter.switchOffset[0] = lane.offset;
            filter.previousOutput[0] = lane.previous;
        }
    }
}

double StateVariableFilter::processMonoLinear (double x) noexcept
{
    StateVariableFilter* self = this;
    processMonoLinearSeries (&self, 1, &x, 1);
    return x;
}

void StateVariableFilter::processMonoLinear (double* x, int n) noexcept
{
    StateVariableFilter* self = this;
    processMonoLinearSeries (&self, 1, x, n);
}

double StateVariableFilter::processMonoSaturating (double x) noexcept
{
    const Weights<double> w (mode, g, twoR, h, A);
    State<double> st { s1[0], s2[0], s1b[0], s2b[0] };
    x = run<true> (x, st, stages == 1, w);
    s1[0] = st.s1; s2[0] = st.s2; s1b[0] = st.s1b; s2b[0] = st.s2b;
    previousOutput[0] = x;
    return x;
}

void StateVariableFilter::processMonoSaturating (StateVariableFilter& fl, StateVariableFilter& fr, double* left,
                                                 double* right, int n) noexcept
{
    if (n <= 0)
        return;
    const Weights<StereoPair> w = lanesOf (Weights<double> (fl.mode, fl.g, fl.twoR, fl.h, fl.A),
                                           Weights<double> (fl.mode, fr.g, fr.twoR, fr.h, fr.A));
    State<StereoPair> st { StereoPair::of (fl.s1[0], fr.s1[0]), StereoPair::of (fl.s2[0], fr.s2[0]),
                           StereoPair::of (fl.s1b[0], fr.s1b[0]), StereoPair::of (fl.s2b[0], fr.s2b[0]) };
    const bool twoStages = fl.stages == 1;
    for (int i = 0; i < n; ++i)
    {
        const StereoPair y = run<true> (StereoPair::of (left[i], right[i]), st, twoStages, w);
        left[i] = y.left();
        right[i] = y.right();
    }
    fl.s1[0] = st.s1.left(); fr.s1[0] = st.s1.right();
    fl.s2[0] = st.s2.left(); fr.s2[0] = st.s2.right();
    fl.s1b[0] = st.s1b.left(); fr.s1b[0] = st.s1b.right();
    fl.s2b[0] = st.s2b.left(); fr.s2b[0] = st.s2b.right();
    fl.previousOutput[0] = left[n - 1];
    fr.previousOutput[0] = right[n - 1];
}

template <bool saturating>
void StateVariableFilter::processStereoSeries (StateVariableFilter* const* filters, int count, double* left,
                                               double* right, int n) noexcept
{
    if (n <= 0)
        return;
    constexpr int maxLanes = 4;
    for (int first = 0; first < count; first += maxLanes)
    {
        const int lanesNow = std::min (maxLanes, count - first);
        StereoLane lanes[maxLanes];
        StereoPair v = StereoPair::of (left[0], right[0]);
        for (int f = 0; f < lanesNow; ++f)
        {
            StateVariableFilter& filter = *filters[first + f];
            StereoLane& lane = lanes[f];
            lane.w = Weights<StereoPair> (filter.mode, filter.g, filter.twoR, filter.h, filter.A);
            lane.st = { StereoPair::load (filter.s1), StereoPair::load (filter.s2), StereoPair::load (filter.s1b),
                        StereoPair::load (filter.s2b) };
            lane.twoStages = filter.stages == 1;
            lane.offset = StereoPair::load (filter.switchOffset);
            lane.previous = StereoPair::load (filter.previousOutput);
            lane.decay = StereoPair::both (filter.offsetDecay);
            // The first sample notices a mode switch: the step is taken out and decays away.
            const StereoPair y = run<saturating> (v, lane.st, lane.twoStages, lane.w);
            if (filter.mode != filter.previousMode)
            {
                filter.previousMode = filter.mode;
                lane.offset = y - lane.previous;
            }
            lane.previous = y;
            v = y - lane.offset;
            lane.offset = lane.offset * lane.decay;
        }
        left[0] = v.left();
        right[0] = v.right();
        switch (lanesNow)
        {
            case 1: runStereoSeries<saturating, 1> (lanes, left, right, 1, n); break;
            case 2: runStereoSeries<saturating, 2> (lanes, left, right, 1, n); break;
            case 3: runStereoSeries<saturating, 3> (lanes, left, right, 1, n); break;
            default: runStereoSeries<saturating, 4> (lanes, left, right, 1, n); break;
        }
        for (int f = 0; f < lanesNow; ++f)
        {
            StateVariableFilter& filter = *filters[first + f];
            const StereoLane& lane = lanes[f];
            lane.st.s1.store (filter.s1);
            lane.st.s2.store (filter.s2);
            lane.st.s1b.store (filter.s1b);
            lane.st.s2b.store (filter.s2b);
            lane.offset.store (filter.switchOffset);
            lane.previous.store (filter.previousOutput);
        }
    }
}

// processStereoSeries of this filter alone, with g, twoR, h and A set to perSample[i]
// before sample i.
void StateVariableFilter::processStereoSaturating (double* left, double* right, int n,
                                                   const SampleCoefficients* perSample) noexcept
{
    if (n <= 0)
        return;
    State<StereoPair> st { StereoPair::load (s1), StereoPair::load (s2), StereoPair::load (s1b), StereoPair::load (s2b) };
    const bool twoStages = stages == 1;
    StereoPair offset = StereoPair::load (switchOffset), previous = StereoPair::load (previousOutput);
    const StereoPair decay = StereoPair::both (offsetDecay);
    for (int i = 0; i < n; ++i)
    {
        const auto& k = perSample[i];
        const Weights<StereoPair> w (mode, k.g, k.twoR, k.h, k.A);
        const StereoPair y = run<true> (StereoPair::of (left[i], right[i]), st, twoStages, w);
        if (mode != previousMode)
        {
            previousMode = mode;
            offset = y - previous;
        }
        previous = y;
        const StereoPair out = y - offset;
        left[i] = out.left();
        right[i] = out.right();
        offset = offset * decay;
    }
    st.s1.store (s1); st.s2.store (s2); st.s1b.store (s1b); st.s2b.store (s2b);
    offset.store (switchOffset);
    previous.store (previousOutput);
}

template void StateVariableFilter::processStereoSeries<false> (StateVariableFilter* const*, int, double*, double*, int) noexcept;
template void StateVariableFilter::processStereoSeries<true> (StateVariableFilter* const*, int, double*, double*, int) noexcept;

void StateVariableFilter::processStereoLinear (double& left, double& right) noexcept
{
    StateVariableFilter* self = this;
    processStereoSeries<false> (&self, 1, &left, &right, 1);
}

void StateVariableFilter::processStereoSaturating (double& left, double& right) noexcept
{
    StateVariableFilter* self = this;
    processStereoSeries<true> (&self, 1, &left, &right, 1);
}

void StateVariableFilter::processStereoLinear (double* left, double* right, int n) noexcept
{
    StateVariableFilter* self = this;
    processStereoSeries<false> (&self, 1, left, right, n);
}

void StateVariableFilter::processStereoSaturating (double* left, double* right, int n) noexcept
{
    StateVariableFilter* self = this;
    processStereoSeries<true> (&self, 1, left, right, n);
}

void StateVariableFilter::processStereoSaturatingSeries (StateVariableFilter* const* filters, int count, double* left,
                                                         double* right, int n) noexcept
{
    processStereoSeries<true> (filters, count, left, right, n);
}
