/*
 * Sums the source buffers routed into each slot of one insert bus, scales the result, feeds a
 * second send buffer and adds the bus to the master. Inputs are first registered per slot as
 * pointers, then summed range by range into one shared sum buffer, in which slot 1 must come first
 * because it overwrites what was there. Level and send are applied in place, and the delays then
 * run over the same samples.
 */
#include "engine/InsertBus.h"

#include "engine/MeterFeeding.h"
#include "engine/MixSums.h"
#include "dsp/SameBits.h"

#include <algorithm>
#include <iterator>
#include <cstring>

InsertBus::InsertBus (const SampleRateConstants& constants, Role busRole, int chainOrderNumber)
    : role (busRole), smoother (constants, 2), meters { { constants, meterScale }, { constants, meterScale } }
{
    sumBuffer.clear();
    sendBuffer.clear();
    setChainOrder (chainOrderNumber);
}

// Splits the number into five decimal digits, highest first, so 305 gives 0, 0, 3, 0, 5. Clamping
// first keeps each entry within 0 to 9.
void InsertBus::decodeChain (int v, int c[numSlots]) noexcept
{
    v = std::clamp (v, 0, 99999);
    c[0] = (v / 10000) % 10;
    c[1] = (v / 1000) % 10;
    c[2] = (v / 100) % 10;
    c[3] = (v / 10) % 10;
    c[4] = v % 10;
}

void InsertBus::setChainOrder (int number) noexcept
{
    chainOrder = number;
    decodeChain (number, chain);
}

void InsertBus::setBlockSize (int n)
{
    n = std::max (1, n);
    // The buffers are wiped only when their size changes; a call with the same size keeps their
    // contents.
    for (auto* b : { &sumBuffer, &sendBuffer })
        if (b->getNumChannels() != 2 || b->getNumSamples() != n)
        {
            b->setSize (2, n, false, true, true);
            b->clear();
        }
}

void InsertBus::clearInputs() noexcept
{
    std::fill (std::begin (numInputs), std::end (numInputs), 0);
}

// Slots count from 1. Only the buffer's address is kept, so the buffer must stay alive and filled
// until the slot has been summed.
void InsertBus::addInput (int slot, const juce::AudioBuffer<double>& buffer, int zeroSamples) noexcept
{
    auto& count = numInputs[slot - 1];
    jassert (count < maxInputsPerSlot);
    if (count < maxInputsPerSlot)
        inputs[slot - 1][count++] = { &buffer, zeroSamples };
}

void InsertBus::addSlotInputs (int slot, bool effectRan, int from, int to) noexcept
{
    // A buffer flagged clear holds +0 and adds nothing (as AudioBuffer::addFrom skips it).
    const double* in[2][maxInputsPerSlot];
    int count = 0;
    // An input with zeroSamples of 256 is skipped for a range ending at 256 but read for one
    // ending at 257. After an effect it is added anyway: the sum may hold -0, which adding +0
    // turns into +0.
    for (int k = 0; k < numInputs[slot - 1]; ++k)
        if (const auto& input = inputs[slot - 1][k]; (effectRan || input.zeroSamples < to) && ! input.buffer->hasBeenCleared())
        {
            in[0][count] = input.buffer->getReadPointer (0) + from;
            in[1][count] = input.buffer->getReadPointer (1) + from;
            ++count;
        }
    // The first slot's sum starts at +0: its first pass writes it rather than reading it.
    const bool fromZero = slot == 1;
    const int n = to - from;
    for (int ch = 0; ch < 2; ++ch)
    {
        double* sum = sumBuffer.getWritePointer (ch) + from;
        if (count == 0)
        {
            if (fromZero)
                juce::FloatVectorOperations::clear (sum, n);
            // A later slot without inputs passes the running sum on unchanged.
            continue;
        }
        mix_sums::sum (fromZero ? mix_sums::Start::zero : mix_sums::Start::result, sum, in[ch], count, n);
    }
}

void InsertBus::alignResults (int from, int to) noexcept
{
    if (role != Role::sending)
        return;
    const int n = to - from;
    sendInputAlignDelay.process (sendBuffer.getWritePointer (0) + from, sendBuffer.getWritePointer (1) + from, n);
    resultAlignDelay.process (sumBuffer.getWritePointer (0) + from, sumBuffer.getWritePointer (1) + from, n);
}

void InsertBus::mixInto (juce::AudioBuffer<double>& master, int from, int to) noexcept
{
    const int n = to - from;
    // The master takes the sum before the output delay changes it in place. The delay runs even
    // with routing off, so its history stays continuous.
    if (isRoutingEnabled())
    {
        master.addFrom (0, from, sumBuffer, 0, from, n);
        master.addFrom (1, from, sumBuffer, 1, from, n);
    }
    outputAlignDelay.process (sumBuffer.getWritePointer (0) + from, sumBuffer.getWritePointer (1) + from, n);
}

void InsertBus::clearOutputs (int from, int to) noexcept
{
    for (auto* b : { &sumBuffer, &sendBuffer })
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::clear (b->getWritePointer (ch) + from, to - from);
}

void InsertBus::applyLevelAndSend (int from, int to) noexcept
{
    const bool isBus1 = role == Role::sending;
    const int n = to - from;
    double* l = sumBuffer.getWritePointer (0) + from;
    double* r = sumBuffer.getWritePointer (1) + from;
    double* sl = isBus1 ? sendBuffer.getWritePointer (0) + from : nullptr;
    double* sr = isBus1 ? sendBuffer.getWritePointer (1) + from : nullptr;
    // Both values step each sample until a step leaves both bits unchanged: from then on
    // every step has the same inputs and result, so the rest of the block uses them as
    // constants (the smoother ends where stepping would have left it).
    const bool preLevel = sendPreLevel;
    auto scale = [=] (int j, double level, double send) noexcept
    {
        // The order decides what the send hears: for a sample of 0.8, level 0.5 and send 0.25, it
        // gets 0.2 before the level and 0.1 after it.
        if (isBus1 && preLevel)
        {
            sl[j] = l[j] * send;
            sr[j] = r[j] * send;
        }
        l[j] *= level;
        r[j] *= level;
        if (isBus1 && ! preLevel)
        {
            sl[j] = l[j] * send;
            sr[j] = r[j] * send;
        }
    };
    int i = 0;
    double level = smoother.get (Level), send = smoother.get (SendAmount);
    for (; i < n; ++i)
    {
        const double lastLevel = level, lastSend = send;
        level = smoother.stepValue (Level);
        send = smoother.stepValue (SendAmount);
        scale (i, level, send);
        if (sameBits (level, lastLevel) && sameBits (send, lastSend))
        {
            // Sample i is already scaled, so the constant loop must start one further on.
            ++i;
            break;
        }
    }
    for (; i < n; ++i)
        scale (i, level, send);
    // The meters read the samples after the level was applied.
    meter_feeding::feedSamplesPair (meters[0], l, meters[1], r, n);
    meters[0].publish();
    meters[1].publish();
}
