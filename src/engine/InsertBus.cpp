#include "engine/InsertBus.h"

#include "engine/MeterFeeding.h"

#include <algorithm>
#include <cstring>

InsertBus::InsertBus (const SampleRateConstants& constants, ParameterSource* parameterManager, int chainOrderNumber)
    : rateConstants (&constants), manager (parameterManager), smoother (constants, 2),
      meters { { constants, meterScale }, { constants, meterScale } }
{
    sumBuffer.clear();
    sendBuffer.clear();
    setChainOrder (chainOrderNumber);
}

void InsertBus::decodeChain (int v, int c[5]) noexcept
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
    for (auto* b : { &sumBuffer, &sendBuffer })
        if (b->getNumChannels() != 2 || b->getNumSamples() != n)
        {
            b->setSize (2, n, false, true, true);
            b->clear();
        }
}

namespace
{
bool sameBits (double a, double b) noexcept
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}
} // namespace

void InsertBus::applyLevelAndSend (int from, int to, bool isBus1) noexcept
{
    const int n = to - from;
    double* l = sumBuffer.getWritePointer (0) + from;
    double* r = sumBuffer.getWritePointer (1) + from;
    double* sl = isBus1 ? sendBuffer.getWritePointer (0) + from : nullptr;
    double* sr = isBus1 ? sendBuffer.getWritePointer (1) + from : nullptr;
    // Both values step each sample until a step leaves both bits unchanged: from then on
    // every step has the same inputs and result, so the rest of the block uses them as
    // constants (the smoother ends where stepping would have left it).
    int i = 0;
    double level = smoother.get (Level), send = smoother.get (SendAmount);
    for (; i < n; ++i)
    {
        const double lastLevel = level, lastSend = send;
        level = smoother.stepValue (Level);
        send = smoother.stepValue (SendAmount);
        const bool rests = sameBits (level, lastLevel) && sameBits (send, lastSend);
        if (isBus1)
        {
            if (sendPreLevel)
            {
                sl[i] = l[i] * send;
                sr[i] = r[i] * send;
                l[i] *= level;
                r[i] *= level;
            }
            else
            {
                l[i] *= level;
                r[i] *= level;
                sl[i] = l[i] * send;
                sr[i] = r[i] * send;
            }
        }
        else
        {
            l[i] *= level;
            r[i] *= level;
        }
        if (rests)
        {
            ++i;
            break;
        }
    }
    if (isBus1)
    {
        if (sendPreLevel)
            for (int j = i; j < n; ++j)
            {
                sl[j] = l[j] * send;
                sr[j] = r[j] * send;
                l[j] *= level;
                r[j] *= level;
            }
        else
            for (int j = i; j < n; ++j)
            {
                l[j] *= level;
                r[j] *= level;
                sl[j] = l[j] * send;
                sr[j] = r[j] * send;
            }
    }
    else
    {
        for (int j = i; j < n; ++j)
            l[j] *= level;
        for (int j = i; j < n; ++j)
            r[j] *= level;
    }
    meter_feeding::feedSamplesPair (meters[0], l, meters[1], r, n);
    meters[0].publish();
    meters[1].publish();
}
