#include "engine/MasterOutputStage.h"

#include <algorithm>
#include <cmath>

LookAheadLimiter::LookAheadLimiter (const SampleRateConstants& constants)
    : rateConstants (constants), delayLeft (2000, 0.0), delayRight (2000, 0.0)
{
    setAttack (attackMs);
    setRelease (releaseMs);
    updateWindow();
}

void LookAheadLimiter::setAttack (double ms) noexcept
{
    attackMs = ms;
    const double d = ms * rateConstants.sampleRate;
    attackCoefficient = d > 0.0 ? 1.0 - std::exp (-1000.0 / d) : 1.0;
}

void LookAheadLimiter::setRelease (double ms) noexcept
{
    releaseMs = ms;
    const double d = ms * rateConstants.sampleRate;
    releaseCoefficient = d > 0.0 ? 1.0 - std::exp (-1000.0 / d) : 1.0;
}

void LookAheadLimiter::updateWindow() noexcept
{
    const double fs = rateConstants.sampleRate > 0.0 ? rateConstants.sampleRate : 44100.0;
    // The averaging window reads up to 64 entries either side of its centre.
    halfWindow = std::clamp ((int) (10.0 * 44100.0 / fs), 1, 64);
    window = 2 * halfWindow;
    windowScale = 1.0 / window;
}

void LookAheadLimiter::prepare (int minimumCapacity)
{
    lookAhead = (int) (rateConstants.sampleRate * 0.003319);
    // The ring's two halves must each be longer than the look-ahead.
    const int required = std::max (minimumCapacity, 2 * (lookAhead + 1));
    if (required > capacity)
    {
        capacity = required;
        ringLength = required / 2;
        delayLeft.assign ((size_t) capacity, 0.0);
        delayRight.assign ((size_t) capacity, 0.0);
    }
    std::fill (delayLeft.begin(), delayLeft.end(), 0.0);
    std::fill (delayRight.begin(), delayRight.end(), 0.0);
    std::fill (std::begin (rawHistory), std::end (rawHistory), 0.0);
    std::fill (std::begin (averagedHistory), std::end (averagedHistory), 0.0);
    writePosition = historyPosition = 0;
    envelope = 0.0;
    thresholdCurrent = thresholdTarget;
    makeUpCurrent = makeUpTarget;
    setAttack (attackMs);
    setRelease (releaseMs);
    updateWindow();
}

void LookAheadLimiter::processSample (double& left, double& right) noexcept
{
    const double k = (double) rateConstants.smoothingCoefficientF;
    thresholdCurrent -= (thresholdCurrent - thresholdTarget) * k;
    makeUpCurrent -= (makeUpCurrent - makeUpTarget) * k;

    delayLeft[(size_t) writePosition] = delayLeft[(size_t) (writePosition + ringLength)] = left;
    delayRight[(size_t) writePosition] = delayRight[(size_t) (writePosition + ringLength)] = right;

    const double level = (std::abs (left) + std::abs (right)) / 2.0;
    double over = (level > 1e-16 ? 20.0 * std::log10 (level) : -320.0) - thresholdCurrent;
    if (! std::isfinite (over))
        over = 0.0;
    if (over < kneeWidth)
        over = kneeWidth * (2.0 - 2.0 / (1.0 + std::exp (2.0 * kneeSharpness * (over - kneeWidth))));
    envelope -= (envelope - over) * (over > envelope ? attackCoefficient : releaseCoefficient);

    rawHistory[historyPosition] = rawHistory[historyPosition + 128] = envelope;
    double sum = 0.0;
    for (int i = historyPosition - halfWindow + 64; i < historyPosition + halfWindow + 64; ++i)
        sum += rawHistory[i];
    const double avg1 = windowScale * sum;
    averagedHistory[historyPosition] = averagedHistory[historyPosition + 128] = avg1;
    sum = 0.0;
    for (int i = historyPosition - halfWindow + 64; i < historyPosition + halfWindow + 64; ++i)
        sum += averagedHistory[i];
    const double avg2 = windowScale * sum;
    historyPosition = (historyPosition + 1) & 127;

    const double gain = gainPower ((inverseRatio - 1.0) * avg2 * 0.05);
    const double makeUp = makeUpPower (0.05 * makeUpCurrent);
    const int r = writePosition + ringLength - lookAhead;
    left = delayLeft[(size_t) r] * gain * makeUp;
    right = delayRight[(size_t) r] * gain * makeUp;
    if (++writePosition >= ringLength)
        writePosition = 0;
}

//==============================================================================
void MasterOutputStage::Chain::design (double f, double fs, double T) noexcept
{
    f = f < 0.001 ? 0.001 : std::min (f, fs / 2.0);
    frequency = f;
    const double g = std::tan (f * 6.2831854820251465 * T / 2.0) * (2.0 / T) * (T / 2.0);
    G = g / (1.0 + g);
}

double MasterOutputStage::Chain::lowPass (int c, double x) noexcept
{
    for (auto& s : state)
    {
        const double v = (x - s[c]) * G;
        const double y = v + s[c];
        s[c] = y + v;
        x = y;
    }
    return x;
}

double MasterOutputStage::Chain::highPass (int c, double x) noexcept
{
    for (auto& s : state)
    {
        const double v = (x - s[c]) * G;
        const double y = v + s[c];
        s[c] = y + v;
        x = x - y;
    }
    return x;
}

void MasterOutputStage::Chain::clear() noexcept
{
    for (auto& s : state)
        s[0] = s[1] = 0.0;
}

MasterOutputStage::MasterOutputStage (const SampleRateConstants& constants)
    : rateConstants (constants),
      bandCompressors { LookAheadCompressor (constants), LookAheadCompressor (constants), LookAheadCompressor (constants) },
      smoother (constants, 6), limiter (constants),
      meters { { constants, outputScale }, { constants, outputScale }, { constants, reductionScale },
               { constants, reductionScale }, { constants, reductionScale } }
{
    for (auto& c : bandCompressors)
        c.setLookAhead (0.0);
    clipTable.buildTanh();
    clip4x.setTable (&clipTable);
    clip8x.setTable (&clipTable);
    clip16x.setTable (&clipTable);
    smoother.setTarget (OutputGain, 1.0);
    smoother.setTarget (Split1, 200.0);
    smoother.setTarget (Split2, 2000.0);
    for (int b = 0; b < 3; ++b)
        smoother.setTarget (MakeUp1 + b, 1.0);
    smoother.snap();
    limiter.prepare (2000);
}

void MasterOutputStage::prepare (int blockSize)
{
    limiter.prepare (blockSize);
    for (auto& c : bandCompressors)
    {
        c.setLookAhead (bandLookAheadSeconds);
        c.setAttack (c.attackTime);
        c.setRelease (c.releaseTime);
        c.reset();
    }
    // The bypass delays follow the band look-ahead at the new rate.
    for (auto& b : bypassDelays)
        b.setDelay (bandCompressors[0].getLookAheadSamples());
    for (auto* chain : { &lowBandLow, &midBandLow, &midBandHigh, &highBandHigh })
    {
        chain->clear();
        chain->frequency = -1.0;
    }
    smoother.updateCoefficient();
    smoother.snap();
}

bool MasterOutputStage::setParameter (const ParameterReading& p)
{
    const int id = p.id;
    if (id == 57) { mbActive = p.boolValue; return true; }
    if (id == 58)
    {
        static constexpr double seconds[3] { 0.005, 0.001, 0.0 };
        bandLookAheadSeconds = seconds[std::clamp (p.intValue, 0, 2)];
        for (auto& c : bandCompressors)
            c.setLookAhead (bandLookAheadSeconds);
        const int d = bandCompressors[0].getLookAheadSamples();
        for (auto& b : bypassDelays)
            b.setDelay (d);
        return true;
    }
    if (id >= 59 && id <= 81 && id != 66 && id != 74)
    {
        const int band = id < 67 ? 0 : (id < 75 ? 1 : 2);
        auto& comp = bandCompressors[band];
        switch ((id - 59) % 8)
        {
            case 0: bandEnabled[band] = p.boolValue; break;
            case 1: comp.setAttack (p.value); break;
            case 2: comp.setRelease (p.value); break;
            case 3: comp.setThreshold (p.value); break;
            case 4: comp.setRatio (p.value); break;
            case 5: bandSolo[band] = p.boolValue; break;
            case 6: smoother.setTarget (MakeUp1 + band, std::pow (10.0, 0.05 * p.value)); break;
            default: break;
        }
        return false;
    }
    switch (id)
    {
        case 66: smoother.setTarget (Split1, p.value); break;
        case 74: smoother.setTarget (Split2, p.value); break;
        case 82: limiterActive = p.boolValue; return true;
        case 83: limiter.setThreshold (p.value); break;
        case 84: limiter.setAttack (p.value); break;
        case 85: limiter.setRelease (p.value); break;
        case 86: softClip = p.boolValue; break;
        case 87: smoother.setTarget (OutputGain, p.squareLevel()); break;
        case 275: quality = std::clamp (p.intValue, 0, 3); break;
        default: break;
    }
    return false;
}

void MasterOutputStage::processBands (double& left, double& right, bool anySolo) noexcept
{
    const double fs = rateConstants.sampleRate;
    const double T = (double) rateConstants.sampleTimeF;

    const double s1a = smoother.stepValue (Split1);
    const double s1b = smoother.stepValue (Split1);
    const double s2a = smoother.stepValue (Split2);
    const double s2b = smoother.stepValue (Split2);
    const double design[4] { 2.0 * s1a, 0.5 * s1b, 2.0 * s2a, 0.5 * s2b };
    Chain* chains[4] { &lowBandLow, &midBandHigh, &midBandLow, &highBandHigh };
    for (int i = 0; i < 4; ++i)
        if (design[i] != chains[i]->frequency)
            chains[i]->design (design[i], fs, T);

    double in[2] { left, right };
    double band[3][2] {};
    for (int c = 0; c < 2; ++c)
    {
        double sub[2];
        upSamplers[c].up (in[c], sub[0], sub[1]);
        for (double x : sub)
        {
            double out;
            if (downSamplers[0][c].push (lowBandLow.lowPass (c, x), out)) band[0][c] = out;
            if (downSamplers[1][c].push (midBandLow.lowPass (c, midBandHigh.highPass (c, x)), out)) band[1][c] = out;
            if (downSamplers[2][c].push (highBandHigh.highPass (c, x), out)) band[2][c] = out;
        }
    }

    double sumL = 0.0, sumR = 0.0;
    for (int b = 0; b < 3; ++b)
    {
        double& l = band[b][0];
        double& r = band[b][1];
        if (bandEnabled[b])
        {
            auto& comp = bandCompressors[b];
            comp.processStereo (l, r, l, r);
            const double makeUp = smoother.stepValue (MakeUp1 + b);
            l *= makeUp;
            r *= makeUp;
            meters[2 + b].feedIndex (reductionScale.indexOf (1.0 - comp.currentGain));
        }
        else
        {
            bypassDelays[b].process (&l, &r, 1);
            meters[2 + b].feedIndex (128);
        }
        meters[2 + b].publish();
        if (! anySolo || bandSolo[b])
        {
            sumL += l;
            sumR += r;
        }
    }
    left = sumL;
    right = sumR;
}

void MasterOutputStage::process (double* left, double* right, int numSamples) noexcept
{
    if (numSamples >= 1)
    {
        if (mbActive)
        {
            const bool anySolo = bandSolo[0] || bandSolo[1] || bandSolo[2];
            for (int i = 0; i < numSamples; ++i)
                processBands (left[i], right[i], anySolo);
        }
        else
        {
            for (int b = 0; b < 3; ++b)
            {
                for (int i = 0; i < numSamples; ++i)
                    meters[2 + b].feedIndex (128);
                meters[2 + b].publish();
            }
        }

        const bool clipping = limiterActive && softClip;
        for (int i = 0; i < numSamples; ++i)
        {
            double l = left[i], r = right[i];
            if (limiterActive)
                limiter.processSample (l, r);
            const double gain = smoother.stepValue (OutputGain);
            l *= gain;
            r *= gain;
            if (clipping)
            {
                switch (quality)
                {
                    case 0: l = SoftClip<double>::clip (clipTable, l); r = SoftClip<double>::clip (clipTable, r); break;
                    case 1: clip4x.processStereo (l, r); break;
                    case 2: clip8x.processStereo (l, r); break;
                    default: clip16x.processStereo (l, r); break;
                }
            }
            left[i] = l;
            right[i] = r;
        }

        for (int i = 0; i < numSamples; ++i)
            meters[0].feed (left[i]);
        for (int i = 0; i < numSamples; ++i)
            meters[1].feed (right[i]);
    }
    meters[0].publish();
    meters[1].publish();
}
