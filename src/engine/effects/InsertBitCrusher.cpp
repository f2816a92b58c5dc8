#include "engine/effects/InsertBitCrusher.h"

#include "engine/effects/StepResidual.h"

#include <algorithm>
#include <cmath>

namespace effects
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double activityThreshold = 1.5258699932019226e-05;
constexpr double inputFloor = 5.960464478e-8;
constexpr int dryDelay = 22;
} // namespace

const std::vector<double>& InsertBitCrusher::interpolationTable()
{
    static const std::vector<double> table = []
    {
        const int size = phases * taps;   // 524288
        const double N = size - 1;
        std::vector<double> t ((size_t) size, 0.0);
        for (int i = 0; i < size - 1; ++i)
        {
            const double x = (i - 262143) / 16384.0;
            const double s = x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
            const double w = 0.35875 - 0.48829 * std::cos (2 * pi * i / N) + 0.14128 * std::cos (4 * pi * i / N)
                           - 0.01168 * std::cos (6 * pi * i / N);
            t[(size_t) i] = s * w;
        }
        return t;
    }();
    return table;
}

const std::vector<double>& InsertBitCrusher::stepResidualTable()
{
    static const std::vector<double> table = buildStepResidual (residualSize);
    return table;
}

double InsertBitCrusher::residualAt (double position) noexcept
{
    const auto& r = stepResidualTable();
    if (! (position >= 0.0))
        return r[0];
    const int i = (int) position;
    if (i >= residualSize - 1)
        return 0.0;
    return r[(size_t) i] + (r[(size_t) i + 1] - r[(size_t) i]) * (position - i);
}

double InsertBitCrusher::rateCurve (double n)
{
    double rate = n >= 0.2 ? std::exp2 (5.0 * n) * 1378.125
                           : n / (n * 0.000115580051896725 + 0.000049791640913874434) + 13.05369;
    rate = std::clamp (rate, 44.1, 44100.0);
    return rate * 0.000022675736961451248;
}

InsertBitCrusher::InsertBitCrusher (const SampleRateConstants& constants)
    : InsertEffect (constants),
      ownConstants (44100.0),
      inputSmoother (ownConstants, 4),
      outputSmoother (ownConstants, 4),
      dcBlocker (ownConstants)
{
    interpolationTable();
    stepResidualTable();
    followerDecay = 1.0 - 0.0004 * ownConstants.slowCoefficientScale;
    antiAlias.reserve (12);
    for (int i = 0; i < 12; ++i)
    {
        antiAlias.emplace_back (ownConstants, 48.0, -48.0);
        auto& f = antiAlias.back();
        f.setStages (1);
        f.setMode (StateVariableFilter::LowPass);
        f.previousMode = f.mode;
        f.reset();
    }
    dcBlocker.setFrequency (2.0);
    inputSmoother.setTarget (0, 1.0);
    inputSmoother.setTarget (1, holdRatio);
    inputSmoother.setTarget (2, 1.0);
    inputSmoother.setTarget (3, 1.0);
    outputSmoother.setTarget (0, 1.0);
    outputSmoother.setTarget (2, 1.0);
    inputSmoother.snap();
    outputSmoother.snap();
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 36; ++k)
            stepPosition[c][k] = residualSize - 1;
    prepareCrusher (true);
}

int InsertBitCrusher::getLatency() const
{
    const double fs = rateConstants.sampleRate;
    if (fs == 44100.0 || ! (fs > 0.0))
        return dryDelay;
    return (int) (fs / 44100.0 * 54.0 + 32.5);
}

void InsertBitCrusher::prepareCrusher (bool sampleRateChanged)
{
    for (auto& ch : fifo)
        std::fill (std::begin (ch), std::end (ch), 0.0);
    fifoWrite = fifoRead = fifoCount = 0;
    ringPosition = 0;
    inputSmoother.snap();
    outputSmoother.snap();

    const double fs = rateConstants.sampleRate;
    if (sampleRateChanged)
    {
        const bool resample = fs > 0.0 && fs != 44100.0;
        for (int c = 0; c < 2; ++c)
        {
            toInternal[c] = resample ? Resampler::create ((int) fs, 44100) : nullptr;
            fromInternal[c] = resample ? Resampler::create (44100, (int) fs) : nullptr;
        }
        holdRatio = rateCurve (frequencyValue);
    }
    for (int c = 0; c < 2; ++c)
    {
        if (toInternal[c] != nullptr) toInternal[c]->reset();
        if (fromInternal[c] != nullptr) fromInternal[c]->reset();
    }
}

void InsertBitCrusher::setFrequency (double n)
{
    frequencyValue = n;
    holdRatio = rateCurve (n);
    inputSmoother.setTarget (1, holdRatio);
}

void InsertBitCrusher::setShift (double n)
{
    ifShift = std::exp2 (7.0 * n);
    inputSmoother.setTarget (3, ifShift);
}

void InsertBitCrusher::parameterChanged (const ParameterReading& r)
{
    switch (r.row)
    {
        case 1: setBits (r.intValue); break;
        case 2: dithering = r.normalised; break;
        case 3: afActive = r.boolValue; break;
        case 4: inputSmoother.setTarget (2, std::exp2 ((r.normalised - 0.5) * 8.0)); break;
        case 5: setFrequency (r.normalised); break;
        case 6: jitter = r.normalised; break;
        case 7: ifActive = r.boolValue; break;
        case 8: setShift (r.normalised); break;
        case 9: outputSmoother.setTarget (2, r.normalised); break;
        default: break;
    }
}

void InsertBitCrusher::ditherStep() noexcept
{
    ditherValue = (double) (int32_t) ditherA * 4.656612873077393e-10;
    ditherB = ditherA ^ ditherB;
    ditherA = ditherA + ditherB;
}

int InsertBitCrusher::nextJitterDraw() noexcept
{
    // A 15-bit uniform draw from the effect's own generator.
    jitterState = jitterState * 1103515245u + 12345u;
    return (int) ((jitterState >> 16) & 0x7fffu);
}

void InsertBitCrusher::processSample (double& left, double& right) noexcept
{
    inputSmoother.step();
    outputSmoother.step();
    const double ratio = inputSmoother.get (1);
    interpolationStep = ifActive ? std::clamp (ratio * 128.0 * inputSmoother.get (3), 1.0, 128.0) : 128.0;

    double x[2] { left, right };
    double dry[2];
    for (int c = 0; c < 2; ++c)
    {
        dryRing[c][ringPosition] = dryRing[c][ringPosition + 128] = x[c];
        dry[c] = dryRing[c][ringPosition + 128 - dryDelay];
    }

    if (afActive)
    {
        const double cutoff = std::clamp (ratio * inputSmoother.get (2) * 22000.0, 12.0, 22000.0);
        auto& first = antiAlias.front();
        first.setFrequency (cutoff, 0.8999999761581421);
        for (auto& f : antiAlias)
        {
            f.g = first.g;
            f.R = first.R;
            f.twoR = first.twoR;
            f.h = first.h;
            f.processStereoLinear (x[0], x[1]);
        }
    }

    const double offset = levels > 32768.0 ? 0.0 : (1.0 / levels) * dithering * (ditherValue * 0.5);
    for (int c = 0; c < 2; ++c)
    {
        double q;
        if (levels > 32768.0)
        {
            q = std::clamp (x[c], -0.999, 0.999);
        }
        else
        {
            const double s = 1.0 / levels;
            q = std::floor (std::clamp (x[c] + offset, -0.999, 0.999 - s) * levels + 0.5) * s;
        }
        quantisedRing[c][ringPosition] = quantisedRing[c][ringPosition + 128] = q;
    }

    holdCounter -= 1.0;
    jitterSpan = ratio * 0.9 * jitter;
    if (holdCounter <= 0.0)
    {
        holdFraction = -holdCounter;
        newInstant = true;
        const int draw = nextJitterDraw();
        holdCounter += 1.0 / (ratio - (draw % 10000) * jitterSpan * 0.0001);
    }
    holdPhase = (int) (holdFraction * phases);

    if (newInstant)
    {
        newInstant = false;
        // A fraction of 1 is phase 0 of a window one sample older; the table has
        // phases 0..16383 only.
        int phase = holdPhase;
        int newest = ringPosition + 128;
        if (phase >= phases)
        {
            phase -= phases;
            newest -= 1;
        }
        phase = std::clamp (phase, 0, phases - 1);
        const auto& T = interpolationTable();
        for (int c = 0; c < 2; ++c)
        {
            double v = 0.0;
            const double* q = &quantisedRing[c][newest - 31];
            for (int j = 0; j < taps; ++j)
                v += q[j] * T[(size_t) (phase + phases * j)];
            stepHeight[c][queueIndex[c]] = v - held[c];
            stepPosition[c][queueIndex[c]] = interpolationStep * holdFraction;
            held[c] = v;
            queueIndex[c] = (queueIndex[c] + 1) % 36;
        }
    }

    const double wetAmount = outputSmoother.get (2);
    double out[2];
    for (int c = 0; c < 2; ++c)
    {
        double sum = 0.0;
        for (int k = 0; k < 36; ++k)
        {
            double& p = stepPosition[c][k];
            sum += residualAt (p) * stepHeight[c][k];
            p = p + interpolationStep >= residualSize - 1 ? residualSize - 1 : p + interpolationStep;
        }
        const double wet = held[c] + sum;
        const double blocked = wet - dcBlocker.processLowPass (c, wet);
        out[c] = dry[c] + (blocked - dry[c]) * wetAmount;
    }
    left = out[0];
    right = out[1];
}

void InsertBitCrusher::process (double* left, double* right, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        double in[2] { left[i], right[i] };
        for (int c = 0; c < 2; ++c)
        {
            if (std::abs (in[c]) < inputFloor)
                in[c] = 0.0;
            if (std::abs (in[c]) > activityThreshold)
            {
                channelActive[c] = true;
                follower[c] = 1.0;
                silentTime = 0.0;
            }
        }

        const bool resampling = toInternal[0] != nullptr;
        if (! channelActive[0] && ! channelActive[1])
        {
            left[i] = right[i] = 0.0;
            if (! resampling)
                ringPosition = (ringPosition + 1) & 127;
            continue;
        }

        double out[2];
        if (! resampling)
        {
            ditherStep();
            processSample (in[0], in[1]);
            ringPosition = (ringPosition + 1) & 127;
            out[0] = in[0];
            out[1] = in[1];
        }
        else
        {
            double internal[2][16];
            const int k = toInternal[0]->process (in[0], internal[0]);
            toInternal[1]->process (in[1], internal[1]);
            for (int s = 0; s < k; ++s)
            {
                ditherStep();
                processSample (internal[0][s], internal[1][s]);
                ringPosition = (ringPosition + 1) & 127;
                const int m = fromInternal[0]->process (internal[0][s], outputResampled[0]);
                fromInternal[1]->process (internal[1][s], outputResampled[1]);
                for (int o = 0; o < m; ++o)
                {
                    fifo[0][fifoWrite] = outputResampled[0][o];
                    fifo[1][fifoWrite] = outputResampled[1][o];
                    fifoWrite = (fifoWrite + 1) % 50;
                    fifoCount = std::min (fifoCount + 1, 50);
                }
            }
            if (fifoCount == 0)
                ++fifoUnderruns;   // would repeat an old value; the resamplers' pacing prevents it
            out[0] = fifo[0][fifoRead];
            out[1] = fifo[1][fifoRead];
            fifoRead = (fifoRead + 1) % 50;
            fifoCount = std::max (fifoCount - 1, 0);
        }

        for (int c = 0; c < 2; ++c)
            if (std::abs (out[c]) > activityThreshold)
            {
                channelActive[c] = true;
                follower[c] = 1.0;
                silentTime = 0.0;
            }
        follower[0] *= followerDecay;
        follower[1] *= followerDecay;
        if (follower[0] < activityThreshold && follower[1] < activityThreshold)
        {
            silentTime += ownConstants.sampleTime;
            channelActive[0] = channelActive[1] = false;
        }
        left[i] = out[0];
        right[i] = out[1];
    }
}
} // namespace effects
