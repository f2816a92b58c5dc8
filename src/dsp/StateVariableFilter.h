#pragma once

#include "dsp/StereoPair.h"

class HalfBandStage;
class SampleRateConstants;

// Trapezoidal (zero-delay-feedback) two-pole state-variable filter with an optional second
// cascaded stage; every EQ, cut and sweep filter of the engine is one of these. A filter
// keeps a state per channel; mono processing runs on the left channel's.
class StateVariableFilter
{
public:
    enum class Mode { bypass, lowPass, bandPass, highPass, notch, peak, lowPass2, bell, lowShelf, highShelf, allPass };
    // Linear, or with the band-pass state going through tanh (the EQ's and the sweep filter's colour).
    enum class Form { linear, saturating };

    // The coefficients one sample uses.
    struct Coefficients
    {
        double g, twoR, h, A;
    };

    StateVariableFilter (const SampleRateConstants& constants, double maxDb, double minDb);

    // Clears the state and takes the current rate from the shared constants.
    void reset() noexcept;
    // Runs the filter at twice the host rate.
    void setDoubleRate (bool doubled) noexcept;

    // After a switch, the step from the old mode's output to the new one's is faded out
    // (unless fades are off); the coefficients follow at the next set call.
    void setMode (Mode newMode) noexcept { mode = newMode; }
    // The state counts as the current mode's: the next sample fades no switch.
    void settleMode() noexcept { previousMode = mode; }
    Mode getMode() const noexcept { return mode; }
    // Off: a mode switch is heard at once.
    void setSwitchFades (bool on) noexcept;

    void setCascaded (bool twoStages) noexcept { cascaded = twoStages; }
    bool isCascaded() const noexcept { return cascaded; }
    // Bell and shelf amplitude, and the shelves' frequency factor.
    void setAmplitude (double a, double shelfFactor) noexcept { A = a; m = shelfFactor; }
    // Added to the damping in the resonance term; 0 leaves the damping alone.
    void setQOffset (double q) noexcept { qOffset = q; }
    double getQOffset() const noexcept { return qOffset; }

    void setFrequency (double hz, double damping) noexcept;
    // setFrequency on a and on b (the same bits), both tangents worked out at once.
    static void setFrequencies (StateVariableFilter& a, double hzA, StateVariableFilter& b, double hzB,
                                double damping) noexcept;
    // As setFrequency with the prewarped analog coefficient 2/T tan (wT/2) given (from a
    // table of the caller's) instead of the frequency.
    void setAnalogCoefficient (double analog, double damping) noexcept;
    // A new damping at the frequency set last.
    void setDamping (double damping) noexcept;
    Coefficients getCoefficients() const noexcept { return { g, twoR, h, A }; }

    template <Form form>
    double processSample (double x) noexcept;
    template <Form form>
    void processSample (double& left, double& right) noexcept;
    template <Form form>
    void process (double* x, int n) noexcept;
    template <Form form>
    void process (double* left, double* right, int n) noexcept;
    // With the coefficients set to perSample[i] before sample i (mode and stages as they are).
    template <Form form>
    void process (double* left, double* right, int n, const Coefficients* perSample) noexcept;

    // count filters one after another over the block: the bits of each one's process over
    // the whole block in turn, the filters' steps interleaved.
    template <Form form>
    static void processSeries (StateVariableFilter* const* filters, int count, double* x, int n) noexcept;
    template <Form form>
    static void processSeries (StateVariableFilter* const* filters, int count, double* left, double* right,
                               int n) noexcept;
    // processSeries at twice the rate of x[0, n), in place: each sample up through `up`, its
    // two samples through the filters, each pair back down through `down`. The bits of
    // up.up, processSeries over the doubled block and down.down in turn, in one pass.
    template <Form form>
    static void processSeriesDoubled (StateVariableFilter* const* filters, int count, HalfBandStage& up,
                                      HalfBandStage& down, double* x, int n) noexcept;
    // leftFilter on left[0, n), rightFilter on right[0, n): the bits of each one's mono
    // process, both in the lanes of one register when their modes and stages agree.
    template <Form form>
    static void processPair (StateVariableFilter& leftFilter, StateVariableFilter& rightFilter, double* left,
                             double* right, int n) noexcept;

    // A stretch of n settings with perStep samples each: before step i, leftFilter is set to
    // hzLeft[i] and rightFilter to hzRight[i] at damping[i] (as setFrequencies), then the
    // pairs x[i * perStep + j] run through them (left channel, right channel) as processPair
    // does. The bits of those calls, with the coefficients of both worked out in the lanes of
    // one register and kept there.
    template <Form form>
    static void processPairGliding (StateVariableFilter& leftFilter, StateVariableFilter& rightFilter,
                                    const double* hzLeft, const double* hzRight, const double* damping,
                                    StereoPair* x, int n, int perStep) noexcept;

private:
    friend struct FilterLanes;

    const SampleRateConstants* rateConstants;
    Mode mode = Mode::bypass;
    Mode previousMode = Mode::lowPass;
    bool cascaded = false;
    bool fadesSwitches = true;
    double rateMultiplier = 1.0;
    double periodMultiplier = 1.0;
    double A = 1.0, m = 1.0;
    double maxDb, minDb;
    StereoPair s1 {}, s2 {}, s1b {}, s2b {};
    StereoPair previousOutput {}, switchOffset {};
    double T = 0.0, g = 0.0, h = 1.0;
    double offsetDecay = 1.0;
    double qOffset = (double) 0.53f;
    double angularFrequency = 0.0, analogCoefficient = 0.0;
    double R = 1.0, twoR = 2.0;

    // Inputs and results of the last setFrequency: a call with the same inputs while the
    // results are still in place (no other setter moved them) is skipped.
    struct FrequencyMemo
    {
        double f = -1.0, damping = 0.0, fs = 0.0, rateMultiplier = 0.0, T = 0.0, A = 0.0, m = 0.0, qOffset = 0.0;
        Mode mode = Mode::bypass;
        int cascaded = -1;
        double angularFrequency = 0.0, analogCoefficient = 0.0, g = 0.0, R = 0.0, twoR = 0.0, h = 0.0;
    } memo;

    // The linear form's weights as last worked out, and the mode and coefficients they
    // came from: per-sample calls at fixed settings work them out once.
    struct LinearDesign
    {
        double a11, b1, a21, a22, b2, d, c1, c2;
        Mode mode = Mode::bypass;
        Coefficients from { -1.0, 0.0, 0.0, 0.0 };
    } linearDesign {};

    void computeFromAnalog (double damping) noexcept;
    // setFrequency in steps: whether the inputs moved (noting them), the tangent's
    // argument for a frequency, and the coefficients from its tangent.
    bool frequencyInputsChanged (double f, double damping) noexcept;
    double prewarpArgument (double f) noexcept;
    void finishFrequency (double tangent, double damping) noexcept;
};
