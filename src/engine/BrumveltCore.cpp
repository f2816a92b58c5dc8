/*
 * Owns the voices and the shared sound sources and sets the order in which they run. The base
 * class reaches the voices through a table of raw pointers, so a changed slot must be followed by
 * a refresh of that table. In a block the sources are rendered first, because the voices read them
 * while the base class renders. Parameter changes and hits go to the base class first; voice
 * controls and choking are then handled here.
 */
#include "engine/BrumveltCore.h"

#include <algorithm>
#include <iterator>

using namespace BRUMVELT;

BrumveltCore::BrumveltCore (const SampleRateConstants& constants, ParameterSource* parameterManager)
    : DrumMachineCore (constants, parameterManager)
{
    createVoices();
    refreshInstrumentTable();
    for (auto& s : sharedSources)
        if (s != nullptr)
        {
            s->prepare();
            s->setBlockSize (getBlockSize());
        }
    createInsertEffects();
}

BrumveltCore::~BrumveltCore()
{
    // Voices first (cymbal first), then the sources they read.
    for (int i = numInstruments; --i >= 0;)
    {
        // The table entry is cleared before the voice is freed, so the base class is not left with
        // a dangling pointer.
        setInstrument (i, nullptr);
        voices[i].reset();
    }
    for (auto& s : sharedSources)
        s.reset();
}

void BrumveltCore::refreshInstrumentTable()
{
    for (int i = 0; i < numInstruments; ++i)
        setInstrument (i, voices[i].get());
}

void BrumveltCore::setVoice (int index, std::unique_ptr<DrumMachineInstrument> voice)
{
    if (index < 0 || index >= numInstruments)
        return;
    if (voice != nullptr)
    {
        voice->prepare();
        voice->setBlockSize (getBlockSize());
    }
    voices[index] = std::move (voice);
    // The assignment above freed the old voice, so the table must be refreshed before anything is
    // rendered or triggered.
    refreshInstrumentTable();
    instrumentsChanged();
}

void BrumveltCore::setSharedSource (int index, std::unique_ptr<SharedSoundSource> source)
{
    if (index < 0 || index >= numSharedSources)
        return;
    if (source != nullptr)
    {
        source->prepare();
        source->setBlockSize (getBlockSize());
    }
    sharedSources[index] = std::move (source);
}

DrumMachineInstrument* BrumveltCore::getInstrument (int index)
{
    return index >= 0 && index < numInstruments ? voices[index].get() : nullptr;
}

void BrumveltCore::prepare (bool sampleRateChanged, bool blockSizeChanged)
{
    DrumMachineCore::prepare (sampleRateChanged, blockSizeChanged);
    for (auto& s : sharedSources)
        if (s != nullptr)
        {
            if (sampleRateChanged)
                s->prepare();
            if (blockSizeChanged)
                s->setBlockSize (getBlockSize());
        }
}

int BrumveltCore::getInstrumentForVoiceId (int id) noexcept
{
    switch (id)
    {
        // An id outside these cases gives -1: 13 belongs to LT, while 5 or 30 belongs to no voice.
        case 2: case 3: case 4: return BD;
        case 7: case 8: case 9: return SD;
        case 12: case 13: case 14: return LT;
        case 17: case 18: case 19: return HT;
        case 22: return CH;
        case 25: return OH;
        case 28: case 29: return CY;
        default: return -1;
    }
}

void BrumveltCore::parameterChanged (const ParameterReading& p)
{
    DrumMachineCore::parameterChanged (p);
    // The base class does nothing with ids 2 to 31, so they are handled here alone.
    if (p.id == 30)
        hiHatsChoke = p.boolValue;
    else if (p.id == 31)
        tomsChoke = p.boolValue;
    else if (const int k = getInstrumentForVoiceId (p.id); k >= 0 && voices[k] != nullptr)
        voices[k]->setVoiceParameter (p.id, p.normalised);
}

bool BrumveltCore::anyMetalSounds() const noexcept
{
    return std::any_of (std::begin (metalVoices), std::end (metalVoices),
                        [this] (int k) { return voices[k] != nullptr && voices[k]->active; });
}

void BrumveltCore::process (int numSamples, bool bypassed)
{
    const int n = juce::jmin (numSamples, getBlockSize());
    // Only the hats and the cymbal read the oscillator bank, and only while they sound.
    // Once none does, the bank goes back to its starting state and stays there: where in
    // its last block the sound ended can then never change their next hit.
    auto& bank = sharedSources[oscillatorBankSlot];
    if (! anyMetalSounds() && bankRunning && bank != nullptr)
        bank->rest();
    bankRunning = anyMetalSounds();
    for (int i = 0; i < numSharedSources; ++i)
        if (sharedSources[i] != nullptr && n > 0 && (i != oscillatorBankSlot || bankRunning))
            sharedSources[i]->render (n);
    DrumMachineCore::process (numSamples, bypassed);
    // A voice may have ended within this block. A hit before the next block could make a metal
    // voice active again, and the check at the top would then skip the rest, so the bank is rested
    // now.
    if (bankRunning && ! anyMetalSounds() && bank != nullptr)
    {
        bank->rest();
        bankRunning = false;
    }
}

void BrumveltCore::triggerInstrument (int i, double velocity)
{
    DrumMachineCore::triggerInstrument (i, velocity);
    // CH and OH silence each other, as do LT and HT, each pair under its own switch. The choke
    // does not depend on whether the instrument hit is enabled.
    auto chokeVoice = [this] (int k) { if (voices[k] != nullptr) voices[k]->choke(); };
    if (tomsChoke && i == LT) chokeVoice (HT);
    if (tomsChoke && i == HT) chokeVoice (LT);
    if (hiHatsChoke && i == CH) chokeVoice (OH);
    if (hiHatsChoke && i == OH) chokeVoice (CH);
}
