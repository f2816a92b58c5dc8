#pragma once

#include "engine/LevelMeter.h"
#include "dsp/SampleRateConstants.h"
#include "dsp/CompensationDelay.h"
#include "dsp/MeterScale.h"
#include "dsp/ValueSmoother.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// One of the two effect buses: a sum that runs through five slots (the effects its chain
// order names), a smoothed level, Bus 1's send into Bus 2, two meters and the alignment
// delays of its results. Per block the owner names the inputs of each slot, then the bus
// processes itself, asking the owner to run the effect of each slot (the effects are
// shared by both buses and may sit in several slots).
class InsertBus
{
public:
    enum { SendAmount = 0, Level = 1 };
    // Bus 1 sends into Bus 2; Bus 2 sends nowhere.
    enum class Role { sending, receiving };
    static constexpr int numSlots = 5;
    static constexpr int alignCapacity = 4608;

    InsertBus (const SampleRateConstants& constants, Role role, int chainOrderNumber);

    void setBlockSize (int n);

    // Five decimal digits, ten-thousands first; out-of-range numbers are clamped to 0..99999.
    void setChainOrder (int number) noexcept;
    static void decodeChain (int number, int chain[numSlots]) noexcept;
    int getChainOrder() const noexcept { return chainOrder; }
    // The effect type in slot 1..5.
    int getSlotEffect (int slot) const noexcept { return chain[slot - 1]; }

    void setLevel (double gain) noexcept { smoother.setTarget (Level, gain); }
    void setSendAmount (double gain) noexcept { smoother.setTarget (SendAmount, gain); }
    void snapSmoothing() noexcept { smoother.snap(); }
    const ValueSmoother& getSmoother() const noexcept { return smoother; }
    void setSendPreLevel (bool pre) noexcept { sendPreLevel = pre; }
    bool isSendPreLevel() const noexcept { return sendPreLevel; }
    void setSendSlot (int slot) noexcept { sendSlot = juce::jlimit (1, numSlots, slot); }
    int getSendSlot() const noexcept { return sendSlot; }
    // Whether the result goes into the master sum (the engine's switch, any thread).
    void setRoutingEnabled (bool on) noexcept { routingEnabled.store (on, std::memory_order_relaxed); }
    bool isRoutingEnabled() const noexcept { return routingEnabled.load (std::memory_order_relaxed); }

    // Latency of the own chain and of the bus's result (Bus 2's includes Bus 1's).
    void setLatencies (int own, int total) noexcept { ownLatency = own; latency = total; }
    int getOwnLatency() const noexcept { return ownLatency; }
    int getLatency() const noexcept { return latency; }
    // Delays that keep the bus's paths aligned: Bus 1's result and its send before they
    // meet what went through Bus 2, and the result behind the master stage.
    void setSendAlignment (int resultDelay, int sendInputDelay) noexcept
    {
        resultAlignDelay.setDelay (resultDelay);
        sendInputAlignDelay.setDelay (sendInputDelay);
    }
    void setOutputAlignment (int outputDelay) noexcept { outputAlignDelay.setDelay (outputDelay); }

    // The block's inputs, named before process: the buffers routed into each slot in the
    // order they are added, with how many of their first samples are known to be +0
    // (-1: none).
    void clearInputs() noexcept;
    void addInput (int slot, const juce::AudioBuffer<double>& buffer, int zeroSamples) noexcept;

    // Samples [from, to): the sum starts at +0; each slot adds its inputs and runs its
    // effect through runSlot (type, left, right, count), which returns whether it ran;
    // then level, send and the alignment of the send and result.
    template <typename RunSlot>
    void process (int from, int to, RunSlot&& runSlot) noexcept
    {
        // Until an effect has run, the sum holds no -0 (sums of values added to +0 never
        // give -0), so adding a block known to hold +0 would change nothing and is skipped.
        bool effectRan = false;
        for (int slot = 1; slot <= numSlots; ++slot)
        {
            addSlotInputs (slot, effectRan, from, to);
            if (runSlot (chain[slot - 1], sumBuffer.getWritePointer (0) + from, sumBuffer.getWritePointer (1) + from, to - from))
                effectRan = true;
        }
        applyLevelAndSend (from, to);
        alignResults (from, to);
    }

    // Adds the result over [from, to) into the master sum when routed there, then delays it
    // by the master stage's latency (what getOutput shows).
    void mixInto (juce::AudioBuffer<double>& master, int from, int to) noexcept;
    // Silence on the result and send over [from, to) (a sleeping mix).
    void clearOutputs (int from, int to) noexcept;

    const juce::AudioBuffer<double>& getOutput() const noexcept { return sumBuffer; }
    const juce::AudioBuffer<double>& getSend() const noexcept { return sendBuffer; }
    int getNumSamples() const noexcept { return sumBuffer.getNumSamples(); }
    const LevelMeter& getMeter (int channel) const noexcept { return meters[channel]; }

private:
    struct Input
    {
        const juce::AudioBuffer<double>* buffer;
        int zeroSamples;
    };
    static constexpr int maxInputsPerSlot = 24;

    Role role;
    MeterScale meterScale { 6.0 };
    juce::AudioBuffer<double> sumBuffer { 2, 2048 }, sendBuffer { 2, 2048 };
    int chainOrder = 0;
    int chain[numSlots] {};
    Input inputs[numSlots][maxInputsPerSlot] {};
    int numInputs[numSlots] {};
    // Stereo blocks only: each ring keeps just its delay's worth of samples.
    CompensationDelay resultAlignDelay { alignCapacity, CompensationDelay::Feed::uniform };
    CompensationDelay sendInputAlignDelay { alignCapacity, CompensationDelay::Feed::uniform };
    CompensationDelay outputAlignDelay { alignCapacity, CompensationDelay::Feed::uniform };
    std::atomic<bool> routingEnabled { true };
    int latency = 0;
    int ownLatency = 0;
    bool sendPreLevel = false;
    int sendSlot = 1;
    ValueSmoother smoother;
    LevelMeter meters[2];

    // Adds the slot's inputs to the sum (slot 1: the sum starts at +0).
    void addSlotInputs (int slot, bool effectRan, int from, int to) noexcept;
    // Level, send and meters over samples [from, to) of the finished sum.
    void applyLevelAndSend (int from, int to) noexcept;
    void alignResults (int from, int to) noexcept;

    JUCE_DECLARE_NON_COPYABLE (InsertBus)
};
