#pragma once

#include "engine/LevelMeter.h"
#include "engine/Oversampling.h"
#include "engine/ParameterReading.h"
#include "dsp/SampleRateConstants.h"
#include "dsp/CompensationDelay.h"
#include "dsp/GainMath.h"
#include "dsp/HalfBandStage.h"
#include "dsp/LookAheadCompressor.h"
#include "dsp/LookupTable.h"
#include "dsp/MeterScale.h"
#include "dsp/StereoPair.h"
#include "dsp/ValueSmoother.h"

#include <cmath>
#include <limits>
#include <vector>

// The master bus limiter: a look-ahead peak limiter with a soft knee and a twice
// averaged gain-reduction envelope; the make-up is minus the threshold.
class LookAheadLimiter
{
public:
    explicit LookAheadLimiter (const SampleRateConstants& constants);

    void prepare (int minimumCapacity);
    void process (double* left, double* right, int numSamples) noexcept;
    void setThreshold (double dB) noexcept { thresholdTarget = dB; makeUpTarget = -dB; }
    void snapSmoothing() noexcept
    {
        thresholdCurrent = thresholdTarget;
        makeUpCurrent = makeUpTarget;
    }
    void setAttack (double ms) noexcept;
    void setRelease (double ms) noexcept;

    int getLookAheadSamples() const noexcept { return lookAhead; }
    // The gain-reduction envelope is averaged twice over this many samples (twice the half).
    int getWindow() const noexcept { return window; }
    int getHalfWindow() const noexcept { return halfWindow; }

    // Each sample's level over its threshold in dB through the soft knee, for n samples (an
    // odd n reads one padding entry of left, right and thresholds). Pairs of levels below
    // quiet skip the decibels: quiet = 0 computes every pair. thresholds and overs are
    // 16-byte aligned.
    static void findOvershoots (const double* left, const double* right, const double* thresholds, double quiet,
                                double kneeDb, double sharpness, double* overs, int n) noexcept;
    // A level below which every threshold from this one up leaves the knee at exactly 0 (0
    // for thresholds below -300 dB, where that would not hold for the quietest levels).
    static double quietLevelFor (double threshold, double kneeDb, double sharpness) noexcept;
    // The gain-reduction envelope of n overshoots and its second average; a settled envelope
    // repeats the last average without the sums. Returns whether all n were taken so.
    bool runEnvelope (const double* overs, double* averages, int n) noexcept;

private:
    static constexpr int settleSteps = 3 * 128;
    const SampleRateConstants& rateConstants;
    int capacity = 2000, ringLength = 1000;
    std::vector<double> delayLeft, delayRight;
    int writePosition = 0;
    int lookAhead = 0;
    // The envelope (even entries) and its first average (odd entries), interleaved so that
    // both window sums run in the lanes of one StereoPair; each half of the ring mirrors
    // the other (entries k and k + 128).
    alignas (16) double history[2 * 257] {};
    int historyPosition = 0;
    int halfWindow = 10, window = 20;
    double windowScale = 0.05;
    static constexpr double kneeSharpness = 10.5, kneeWidth = 1.0 / 10.5;
    double inverseRatio = 0.0;
    double attackMs = 1.0, releaseMs = 100.0;
    double attackCoefficient = 0.0, releaseCoefficient = 0.0;
    double envelope = 0.0;
    int steadySteps = 0;   // samples the envelope has kept its bits, up to settleSteps
    double lastAverage = 0.0;
    double thresholdTarget = 0.0, thresholdCurrent = 0.0;
    double makeUpTarget = 0.0, makeUpCurrent = 0.0;

    // f (x) for a settled argument: the last argument and its value, reused while it repeats.
    template <double (*f) (double)>
    struct LastValue
    {
        double x = std::numeric_limits<double>::quiet_NaN(), y = 0.0;
        double operator() (double newX) noexcept
        {
            if (! (newX == x))
            {
                x = newX;
                y = f (newX);
            }
            return y;
        }
    };
    static double powerOfTen (double x) noexcept { return gain_math::powerOfTen (simd::Double2 (x)).get (0); }
    // The knee is fixed, so the threshold alone decides the quiet level.
    static double quietLevelOf (double threshold) noexcept { return quietLevelFor (threshold, kneeWidth, kneeSharpness); }
    LastValue<powerOfTen> makeUpPower;
    // quietLevelFor () of the lowest threshold of a chunk.
    LastValue<quietLevelOf> quietLevel;

    static constexpr int chunkSize = 64;
    void processChunk (double* left, double* right, int n) noexcept;
    bool advanceSmoothing (double* thresholds, double* makeUpDbs, int n) noexcept;
    void runDelay (const double* left, const double* right, double* delayedLeft, double* delayedRight, int n) noexcept;
    void updateWindow() noexcept;
};

// Last step of the core: three-band compressor, limiter, output volume and the soft
// clipper oversampled by "Processing Quality"; five meters.
class MasterOutputStage
{
public:
    enum { OutputGain = 0, Split1, Split2, MakeUp1, MakeUp2, MakeUp3 };
    // "Processing Quality": the soft clipper runs at 1, 4, 8 or 16 times the rate.
    enum class Quality { Draft, Normal, High, Ultra };
    static constexpr int bypassCapacity = 1000;

    explicit MasterOutputStage (const SampleRateConstants& constants);

    void prepare (int blockSize);
    void process (double* left, double* right, int numSamples) noexcept;

    // Ids 57-87 and 275. Returns true when the reported latency may have changed.
    bool setParameter (const ParameterReading& p);

    int getLatencySamples() const noexcept
    {
        return (mbActive ? bandCompressors[0].getLookAheadSamples() : 0) + (limiterActive ? limiter.getLookAheadSamples() : 0);
    }

    // The smoothed values jump to their targets.
    void snapSmoothing() noexcept
    {
        smoother.snap();
        limiter.snapSmoothing();
    }

    Quality getQuality() const noexcept { return quality; }
    bool isMultibandActive() const noexcept { return mbActive; }
    bool isLimiterActive() const noexcept { return limiterActive; }
    // Meters 0 and 1 the output (left, right), 2-4 each band's gain reduction.
    static constexpr int numMeters = 5;
    const LevelMeter& getMeter (int index) const noexcept { return meters[index]; }
    const LookAheadLimiter& getLimiter() const noexcept { return limiter; }
    const LookAheadCompressor& getBandCompressor (int band) const noexcept { return bandCompressors[band]; }
    const CompensationDelay& getBypassDelay (int band) const noexcept { return bypassDelays[band]; }

private:

    // Six one-pole sections in cascade, left and right in the lanes of StereoPairs.
    struct Chain
    {
        double requested = -1.0;   // the argument of the last design (redone when it moves)
        double frequency = -1.0;
        double G = 0.0;
        StereoPair state[6] { StereoPair::zero(), StereoPair::zero(), StereoPair::zero(),
                              StereoPair::zero(), StereoPair::zero(), StereoPair::zero() };
        void design (double f, double fs, double T) noexcept;
        void designIfMoved (double f, double fs, double T) noexcept
        {
            if (f != requested)
            {
                requested = f;
                design (f, fs, T);
            }
        }
        // Both sub-samples of one input through sections [from, to), section by section
        // (first before second).
        void lowPass (StereoPair& first, StereoPair& second, int from = 0, int to = 6) noexcept;
        void highPass (StereoPair& first, StereoPair& second, int from = 0, int to = 6) noexcept;
    };

    const SampleRateConstants& rateConstants;
    MeterScale outputScale { 6.0 }, reductionScale { 0.0 };
    LookAheadCompressor bandCompressors[3];
    CompensationDelay bypassDelays[3] { CompensationDelay (bypassCapacity), CompensationDelay (bypassCapacity), CompensationDelay (bypassCapacity) };
    StereoHalfBandStage upSampler;
    StereoHalfBandStage downSamplers[3];
    bool mbActive = false;
    bool bandEnabled[3] {};
    bool bandSolo[3] {};
    Chain lowBandLow, midBandLow, midBandHigh, highBandHigh;
    ValueSmoother smoother;
    LookAheadLimiter limiter;
    const LookupTable& clipTable;
    Quality quality = Quality::Draft;
    SoftClip<double>::OverdriveStereo4x clip4x;
    SoftClip<double>::OverdriveStereo8x clip8x;
    SoftClip<double>::OverdriveStereo16x clip16x;
    bool softClip = false;
    bool limiterActive = false;
    LevelMeter meters[numMeters];

    void processBands (double* left, double* right, int numSamples, bool anySolo) noexcept;
    bool applySmoothed (int id, double& value, bool rests, double* left, double* right, int n) noexcept;
    double bandLookAheadSeconds = 0.0;
};
