#include "frame/Brumvelt.h"
#include "parameters/DrumMachineParameterManager.h"
#include "BrumveltBinaryData.h"

#ifndef BRUMVELT_BUILD_BRANCH
 #define BRUMVELT_BUILD_BRANCH "master"
#endif

Brumvelt::Brumvelt()
    : DrumMachine (new BrumveltParameterManager (this))
{
    core = std::make_unique<BrumveltEngineCore> (sampleRate, blockSize);
    publishCoreLatency();

    drumMap.setDefaultAssignments (DrumMap::factoryAssignments());
    setUpPresetTypes();
    midiControlMap.setName (getPluginName());
}

Brumvelt::~Brumvelt()
{
    // No relay callback may reach the core or the drum-machine layer while they go.
    stopDeferredDelivery();
    core.reset();
}

juce::String Brumvelt::getBranch() const
{
    return BRUMVELT_BUILD_BRANCH;
}


StandInCore& Brumvelt::useStandInCore()
{
    auto standIn = std::make_unique<StandInCore> (blockSize);
    auto& result = *standIn;

    // No block runs meanwhile: the old core hears what still waits, the new one every value.
    const bool audioHeldCore = takeCoreBack();
    std::unique_ptr<EngineCore> previous;

    {
        const juce::ScopedLock sl (lock);
        previous = std::move (core);
        core = std::move (standIn);
    }

    previous.reset();
    bringCoreUpToDate();
    handCoreOver (audioHeldCore);
    return result;
}

const void* Brumvelt::getDefaultStateData() const
{
    return BrumveltData::FactoryDefaultState_xml;
}

int Brumvelt::getDefaultStateSize() const
{
    return BrumveltData::FactoryDefaultState_xmlSize;
}
