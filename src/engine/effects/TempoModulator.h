#pragma once

#include "dsp/SampleRateConstants.h"
#include "dsp/StereoPair.h"
#include "dsp/SameBits.h"

#include <algorithm>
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
    enum class Waveform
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
        const double w = wrappedAngle (phase, phaseOffset);

        const double v = waveform == Waveform::Sine ? (double) (float) sine (w - quarterPi) : waveValue (w);
        phase += increment;
        output = output - (output - v) * outputCoefficient;
        phaseOffset = phaseOffset - (phaseOffset - phaseOffsetTarget) * offsetCoefficient;
        return (double) (float) output;
    }

    struct NothingBeside
    {
        void operator() (int) const noexcept {}
    };
    // n ticks into out: the bits of tick() n times. beside (i) runs next to tick i's sine:
    // the caller's own chain of dependent steps, hidden behind the sines' independent work.
    template <typename Beside = NothingBeside>
    void tickBlock (double* out, int n, Beside beside = {}) noexcept;

    // Everything tick reads or writes is bit for bit the same as in o: ticking this one
    // would give o's results.
    bool ticksLike (const TempoModulator& o) const noexcept
    {
        return waveform == o.waveform && sameBits (phase, o.phase) && sameBits (increment, o.increment)
            && sameBits (phaseOffset, o.phaseOffset) && sameBits (phaseOffsetTarget, o.phaseOffsetTarget)
            && sameBits (offsetCoefficient, o.offsetCoefficient) && sameBits (outputCoefficient, o.outputCoefficient)
            && sameBits (output, o.output) && std::memcmp (&heldValue, &o.heldValue, sizeof heldValue) == 0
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

    // Two sine modulators ticking side by side in the lanes of StereoPairs:
    // each lane takes the steps of tick() in the same order, so a lane's results are the
    // bits its own tick() would give. Holds the running state between load() and store();
    // the rates and targets are taken again with loadRates() whenever they change.
    struct SinePair
    {
        StereoPair phase, phaseOffset, output;
        StereoPair increment, phaseOffsetTarget, offsetCoefficient, outputCoefficient;

        static bool fits (const TempoModulator& a, const TempoModulator& b) noexcept
        {
            return a.waveform == Waveform::Sine && b.waveform == Waveform::Sine;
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
        static simd::Double2 sineArgument (simd::Double2& p, simd::Double2 offset) noexcept;
        bool offsetsRest() const noexcept
        {
            return offsetRests (phaseOffset.left(), phaseOffsetTarget.left(), offsetCoefficient.left())
                && offsetRests (phaseOffset.right(), phaseOffsetTarget.right(), offsetCoefficient.right());
        }
        // n ticks of two pairs, the bits of tick() n times on each: the read phases first,
        // then the sines, then the smoothing, the pairs side by side so that their chains of
        // dependent steps overlap. beside (i) runs next to tick i's sines: the caller's own
        // chain of dependent steps, hidden behind the sines' independent work.
        template <typename Beside = NothingBeside>
        static void tickBoth (SinePair& a, SinePair& b, StereoPair* outA, StereoPair* outB, int n, Beside beside = {}) noexcept;
    };

    // Seeds of the sample-and-hold generator; the owner decides them.
    void setSeed (int32_t a, int32_t b) { seedA = a; seedB = b; }
    void randomStep();

    // The waveform value at phase w (0 .. 2 pi), before inversion.
    double waveValue (double w);

    // simd::sinOfModerate (within 3 ulp; arguments stay within -pi/4 .. 7 pi/4), lane for lane
    // what the sine pairs compute.
    static double sine (double x) noexcept { return simd::sinOfModerate (simd::Double2 (x)).get (0); }

    // The phase wrapped once it passes 2 pi, plus the offset, in 0 .. 2 pi. An offset glides
    // within -2 pi .. 2 pi, so one more wrap keeps the sum in range.
    static double wrappedAngle (double& p, double offset) noexcept
    {
        if (p >= twoPi)
            p = std::fmod (p, twoPi);
        double w = p + offset;
        if (w >= twoPi) w -= twoPi;
        if (w < 0.0) w += twoPi;
        if (w >= twoPi || w < 0.0) w = std::fmod (w + 2.0 * twoPi, twoPi);
        return w;
    }

    // The running state. Setting it by hand places a modulator at a chosen point of its
    // cycle; the owner's rate and offset settings go through the setters above.
    Waveform getWaveform() const noexcept { return waveform; }
    void setWaveform (Waveform w) noexcept { waveform = w; }
    double getFrequency() const noexcept { return frequency; }
    double getPhase() const noexcept { return phase; }
    void setPhase (double radians) noexcept { phase = radians; }
    double getIncrement() const noexcept { return increment; }
    void setIncrement (double radians) noexcept { increment = radians; }
    double getPhaseOffset() const noexcept { return phaseOffset; }
    void setPhaseOffset (double radians) noexcept { phaseOffset = radians; }
    double getPhaseOffsetTarget() const noexcept { return phaseOffsetTarget; }
    // The offset glides towards the target (-2 pi .. 2 pi).
    void setPhaseOffsetTarget (double radians) noexcept { phaseOffsetTarget = radians; }
    void setOffsetCoefficient (double c) noexcept { offsetCoefficient = c; }
    double getOutputCoefficient() const noexcept { return outputCoefficient; }
    void setOutputCoefficient (double c) noexcept { outputCoefficient = c; }
    // Output smoothing before the rate scaling; taken at the next updateRate().
    void setOutputSmoothing (double smoothing) noexcept { outputSmoothing = smoothing; }
    double getOutput() const noexcept { return output; }

private:
    static constexpr double twoPi = 6.283185307179586, quarterPi = 0.7853981633974483;
    // Whether one more glide step would leave the offset with the same bits: it rests for good.
    static bool offsetRests (double offset, double target, double coefficient) noexcept
    {
        return sameBits (offset - (offset - target) * coefficient, offset);
    }
    const SampleRateConstants* rateConstants;
    Waveform waveform = Waveform::Triangle;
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
    bool positionKnown = false;
};
// tick()'s read phase of a pair at phase p (p wrapped back below 2 pi first, lane by lane,
// as the single modulator wraps it), a quarter turn back: the sine's argument.
inline simd::Double2 TempoModulator::SinePair::sineArgument (simd::Double2& p, simd::Double2 offset) noexcept
{
    const simd::Double2 period (twoPi), zero (0.0);
    simd::Double2 w = p + offset;
    w = xsimd::select (w >= period, w - period, w);
    w = xsimd::select (w < zero, w + period, w);
    // A phase to wrap back, or a sum still out of range: the lanes go through wrappedAngle.
    if (xsimd::any ((p >= period) | (w >= period) | (w < zero)))
    {
        alignas (16) double phases[2], offsets[2], angles[2];
        p.store_aligned (phases);
        offset.store_aligned (offsets);
        for (int k = 0; k < 2; ++k)
            angles[k] = wrappedAngle (phases[k], offsets[k]);
        p = simd::Double2::load_aligned (phases);
        w = simd::Double2::load_aligned (angles);
    }
    return w - simd::Double2 (quarterPi);
}

// Inline: the chorus calls it twice a sample.
inline StereoPair TempoModulator::SinePair::tick() noexcept
{
    simd::Double2 p = phase.v;
    const simd::Double2 v = simd::roundToFloat (simd::sinOfModerate (sineArgument (p, phaseOffset.v)));
    phase.v = p + increment.v;
    output.v = output.v - (output.v - v) * outputCoefficient.v;
    phaseOffset.v = phaseOffset.v - (phaseOffset.v - phaseOffsetTarget.v) * offsetCoefficient.v;
    return { simd::roundToFloat (output.v) };
}

template <typename Beside>
void TempoModulator::SinePair::tickBoth (SinePair& a, SinePair& b, StereoPair* outA, StereoPair* outB, int n, Beside beside) noexcept
{
    using simd::Double2;
    constexpr int stretch = 64;
    // Lanes of tick j at 2 j, 2 j + 1: the sines' arguments, then the sines.
    alignas (16) double laneA[2 * stretch], laneB[2 * stretch];
    const bool offsetsRest = a.offsetsRest() && b.offsetsRest();
    for (int from = 0; from < n; from += stretch)
    {
        const int m = std::min (stretch, n - from);
        Double2 pA = a.phase.v, pB = b.phase.v, oA = a.phaseOffset.v, oB = b.phaseOffset.v;
        for (int j = 0; j < m; ++j)
        {
            SinePair::sineArgument (pA, oA).store_aligned (laneA + 2 * j);
            SinePair::sineArgument (pB, oB).store_aligned (laneB + 2 * j);
            pA = pA + a.increment.v;
            pB = pB + b.increment.v;
            if (! offsetsRest)
            {
                oA = oA - (oA - a.phaseOffsetTarget.v) * a.offsetCoefficient.v;
                oB = oB - (oB - b.phaseOffsetTarget.v) * b.offsetCoefficient.v;
            }
        }
        a.phase.v = pA;
        b.phase.v = pB;
        a.phaseOffset.v = oA;
        b.phaseOffset.v = oB;
        // Each sine stands alone: these overlap freely, and with the work beside them.
        for (int j = 0; j < m; ++j)
        {
            simd::sinOfModerate (Double2::load_aligned (laneA + 2 * j)).store_aligned (laneA + 2 * j);
            simd::sinOfModerate (Double2::load_aligned (laneB + 2 * j)).store_aligned (laneB + 2 * j);
            beside (from + j);
        }
        // A sine is 0 or at least 2^-55 in size (its argument is 0 or a double's distance from a
        // multiple of pi), so rounding it through single precision gives roundToFloat's bits,
        // whether the processor flushes subnormals or not.
        for (int k = 0; k < 2 * m; ++k)
        {
            laneA[k] = (double) (float) laneA[k];
            laneB[k] = (double) (float) laneB[k];
        }
        Double2 yA = a.output.v, yB = b.output.v;
        for (int j = 0; j < m; ++j)
        {
            yA = yA - (yA - Double2::load_aligned (laneA + 2 * j)) * a.outputCoefficient.v;
            yB = yB - (yB - Double2::load_aligned (laneB + 2 * j)) * b.outputCoefficient.v;
            outA[from + j] = { simd::roundToFloat (yA) };
            outB[from + j] = { simd::roundToFloat (yB) };
        }
        a.output.v = yA;
        b.output.v = yB;
    }
}

template <typename Beside>
void TempoModulator::tickBlock (double* out, int n, Beside beside) noexcept
{
    if (waveform != Waveform::Sine)
    {
        for (int k = 0; k < n; ++k)
        {
            out[k] = tick();
            beside (k);
        }
        return;
    }
    // The read phases of a stretch first, then their sines two to a register (each lane's
    // result is its own), then the smoothing: each pass keeps tick()'s order of steps, on
    // locals that stay in registers.
    constexpr int stretch = 64;
    double p = phase, offset = phaseOffset, smoothed = output;
    const double step = increment, target = phaseOffsetTarget, offsetStep = offsetCoefficient,
                 outputStep = outputCoefficient;
    alignas (16) double w[stretch], sines[stretch];
    const bool offsetRested = offsetRests (offset, target, offsetStep);
    for (int from = 0; from < n; from += stretch)
    {
        const int m = std::min (stretch, n - from);
        for (int j = 0; j < m; ++j)
        {
            w[j] = wrappedAngle (p, offset) - quarterPi;
            p += step;
            if (! offsetRested)
                offset = offset - (offset - target) * offsetStep;
        }
        if (m % 2 != 0)
            w[m] = 0.0;
        for (int j = 0; j < m; ++j)
        {
            if (j % 2 == 0)
                simd::sinOfModerate (simd::Double2::load_aligned (w + j)).store_aligned (sines + j);
            beside (from + j);
        }
        for (int j = 0; j < m; ++j)
        {
            const double v = (double) (float) sines[j];
            smoothed = smoothed - (smoothed - v) * outputStep;
            out[from + j] = (double) (float) smoothed;
        }
    }
    phase = p;
    phaseOffset = offset;
    output = smoothed;
}
} // namespace effects
