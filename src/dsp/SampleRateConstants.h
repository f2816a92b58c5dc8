#pragma once

// Rate-derived constants shared by every DSP class of the sound engine. The engine was
// tuned at 44.1 kHz; per-sample coefficients stated for that rate are multiplied by one
// of the two coefficient scales so that they behave the same in time at any rate.
class SampleRateConstants
{
public:
    // Members stay at their "unset" values (rate -1) until the first setSampleRate.
    SampleRateConstants() = default;
    explicit SampleRateConstants (double initialRate) { setSampleRate (initialRate); }

    // Returns false and changes nothing when r equals the stored rate.
    bool setSampleRate (double r);

    double sampleRate = -1.0;                float sampleRateF = -1.0f;
    double sampleTime = 0.0;                 float sampleTimeF = 0.0f;
    double halfSampleTime = 0.0;
    double rateRatio = 0.0;                  float rateRatioF = 0.0f;
    double fastCoefficientScale = 1.0;       float fastCoefficientScaleF = 1.0f;
    double slowCoefficientScale = 1.0;       float slowCoefficientScaleF = 1.0f;
    double inverseRateRatio = 0.0;
    double octaveRateScale = 0.0;
    double octaveRateScaleRounded = 0.0;     // the same value rounded to single precision
    double fastToSlowRatio = 1.0;            float fastToSlowRatioF = 1.0f;
    double slowToFastRatio = 1.0;            float slowToFastRatioF = 1.0f;
    double fastCoefficientScaleCubed = 1.0;  float fastCoefficientScaleCubedF = 1.0f;
    double nyquistFrequency = 0.0;           float nyquistFrequencyF = 0.0f;
    double smoothingCoefficient = 0.002;     float smoothingCoefficientF = 0.002f;
    double smoothingCoefficient2 = 0.002;    float smoothingCoefficient2F = 0.002f;
    float quickSmoothingCoefficientF = 0.005f;
    double slowDecayFactor = 0.9999;         float slowDecayFactorF = 0.9999f;
    double slowerDecayFactor = 0.99997;      float slowerDecayFactorF = 0.99997f;
    float gentleSmoothingCoefficientF = 5e-4f;
    double samplesPerMillisecond = 0.0;      float samplesPerMillisecondF = 0.0f;

    // 1 - exp(-B) and B of the slow coefficient scale.
    static constexpr double slowReference = 0.00010257588085804681;
    static constexpr double slowExponent = 0.00010258114212350273;
    static constexpr double referenceRate = 44100.0;
    // The range the engine was tuned for: inside it every rate-dependent coefficient is the
    // one it was designed with.
    static constexpr double minimumRate = 22050.0;
    static constexpr double maximumRate = 192000.0;
    // The rates a host may offer. Between these and the tuned range the engine still runs
    // (its filters held below Nyquist, its one-pole coefficients below 1); a rate outside
    // them (0, negative, not finite, below 8 or above 768 kHz) is refused by the plug-in,
    // which then stays silent until it is prepared at a rate within them.
    static constexpr double lowestHostRate = 8000.0;
    static constexpr double highestHostRate = 768000.0;

    static bool isHostRate (double r) noexcept { return r >= lowestHostRate && r <= highestHostRate; }
};
