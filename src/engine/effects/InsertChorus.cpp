#include "engine/effects/InsertChorus.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace effects
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double activityThreshold = 1.5258699932019226e-05;
// Longer than the deepest read at every rate: 30 ms and the kernel offset's 0.36 ms.
constexpr float lineSeconds = 0.032f;
} // namespace

InsertChorus::InsertChorus (const SampleRateConstants& constants)
    : InsertEffect (constants),
      smoother (constants, 13),
      modulators { TempoModulator (constants), TempoModulator (constants), TempoModulator (constants), TempoModulator (constants) },
      lines { { constants, lineSeconds, false }, { constants, lineSeconds, false } },
      lowCut (constants),
      highCut (constants)
{
    prototype.resize (tableSize);
    for (int i = 0; i < tableSize; ++i)
    {
        const double x = i - 8191.5;
        double q = std::sin (x * (pi / 512.0)) * (512.0 / pi) / x;
        q *= 0.42 - 0.5 * std::cos (i * 2.0 * pi / 16383.0) + 0.08 * std::cos (i * 4.0 * pi / 16383.0);
        prototype[(size_t) i] = q;
    }
    polyphase.resize (tableSize);
    for (int p = 0; p < 512; ++p)
        for (int t = 0; t < 32; ++t)
            polyphase[(size_t) (32 * p + 31 - t)] = prototype[(size_t) (p + 512 * t)];
    for (auto& line : lines)
        line.setTable (polyphase.data(), 32, 512);

    for (auto& m : modulators)
        m.setWaveform (TempoModulator::Waveform::Sine);

    const double initial[13] { 0.0736007418919118, 0.15662697393288086, 1.0, 0.0, (double) 0.316f, (double) 0.964f,
                               (double) 0.278f, (double) 0.19f, 1.0, 0.0, 0.0, 0.0, 0.0 };
    for (int i = 0; i < 13; ++i)
        smoother.setTarget (i, initial[i]);
    lowCut.setNominalFrequency (-1.0);
    highCut.setNominalFrequency (-1.0);
    prepare (constants, 0);
}

void InsertChorus::prepare (const SampleRateConstants&, int)
{
    followerDecay = 1.0 - rateConstants.slowCoefficientScale * followerDecayTime;
    const double fs = rateConstants.sampleRate > 0.0 ? rateConstants.sampleRate : 44100.0;
    maxDelay = (int) (fs * 0.03 - rateConstants.rateRatio * 32.0);
    kernelOffset = fs * (16.0 / 44100.0) - 16.0;
    for (auto& line : lines)
        line.prepare();

    smoother.updateCoefficient();
    smoother.snap();
    for (auto& m : modulators)
    {
        m.prepare();
        m.randomStep();
    }
    y[0] = y[1] = y[2] = y[3] = 0.0;
    for (auto* f : { &lowCut, &highCut })
    {
        const double hz = f->getFrequency();
        f->setNominalFrequency (-1.0);
        setCut (*f, hz < 0.0 ? (f == &lowCut ? 0.001 : rateConstants.nyquistFrequency) : hz);
    }
}

void InsertChorus::reset()
{
    for (auto& line : lines)
        line.clear();
    y[0] = y[1] = y[2] = y[3] = 0.0;
    lowCut.reset();
    highCut.reset();
    smoother.snap();
}

void InsertChorus::setCut (OnePoleFilter& f, double hz)
{
    if (hz == f.getFrequency())
        return;
    const double limited = hz < 0.001 ? 0.001 : std::min (hz, rateConstants.nyquistFrequency);
    f.setFrequency (limited);
    f.setNominalFrequency (hz);
}

void InsertChorus::setRate (double n)
{
    smoother.setTarget (0, std::exp ((double) 0.9f * n * 7.367528706904771) * 0.01263019463426548 - 0.00263019462995602);
    smoother.setTarget (1, std::exp (n * 7.367528706904771) * 0.01263019463426548 - 0.00263019462995602);
}

void InsertChorus::setDepth (double n)
{
    smoother.setTarget (4, (double) (0.6666f * (float) n));
    smoother.setTarget (5, n);
}

void InsertChorus::setOffset (double n)
{
    smoother.setTarget (6, (double) (0.6666f * (float) n));
    smoother.setTarget (7, n);
}

void InsertChorus::setSpatial (double n)
{
    if (n == 0.0)
    {
        modulators[1].setPhase (modulators[0].getPhase());
        modulators[3].setPhase (modulators[2].getPhase());
    }
    smoother.setTarget (2, n);
    smoother.setTarget (3, n);
}

void InsertChorus::parameterChanged (const ParameterReading& r)
{
    switch (r.row)
    {
        case 1: setOffset (r.normalised); break;
        case 2: setDepth (r.normalised); break;
        case 3: setRate (r.normalised); break;
        case 4: smoother.setTarget (9, r.normalised); break;
        case 5: smoother.setTarget (10, 0.9 * r.normalised); break;
        case 6: setSpatial (r.normalised); break;
        case 7: setLowCut (r.value); break;
        case 8: setHighCut (r.value); break;
        case 9: smoother.setTarget (12, std::pow (10.0, r.value / 20.0)); break;
        case 10: smoother.setTarget (11, r.normalised); break;
        default: break;
    }
}

namespace
{
// std::max (0.0, x) in each lane: x when 0 < x, else 0 (also for NaN and -0).
inline StereoPair nonNegative (StereoPair x) noexcept
{
    return { xsimd::max (x.v, simd::Double2 (0.0)) };
}
} // namespace

void InsertChorus::readFour (const double (&delays)[4]) noexcept
{
    // Below 44.1 kHz the kernel offset is negative: the window never reads ahead of the
    // newest sample.
    const double at[4] { std::max (delays[0], 0.0), std::max (delays[1], 0.0), std::max (delays[2], 0.0), std::max (delays[3], 0.0) };
    lines[0].readEach (at, y, 2);
    lines[1].readEach (at + 2, y + 2, 2);
}

// The output keeps a channel active; both followers decaying below the threshold end it.
void InsertChorus::trackActivity (double outL, double outR) noexcept
{
    if (std::abs (outL) > activityThreshold) { active[0] = true; follower[0] = 1.0; silentTime = 0.0; }
    if (std::abs (outR) > activityThreshold) { active[1] = true; follower[1] = 1.0; silentTime = 0.0; }
    follower[0] *= followerDecay;
    follower[1] *= followerDecay;
    if (follower[0] < activityThreshold && follower[1] < activityThreshold)
    {
        silentTime += rateConstants.sampleTime;
        active[0] = active[1] = false;
    }
}

// Whether the chorus works is decided sample by sample, so the result does not depend on
// how the audio is split into blocks.
void InsertChorus::process (double* left, double* right, int numSamples)
{
    for (int i = 0; i < numSamples;)
    {
        if (! active[0] && ! active[1])
        {
            int j = i;
            while (j < numSamples && ! (std::abs (left[j]) > activityThreshold) && ! (std::abs (right[j]) > activityThreshold))
                ++j;
            if (j > i)
                idle (j - i);
            i = j;
            if (i == numSamples)
                return;
        }
        i += processActive (left + i, right + i, numSamples - i);
    }
}

// Inactive: the buffers, under the threshold, pass untouched while zeros go into the lines.
void InsertChorus::idle (int numSamples) noexcept
{
    y[0] = y[1] = y[2] = y[3] = 0.0;
    lowCut.reset();
    highCut.reset();
    for (auto& line : lines)
        line.writeZeros (numSamples);
}

int InsertChorus::processActive (double* left, double* right, int numSamples) noexcept
{
    auto& s = smoother;
    double feedback = 0.0, depthA = 0.0, depthB = 0.0, offsetA = 0.0, offsetB = 0.0;
    double gain = 0.0, first = 0.0, second = 0.0, mix = 0.0;
    // Modulators 1 and 2 (rate A) tick side by side, as do 3 and 4 (rate B); their running
    // state stays in the pairs for the block.
    const bool paired = TempoModulator::SinePair::fits (modulators[0], modulators[1])
                     && TempoModulator::SinePair::fits (modulators[2], modulators[3]);
    TempoModulator::SinePair rateA {}, rateB {};
    if (paired)
    {
        rateA.load (modulators[0], modulators[1]);
        rateB.load (modulators[2], modulators[3]);
    }
    int i = 0;
    while (i < numSamples)
    {
        const double inL = left[i], inR = right[i];
        if (std::abs (inL) > activityThreshold) { active[0] = true; follower[0] = 1.0; silentTime = 0.0; }
        if (std::abs (inR) > activityThreshold) { active[1] = true; follower[1] = 1.0; silentTime = 0.0; }
        s.step();
        // Within a run only the smoother moves these: after the run's first sample
        // only what moved in this step is taken again.
        const uint64_t moved = i == 0 ? ~uint64_t { 0 } : s.movedMask();
        if (moved != 0)
        {
            if ((moved & 0x3u) != 0)
            {
                modulators[0].setFreeFrequency (s.get (0));
                modulators[1].setFreeFrequency (s.get (0));
                modulators[2].setFreeFrequency (s.get (1));
                modulators[3].setFreeFrequency (s.get (1));
            }
            if ((moved & 0xcu) != 0)
            {
                modulators[1].setPhaseOffsetTarget (s.get (2) * pi);
                modulators[3].setPhaseOffsetTarget (s.get (3) * pi);
            }
            if (paired && (moved & 0xfu) != 0)
            {
                rateA.loadRates (modulators[0], modulators[1]);
                rateB.loadRates (modulators[2], modulators[3]);
            }
            depthA = s.get (4);
            depthB = s.get (5);
            offsetA = s.get (6);
            offsetB = s.get (7);
            first = s.get (8);
            second = s.get (9);
            feedback = s.get (10);
            mix = s.get (11);
            gain = s.get (12);
        }

        const double lowL = lowCut.processLowPass (0, inL);
        const double zL = highCut.processLowPass (0, inL - lowL);
        const double lowR = lowCut.processLowPass (1, inR);
        const double zR = highCut.processLowPass (1, inR - lowR);

        lines[0].write (zL + feedback * y[0]);
        lines[1].write (zR + feedback * y[2]);

        if (paired)
        {
            // Lanes: (read 1, read 3) from rate A, (read 2, read 4) from rate B.
            const StereoPair half = StereoPair::both (0.5), one = StereoPair::both (1.0);
            const StereoPair uA = nonNegative ((rateA.tick() + one) * half);
            const StereoPair uB = nonNegative ((rateB.tick() + one) * half);
            const StereoPair delay = StereoPair::both ((double) maxDelay), k = StereoPair::both (kernelOffset);
            const StereoPair dA = half * (StereoPair::both (depthA) * uA + StereoPair::both (offsetA)) * delay + k;
            const StereoPair dB = half * (StereoPair::both (depthB) * uB + StereoPair::both (offsetB)) * delay + k;
            readFour ({ dA.left(), dB.left(), dA.right(), dB.right() });
        }
        else
        {
            double u[4];
            for (int k = 0; k < 4; ++k)
                u[k] = std::max (0.0, (modulators[k].tick() + 1.0) * 0.5);
            const double d1 = 0.5 * (depthA * u[0] + offsetA) * maxDelay + kernelOffset;
            const double d3 = 0.5 * (depthA * u[1] + offsetA) * maxDelay + kernelOffset;
            const double d2 = 0.5 * (depthB * u[2] + offsetB) * maxDelay + kernelOffset;
            const double d4 = 0.5 * (depthB * u[3] + offsetB) * maxDelay + kernelOffset;
            readFour ({ d1, d2, d3, d4 });
        }

        const double wetL = (first * y[0] + second * y[1]) * gain;
        const double wetR = (first * y[2] + second * y[3]) * gain;
        const double outL = inL + (wetL - inL) * mix;
        const double outR = inR + (wetR - inR) * mix;

        trackActivity (outL, outR);

        left[i] = outL;
        right[i] = outR;
        ++i;
        if (! active[0] && ! active[1])
            break;
    }
    if (paired)
    {
        rateA.store (modulators[0], modulators[1]);
        rateB.store (modulators[2], modulators[3]);
    }
    return i;
}
} // namespace effects
