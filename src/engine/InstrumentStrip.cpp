#include "engine/InstrumentStrip.h"

#include "engine/Instrument.h"
#include "engine/MeterFeeding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "dsp/Simd.h"

InstrumentStrip::InstrumentStrip (DrumMachineInstrument& ownerInstrument, const SampleRateConstants& constants)
    : owner (&ownerInstrument), rateConstants (&constants), gate (constants),
      loCut (constants, 48.0, -48.0), hiCut (constants, 48.0, -48.0),
      peak1 (constants, 48.0, -48.0), peak2 (constants, 48.0, -48.0),
      compressor (constants), smoother (constants, numSmoothed),
      mainLeft (constants, spreadLineSeconds, false), mainRight (constants, spreadLineSeconds, false),
      sendLeft (constants, spreadLineSeconds, false), sendRight (constants, spreadLineSeconds, false),
      mainMeter (constants, meterScale), sendMeter (constants, meterScale)
{
    for (auto* f : { &loCut, &hiCut, &peak1, &peak2 })
        f->setDoubleRate (true);
    loCut.setMode (StateVariableFilter::Mode::highPass);
    hiCut.setMode (StateVariableFilter::Mode::lowPass);
    peak1.setMode (StateVariableFilter::Mode::bell);
    peak2.setMode (StateVariableFilter::Mode::bell);
    for (auto* f : { &loCut, &hiCut, &peak1, &peak2 })
        f->settleMode();
    peak1.setQOffset (0.0);
    peak2.setQOffset (0.0);

    // Neutral settings until the dispatch delivers the parameters.
    smoother.setTarget (LoCutFreq, 20.0);
    smoother.setTarget (HiCutFreq, 20000.0);
    smoother.setTarget (Peak1Freq, 1000.0);
    smoother.setTarget (Peak2Freq, 1000.0);
    smoother.setTarget (Peak1Width, 7.0);
    smoother.setTarget (Peak2Width, 7.0);
    smoother.setTarget (Pan, 1.0);
    smoother.setTarget (SendPan, 1.0);
    smoother.setTarget (Level, 1.0);

    compressor.setLookAhead (0.0);
    applySpread (mainLeft, mainRight, 0.0);
    applySpread (sendLeft, sendRight, 0.0);
    for (auto* line : { &mainLeft, &mainRight, &sendLeft, &sendRight })
        line->snapDelay();

    setBlockSize (2048);
    processingEnabled = true;
    smoother.snap();
}

void InstrumentStrip::setBlockSize (int n)
{
    for (auto* b : { &busOutput, &sendOutput, &masterOutput, &directOutput })
    {
        b->setSize (2, std::max (1, n), false, true, true);
        b->clear();
    }
    mainZeroSamples = sendZeroSamples = 0;
    for (auto* v : { &blockInput, &blockSignal })
        v->assign ((size_t) std::max (1, n), 0.0);
    spreadOutput.assign ((size_t) (4 * std::max (1, n)), 0.0);
    spreadInput.assign ((size_t) (2 * std::max (1, n)), 0.0f);
    spreadPlaces.assign ((size_t) (3 * std::max (1, n)), 0);
    spreadDelays.assign ((size_t) std::max (1, n), 0.0f);
    pendingPans.assign ((size_t) (4 * std::max (1, n)), 0.0);
    sizeSpreadHistory();
}

void InstrumentStrip::sizeSpreadHistory()
{
    int longest = 0;
    for (auto* line : { &mainLeft, &mainRight, &sendLeft, &sendRight })
        longest = std::max (longest, line->getLength());
    const size_t wanted = (size_t) (longest + 2 * (int) blockSignal.size() + 8);
    if (spreadHistory.size() < wanted)
        spreadHistory.assign (wanted, 0.0f);
}

void InstrumentStrip::prepare()
{
    coefficientsFresh = false;
    unseenValues = ~uint64_t { 0 };
    gate.prepare();
    smoother.updateCoefficient();
    smoother.snap();
    for (auto* f : { &loCut, &hiCut, &peak1, &peak2 })
    {
        f->setDoubleRate (true);
        f->reset();
    }
    compressor.setAttack (compressor.getAttackTime());
    compressor.setRelease (compressor.getReleaseTime());
    compressor.reset();
    for (auto* line : { &mainLeft, &mainRight, &sendLeft, &sendRight })
        line->prepare();
    sizeSpreadHistory();
    std::fill (std::begin (zeroRun), std::end (zeroRun), 0);
    // The spread is a time: its samples follow the new rate.
    spreadSamples = spreadMs * rateConstants->sampleRate * 0.001;
    sendSpreadSamples = sendSpreadMs * rateConstants->sampleRate * 0.001;
    applySpread (mainLeft, mainRight, spreadSamples);
    applySpread (sendLeft, sendRight, sendSpreadSamples);
    for (auto* line : { &mainLeft, &mainRight, &sendLeft, &sendRight })
        line->snapDelay();
    upSampler.reset();
    downSampler.reset();
}

void InstrumentStrip::reset()
{
    coefficientsFresh = false;
    unseenValues = ~uint64_t { 0 };
    gate.reset();
    for (auto* f : { &loCut, &hiCut, &peak1, &peak2 })
        f->reset();
    upSampler.reset();
    downSampler.reset();
    compressor.reset();
    alignDelay.clear();
    for (auto* line : { &mainLeft, &mainRight, &sendLeft, &sendRight })
    {
        line->snapDelay();
        line->clear();
    }
    std::fill (std::begin (zeroRun), std::end (zeroRun), 0);
    for (auto* b : { &busOutput, &sendOutput, &masterOutput, &directOutput })
        b->clear();
    mainZeroSamples = sendZeroSamples = 0;
}

void InstrumentStrip::setOutputsRead (int outputs) noexcept
{
    outputs |= DirectOutput;   // the engine's multi-output routing reads it
    if (outputs == outputsRead)
        return;
    // An output read again starts from samples that are all rewritten (the counts go
    // to 0); one left unread holds silence rather than its last block.
    const int dropped = outputsRead & ~outputs;
    if (dropped & BusOutput) busOutput.clear();
    if (dropped & SendOutput) sendOutput.clear();
    if (dropped & MasterOutput) masterOutput.clear();
    outputsRead = outputs;
    mainZeroSamples = sendZeroSamples = 0;
}

void InstrumentStrip::applySpread (InterpolatedDelayLine& left, InterpolatedDelayLine& right, double samples) noexcept
{
    // Both lines always run, so a spread of 0 costs the same fixed delay as any other.
    const float base = InterpolatedDelayLine::minimumRawDelay;
    left.setRawDelay (base + (float) std::max (samples, 0.0));
    right.setRawDelay (base + (float) std::max (-samples, 0.0));
}

void InstrumentStrip::setPeak (StateVariableFilter& f, PeakMemo& memo, double freq, double width, double gainDb) noexcept
{
    // The frequency only reaches setFrequency: a gliding frequency keeps the rest.
    if (width != memo.width || gainDb != memo.gainDb || f.isCascaded() != memo.stages)
    {
        double a = std::pow (10.0, 0.025 * gainDb);
        const double shelf = std::sqrt (a);
        if (f.isCascaded())
            a = std::sqrt (a);
        const double b = a >= 1.0 ? 0.5 * width : 0.5 * 0.6 * width;
        memo = { freq, width, gainDb, f.isCascaded(), a, shelf,
                 0.5 / std::sqrt (a + 1.0) * (std::pow (2.0, b) - std::pow (2.0, -b)) };
    }
    f.setAmplitude (memo.a, memo.shelf);
    f.setFrequency (freq, memo.damping);
}

void InstrumentStrip::updateFilterCoefficients() noexcept
{
    const uint64_t unseen = unseenValues;
    unseenValues = 0;
    const double b = smoother.get (CutDamping);
    if (loCutActive && (unseen & (valueBit (LoCutFreq) | valueBit (CutDamping))) != 0)
        loCut.setFrequency (smoother.get (LoCutFreq), b);
    if (hiCutActive && (unseen & (valueBit (HiCutFreq) | valueBit (CutDamping))) != 0)
        hiCut.setFrequency (smoother.get (HiCutFreq), b);
    if (peak1Active && (unseen & (valueBit (Peak1Freq) | valueBit (Peak1Width) | valueBit (Peak1Gain))) != 0)
        setPeak (peak1, peakMemo[0], smoother.get (Peak1Freq), smoother.get (Peak1Width), smoother.get (Peak1Gain));
    if (peak2Active && (unseen & (valueBit (Peak2Freq) | valueBit (Peak2Width) | valueBit (Peak2Gain))) != 0)
        setPeak (peak2, peakMemo[1], smoother.get (Peak2Freq), smoother.get (Peak2Width), smoother.get (Peak2Gain));
}

int InstrumentStrip::activeBands (StateVariableFilter* (&bands)[4]) noexcept
{
    int count = 0;
    if (loCutActive) bands[count++] = &loCut;
    if (hiCutActive) bands[count++] = &hiCut;
    if (peak1Active) bands[count++] = &peak1;
    if (peak2Active) bands[count++] = &peak2;
    return count;
}

// The half-band pair only runs with a band to filter, so an EQ section with every band off
// adds no phase shift against the other strips.
void InstrumentStrip::filterEq (double* t, int m) noexcept
{
    StateVariableFilter* bands[4];
    if (! filterEqActive)
        return;
    if (const int count = activeBands (bands); count > 0)
        StateVariableFilter::processSeriesDoubled<StateVariableFilter::Form::linear> (bands, count, upSampler, downSampler,
                                                                                     t, m);
}

InstrumentStrip::OutputPointers InstrumentStrip::outputPointers() noexcept
{
    // Outputs nobody reads are not written (null).
    auto writer = [this] (juce::AudioBuffer<double>& b, int flag, int ch) { return (outputsRead & flag) != 0 ? b.getWritePointer (ch) : nullptr; };
    return { writer (busOutput, BusOutput, 0), writer (busOutput, BusOutput, 1),
             writer (sendOutput, SendOutput, 0), writer (sendOutput, SendOutput, 1),
             writer (masterOutput, MasterOutput, 0), writer (masterOutput, MasterOutput, 1),
             directOutput.getWritePointer (0), directOutput.getWritePointer (1) };
}

void InstrumentStrip::process (int n) noexcept
{
    if (n <= 0)
        return;
    n = std::min (n, busOutput.getNumSamples());
    const OutputPointers out = outputPointers();
    // A resting strip whose input stays under the gate's threshold writes silence for the
    // whole burst, exactly as the per-sample path would; only the smoother moves.
    if (! gate.isActive() && ! crossesGate (owner->voiceBuffer.getReadPointer (0), n))
        rest (out, n);
    else
        processSamples (out, n);
    mainMeter.publish();
    sendMeter.publish();
}

bool InstrumentStrip::crossesGate (const double* in, int n) noexcept
{
    // Non-finite input counts as zero, as in processSamples; written without an early
    // exit so the compiler can vectorise it.
    bool loud = false;
    for (int i = 0; i < n; ++i)
    {
        const double a = std::abs (in[i]);
        loud |= a > SignalActivityGate::threshold && a < std::numeric_limits<double>::infinity();
    }
    return loud;
}

void InstrumentStrip::rest (const OutputPointers& out, int n) noexcept
{
    unseenValues |= smoother.advance (n);
    if (n > mainZeroSamples)
    {
        for (double* b : { out.busLeft, out.busRight, out.masterLeft, out.masterRight, out.directLeft, out.directRight })
            if (b != nullptr)
                std::fill (b + mainZeroSamples, b + n, 0.0);
        mainZeroSamples = n;
    }
    if (n > sendZeroSamples)
    {
        if (out.sendLeft != nullptr)
        {
            std::fill (out.sendLeft + sendZeroSamples, out.sendLeft + n, 0.0);
            std::fill (out.sendRight + sendZeroSamples, out.sendRight + n, 0.0);
        }
        sendZeroSamples = n;
    }
}

void InstrumentStrip::writeSilentSample (const OutputPointers& out, int i) noexcept
{
    if (i >= mainZeroSamples)
    {
        out.directLeft[i] = out.directRight[i] = 0.0;
        if (out.busLeft != nullptr) out.busLeft[i] = out.busRight[i] = 0.0;
        if (out.masterLeft != nullptr) out.masterLeft[i] = out.masterRight[i] = 0.0;
        if (i == mainZeroSamples)
            ++mainZeroSamples;
    }
    if (i >= sendZeroSamples)
    {
        if (out.sendLeft != nullptr) out.sendLeft[i] = out.sendRight[i] = 0.0;
        if (i == sendZeroSamples)
            ++sendZeroSamples;
    }
}

double InstrumentStrip::processChainSample (double t) noexcept
{
    if (filterEqActive && ! (coefficientsFresh && smoother.isSettled()))
    {
        updateFilterCoefficients();
        coefficientsFresh = smoother.isSettled();
    }
    if (compressorActive && compressorPreEq)
        t = compressor.processMono (t, t);
    filterEq (&t, 1);
    if (compressorActive && ! compressorPreEq)
        t = compressor.processMono (t, t);
    if (alignActive)
        t = alignDelay.processSample (t);
    return t;
}

void InstrumentStrip::processSamples (const OutputPointers& out, int n) noexcept
{
    const double* in = owner->voiceBuffer.getReadPointer (0);
    // Samples of the per-sample path wait here for the spread lines, meters and panning,
    // which then take them as a block (in the same order, with each sample's own pans).
    const int capacity = (int) spreadInput.size() / 2;
    float* mainIn = spreadInput.data();
    float* sendIn = mainIn + capacity;
    double* pans = pendingPans.data();
    int pendingFrom = 0, pending = 0;
    auto flush = [&]
    {
        if (pending > 0)
            finishPending (pendingFrom, pending);
        pending = 0;
    };

    for (int i = 0; i < n; ++i)
    {
        if (smoother.isSettled() && processingEnabled && gate.isActive())
        {
            if (const int k = blockLength (i, n); k > 0)
            {
                flush();
                processBlock (i, i + k);
                i += k - 1;
                continue;
            }
        }

        double t = in[i];
        if (! std::isfinite (t))
            t = 0.0;
        gate.detect (0, t);
        smoother.step();
        unseenValues |= smoother.movedMask();

        if (! gate.isActive() || ! processingEnabled)
        {
            flush();
            writeSilentSample (out, i);
            continue;
        }

        t = processChainSample (t);
        gate.detect (0, t);
        gate.advance();

        const double mainSample = t * smoother.get (Level);
        const double sendSample = (sendPreLevel ? t : mainSample) * smoother.get (SendGain);
        const double p = smoother.get (Pan), p2 = smoother.get (SendPan);
        if (pending == 0)
            pendingFrom = i;
        mainIn[pending] = (float) mainSample;
        sendIn[pending] = (float) sendSample;
        double* pan = pans + 4 * pending;
        pan[0] = std::min (2.0 - p, 1.0);
        pan[1] = std::min (p, 1.0);
        pan[2] = std::min (2.0 - p2, 1.0);
        pan[3] = std::min (p2, 1.0);
        ++pending;
    }
    flush();
}

void InstrumentStrip::finishPending (int from, int m) noexcept
{
    const int capacity = (int) spreadInput.size() / 2;
    const float* mainIn = spreadInput.data();
    const float* sendIn = mainIn + capacity;
    spreadAndStore (from, mainIn, sendIn, m, pendingPans.data(), 4);
}

// The spread lines, the meters and the four outputs for m samples from `from`; the pan
// gains (main left, main right, send left, send right) advance by panStride per sample.
void InstrumentStrip::spreadAndStore (int from, const float* mainIn, const float* sendIn, int m,
                                      const double* pans, int panStride) noexcept
{
    double* mainL = spreadOutput.data();
    double* mainR = mainL + m;
    double* sendL = mainR + m;
    double* sendR = sendL + m;
    const bool mainSilent = spreadPairBlock (mainLeft, mainRight, zeroRun, mainIn, m, mainL, mainR);
    const bool sendSilent = spreadPairBlock (sendLeft, sendRight, zeroRun + 2, sendIn, m, sendL, sendR);
    meter_feeding::feedPairKnowingSilence (mainMeter, mainL, mainSilent, sendMeter, sendL, sendSilent, m);

    // +0 times a pan gain is +0 unless the gain has its sign bit set or is not finite.
    auto plainPans = [pans, panStride, m] (int first)
    {
        const int count = panStride == 0 ? 1 : m;
        for (int i = 0; i < count; ++i)
            for (int k = first; k < first + 2; ++k)
            {
                const double g = pans[panStride * i + k];
                if (std::signbit (g) || ! (g <= std::numeric_limits<double>::max()))
                    return false;
            }
        return true;
    };
    // Zeros into [from, from + m) of output pairs whose first `zeros` samples hold +0; a
    // gap before `from` the count cannot bridge goes the plain way.
    auto writeZeros = [from, m] (std::initializer_list<double*> outputs, int& zeros)
    {
        const int start = std::max (zeros, from);
        for (double* b : outputs)
            if (b != nullptr && start < from + m)
                std::fill (b + start, b + from + m, 0.0);
        zeros = std::max (zeros, from + m);
    };

    const bool busRead = (outputsRead & BusOutput) != 0, masterRead = (outputsRead & MasterOutput) != 0;
    double* dl = directOutput.getWritePointer (0) + from;
    double* dr = directOutput.getWritePointer (1) + from;
    if (mainSilent && from <= mainZeroSamples && plainPans (0))
        writeZeros ({ dl - from, dr - from,
                      busRead ? busOutput.getWritePointer (0) : nullptr, busRead ? busOutput.getWritePointer (1) : nullptr,
                      masterRead ? masterOutput.getWritePointer (0) : nullptr, masterRead ? masterOutput.getWritePointer (1) : nullptr },
                    mainZeroSamples);
    else
    {
        if (mainSilent)
        {
            std::fill (mainL, mainL + m, 0.0);
            std::fill (mainR, mainR + m, 0.0);
        }
        if (panStride == 0)
        {
            const double gl = pans[0], gr = pans[1];
            for (int i = 0; i < m; ++i)
            {
                dl[i] = mainL[i] * gl;
                dr[i] = mainR[i] * gr;
            }
        }
        else
            for (int i = 0; i < m; ++i)
            {
                dl[i] = mainL[i] * pans[panStride * i];
                dr[i] = mainR[i] * pans[panStride * i + 1];
            }
        for (auto* b : { busRead ? &busOutput : nullptr, masterRead ? &masterOutput : nullptr })
            if (b != nullptr)
            {
                std::copy (dl, dl + m, b->getWritePointer (0) + from);
                std::copy (dr, dr + m, b->getWritePointer (1) + from);
            }
        mainZeroSamples = std::min (mainZeroSamples, from);
    }

    if ((outputsRead & SendOutput) == 0)
        return;
    double* sl = sendOutput.getWritePointer (0);
    double* sr = sendOutput.getWritePointer (1);
    if (sendSilent && from <= sendZeroSamples && plainPans (2))
    {
        writeZeros ({ sl, sr }, sendZeroSamples);
        return;
    }
    if (sendSilent)
    {
        std::fill (sendL, sendL + m, 0.0);
        std::fill (sendR, sendR + m, 0.0);
    }
    sl += from;
    sr += from;
    for (int i = 0; i < m; ++i)
    {
        sl[i] = sendL[i] * pans[panStride * i + 2];
        sr[i] = sendR[i] * pans[panStride * i + 3];
    }
    sendZeroSamples = std::min (sendZeroSamples, from);
}

int InstrumentStrip::blockLength (int from, int n) const noexcept
{
    // Loud samples only raise the level back to 1, and rounding keeps a larger level
    // larger after each decay, so the plain decay is the lowest the level can go.
    const int limit = std::min (n - from, (int) blockSignal.size());
    double level = gate.getLevel (0);
    // Each rounded decay keeps at least level * decay * (1 - 2^-53), so when the plain
    // power, less a margin far wider than that rounding, stays above the threshold, so
    // does every step.
    const double decay = gate.getDecay();
    if (limit > 32 && decay > 0.0 && decay <= 1.0
        && level * std::pow (decay, (double) limit) * (1.0 - 1e-9) >= SignalActivityGate::threshold)
        return limit;
    for (int k = 0; k < limit; ++k)
    {
        level *= gate.getDecay();
        if (level < SignalActivityGate::threshold)
            return k;
    }
    return limit;
}

void InstrumentStrip::processChainBlock (double* t, int m) noexcept
{
    if (filterEqActive && ! coefficientsFresh)
    {
        updateFilterCoefficients();
        coefficientsFresh = true;
    }
    if (compressorActive && compressorPreEq)
        compressor.processMonoSelfKeyed (t, m);
    filterEq (t, m);
    if (compressorActive && ! compressorPreEq)
        compressor.processMonoSelfKeyed (t, m);
    if (alignActive)
        alignDelay.processMono (t, m);
}

// The per-sample path above, stage by stage over the block: with settled values and an
// open gate every stage sees the same inputs in the same order, so the bits are the same.
void InstrumentStrip::processBlock (int from, int to) noexcept
{
    const int m = to - from;
    const double* in = owner->voiceBuffer.getReadPointer (0) + from;
    double* t = blockSignal.data();
    // Non-finite samples become +0 (|x| < inf fails for NaN too).
    const simd::Double2 infinity (std::numeric_limits<double>::infinity()), zero (0.0);
    auto allFiniteMask = infinity == infinity;
    int i = 0;
    for (; i + 2 <= m; i += 2)
    {
        const auto x = simd::Double2::load_unaligned (in + i);
        const auto finite = xsimd::abs (x) < infinity;
        allFiniteMask = allFiniteMask && finite;
        xsimd::select (finite, x, zero).store_unaligned (t + i);
    }
    bool allFinite = xsimd::all (allFiniteMask);
    for (; i < m; ++i)
    {
        const bool finite = std::isfinite (in[i]);
        allFinite &= finite;
        t[i] = finite ? in[i] : 0.0;
    }
    // The gate reads the sanitised input: the voice's own samples when nothing was replaced.
    const double* input = in;
    if (! allFinite)
    {
        std::copy (t, t + m, blockInput.data());
        input = blockInput.data();
    }

    processChainBlock (t, m);
    // The gate's steps as the per-sample path takes them: input, output, decay. The level
    // never falls below the threshold here (blockLength), so the gate stays open; a loud
    // sample sets the level to 1, so only the decays after the last one count.
    gate.advanceOpenMono (input, t, m);

    const double level = smoother.get (Level), sendGain = smoother.get (SendGain);
    const double p = smoother.get (Pan), p2 = smoother.get (SendPan);
    const double pans[4] { std::min (2.0 - p, 1.0), std::min (p, 1.0), std::min (2.0 - p2, 1.0), std::min (p2, 1.0) };
    float* mainIn = spreadInput.data();
    float* sendIn = mainIn + m;
    for (int i = 0; i < m; ++i)
    {
        const double mainSample = t[i] * level;
        const double sendSample = (sendPreLevel ? t[i] : mainSample) * sendGain;
        mainIn[i] = (float) mainSample;
        sendIn[i] = (float) sendSample;
    }
    spreadAndStore (from, mainIn, sendIn, m, pans, 0);
}

namespace
{
// Calls visit (source, count, offset) for the pieces of `count` stream positions from `from`,
// counted as the line places its windows: position p < length + writeIndex is ring sample
// p mod length, later ones are the block's inputs.
template <typename Visit>
void visitStream (const float* ring, int length, int writeIndex, const float* x, int from, int count, Visit visit) noexcept
{
    for (int done = 0; done < count;)
    {
        const int p = from + done;
        int piece = count - done;
        const float* source = x + (p - length - writeIndex);
        if (p < length + writeIndex)
        {
            const int index = p >= length ? p - length : p;
            piece = std::min ({ piece, length + writeIndex - p, length - index });
            source = ring + index;
        }
        visit (source, piece, done);
        done += piece;
    }
}

// The largest and smallest magnitude among n values; NaN for the largest when one of them
// is not finite (v - v is 0 for a finite value and NaN otherwise, and NaN survives the sums).
// With out, also writes c times each value there in the same pass.
void magnitudes (const float* v, int n, float& largest, float& smallest, float c = 0.0f, double* out = nullptr) noexcept
{
    using simd::Float4;
    Float4 high (0.0f), low (std::numeric_limits<float>::max()), check (0.0f);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const auto a = Float4::load_unaligned (v + i);
        high = xsimd::max (high, xsimd::abs (a));
        low = xsimd::min (low, xsimd::abs (a));
        check = check + (a - a);
        if (out != nullptr)
        {
            alignas (16) float products[4];
            (a * Float4 (c)).store_aligned (products);
            for (int k = 0; k < 4; ++k)
                out[i + k] = (double) products[k];
        }
    }
    alignas (16) float h[4], l[4], k[4];
    high.store_aligned (h);
    low.store_aligned (l);
    check.store_aligned (k);
    largest = std::max (std::max (h[0], h[1]), std::max (h[2], h[3]));
    smallest = std::min (std::min (l[0], l[1]), std::min (l[2], l[3]));
    float rest = (k[0] + k[1]) + (k[2] + k[3]);
    for (; i < n; ++i)
    {
        largest = std::max (largest, std::abs (v[i]));
        smallest = std::min (smallest, std::abs (v[i]));
        rest = rest + (v[i] - v[i]);
        if (out != nullptr)
            out[i] = (double) (c * v[i]);
    }
    if (rest != 0.0f)
        largest = std::numeric_limits<float>::quiet_NaN();
}
} // namespace

bool InstrumentStrip::readRestingAsCopy (const InterpolatedDelayLine& line, const float* x, int n, double* out) noexcept
{
    const int length = line.getLength(), taps = line.getTaps(), w = line.getWriteIndex();
    if (! line.isResting() || taps % 4 != 0 || length >= (1 << 23))
        return false;
    // The window's first position and table row.
    const auto [start, phase] = line.place (line.getCurrentDelay(), w);
    const int newest = length + w - taps - start + 1;
    if (newest < 1 || newest - 1 + taps > length)
        return false;

    // The row's largest coefficient and the sum of the others' magnitudes.
    const float* row = line.getTable() + taps * phase;
    int main = 0;
    for (int t = 1; t < taps; ++t)
        if (std::abs (row[t]) > std::abs (row[main]))
            main = t;
    double leak = 0.0;
    for (int t = 0; t < taps; ++t)
        if (t != main)
            leak += std::abs ((double) row[t]);
    const float c = row[main];

    // Each window sums its main product P = c * h with partial sums of the other products
    // (lanes of four, then the lanes from +0). An addend below 2^-26 |P| cannot move a
    // normal P, even at a power of two: every sum is then P exactly. The other products'
    // sums are at most leak times the largest magnitude in reach, plus their rounding.
    // The windows reach [start, start + n + taps - 1): the main products' samples (their
    // products written to out on the way), then the rest of that reach on either side of
    // them, each sample looked at once.
    const float* ring = line.getStorage().data();
    float largest = 0.0f, smallest = std::numeric_limits<float>::max();
    bool finite = true;
    auto look = [&] (const float* v, int count, double* products = nullptr)
    {
        float high, low;
        magnitudes (v, count, high, low, c, products);
        finite = finite && ! std::isnan (high);
        largest = std::max (largest, high);
        return low;
    };
    visitStream (ring, length, w, x, start + main, n, [&] (const float* v, int count, int offset)
    {
        smallest = std::min (smallest, look (v, count, out + offset));
    });
    auto lookAround = [&look] (const float* v, int count, int) { look (v, count); };
    visitStream (ring, length, w, x, start, main, lookAround);
    visitStream (ring, length, w, x, start + main + n, taps - 1 - main, lookAround);
    if (! finite)
        return false;
    // Margins: up to taps + 1 roundings of 2^-24 each in the other sums, 2^-149 each where
    // a product or sum falls below the normal range.
    const double least = std::abs ((double) c) * smallest * (1.0 - 0x1p-16);
    return least >= 0x1p-100 && leak * largest * (1.0 + 0x1p-16) + 0x1p-140 < least * 0x1p-26;
}

bool InstrumentStrip::spreadLineBlock (InterpolatedDelayLine& line, int& run, const float* x, int m, double* out, bool read) noexcept
{
    // Zero inputs after a ring full of zeros are not written (tickLine); a block mixing
    // those with written samples goes the per-sample way.
    const int quiet = line.getLength() + line.getTaps();
    int written = 0;
    int runAfter = run;
    if (run + m <= quiet)
    {
        // The run cannot pass `quiet` in this block: every sample is written, and the run
        // ends as the zeros after the last non-zero sample.
        written = m;
        int last = m - 1;
        while (last >= 0 && x[last] == 0.0f)
            --last;
        runAfter = last < 0 ? run + m : m - 1 - last;
    }
    else
    {
        auto step = [&runAfter, &written, quiet] (float v)
        {
            if (v == 0.0f)
            {
                if (runAfter > quiet)
                    return;
                ++runAfter;
            }
            else
                runAfter = 0;
            ++written;
        };
        int i = 0;
        // Four samples without a zero among them are all written and end any run.
        for (const simd::Float4 zero (0.0f); i + 4 <= m; i += 4)
        {
            if (! xsimd::any (simd::Float4::load_unaligned (x + i) == zero))
            {
                runAfter = 0;
                written += 4;
            }
            else
                for (int j = i; j < i + 4; ++j)
                    step (x[j]);
        }
        for (; i < m; ++i)
            step (x[i]);
        if (written != 0 && written != m)
            return false;
    }

    // Skipped samples give +0 without a read; written ones are read at the gliding delay.
    if (read && written != 0)
    {
        const bool resting = line.isResting();
        if (! resting)
            line.glideDelays (spreadDelays.data(), m);
        const InterpolatedDelayLine::TickScratch scratch { spreadHistory.data(), (int) spreadHistory.size(),
                                                           spreadPlaces.data(), (int) spreadPlaces.size() };
        if (! (resting && 3 * m <= (int) spreadPlaces.size() && readRestingAsCopy (line, x, m, out))
            && ! line.readTicks (x, resting ? nullptr : spreadDelays.data(), m, out, scratch))
            return false;
    }
    run = runAfter;
    line.glide (m);   // skipped or not, every sample glides the delay
    if (written == 0)
    {
        if (read)
            std::fill (out, out + m, 0.0);
        return true;
    }
    line.writeBlock (x, m);
    return true;
}

bool InstrumentStrip::spreadPairBlock (InterpolatedDelayLine& left, InterpolatedDelayLine& right, int* runs, const float* x,
                                       int m, double* outLeft, double* outRight) noexcept
{
    // Twin or not stays so through the block when both lines skip and write alike (equal
    // zero runs) or when their target delays differ.
    // Silence into lines that hold nothing but zeros: each returns zeros and only glides.
    if (runs[0] > left.getLength() + left.getTaps() && runs[1] > right.getLength() + right.getTaps())
    {
        // x == 0 for every sample: no bit but the signs set (NaN has others).
        uint32_t bits = 0;
        for (int i = 0; i < m; ++i)
        {
            uint32_t b;
            std::memcpy (&b, x + i, sizeof b);
            bits |= b;
        }
        if ((bits & 0x7fffffffu) == 0)
        {
            left.glide (m);
            right.glide (m);
            return true;
        }
    }
    const bool twins = left.isTwinOf (right);
    const bool steady = runs[0] == runs[1] || (! twins && left.getTargetDelay() != right.getTargetDelay());
    if (steady && spreadLineBlock (left, runs[0], x, m, outLeft, true))
    {
        if (twins)
        {
            // Same state, same inputs: the twin records the same and reads the same.
            if (! spreadLineBlock (right, runs[1], x, m, outRight, false))
                for (int i = 0; i < m; ++i)
                    tickLine (right, runs[1], x[i]);
            std::copy (outLeft, outLeft + m, outRight);
        }
        else if (! spreadLineBlock (right, runs[1], x, m, outRight, true))
        {
            for (int i = 0; i < m; ++i)
                outRight[i] = tickLine (right, runs[1], x[i]);
        }
        return false;
    }
    for (int i = 0; i < m; ++i)
        tickPair (left, right, runs, x[i], outLeft[i], outRight[i]);
    return false;
}

bool InstrumentStrip::setParameter (int m, const ParameterReading& p)
{
    coefficientsFresh = false;
    unseenValues = ~uint64_t { 0 };
    const double fs = rateConstants->sampleRate;
    switch (m)
    {
        case 0:  filterEqActive = p.boolValue; break;
        case 1:  loCutActive = p.boolValue; break;
        case 2:  smoother.setTarget (LoCutFreq, p.value); break;
        case 3:  smoother.setTarget (CutDamping, 10.0 * p.normalised); break;
        case 4:  hiCutActive = p.boolValue; break;
        case 5:  smoother.setTarget (HiCutFreq, p.value); break;
        case 6:  peak1Active = p.boolValue; break;
        case 7:  smoother.setTarget (Peak1Freq, p.value); break;
        case 8:  smoother.setTarget (Peak1Width, (double) (9.0f - 2.0f * (float) p.value)); break;
        case 9:  smoother.setTarget (Peak1Gain, p.value); break;
        case 10: peak2Active = p.boolValue; break;
        case 11: smoother.setTarget (Peak2Freq, p.value); break;
        case 12: smoother.setTarget (Peak2Width, (double) (9.0f - 2.0f * (float) p.value)); break;
        case 13: smoother.setTarget (Peak2Gain, p.value); break;
        case 14: compressorActive = p.boolValue; return true;
        case 15:
        {
            static constexpr double seconds[3] { 0.005, 0.001, 0.0 };
            const int item = std::clamp (p.intValue, 0, 2);
            lookAheadMode = static_cast<LookAhead> (item);
            compressor.setLookAhead (seconds[item]);
            return true;
        }
        case 16: compressorPreEq = p.boolValue; break;
        case 17: compressor.setAttack (p.value); break;
        case 18: compressor.setRelease (p.value); break;
        case 19: compressor.setThreshold (p.value); break;
        case 20: compressor.setRatio (p.value); break;
        case 21: route = static_cast<Route> (std::clamp (p.intValue, 0, 2)); return true;
        case 22: busSlot = std::clamp (p.intValue, 1, 5); return true;
        case 23: smoother.setTarget (Pan, 2.0 * p.normalised); break;
        case 24:
            spreadMs = p.value;
            spreadSamples = p.value * fs * 0.001;
            applySpread (mainLeft, mainRight, spreadSamples);
            break;
        case 25: smoother.setTarget (Level, p.stripLevel()); break;
        case 26: sendRoute = static_cast<Route> (std::clamp (p.intValue, 0, 1)); return true;
        case 27: sendSlot = std::clamp (p.intValue, 1, 5); return true;
        case 28: smoother.setTarget (SendPan, 2.0 * p.normalised); break;
        case 29:
            sendSpreadMs = p.value;
            sendSpreadSamples = p.value * fs * 0.001;
            applySpread (sendLeft, sendRight, sendSpreadSamples);
            break;
        case 30: sendPreLevel = p.boolValue; break;
        case 31: smoother.setTarget (SendGain, p.sendGain (p.stripLevel())); break;
        default: break;
    }
    return false;
}
