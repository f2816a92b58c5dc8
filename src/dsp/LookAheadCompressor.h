#pragma once

#include <vector>

class SampleRateConstants;

// Feed-forward peak compressor with a look-ahead delay; stereo or mono. The audio is
// delayed by the look-ahead and scaled by a gain computed from the undelayed side signal.
class LookAheadCompressor
{
public:
    explicit LookAheadCompressor (const SampleRateConstants& constants);

    void reset();                     // also re-applies the look-ahead (may grow the rings)
    void setLookAhead (double seconds);
    void setThreshold (double dB) noexcept { thresholdTarget = dB; updateAutoMakeUp(); }
    void setRatio (double ratio) noexcept { inverseRatio = ratio > 0.0 ? 1.0 / ratio : 1.0; updateAutoMakeUp(); }
    void setAttack (double ms) noexcept;
    void setRelease (double ms) noexcept;
    void setMakeUp (double gain) noexcept { makeUpTarget = gain; }
    // Automatic make-up: a full-scale peak leaves at full scale (unity at a 0 dB threshold).
    void setAutoMakeUp (bool on) noexcept { autoMakeUp = on; updateAutoMakeUp(); }

    void processStereo (double& left, double& right, double sideLeft, double sideRight) noexcept
    { processStereo (&left, &right, &sideLeft, &sideRight, 1); }
    double processMono (double x, double side) noexcept;
    // processStereo for each sample in turn, in place; the side chain may be the input.
    void processStereo (double* left, double* right, const double* sideLeft, const double* sideRight, int n) noexcept;
    // processStereo (left[i], right[i], left[i], right[i]) for each sample in turn; gains[i]
    // gets currentGain as it stands after sample i (for meters).
    void processStereoSelfKeyed (double* left, double* right, double* gains, int n) noexcept;
    // processMono (x[i], x[i]) for each sample in turn, in place.
    void processMonoSelfKeyed (double* x, int n) noexcept;

    int getLookAheadSamples() const noexcept { return lookAheadSamples; }
    // Length of each half of the delay rings (longer than the look-ahead).
    int getRingLength() const noexcept { return halfLength; }
    double getAttackTime() const noexcept { return attackTime; }
    double getReleaseTime() const noexcept { return releaseTime; }
    double getThreshold() const noexcept { return thresholdTarget; }
    double getInverseRatio() const noexcept { return inverseRatio; }
    double getMakeUp() const noexcept { return makeUpTarget; }
    double getEnvelope() const noexcept { return envelope; }
    // The gain of the last sample processed.
    double getCurrentGain() const noexcept { return currentGain; }

private:
    struct GainState;

    const SampleRateConstants* rateConstants;
    double envelope = 0.0;
    double inverseRatio = 0.1;
    double thresholdTarget = -40.0, thresholdCurrent = -40.0;
    double smoothingCoefficient = 0.001;
    double attackCoefficient = 0.0, attackTime = 1.0;
    double releaseCoefficient = 0.0, releaseTime = 50.0, releaseOfRun = 0.0;   // release^restingRun
    static constexpr int restingRun = 64;   // samples a block call settles at once
    double makeUpTarget = 1.0, makeUpCurrent = 1.0;
    double currentGain = 1.0;
    double lookAheadTime = 0.003319;
    int lookAheadSamples = 0;
    int capacity = 2000, halfLength = 1000;
    int writePosition = 0;
    bool autoMakeUp = false;
    // The level (dB) of each of 32768 steps of a peak from 0 to 1, and the gain of each of
    // 32768 reduction steps: read-only, one pair shared by every compressor.
    const double* levelTable;
    const double* gainTable;
    std::vector<double> ringLeft, ringRight;

    GainState gainState() const noexcept;
    void keep (const GainState& s) noexcept;
    template <bool recordGains>
    void processStereoBlock (double* left, double* right, const double* sideLeft, const double* sideRight, double* gains, int n) noexcept;
    void advance() noexcept { if (++writePosition >= halfLength) writePosition = 0; }
    void updateAutoMakeUp() noexcept;
};
