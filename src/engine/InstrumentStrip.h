#pragma once

#include "engine/LevelMeter.h"
#include "engine/ParameterReading.h"
#include "dsp/CompensationDelay.h"
#include "dsp/HalfBandStage.h"
#include "dsp/InterpolatedDelayLine.h"
#include "dsp/LookAheadCompressor.h"
#include "dsp/MeterScale.h"
#include "dsp/SignalActivityGate.h"
#include "dsp/StateVariableFilter.h"
#include "dsp/ValueSmoother.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

class DrumMachineInstrument;

// The channel strip of one instrument or trigger output: mono voice in, main and send
// stereo pairs out, through filter/EQ at twice the rate, look-ahead compressor, level,
// send, stereo spread, panning and meters.
class InstrumentStrip
{
public:
    // Where the main (and send) output goes; the order is the parameter's item order.
    enum class Route { Bus2, Bus1, Master };
    enum class LookAhead { FiveMs, OneMs, Off };

    // Smoothed values.
    enum { LoCutFreq = 0, HiCutFreq, CutDamping, Peak1Freq, Peak1Width, Peak1Gain,
           Peak2Freq, Peak2Width, Peak2Gain, Pan, Level, SendPan, SendGain, numSmoothed };

    static constexpr int alignCapacity = 979;
    // The spread lines' fixed delay: the read window centred on the newest reachable sample.
    static constexpr int spreadLatency = InterpolatedDelayLine::windowCentre;
    static constexpr float spreadLineSeconds = 0.0055f;   // +-5 ms spread with room for the window

    // What readTicks gives for a resting line whose table row at its delay is one large
    // coefficient among others that are negligible for the block's samples: each output is
    // that coefficient times the delayed sample, which is exactly the window's sum when the
    // others' products are too small to round it. Returns false (out may be written) when
    // that cannot be shown (zeros, a wide range of levels, a value that is not finite) or
    // for a window readTicks would refuse.
    static bool readRestingAsCopy (const InterpolatedDelayLine& line, const float* x, int n, double* out) noexcept;

    explicit InstrumentStrip (DrumMachineInstrument& owner, const SampleRateConstants& constants);

    void setBlockSize (int n);
    void prepare();   // rate-dependent parts (after a rate change)
    void reset();     // signal state cleared (before preset loads)
    void snapSmoothedValues() noexcept
    {
        smoother.snap();
        unseenValues = ~uint64_t { 0 };
    }
    void process (int n) noexcept;

    // Strip row m (0..31) of the "FX Chain" group. Returns true when the row asks the
    // core for a path or look-ahead update (route, slots, compressor, look-ahead).
    bool setParameter (int m, const ParameterReading& p);

    int getOwnLookAhead() const noexcept { return compressorActive ? compressor.getLookAheadSamples() : 0; }

    juce::AudioBuffer<double> busOutput, sendOutput, masterOutput, directOutput;
    enum Output { BusOutput = 1, SendOutput = 2, MasterOutput = 4, DirectOutput = 8, allOutputs = 15 };
    // The outputs anyone reads (Output flags); only these are written. Outputs that stop
    // being read are cleared once.
    void setOutputsRead (int outputs) noexcept;
    int getOutputsRead() const noexcept { return outputsRead; }
    // Leading samples known to hold +0: of the main outputs (bus, master and direct carry
    // the same values) and of the send output. Writes of silence skip them and a reader
    // may skip adding them. Whoever else writes an output sets its count to 0.
    int mainZeroSamples = 0, sendZeroSamples = 0;

    // Where the strip's main and send outputs go, and the slot of that bus they enter before.
    Route getRoute() const noexcept { return route; }
    Route getSendRoute() const noexcept { return sendRoute; }
    int getBusSlot() const noexcept { return busSlot; }
    int getSendSlot() const noexcept { return sendSlot; }
    LookAhead getLookAheadMode() const noexcept { return lookAheadMode; }

    // Whether the strip's outputs reach the mix; set from any thread.
    void setMixEnabled (bool enabled) noexcept { mixEnabled.store (enabled); }
    bool isMixEnabled() const noexcept { return mixEnabled.load (std::memory_order_relaxed); }

    // A switched-off strip passes its input through to the outputs unprocessed.
    void setProcessingEnabled (bool enabled) noexcept { processingEnabled = enabled; }
    bool isProcessingEnabled() const noexcept { return processingEnabled; }

    // The delay that lines the strip up with the longest look-ahead; it runs only while active.
    void setAlignment (int delay, bool active) noexcept
    {
        alignDelay.setDelay (delay);
        alignActive = active;
    }
    void clearAlignment() noexcept
    {
        alignDelay.clearDelay();
        alignActive = false;
    }
    int getAlignmentDelay() const noexcept { return alignDelay.getDelay(); }
    bool isAlignmentActive() const noexcept { return alignActive; }

    bool isGateActive() const noexcept { return gate.isActive(); }
    const LevelMeter& getMainMeter() const noexcept { return mainMeter; }
    const LevelMeter& getSendMeter() const noexcept { return sendMeter; }

    // The settings the parameters left, for checks.
    bool isFilterEqActive() const noexcept { return filterEqActive; }
    bool isLoCutActive() const noexcept { return loCutActive; }
    bool isHiCutActive() const noexcept { return hiCutActive; }
    bool isPeak1Active() const noexcept { return peak1Active; }
    bool isPeak2Active() const noexcept { return peak2Active; }
    bool isCompressorActive() const noexcept { return compressorActive; }
    bool isCompressorPreEq() const noexcept { return compressorPreEq; }
    bool isSendPreLevel() const noexcept { return sendPreLevel; }
    double getSpreadSamples() const noexcept { return spreadSamples; }
    double getSendSpreadSamples() const noexcept { return sendSpreadSamples; }
    const LookAheadCompressor& getCompressor() const noexcept { return compressor; }
    const ValueSmoother& getSmoother() const noexcept { return smoother; }

private:
    Route route = Route::Master;
    Route sendRoute = Route::Bus1;
    int busSlot = 1, sendSlot = 1;
    std::atomic<bool> mixEnabled { true };
    CompensationDelay alignDelay { alignCapacity, CompensationDelay::Feed::uniform };
    LookAhead lookAheadMode = LookAhead::Off;
    DrumMachineInstrument* owner;
    const SampleRateConstants* rateConstants;
    bool filterEqActive = false, loCutActive = false, hiCutActive = false, peak1Active = false, peak2Active = false;
    bool compressorActive = false;
    bool alignActive = false;
    bool compressorPreEq = false;
    bool sendPreLevel = false;
    bool processingEnabled = true;
    SignalActivityGate gate;
    HalfBandStage upSampler, downSampler;
    StateVariableFilter loCut, hiCut, peak1, peak2;
    LookAheadCompressor compressor;
    ValueSmoother smoother;
    double spreadSamples = 0.0, sendSpreadSamples = 0.0;
    double spreadMs = 0.0, sendSpreadMs = 0.0;   // kept so a rate change keeps the time
    InterpolatedDelayLine mainLeft, mainRight, sendLeft, sendRight;
    MeterScale meterScale { 6.0 };
    LevelMeter mainMeter, sendMeter;
    // The last inputs of a bell and what they gave: pow and sqrt run only when they change.
    struct PeakMemo
    {
        double freq = -1.0, width = 0.0, gainDb = 0.0;
        int stages = -1;
        double a = 1.0, shelf = 1.0, damping = 0.0;
    };
    PeakMemo peakMemo[2];
    // The filter coefficients were last computed from settled smoother values and no
    // parameter, rate or reset has touched the strip since: they would come out the same.
    bool coefficientsFresh = false;
    // Smoothed values that may differ from the ones the filter coefficients were last
    // computed from (bit per value): the values that moved in a step since, or all of them
    // after a parameter, snap, rate change or reset. A band none of whose values is among
    // them would get the same coefficients again.
    uint64_t unseenValues = ~uint64_t { 0 };
    static constexpr uint64_t valueBit (int i) noexcept { return uint64_t { 1 } << i; }

    // Zeros written in a row into each spread line (main left/right, send left/right).
    // Once a line holds nothing but zeros, a zero in gives exactly zero out whatever the
    // write position, so the interpolator is skipped; only the delay glide goes on.
    int zeroRun[4] {};
    float tickLine (InterpolatedDelayLine& line, int& run, float x) noexcept
    {
        if (x == 0.0f)
        {
            if (run > line.getLength() + line.getTaps())
            {
                line.glide (1);
                return 0.0f;
            }
            ++run;
        }
        else
            run = 0;
        return line.tick (x);
    }

    // A left/right pair fed the same sample: when the lines are twins (no spread), the
    // right line only records the sample and repeats the left result.
    void tickPair (InterpolatedDelayLine& left, InterpolatedDelayLine& right, int* runs, float x,
                   double& outLeft, double& outRight) noexcept
    {
        if (! left.isTwinOf (right))
        {
            outLeft = tickLine (left, runs[0], x);
            outRight = tickLine (right, runs[1], x);
            return;
        }
        const bool skipsRead = x == 0.0f && runs[1] > right.getLength() + right.getTaps();
        outLeft = tickLine (left, runs[0], x);
        if (skipsRead)
            right.glide (1);
        else
        {
            runs[1] = x == 0.0f ? runs[1] + 1 : 0;
            right.tickWithoutRead (x);
        }
        outRight = outLeft;
    }

    int outputsRead = allOutputs;

    // The outputs of one call; null where nobody reads them (the direct pair is always read).
    struct OutputPointers
    {
        double *busLeft, *busRight, *sendLeft, *sendRight, *masterLeft, *masterRight, *directLeft, *directRight;
    };
    OutputPointers outputPointers() noexcept;
    // Whether any finite input sample of the call would open the gate.
    static bool crossesGate (const double* in, int n) noexcept;
    // A resting strip over a call: silence out, only the smoother moves.
    void rest (const OutputPointers& out, int n) noexcept;
    // The per-sample path, handing settled stretches to processBlock.
    void processSamples (const OutputPointers& out, int n) noexcept;
    void writeSilentSample (const OutputPointers& out, int i) noexcept;
    // One sample through compressor, filter/EQ and alignment, in the order the settings ask.
    double processChainSample (double t) noexcept;

    // Block scratch: the sanitised input, the signal through the chain, the spread lines'
    // inputs and outputs, a line's history followed by its new samples.
    std::vector<double> blockInput, blockSignal, spreadOutput;
    std::vector<float> spreadInput, spreadHistory;
    std::vector<int> spreadPlaces;   // runs of a block's samples read alike: start, the window's newest sample back, the phase
    std::vector<float> spreadDelays; // a gliding line's delay per sample of a block
    std::vector<double> pendingPans; // per waiting sample: main left/right, send left/right
    // The output stage of waiting samples [from, from + m) of the per-sample path.
    void finishPending (int from, int m) noexcept;
    void spreadAndStore (int from, const float* mainIn, const float* sendIn, int m, const double* pans, int panStride) noexcept;
    void sizeSpreadHistory();

    // A spread line over a block of inputs when its read windows stay in the last `length`
    // samples: returns false, having changed nothing, otherwise.
    // Without `read` it only records (the twin of a line just read).
    bool spreadLineBlock (InterpolatedDelayLine& line, int& run, const float* x, int m, double* out, bool read) noexcept;
    // tickPair over a block. Returns true, writing no outputs, when both lines are
    // silent through it (every output sample +0).
    bool spreadPairBlock (InterpolatedDelayLine& left, InterpolatedDelayLine& right, int* runs, const float* x, int m,
                          double* outLeft, double* outRight) noexcept;

    // With settled values, samples [from, to) can run stage by stage as long as the gate
    // stays open whatever the signal: how many samples from `from` its level cannot
    // decay below the threshold (at most up to n).
    int blockLength (int from, int n) const noexcept;
    void processBlock (int from, int to) noexcept;
    // processChainSample over a block of samples in place.
    void processChainBlock (double* t, int m) noexcept;
    // The coefficients of the active bands whose values are among unseenValues, which
    // then holds none.
    void updateFilterCoefficients() noexcept;
    void setPeak (StateVariableFilter& f, PeakMemo& memo, double freq, double width, double gainDb) noexcept;
    void applySpread (InterpolatedDelayLine& left, InterpolatedDelayLine& right, double samples) noexcept;
    // The active bands over t[0, m) at twice the rate, in place.
    void filterEq (double* t, int m) noexcept;
    // The filters switched on, in the order they run.
    int activeBands (StateVariableFilter* (&bands)[4]) noexcept;
};
