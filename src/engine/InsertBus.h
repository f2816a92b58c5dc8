#pragma once

#include "engine/LevelMeter.h"
#include "dsp/SampleRateConstants.h"
#include "dsp/CompensationDelay.h"
#include "dsp/MeterScale.h"
#include "dsp/ValueSmoother.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

class ParameterSource;

// One of the two effect buses: five slots whose effects the chain order names, a
// smoothed level, the Bus 1 send into Bus 2, two meters and the alignment delays of its
// result. A data holder: the core runs it (DrumMachineCore::process).
class InsertBus
{
public:
    enum { SendAmount = 0, Level = 1 };
    static constexpr int alignCapacity = 4608;

    InsertBus (const SampleRateConstants& constants, ParameterSource* manager, int chainOrderNumber);

    // Five decimal digits, ten-thousands first; out-of-range numbers are clamped to 0..99999.
    void setChainOrder (int number) noexcept;
    static void decodeChain (int number, int chain[5]) noexcept;

    void setBlockSize (int n);
    // Level, send and meters over samples [from, to) of the finished sum (isBus1: fills sendBuffer).
    void applyLevelAndSend (int from, int to, bool isBus1) noexcept;
    void applyLevelAndSend (int n, bool isBus1) noexcept { applyLevelAndSend (0, n, isBus1); }

    const SampleRateConstants* rateConstants;
    ParameterSource* manager;
    MeterScale meterScale { 6.0 };
    juce::AudioBuffer<double> sumBuffer { 2, 2048 }, sendBuffer { 2, 2048 };
    int chainOrder = 0;
    int chain[5] {};
    CompensationDelay sendAlignDelay { alignCapacity };
    CompensationDelay outputAlignDelay { alignCapacity };
    // Bus 1 only: delays the send by the Bus 2 slots before the send slot, so that it
    // leaves Bus 2 together with everything that entered Bus 2 earlier in the chain.
    CompensationDelay sendInputAlignDelay { alignCapacity };
    std::atomic<bool> routingEnabled { true };
    int latency = 0;
    int ownLatency = 0;
    bool sendPreLevel = false;
    int sendSlot = 1;
    ValueSmoother smoother;
    LevelMeter meters[2];
};
