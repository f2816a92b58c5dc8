#pragma once

#include "engine/InsertEffect.h"
#include "dsp/InterpolatedDelayLine.h"
#include "dsp/OnePoleFilter.h"
#include "dsp/ValueSmoother.h"
#include "engine/effects/TempoModulator.h"

#include <vector>

namespace effects
{
// The "Chorus" insert: four modulated delay voices, two per channel, read through a
// 512-phase 32-tap windowed-sinc interpolator, behind a low cut and a high cut, with
// feedback, a second-voice level ("fatness"), gain and dry/wet.
class InsertChorus : public InsertEffect
{
public:
    explicit InsertChorus (const SampleRateConstants& constants);

    int getType() const override { return ::InsertChorus; }
    void prepare (const SampleRateConstants& constants, int maximumBlockSize) override;
    void reset() override;
    void parameterChanged (const ParameterReading& reading) override;
    void process (double* left, double* right, int numSamples) override;

    void setRate (double n);
    void setDepth (double n);
    void setOffset (double n);
    void setSpatial (double n);
    void setLowCut (double hz) { setCut (lowCut, hz); }
    void setHighCut (double hz) { setCut (highCut, hz); }

    static constexpr int tableSize = 16384;

    // Read-only views for inspection; the modulators may be re-phased.
    bool isActive (int channel) const noexcept { return active[channel]; }
    int getMaxDelay() const noexcept { return maxDelay; }
    const ValueSmoother& getSmoother() const noexcept { return smoother; }
    const BasicInterpolatedDelayLine<double>& getLine (int channel) const noexcept { return lines[channel]; }
    const TempoModulator& getModulator (int i) const noexcept { return modulators[i]; }
    TempoModulator& getModulator (int i) noexcept { return modulators[i]; }

private:
    bool active[2] { false, false };
    double follower[2] { 0.0, 0.0 };
    double followerDecayTime = 0.0004;
    double followerDecay = 1.0;
    double silentTime = 0.0;
    // 0/1 rates A/B (Hz), 2/3 spatial, 4/5 depth, 6/7 offset, 8 first-voice level,
    // 9 fatness, 10 feedback, 11 mix, 12 gain.
    ValueSmoother smoother;
    TempoModulator modulators[4];
    int maxDelay = 0;
    // The first and second voice of a channel read the same input: one line per channel, in
    // double precision (feedback up to 0.9 and +24 dB of gain).
    BasicInterpolatedDelayLine<double> lines[2];
    std::vector<double> prototype, polyphase;
    OnePoleFilter lowCut, highCut;
    double kernelOffset = 0.0;
    double y[4] { 0.0, 0.0, 0.0, 0.0 };

    void setCut (OnePoleFilter& f, double hz);
    void trackActivity (double outL, double outR) noexcept;
    // Reads 1 and 2 of the left line, 3 and 4 of the right one, at delays behind the sample
    // just written.
    void readFour (const double (&delays)[4]) noexcept;
    void idle (int numSamples) noexcept;
    // Runs until the activity flags drop; returns the samples taken.
    int processActive (double* left, double* right, int numSamples) noexcept;
};
} // namespace effects
