#pragma once

#include "engine/InsertEffect.h"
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

    static constexpr int lineLength = 6000;   // at rates up to 96 kHz; longer above
    static constexpr int tableSize = 16384;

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
    int length = lineLength;                // samples per line (mirrored: 2 x length)
    // The first and second voice of a channel read the same input: one line per channel.
    std::vector<double> lines[2];
    int writeIndex = 0;
    std::vector<double> prototype, polyphase;
    OnePoleFilter lowCut, highCut;
    double kernelOffset = 0.0;
    double y[4] { 0.0, 0.0, 0.0, 0.0 };

private:
    void setCut (OnePoleFilter& f, double hz);
    void writeLines (double a, double b) noexcept;
    // The 32-tap window and the interpolator row for a read position.
    void tapsFor (const std::vector<double>& line, double position, const double*& source, const double*& row) const noexcept;
    // Reads 1 and 2 of the left line, 3 and 4 of the right one; each sum runs over its
    // taps in order, as a lone read would.
    void readFour (const double (&positions)[4], double (&out)[4]) const noexcept;
    void idle (int numSamples) noexcept;
    // Runs until the activity flags drop; returns the samples taken.
    int processActive (double* left, double* right, int numSamples) noexcept;
};
} // namespace effects
