#pragma once

class SampleRateConstants;

// Trapezoidal (zero-delay-feedback) two-pole state-variable filter with an optional
// second cascaded stage; every EQ, cut and sweep filter of the engine is one of these.
// Modes: 0 bypass, 1 low pass, 2 band pass, 3 high pass, 4 notch, 5 peak, 6 low pass,
// 7 bell, 8 low shelf, 9 high shelf, 10 all pass.
class StateVariableFilter
{
public:
    enum Mode { Bypass = 0, LowPass, BandPass, HighPass, Notch, Peak, LowPass2, Bell, LowShelf, HighShelf, AllPass };

    StateVariableFilter (const SampleRateConstants& constants, double maxDb, double minDb);

    void reset() noexcept;
    // Runs the filter at twice the host rate (rate multiplier 2, period multiplier 0.5).
    void setDoubleRate (bool doubled) noexcept;
    void setMode (int newMode) noexcept { mode = newMode; }
    void setStages (int numStages) noexcept { stages = numStages; }
    void setAmplitude (double a, double shelfFactor) noexcept { A = a; m = shelfFactor; }

    void setFrequency (double f, double damping) noexcept;
    void setFrequencyFromTable (double f, double damping) noexcept;

    double processMonoLinear (double x) noexcept;
    double processMonoSaturating (double x) noexcept;
    void processStereoLinear (double& left, double& right) noexcept;
    void processStereoSaturating (double& left, double& right) noexcept;

    // The same as calling the per-sample method on each sample in turn (same bits), with
    // the mode's output weights formed once per block and both channels in one register.
    void processMonoLinear (double* x, int n) noexcept;
    // count filters one after another over x[0, n): the bits of each one's
    // processMonoLinear over the whole block in turn, the filters' steps interleaved.
    static void processMonoLinearSeries (StateVariableFilter* const* filters, int count, double* x, int n) noexcept;
    void processStereoLinear (double* left, double* right, int n) noexcept;
    void processStereoSaturating (double* left, double* right, int n) noexcept;
    // Two filters of one mode and stage count, each with its own coefficients, left on
    // left[0 .. n) and right on right[0 .. n): the bits of processMonoSaturating called on
    // every sample of each, with both in the lanes of one register.
    static void processMonoSaturating (StateVariableFilter& leftFilter, StateVariableFilter& rightFilter,
                                       double* left, double* right, int n) noexcept;
    // count filters one after another over both channels: the bits of each one's
    // processStereoSaturating over the whole block in turn, the filters' steps interleaved.
    static void processStereoSaturatingSeries (StateVariableFilter* const* filters, int count, double* left,
                                               double* right, int n) noexcept;
    // The coefficients one sample of a glide uses.
    struct SampleCoefficients
    {
        double g, twoR, h, A;
    };
    // The bits of processStereoSaturating (left[i], right[i]) called on every sample with
    // g, twoR, h and A set to perSample[i] before it (mode and stages as they are).
    void processStereoSaturating (double* left, double* right, int n, const SampleCoefficients* perSample) noexcept;

    const SampleRateConstants* rateConstants;
    int mode = 0;
    int previousMode = 1;
    int stages = 0;
    double gainTableIndexScale = 0.0;
    int gainTableSize = 0;
    int frequencyTableSize = 0;
    const double* gainTable = nullptr;
    const double* frequencyTable = nullptr;
    double rateMultiplier = 1.0;
    double periodMultiplier = 1.0;
    double twiceMultipliedRate = 0.0;
    double A = 1.0, m = 1.0;
    double maxDb, minDb;
    double s1[2] {}, s2[2] {}, s1b[2] {}, s2b[2] {};
    double previousOutput[2] {};
    double T = 0.0, g = 0.0, h = 1.0;
    double switchOffset[2] {};
    double offsetDecay = 1.0;
    double qOffset = (double) 0.53f;
    double angularFrequency = 0.0, analogCoefficient = 0.0;
    double R = 1.0, twoR = 2.0;

private:
    // Inputs and results of the last setFrequency: a call with the same inputs while the
    // results are still in place (nobody wrote the coefficients directly) is skipped.
    struct FrequencyMemo
    {
        double f = -1.0, damping = 0.0, fs = 0.0, rateMultiplier = 0.0, T = 0.0, A = 0.0, m = 0.0, qOffset = 0.0;
        int mode = -1, stages = -1;
        double angularFrequency = 0.0, analogCoefficient = 0.0, g = 0.0, R = 0.0, twoR = 0.0, h = 0.0;
    } memo;

    void computeFromAnalog (double damping) noexcept;
    template <bool saturating>
    static void processStereoSeries (StateVariableFilter* const* filters, int count, double* left, double* right, int n) noexcept;
};
