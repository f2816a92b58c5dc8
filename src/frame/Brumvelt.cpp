#include "frame/Brumvelt.h"
#include "parameters/DrumMachineParameterManager.h"

#ifndef BRUMVELT_BUILD_BRANCH
 #define BRUMVELT_BUILD_BRANCH "master"
#endif

Brumvelt::Brumvelt()
    : DrumMachine (new BrumveltParameterManager (this)),
      core (std::make_unique<StandInCore> (blockSize))
{
    drumMap.numKeys = getNumDrumMapKeys();
    drumMap.setDefaultAssignments (getFactoryDrumMap());
    setUpPresetTypes();
    midiControlMap.setName (getPluginName());
}

Brumvelt::~Brumvelt()
{
    core.reset();
}

juce::String Brumvelt::getBranch() const
{
    return BRUMVELT_BUILD_BRANCH;
}

const std::vector<std::pair<int, int>>& Brumvelt::getFactoryDrumMap()
{
    static const std::vector<std::pair<int, int>> pairs {
        { 35, 0 }, { 36, 0 }, { 38, 1 }, { 40, 1 }, { 41, 2 }, { 43, 2 }, { 48, 3 }, { 50, 3 },
        { 42, 4 }, { 44, 4 }, { 46, 5 }, { 49, 6 }, { 51, 6 }, { 51, 6 }, { 52, 6 }, { 59, 6 },
    };

    return pairs;
}
