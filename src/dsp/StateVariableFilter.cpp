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
inline bool isPositiveZero (double x) noexcept { return x == 0.0 && ! std::signbit (x); }

// simd::tanh, within 4 ulp; one value gives the bits it would in a lane.
inline double tanhOf (double x) noexcept { return simd::tanh (x); }
inline StereoPair tanhOf (StereoPair x) noexcept { return { simd::tanh (x.v) }; }
inline double splat (double x, double) noexcept { return x; }
inline StereoPair splat (double x, StereoPair) noexcept { return StereoPair::both (x); }

// The coefficients as one sample uses them; the mode's products of constants are formed
// once, in the order the per-sample expressions form them.
template <typename V>
struct Coefficients
{
    V g, twoR, h, gPlusTwoR, k1, k2, k3;
    Coefficients (int mode, double gIn, double twoRIn, double hIn, double A) noexcept
        : g (splat (gIn, V {})), twoR (splat (twoRIn, V {})), h (splat (hIn, V {})), gPlusTwoR (splat (gIn + twoRIn, V {})),
          k1 (splat (0.0, V {})), k2 (splat (0.0, V {})), k3 (splat (0.0, V {}))
    {
        using M = StateVariableFilter;
        switch (mode)
        {
            case M::Bell:      k1 = splat ((A * A - 1.0) * twoRIn, V {}); break;
            case M::LowShelf:  k1 = splat (A * A - 1.0, V {}); k2 = splat ((A - 1.0) * twoRIn, V {}); break;
            case M::HighShelf: k1 = splat (A * A, V {}); k2 = splat (1.0 - A * A, V {}); k3 = splat ((1.0 - A) * A * twoRIn, V {}); break;
            case M::AllPass:   k1 = splat (2.0 * twoRIn, V {}); break;
            default: break;
        }
    }
};

// Each lane with the coefficients of its own filter.
inline Coefficients<StereoPair> lanesOf (const Coefficients<double>& l, const Coefficients<double>& r) noexcept
{
    Coefficients<StereoPair> c (StateVariableFilter::Bypass, 0.0, 0.0, 0.0, 1.0);
    c.g = StereoPair::of (l.g, r.g);
    c.twoR = StereoPair::of (l.twoR, r.twoR);
    c.h = StereoPair::of (l.h, r.h);
    c.gPlusTwoR = StereoPair::of (l.gPlusTwoR, r.gPlusTwoR);
    c.k1 = StereoPair::of (l.k1, r.k1);
    c.k2 = StereoPair::of (l.k2, r.k2);
    c.k3 = StereoPair::of (l.k3, r.k3);
    return c;
}

template <int mode, typename V>
inline V modeOutput (V x, V hp, V bp, V lp, const Coefficients<V>& c) noexcept
{
    using M = StateVariableFilter;
    if constexpr (mode == M::LowPass || mode == M::LowPass2) return lp;
    else if constexpr (mode == M::BandPass)  return bp;
    else if constexpr (mode == M::HighPass)  return hp;
    else if constexpr (mode == M::Notch)     return x - c.twoR * bp;
    else if constexpr (mode == M::Peak)      return lp - hp;
    else if constexpr (mode == M::Bell)      return x + c.k1 * bp;
    else if constexpr (mode == M::LowShelf)  return x + c.k1 * lp + c.k2 * bp;
    else if constexpr (mode == M::HighShelf) return c.k1 * x + c.k2 * lp + c.k3 * bp;
    else if constexpr (mode == M::AllPass)   return x - c.k1 * bp;
    else return x;
}

template <int mode, bool saturating, typename V>
inline V stage (V x, V& z1, V& z2, const Coefficients<V>& c) noexcept
{
    const V hp = (x - c.gPlusTwoR * z1 - z2) * c.h;
    const V gHp = c.g * hp;
    const V bp = gHp + z1;
    const V gBp = c.g * bp;
    const V lp = gBp + z2;
    if constexpr (saturating)
    {
        // Everything but the new z1 first: less to keep across the library calls.
        const V y = modeOutput<mode> (x, hp, bp, lp, c);
        z2 = gBp + lp;
        z1 = tanhOf (bp) + gHp;
        return y;
    }
    z1 = gHp + bp;
    z2 = gBp + lp;
    return modeOutput<mode> (x, hp, bp, lp, c);
}

// The filter's state for one channel (double) or both (StereoPair).
template <typename V>
struct State
{
    V s1, s2, s1b, s2b;
};

template <int mode, bool saturating, typename V>
inline V run (V x, State<V>& st, bool twoStages, const Coefficients<V>& c) noexcept
{
    if constexpr (mode == StateVariableFilter::Bypass)
        return x;
    V y = stage<mode, saturating> (x, st.s1, st.s2, c);
    if (twoStages)
        y = stage<mode, saturating> (y, st.s1b, st.s2b, c);
    return y;
}

// Calls body with the mode as a compile-time constant (-1 for a value outside the list,
// which filters and passes the input through).
template <typename Body>
inline void withMode (int mode, Body&& body)
{
    using M = StateVariableFilter;
    switch (mode)
    {
        case M::Bypass:    body (std::integral_constant<int, M::Bypass> {}); break;
        case M::LowPass:   body (std::integral_constant<int, M::LowPass> {}); break;
        case M::BandPass:  body (std::integral_constant<int, M::BandPass> {}); break;
        case M::HighPass:  body (std::integral_constant<int, M::HighPass> {}); break;
        case M::Notch:     body (std::integral_constant<int, M::Notch> {}); break;
        case M::Peak:      body (std::integral_constant<int, M::Peak> {}); break;
        case M::LowPass2:  body (std::integral_constant<int, M::LowPass2> {}); break;
        case M::Bell:      body (std::integral_constant<int, M::Bell> {}); break;
        case M::LowShelf:  body (std::integral_constant<int, M::LowShelf> {}); break;
        case M::HighShelf: body (std::integral_constant<int, M::HighShelf> {}); break;
        case M::AllPass:   body (std::integral_constant<int, M::AllPass> {}); break;
        default:           body (std::integral_constant<int, -1> {}); break;
    }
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

void design (LinearLane& lane, int mode, const Coefficients<double>& c, double twoR) noexcept
{
    using M = StateVariableFilter;
    double cx = 0.0, chp = 0.0, cbp = 0.0, clp = 0.0;
    lane.filters = mode != M::Bypass;
    switch (mode)
    {
        case M::LowPass:
        case M::LowPass2:  clp = 1.0; break;
        case M::BandPass:  cbp = 1.0; break;
        case M::HighPass:  chp = 1.0; break;
        case M::Notch:     cx = 1.0; cbp = -twoR; break;
        case M::Peak:      clp = 1.0; chp = -1.0; break;
        case M::Bell:      cx = 1.0; cbp = c.k1; break;
        case M::LowShelf:  cx = 1.0; clp = c.k1; cbp = c.k2; break;
        case M::HighShelf: cx = c.k1; clp = c.k2; cbp = c.k3; break;
        case M::AllPass:   cx = 1.0; cbp = -c.k1; break;
        default:           cx = 1.0; break; // outside the list: filters, passes the input
    }
    lane.design (c.g, c.h, c.gPlusTwoR, cx, chp, cbp, clp);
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
            const Coefficients<double> c (filter.mode, filter.g, filter.twoR, filter.h, filter.A);
            design (lane, filter.mode, c, filter.twoR);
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
    withMode (mode, [&] (auto modeConstant)
    {
        constexpr int mo = decltype (modeConstant)::value;
        const Coefficients<double> c (mo, g, twoR, h, A);
        State<double> st { s1[0], s2[0], s1b[0], s2b[0] };
        x = run<mo, true> (x, st, stages == 1, c);
        s1[0] = st.s1; s2[0] = st.s2; s1b[0] = st.s1b; s2b[0] = st.s2b;
    });
    previousOutput[0] = x;
    return x;
}

void StateVariableFilter::processMonoSaturating (StateVariableFilter& fl, StateVariableFilter& fr, double* left,
                                                 double* right, int n) noexcept
{
    if (n <= 0)
        return;
    withMode (fl.mode, [&] (auto modeConstant)
    {
        constexpr int mo = decltype (modeConstant)::value;
        const Coefficients<StereoPair> c = lanesOf (Coefficients<double> (mo, fl.g, fl.twoR, fl.h, fl.A),
                                              Coefficients<double> (mo, fr.g, fr.twoR, fr.h, fr.A));
        State<StereoPair> st { StereoPair::of (fl.s1[0], fr.s1[0]), StereoPair::of (fl.s2[0], fr.s2[0]),
                         StereoPair::of (fl.s1b[0], fr.s1b[0]), StereoPair::of (fl.s2b[0], fr.s2b[0]) };
        const bool twoStages = fl.stages == 1;
        StereoPair y = StereoPair::both (0.0);
        for (int i = 0; i < n; ++i)
        {
            y = run<mo, true> (StereoPair::of (left[i], right[i]), st, twoStages, c);
            left[i] = y.left();
            right[i] = y.right();
        }
        fl.s1[0] = st.s1.left(); fr.s1[0] = st.s1.right();
        fl.s2[0] = st.s2.left(); fr.s2[0] = st.s2.right();
        fl.s1b[0] = st.s1b.left(); fr.s1b[0] = st.s1b.right();
        fl.s2b[0] = st.s2b.left(); fr.s2b[0] = st.s2b.right();
    });
    fl.previousOutput[0] = left[n - 1];
    fr.previousOutput[0] = right[n - 1];
}

template <bool saturating>
void StateVariableFilter::processStereoBlock (double* left, double* right, int n) noexcept
{
    if (n <= 0)
        return;
    withMode (mode, [&] (auto modeConstant)
    {
        constexpr int mo = decltype (modeConstant)::value;
        const Coefficients<StereoPair> c (mo, g, twoR, h, A);
        State<StereoPair> st { StereoPair::load (s1), StereoPair::load (s2), StereoPair::load (s1b), StereoPair::load (s2b) };
        const bool twoStages = stages == 1;
        StereoPair offset = StereoPair::load (switchOffset), previous = StereoPair::load (previousOutput);
        const StereoPair decay = StereoPair::both (offsetDecay);
        {
            const StereoPair y = run<mo, saturating> (StereoPair::of (left[0], right[0]), st, twoStages, c);
            if (mode != previousMode)
            {
                previousMode = mode;
                offset = y - previous;
            }
            previous = y;
            const StereoPair out = y - offset;
            left[0] = out.left();
            right[0] = out.right();
            offset = offset * decay;
        }
        if (n == 1)
            ;
        else if (isPositiveZero (offset.left()) && isPositiveZero (offset.right()))
        {
            // Nothing to fade (see processMonoLinear).
            for (int i = 1; i < n; ++i)
            {
                previous = run<mo, saturating> (StereoPair::of (left[i], right[i]), st, twoStages, c);
                left[i] = previous.left();
                right[i] = previous.right();
            }
        }
        else
            for (int i = 1; i < n; ++i)
            {
                const StereoPair y = run<mo, saturating> (StereoPair::of (left[i], right[i]), st, twoStages, c);
                previous = y;
                const StereoPair out = y - offset;
                left[i] = out.left();
                right[i] = out.right();
                offset = offset * decay;
            }
        st.s1.store (s1); st.s2.store (s2); st.s1b.store (s1b); st.s2b.store (s2b);
        offset.store (switchOffset);
        previous.store (previousOutput);
    });
}

// processStereoOne on each sample in turn, the mode decided and the state held once.
void StateVariableFilter::processStereoSaturating (double* left, double* right, int n,
                                                   const SampleCoefficients* perSample) noexcept
{
    if (n <= 0)
        return;
    withMode (mode, [&] (auto modeConstant)
    {
        constexpr int mo = decltype (modeConstant)::value;
        State<StereoPair> st { StereoPair::load (s1), StereoPair::load (s2), StereoPair::load (s1b), StereoPair::load (s2b) };
        const bool twoStages = stages == 1;
        StereoPair offset = StereoPair::load (switchOffset), previous = StereoPair::load (previousOutput);
        const StereoPair decay = StereoPair::both (offsetDecay);
        for (int i = 0; i < n; ++i)
        {
            const auto& k = perSample[i];
            const Coefficients<StereoPair> c (mo, k.g, k.twoR, k.h, k.A);
            const StereoPair y = run<mo, true> (StereoPair::of (left[i], right[i]), st, twoStages, c);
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
    });
}

// processStereoBlock (&left, &right, 1) without the block's bookkeeping.
template <bool saturating>
void StateVariableFilter::processStereoOne (double& left, double& right) noexcept
{
    withMode (mode, [&] (auto modeConstant)
    {
        constexpr int mo = decltype (modeConstant)::value;
        const Coefficients<StereoPair> c (mo, g, twoR, h, A);
        State<StereoPair> st { StereoPair::load (s1), StereoPair::load (s2), StereoPair::load (s1b), StereoPair::load (s2b) };
        const StereoPair y = run<mo, saturating> (StereoPair::of (left, right), st, stages == 1, c);
        st.s1.store (s1); st.s2.store (s2); st.s1b.store (s1b); st.s2b.store (s2b);
        StereoPair offset = StereoPair::load (switchOffset);
        if (mode != previousMode)
        {
            previousMode = mode;
            offset = y - StereoPair::load (previousOutput);
        }
        y.store (previousOutput);
        const StereoPair out = y - offset;
        left = out.left();
        right = out.right();
        (offset * StereoPair::both (offsetDecay)).store (switchOffset);
    });
}

void StateVariableFilter::processStereoLinear (double& left, double& right) noexcept
{
    processStereoOne<false> (left, right);
}

void StateVariableFilter::processStereoSaturating (double& left, double& right) noexcept
{
    processStereoOne<true> (left, right);
}

void StateVariableFilter::processStereoLinear (double* left, double* right, int n) noexcept
{
    processStereoBlock<false> (left, right, n);
}

void StateVariableFilter::processStereoSaturating (double* left, double* right, int n) noexcept
{
    processStereoBlock<true> (left, right, n);
}
