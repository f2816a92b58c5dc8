#pragma once

#include "engine/InsertEffect.h"
#include "dsp/InterpolatedDelayLine.h"
#include "dsp/StateVariableFilter.h"
#include "dsp/ValueSmoother.h"

#include <vector>

namespace effects
{
// The "Delay" insert: a stereo feedback delay with free or tempo-synced time, a resonant
// filter in the feedback path, a stereo spread that delays one side further, a dry/wet law
// and a 10-second tail detector that lets the core skip silent blocks.
class InsertDelay : public InsertEffect
{
public:
    explicit InsertDelay (const SampleRateConstants& constants);

    int getType() const override { return ::InsertDelay; }
    void prepare (const SampleRateConstants& constants, int maximumBlockSize) override;
    void reset() override;
    void parameterChanged (const ParameterReading& reading) override;
    void process (double* left, double* right, int numSamples) override;
    bool hasTail() const override { return active[0] || active[1]; }
    void setTempo (double bpm) override;

    // Applies the free or synced time to both lines.
    void updateDelayTime();

    // Setters in the parameters' converted units.
    void setFeedback (double n) { smoother.setTarget (0, (double) 0.9f * n); }
    void setMix (double n) { smoother.setTarget (1, n); }
    void setFilterCutoff (double hz) { smoother.setTarget (3, hz); }
    void setFilterResonance (double n) { resonance = (double) 0.8f * n + (double) 0.1f; }
    void setFilterType (int type);
    void setSpread (double n);
    void setFreeTime (double ms) { freeTime = 0.001 * ms; updateDelayTime(); }
    void setRateSync (int item);
    void setRateDuration (int item);

    // Largest loop gain the feedback path may reach; the guard keeps the smoothed
    // feedback times the filter's and the interpolator's peak gain at or below it.
    static constexpr double maximumLoopGain = 0.99;
    // Peak magnitude of the feedback filter for its current type and resonance.
    double getFilterPeakGain() const;
    double getInterpolatorPeakGain() const { return interpolatorPeakGain; }

    struct SyncRecord
    {
        double rateFactor = 1.0;
        int unit = 1;
        int noteDivisor = 1;
    };

    bool active[2] { false, false };
    double follower[2] { 0.0, 0.0 };
    double followerDecayTime = 0.0004;
    double followerDecay = 1.0;
    double silenceHold = 10.0;
    double silentTime = 0.0;
    ValueSmoother smoother;   // 0 feedback, 1 mix, 2 spread amount, 3 filter cutoff (Hz)
    StateVariableFilter feedbackFilter;
    double tempo = 120.0;
    SyncRecord syncLeft, syncRight;
    double syncOn = 0.0;
    double spread = 0.0;
    double freeTime = 0.0;
    int spreadRight = 0;
    int filterType = 0;
    InterpolatedDelayLine lineLeft, lineRight;
    std::vector<double> spreadRing;
    int spreadWrite = 0;
    int spreadOffset = 0;
    double feedbackLeft = 0.0, feedbackRight = 0.0;
    double resonance = (double) 0.1f;

private:
    void sizeSpreadRing();
    double interpolatorPeakGain = 1.0;
};
} // namespace effects
