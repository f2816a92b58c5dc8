#include "engine/BrumveltEngineCore.h"

#include "parameters/Parameter.h"

using namespace BRUMVELT;

BrumveltEngineCore::BrumveltEngineCore (const double& rate, const int& blockSize)
    : sampleRate (rate), maximumBlockSize (blockSize)
{
    silence.clear();
}

void BrumveltEngineCore::prepare (bool sampleRateChanged, bool blockSizeChanged)
{
    // A rate no host offers never reaches the core (the plug-in refuses it); here it falls
    // back to the rate the engine starts with rather than sizing lines by it.
    const double rate = SampleRateConstants::isHostRate (sampleRate) ? sampleRate : 44100.0;
    const bool rateChanged = constants.setSampleRate (rate) || sampleRateChanged;
    const int block = juce::jmax (1, maximumBlockSize);
    const bool sizeChanged = blockSizeChanged || block != core.getBlockSize();
    core.setBlockSize (block);
    if (silence.getNumSamples() < block)
    {
        silence.setSize (2, block, false, true, false);
        silence.clear();
    }
    core.prepare (rateChanged, sizeChanged);
}

void BrumveltEngineCore::parameterChanged (Parameter& p)
{
    core.parameterChanged (ParameterReading::make (p.getIndex(), (double) p.getValue(), (double) p.getNormalisedValue(),
                                                   p.getIntValue(), p.getBoolValue()));
}

void BrumveltEngineCore::process (int numSamples, bool bypassed)
{
    // The core renders at most one block per call; longer bursts go in pieces and only
    // the last piece stays readable, so the engine keeps bursts within its block size.
    core.process (numSamples, bypassed);
}

const double* BrumveltEngineCore::getOutput (int source, int channel) const
{
    channel = juce::jlimit (0, 1, channel);
    auto& c = const_cast<BrumveltCore&> (core);
    if (source == MasterSource)
        return c.getMasterBuffer().getReadPointer (channel);
    if (source == Bus1Source || source == Bus2Source)
        return c.getBus (source - Bus1Source).getOutput().getReadPointer (channel);
    if (source >= Trigger1Source && source < Trigger1Source + numTriggers)
        return c.getTrigger (source - Trigger1Source).strip.directOutput.getReadPointer (channel);
    if (source >= FirstInstrumentSource && source < FirstInstrumentSource + numInstruments)
        if (auto* inst = c.getInstrument (source - FirstInstrumentSource))
            return inst->strip.directOutput.getReadPointer (channel);
    return silence.getReadPointer (channel);
}

void BrumveltEngineCore::setInstrumentEnabled (int instrument, bool enabled)
{
    if (auto* inst = core.getInstrument (instrument))
        inst->setEnabled (enabled);
}

void BrumveltEngineCore::setRoutingEnabled (int source, bool enabled)
{
    if (source == Bus1Source || source == Bus2Source)
        core.setBusRoutingEnabled (source - Bus1Source, enabled);
    else if (source >= Trigger1Source && source < Trigger1Source + numTriggers)
        core.getTrigger (source - Trigger1Source).strip.setMixEnabled (enabled);
    else if (source >= FirstInstrumentSource && source < FirstInstrumentSource + numInstruments)
        if (auto* inst = core.getInstrument (source - FirstInstrumentSource))
            inst->strip.setMixEnabled (enabled);
}
