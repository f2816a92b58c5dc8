#pragma once

#include "dsp/SampleRateConstants.h"
#include "dsp/StereoPair.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace effects
{
// Low-frequency modulator with six waveforms, a gliding phase offset and a free or
// tempo-synced rate. The chorus runs four of them; the Filter uses two as its stereo LFO.
class TempoModulator
{
public:
    enum Waveform : int
    {
        Triangle = 0,
        Sine = 2,
        Square = 3,
        RampDown = 5,
        SampleHold = 8,
        HyperTriangle = 9,
    };

    // The rate bookkeeping of a synced modulator: note value, modifier and host tempo.
    struct Clock
    {
        int noteValue = 10;          // "1/16"
        double cyclesPerBeat = 4.0;  // 2^(noteValue - 8)
        int modifier = 0;            // 0 full, 1 dotted, 2 triplet
        double factor = 1.0;
        std::atomic<double> rate { 4.0 };       // cycles per beat x factor
        std::atomic<double> position { 0.0 };  // host position in quarter notes
        double tempo = 120.0;
        std::atomic<bool> changed { false };
    };

    explicit TempoModulator (const SampleRateConstants& rateConstants);

    void prepare();
    void updateRate();

    // Tempo-sync note value k = 0..12 (cycles per beat 2^(k - 8)).
    void setNoteValue (int k);
    // 0 full, 1 dotted (factor 2/3), 2 triplet (factor 1.5).
    void setModifier (int modifier);
    void setSynced (bool shouldSync);
    // Host tempo in bpm; a synced modulator follows it.
    void setTempo (double bpm);
    void setFreeFrequency (double hz) noexcept
    {
        if (hz != freeFrequency)
        {
            freeFrequency = hz;
            updateRate();
        }
    }

    // Re-phases a synced modulator from the host position in quarter notes. A position that
    // has not moved since the last call (stopped transport) leaves the running phase alone.
    void syncToPosition (double ppqPosition);

    // Inline: the chorus and the Filter call it every sample.
    double tick() noexcept
    {
        constexpr double twoPi = 6.283185307179586;
        if (phase >= twoPi)
            phase = std::fmod (phase, twoPi);
        double w = phase + phaseOffset;
        if (w >= twoPi) w -= twoPi;
        if (w < 0.0) w += twoPi;
        // An offset glides within -2 pi .. 2 pi, so one more wrap keeps w in range.
        if (w >= twoPi || w < 0.0) w = std::fmod (w + 2.0 * twoPi, twoPi);

        double v = waveform == Sine ? (double) (float) std::sin (w - 0.7853981633974483) : waveValue (w);
        if (inverted)
            v = -v;

        phase += increment;
        output = output - (output - v) * outputCoefficient;
        phaseOffset = phaseOffset - (phaseOffset - phaseOffsetTarget) * offsetCoefficient;
        return (double) (float) output;
    }

    // Everything tick reads or writes is bit for bit the same as in o: ticking this one
    // would give o's results.
    bool ticksLike (const TempoModulator& o) const noexcept
    {
        auto same = [] (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; };
        return waveform == o.waveform && inverted == o.inverted && same (phase, o.phase) && same (increment, o.increment)
            && same (phaseOffset, o.phaseOffset) && same (phaseOffsetTarget, o.phaseOffsetTarget)
            && same (offsetCoefficient, o.offsetCoefficient) && same (outputCoefficient, o.outputCoefficient)
            && same (output, o.output) && std::memcmp (&heldValue, &o.heldValue, sizeof heldValue) == 0
            && seedA == o.seedA && seedB == o.seedB && inFirstHalf == o.inFirstHalf;
    }

    // Takes over what tick changes from a modulator that ticked like this one.
    void copyTickState (const TempoModulator& o) noexcept
    {
        phase = o.phase;
        phaseOffset = o.phaseOffset;
        output = o.output;
        heldValue = o.heldValue;
        seedA = o.seedA;
        seedB = o.seedB;
        inFirstHalf = o.inFirstHalf;
    }

    // Two sine modulators (not inverted) ticking side by side in the lanes of StereoPairs:
    // each lane takes the steps of tick() in the same order, so a lane's results are the
    // bits its own tick() would give. Holds the running state between load() and store();
    // the rates and targets are taken again with loadRates() whenever they change.
    struct SinePair
    {
        StereoPair phase, phaseOffset, output;
        StereoPair increment, phaseOffsetTarget, offsetCoefficient, outputCoefficient;

        static bool fits (const TempoModulator& a, const TempoModulator& b) noexcept
        {
            return a.waveform == Sine && b.waveform == Sine && ! a.inverted && ! b.inverted;
        }
        void load (const TempoModulator& a, const TempoModulator& b) noexcept
        {
            phase = StereoPair::of (a.phase, b.phase);
            phaseOffset = StereoPair::of (a.phaseOffset, b.phaseOffset);
            output = StereoPair::of (a.output, b.output);
            loadRates (a, b);
        }
        void loadRates (const TempoModulator& a, const TempoModulator& b) noexcept
        {
            increment = StereoPair::of (a.increment, b.increment);
            phaseOffsetTarget = StereoPair::of (a.phaseOffsetTarget, b.phaseOffsetTarget);
            offsetCoefficient = StereoPair::of (a.offsetCoefficient, b.offsetCoefficient);
            outputCoefficient = StereoPair::of (a.outputCoefficient, b.outputCoefficient);
        }
        void store (TempoModulator& a, TempoModulator& b) const noexcept
        {
            a.phase = phase.left();
            b.phase = phase.right();
            a.phaseOffset = phaseOffset.left();
            b.phaseOffset = phaseOffset.right();
            a.output = output.left();
            b.output = output.right();
        }
        StereoPair tick() noexcept;
    };

    // Seeds of the sample-and-hold generator; the owner decides them.
    void setSeed (int32_t a, int32_t b) { seedA = a; seedB = b; }
    void randomStep();

    // The waveform value at phase w (0 .. 2 pi), before inversion.
    double waveValue (double w);

    const SampleRateConstants* rateConstants;
    int waveform = Triangle;
    bool inverted = false;
    double phase = 0.0;
    double increment = 0.0;
    double syncOffsetCycles = 0.0;
    double phaseOffsetTarget = 0.0;
    double phaseOffset = 0.0;
    double offsetCoefficient = 0.0;
    double outputSmoothing = 1.0;
    double outputCoefficient = 1.0;
    double output = 0.0;
    int32_t seedA = 1732584193;
    int32_t seedB = -271733879;
    float heldValue = 0.0f;
    bool inFirstHalf = true;
    bool synced = false;
    double frequency = 0.0;
    double freeFrequency = 0.0;
    Clock clock;

private:
    bool positionKnown = false;
};
// Inline: the chorus calls it twice a sample.
inline StereoPair TempoModulator::SinePair::tick() noexcept
{
    constexpr double twoPi = 6.283185307179586;
#if defined(__SSE2__)
    const __m128d period = _mm_set1_pd (twoPi), zero = _mm_setzero_pd();
    alignas (16) double lane[2];
    __m128d p = phase.v;
    // The rare wraps lane by lane, as tick() takes them.
    if (_mm_movemask_pd (_mm_cmpge_pd (p, period)) != 0)
    {
        _mm_store_pd (lane, p);
        for (double& x : lane)
            if (x >= twoPi)
                x = std::fmod (x, twoPi);
        p = _mm_load_pd (lane);
    }
    __m128d w = _mm_add_pd (p, phaseOffset.v);
    // Each correction picks w or its corrected value per lane.
    __m128d m = _mm_cmpge_pd (w, period);
    w = _mm_or_pd (_mm_andnot_pd (m, w), _mm_and_pd (m, _mm_sub_pd (w, period)));
    m = _mm_cmplt_pd (w, zero);
    w = _mm_or_pd (_mm_andnot_pd (m, w), _mm_and_pd (m, _mm_add_pd (w, period)));
    if (_mm_movemask_pd (_mm_or_pd (_mm_cmpge_pd (w, period), _mm_cmplt_pd (w, zero))) != 0)
    {
        _mm_store_pd (lane, w);
        for (double& x : lane)
            if (x >= twoPi || x < 0.0)
                x = std::fmod (x + 2.0 * twoPi, twoPi);
        w = _mm_load_pd (lane);
    }
    _mm_store_pd (lane, _mm_sub_pd (w, _mm_set1_pd (0.7853981633974483)));
    const __m128d v = _mm_cvtps_pd (_mm_cvtpd_ps (_mm_set_pd (std::sin (lane[1]), std::sin (lane[0]))));
    phase.v = _mm_add_pd (p, increment.v);
    output.v = _mm_sub_pd (output.v, _mm_mul_pd (_mm_sub_pd (output.v, v), outputCoefficient.v));
    phaseOffset.v = _mm_sub_pd (phaseOffset.v, _mm_mul_pd (_mm_sub_pd (phaseOffset.v, phaseOffsetTarget.v), offsetCoefficient.v));
    return { _mm_cvtps_pd (_mm_cvtpd_ps (output.v)) };
#else
    double p[2] { phase.left(), phase.right() }, o[2] { phaseOffset.left(), phaseOffset.right() };
    double out[2] { output.left(), output.right() };
    const double inc[2] { increment.left(), increment.right() }, target[2] { phaseOffsetTarget.left(), phaseOffsetTarget.right() };
    const double oc[2] { offsetCoefficient.left(), offsetCoefficient.right() }, uc[2] { outputCoefficient.left(), outputCoefficient.right() };
    double result[2];
    for (int k = 0; k < 2; ++k)
    {
        if (p[k] >= twoPi)
            p[k] = std::fmod (p[k], twoPi);
        double w = p[k] + o[k];
        if (w >= twoPi) w -= twoPi;
        if (w < 0.0) w += twoPi;
        if (w >= twoPi || w < 0.0) w = std::fmod (w + 2.0 * twoPi, twoPi);
        const double v = (double) (float) std::sin (w - 0.7853981633974483);
        p[k] += inc[k];
        out[k] = out[k] - (out[k] - v) * uc[k];
        o[k] = o[k] - (o[k] - target[k]) * oc[k];
        result[k] = (double) (float) out[k];
    }
    phase = StereoPair::of (p[0], p[1]);
    phaseOffset = StereoPair::of (o[0], o[1]);
    output = StereoPair::of (out[0], out[1]);
    return StereoPair::of (result[0], result[1]);
#endif
}
} // namespace effects
