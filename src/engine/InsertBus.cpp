#include "engine/InsertBus.h"

#include <algorithm>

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

void InsertBus::applyLevelAndSend (int n, bool isBus1) noexcept
{
    double* l = sumBuffer.getWritePointer (0);
    double* r = sumBuffer.getWritePointer (1);
    double* sl = isBus1 ? sendBuffer.getWritePointer (0) : nullptr;
    double* sr = isBus1 ? sendBuffer.getWritePointer (1) : nullptr;
    for (int i = 0; i < n; ++i)
    {
        const double level = smoother.stepValue (Level);
        const double send = smoother.stepValue (SendAmount);
        double* ch[2] { l, r };
        double* sc[2] { sl, sr };
        for (int c = 0; c < 2; ++c)
        {
            const double x = ch[c][i];
            if (isBus1)
            {
                if (sendPreLevel)
                {
                    sc[c][i] = x * send;
                    ch[c][i] = x * level;
                }
                else
                {
                    const double y = x * level;
                    ch[c][i] = y;
                    sc[c][i] = y * send;
                }
            }
            else
            {
                ch[c][i] = x * level;
            }
        }
    }
    meters[0].feed (l, n);
    meters[1].feed (r, n);
    meters[0].publish();
    meters[1].publish();
}
