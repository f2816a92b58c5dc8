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
    // The feedback filter's type item, in the parameter's order.
    enum class FeedbackFilter
    {
        Off = 0,
        LowPass = 1,
        BandPass = 2,
        HighPass = 3,
    };

    explicit InsertDelay (const SampleRateConstants& constants);

    int getType() const override { return ::InsertDelay; }
    void prepare (const SampleRateConstants& constants, int maximumBlockSize) override;
    void reset() override;
    void snapSmoothing() noexcept override { smoother.snap(); }
    void parameterChanged (const ParameterReading& reading) override;
    void process (double* left, double* right, int numSamples) override;
    bool hasTail() const override { return tail.active[0] || tail.active[1]; }
    void setTempo (double bpm) override;

    // Setters in the parameters' converted units.
    void setFeedback (double n) { smoother.setTarget (0, (double) 0.9f * n); }
    void setMix (double n) { smoother.setTarget (1, n); }
    void setFilterCutoff (double hz) { smoother.setTarget (3, hz); }
    void setFilterResonance (double n) { resonance = (double) 0.8f * n + (double) 0.1f; }
    // "Off;Low Pass;Band Pass;High Pass".
    void setFilterType (int item);
    void setSpread (double n);
    void setFreeTime (double ms) { freeTime = 0.001 * ms; updateDelayTime(); }
    // "Triplet;Dotted;Full;Off".
    void setRateSync (int item);
    // "1/4;1/8;1/16;1/32".
    void setRateDuration (int item);

    // Largest loop gain the feedback path may reach; the guard keeps the smoothed
    // feedback times the filter's and the interpolator's peak gain at or below it.
    static constexpr double maximumLoopGain = 0.99;
    // Peak magnitude of the feedback filter for its current type and resonance.
    double getFilterPeakGain() const;
    double getInterpolatorPeakGain() const noexcept { return interpolatorPeakGain; }

    // The line of channel 0 (left) or 1 (right).
    InterpolatedDelayLine& getLine (int channel) noexcept { return channel == 0 ? lineLeft : lineRight; }
    const InterpolatedDelayLine& getLine (int channel) const noexcept { return channel == 0 ? lineLeft : lineRight; }
    // The synced time's factor (1.5 dotted, 2/3 triplet, 1 full), kept while the sync is off.
    double getSyncRateFactor() const noexcept { return sync.rateFactor; }
    // Samples the spread side waits behind the other one, and the room its ring has.
    int getSpreadOffset() const noexcept { return spreadOffset; }
    int getSpreadRingSize() const noexcept { return (int) spreadRing.size(); }

private:
    // What the smoother asks of one sample.
    struct SampleSettings
    {
        double feedback, dryGain, wetGain, cutoff;
        int spreadOffset;
    };
    // Settings that hold for a whole block.
    struct BlockSettings
    {
        double feedbackLimit, nyquistLimit;
        int ringSize;
    };
    static constexpr int chunkSize = 64;

    // Applies the free or synced time to both lines.
    void updateDelayTime();
    void sizeSpreadRing();
    // The smoother's steps over a chunk, into settings[0 .. n).
    void stepSettings (SampleSettings* settings, int n, bool blockStart) noexcept;
    void setFilterCutoffNow (double cutoff) noexcept;
    // The tail detector's state and the spread ring's write position: what finishing samples changes.
    struct Tail
    {
        bool active[2] { false, false };
        double follower[2] { 0.0, 0.0 };
        double silentTime = 0.0;
        int spreadWrite = 0;
    };
    // The spread, the mix and the tail detector for n samples of line outputs.
    void finish (double* left, double* right, const float* readLeft, const float* readRight, const SampleSettings* settings,
                 int n) noexcept;
    // A chunk whose every sample runs (the tail cannot end before its last) and whose line
    // reads all lie behind its writes: the lines read the chunk at once and the filter runs
    // over it. Returns false, having changed nothing, where that does not hold.
    bool processChunk (double* left, double* right, int n, const SampleSettings* settings) noexcept;

    Tail tail;
    double followerDecay = 1.0;
    ValueSmoother smoother;   // 0 feedback, 1 mix, 2 spread amount, 3 filter cutoff (Hz)
    StateVariableFilter feedbackFilter;
    FeedbackFilter filterType = FeedbackFilter::Off;
    double resonance = (double) 0.1f;
    double lastCutoff = 0.0;
    bool cutoffSet = false;   // lastCutoff is this block's

    struct SyncRecord
    {
        double rateFactor = 1.0;
        int noteDivisor = 1;
    };
    SyncRecord sync;
    bool synced = false;
    double tempo = 120.0;
    double spread = 0.0;
    double freeTime = 0.0;
    bool spreadRight = false;
    InterpolatedDelayLine lineLeft, lineRight;
    std::vector<double> spreadRing;
    int spreadOffset = 0;
    double feedbackLeft = 0.0, feedbackRight = 0.0;
    double interpolatorPeakGain = 1.0;
    BlockSettings blockSettings {};
    SampleSettings current {};   // the settings of the last sample stepped
};
} // namespace effects
