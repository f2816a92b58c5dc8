#include "engine/effects/OverloadDistortion.h"

#include <algorithm>
#include <cmath>

namespace effects
{
namespace
{
// Damping that gives the split sections 2R = 2 / (0.382696 + 2 x 0.53).
constexpr double splitDamping = 0.382696 / 2.0;
} // namespace

OverloadDistortion::OverloadDistortion (const SampleRateConstants& constants)
    : InsertEffect (constants),
      smoother (constants, 8),
      compressor (constants),
      lowFilters { { constants, 48.0, -48.0 }, { constants, 48.0, -48.0 }, { constants, 48.0, -48.0 }, { constants, 48.0, -48.0 }, { constants, 48.0, -48.0 } },
      highFilters { { constants, 48.0, -48.0 }, { constants, 48.0, -48.0 }, { constants, 48.0, -48.0 }, { constants, 48.0, -48.0 }, { constants, 48.0, -48.0 } }
{
    clipTable.buildTanh();
    decibelTable.build (420000, -320.0, 1000.0, [] (double dB) { return std::pow (10.0, dB / 20.0); });

    compressor.setRatio (10.0);
    compressor.setAttack (1.0);
    compressor.setRelease (100.0);
    compressor.setLookAhead (0.0);
    compressor.setAutoMakeUp (true);

    for (int i = 0; i < 5; ++i)
    {
        for (auto* f : { &lowFilters[i], &highFilters[i] })
        {
            f->setDoubleRate (true);
            f->setMode (f == &lowFilters[i] ? StateVariableFilter::LowPass : StateVariableFilter::HighPass);
            f->previousMode = f->mode;
        }
    }
    // Settings a freshly built effect holds until the parameters arrive.
    smoother.setTarget (1, 1.0);
    smoother.setTarget (2, 1.0);
    smoother.setTarget (3, splitFrequency);
    smoother.setTarget (4, 1.0);
    smoother.snap();
}

void OverloadDistortion::prepare (const SampleRateConstants&, int)
{
    compressor.reset();
    for (int i = 0; i < 5; ++i)
        for (auto* f : { &lowFilters[i], &highFilters[i] })
        {
            f->setDoubleRate (true);
            f->reset();
        }
    smoother.updateCoefficient();
    smoother.snap();
}

void OverloadDistortion::reset()
{
    smoother.snap();
}

void OverloadDistortion::setSplitActive (bool on)
{
    splitRequested = on;
    splitActive = splitRequested && splitFrequency >= 2.0;
}

void OverloadDistortion::setSplitFrequency (double hz)
{
    splitFrequency = hz;
    smoother.setTarget (3, hz);
    splitActive = splitRequested && splitFrequency >= 2.0;
}

void OverloadDistortion::parameterChanged (const ParameterReading& r)
{
    const double n = r.normalised;
    switch (r.row)
    {
        case 1: dynamicsOrder = r.intValue == 1 ? 1 : 0; break;
        case 2: compressor.setThreshold (-40.0 * n); break;
        case 3: setSplitActive (r.boolValue); break;
        case 4: setSplitFrequency (r.value); break;
        case 5: smoother.setTarget (4, r.value); break;
        case 6: smoother.setTarget (0, std::pow (10.0, 2.4000000000000004 * n)); break;
        case 7: smoother.setTarget (1, std::pow (10.0, -2.4000000000000004 * (double) (1.0f - (float) n))); break;
        case 8: smoother.setTarget (2, 1.0 + n * n * (40.0 * n)); break;
        case 9: smoother.setTarget (5, decibelTable.lookup (r.value)); break;
        case 10: smoother.setTarget (6, decibelTable.lookup (r.value)); break;
        case 11: smoother.setTarget (7, n); break;
        default: break;
    }
}

void OverloadDistortion::process (double* left, double* right, int numSamples)
{
    const double fs = rateConstants.sampleRate;
    for (int i = 0; i < numSamples; ++i)
    {
        smoother.step();
        threshold = smoother.get (1);
        kneeScale = smoother.get (2);

        const double dryL = left[i], dryR = right[i];
        double L = dryL, R = dryR;
        double lowL = 0.0, lowR = 0.0;

        if (dynamicsOrder == 0)
            dynamics (L, R);

        if (splitActive)
        {
            const double frequency = smoother.get (3), gap = smoother.get (4);
            auto limit = [fs] (double f) { return f < 0.0001 ? 0.00001 : std::min (f, fs - 1.0); };
            lowFilters[0].setFrequency (limit (1.366876 * frequency / gap), splitDamping);
            highFilters[0].setFrequency (limit (0.7315952580921752 * frequency * gap), splitDamping);
            for (int k = 1; k < 5; ++k)
                for (auto* pair : { &lowFilters, &highFilters })
                {
                    auto& f = (*pair)[k];
                    const auto& first = (*pair)[0];
                    f.g = first.g;
                    f.R = first.R;
                    f.twoR = first.twoR;
                    f.h = first.h;
                }

            double upL[2], upR[2];
            upLeft.up (L, upL[0], upL[1]);
            upRight.up (R, upR[0], upR[1]);
            double lo[2], ro[2], hl[2], hr[2];
            for (int s = 0; s < 2; ++s)
            {
                lo[s] = upL[s];
                ro[s] = upR[s];
                for (auto& f : lowFilters)
                    f.processStereoLinear (lo[s], ro[s]);
                hl[s] = upL[s];
                hr[s] = upR[s];
                for (auto& f : highFilters)
                    f.processStereoLinear (hl[s], hr[s]);
            }
            lowL = lowDownLeft.down (lo[0], lo[1]);
            lowR = lowDownRight.down (ro[0], ro[1]);
            const double highL = highDownLeft.down (hl[0], hl[1]);
            const double highR = highDownRight.down (hr[0], hr[1]);
            L = highL;
            R = highR;
        }

        if (dynamicsOrder == 1)
            dynamics (L, R);

        // The drive is the linear gain of the displayed 0 to 48 dB.
        const double drive = smoother.get (0);
        L *= drive;
        R *= drive;

        switch (quality)
        {
            case 0:
                L = shape (clipTable, L, threshold, kneeScale);
                R = shape (clipTable, R, threshold, kneeScale);
                break;
            case 1: overdrive4x.processStereo (L, R); break;
            case 2: overdrive8x.processStereo (L, R); break;
            default: overdrive16x.processStereo (L, R); break;
        }

        L *= smoother.get (6);
        R *= smoother.get (6);
        if (splitActive)
        {
            L += smoother.get (5) * lowL;
            R += smoother.get (5) * lowR;
        }
        const double wet = smoother.get (7);
        left[i] = dryL + (L - dryL) * wet;
        right[i] = dryR + (R - dryR) * wet;
    }
}
} // namespace effects
