#include "engine/effects/InsertEQ.h"

#include "engine/effects/GateFeed.h"

#include <algorithm>
#include <cmath>

namespace effects
{
InsertEQ::InsertEQ (const SampleRateConstants& constants, int type)
    : InsertEffect (constants),
      bands { { constants, 24.0, -24.0 }, { constants, 24.0, -24.0 }, { constants, 24.0, -24.0 }, { constants, 24.0, -24.0 } },
      gate (constants),
      smoother (constants, 12),
      effectType (type)
{
    gainTable.resize (gainTableSize);
    for (int i = 0; i < gainTableSize; ++i)
        gainTable[(size_t) i] = std::pow (10.0, 0.025 * (48.0 * i / 2047.0 - 24.0));
    // Prewarped analog coefficients of whole Hz at 44.1 kHz, built once.
    frequencyTable.resize (frequencyTableSize);
    for (int i = 0; i < frequencyTableSize; ++i)
        frequencyTable[(size_t) i] = 2.0 * 44100.0 * std::tan (3.141592653589793 * i / 44100.0);

    for (auto& b : bands)
    {
        b.setQOffset (0.0);
        b.setMode (StateVariableFilter::Mode::bell);
        b.settleMode();
    }
}

void InsertEQ::prepare (const SampleRateConstants&, int)
{
    gate.prepare();
    smoother.updateCoefficient();
    smoother.snap();
    for (auto& b : bands)
        b.reset();
    // The rate may have moved the coefficients.
    for (auto& memo : bandMemo)
        memo = {};
}

void InsertEQ::reset()
{
    // Cleared filters ring no more.
    gate.reset();
    smoother.snap();
    for (auto& b : bands)
    {
        b.reset();
        // Cleared history: nothing for a mode switch to stay continuous with.
        b.settleMode();
    }
    for (auto& memo : bandMemo)
        memo = {};
}

void InsertEQ::parameterChanged (const ParameterReading& r)
{
    switch (r.row)
    {
        case 1: setLowMode (r.intValue); break;
        case 2: setGain (Low, r.value); break;
        case 3: setFrequency (Low, r.value); break;
        case 4: setWidth (Low, r.value); break;
        case 5: setGain (Bell1, r.value); break;
        case 6: setFrequency (Bell1, r.value); break;
        case 7: setWidth (Bell1, r.value); break;
        case 8: setGain (Bell2, r.value); break;
        case 9: setFrequency (Bell2, r.value); break;
        case 10: setWidth (Bell2, r.value); break;
        case 11: setHighMode (r.intValue); break;
        case 12: setGain (High, r.value); break;
        case 13: setFrequency (High, r.value); break;
        case 14: setWidth (High, r.value); break;
        default: break;
    }
}

double InsertEQ::amplitudeFor (double dB) const noexcept
{
    const double clamped = std::clamp (dB, -24.0, 24.0);
    // 0 dB falls between two table entries; within half an entry of it the band is
    // made exactly transparent instead of 0.006 dB off.
    if (std::abs (clamped) < 24.0 / 2047.0)
        return 1.0;
    const int i = (int) ((clamped + 24.0) * 2047.0 / 48.0);
    return gainTable[(size_t) std::clamp (i, 0, gainTableSize - 1)];
}

int InsertEQ::frequencyIndex (double hz) const noexcept
{
    return (int) std::clamp (hz, 0.0, (double) (frequencyTableSize - 1));
}

void InsertEQ::updateCoefficients (uint64_t moved) noexcept
{
    for (int b = 0; b < 4; ++b)
    {
        // Gain, frequency and width of band b.
        if ((moved & ((1u << b) | (1u << (4 + b)) | (1u << (8 + b)))) == 0)
            continue;
        auto& f = bands[b];
        auto& memo = bandMemo[b];
        // The coefficients see the gain only through its table amplitude and the
        // frequency only through its whole-Hz table index.
        const double A = amplitudeFor (smoother.get (b));
        const int index = frequencyIndex (smoother.get (4 + b));
        const double width = smoother.get (8 + b);
        // Amplitude, shelf factor, analog coefficient and g follow from these alone.
        // Only this function sets the bands' coefficients, and prepare and reset forget
        // the memo, so equal inputs find the coefficients they gave still in place.
        const bool sameShape = A == memo.A && index == memo.index && f.getMode() == memo.mode;
        if (sameShape && width == memo.width)
            continue;
        const bool cut = (b == Low && f.getMode() == StateVariableFilter::Mode::highPass)
                      || (b == High && f.getMode() == StateVariableFilter::Mode::lowPass);
        // A width term of 0 (before the parameters arrive) would divide by zero.
        const double w = std::max (width, 1e-3);
        memo.width = width;
        if (! sameShape)
        {
            memo.index = index;
            memo.mode = f.getMode();
            memo.A = A;
            memo.q = 0.5 / std::sqrt (A + 1.0);
            f.setAmplitude (A, std::sqrt (A));
        }
        // A cut's damping is the width term; a bell's or shelf's follows from width and gain.
        const double wp = A >= 1.0 ? w : 0.6 * w;
        const double damping = cut ? w : std::max (memo.q * (std::exp2 (wp / 2.0) - std::exp2 (-wp / 2.0)), 1e-3);
        // Only the width moved (a glide on it, or a gain and frequency at rest in their
        // tables): the damping and what depends on it.
        if (sameShape)
            f.setDamping (damping);
        else
            f.setAnalogCoefficient (frequencyTable[(size_t) index], damping);
    }
}

void InsertEQ::process (double* left, double* right, int numSamples)
{
    gatefeed::process (
        gate, left, right, numSamples, [] (double x) { return x; },
        [this, left, right] (int start, int count)
        {
            for (int i = start; i < start + count; ++i)
            {
                smoother.step();
                left[i] = right[i] = 0.0;
            }
        },
        [this, left, right] (int start, int count) { processBands (left + start, right + start, count); });
}

void InsertEQ::processBands (double* left, double* right, int numSamples) noexcept
{
    // While the smoother moves, the coefficients of a stretch of samples are worked out
    // first (they follow the smoother alone, not the signal), then each band runs over the
    // stretch with its own sequence of them: each band's state depends only on its own input
    // and coefficients, so band after band gives the bits of band after band per sample.
    int i = 0;
    bool settled = false;
    while (i < numSamples && ! settled)
    {
        int k = 0;
        for (const int end = std::min (glideChunk, numSamples - i); k < end; ++k)
        {
            smoother.step();
            // Within a run only the smoother moves the coefficients' inputs: after the
            // first sample only bands whose values moved in this step need a look.
            const uint64_t moved = i + k == 0 ? ~uint64_t { 0 } : smoother.movedMask();
            if (moved != 0)
                updateCoefficients (moved);
            // Once nothing moves, the remaining steps change nothing and the coefficients
            // stay as they are for the rest of the run.
            if (smoother.isSettled())
            {
                settled = true;
                break;
            }
            for (int b = 0; b < 4; ++b)
                glide[b][k] = bands[b].getCoefficients();
        }
        if (k > 0)
            for (int b = 0; b < 4; ++b)
                bands[b].process<StateVariableFilter::Form::saturating> (left + i, right + i, k, glide[b]);
        i += k;
    }

    // With fixed coefficients each band's state depends only on its own input sequence,
    // so band after band over the rest of the run gives the same bits.
    if (i < numSamples)
    {
        StateVariableFilter* series[4] = { &bands[0], &bands[1], &bands[2], &bands[3] };
        StateVariableFilter::processSeries<StateVariableFilter::Form::saturating> (series, 4, left + i, right + i,
                                                                                   numSamples - i);
    }
}
} // namespace effects
