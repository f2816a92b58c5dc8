#pragma once

#include "engine/DrumMachineCore.h"

#include <memory>

// The product's sound core: owns the seven voices and the sound sources they share,
// routes the voice controls (ids 2-31) and applies the choke rules.
//
// Voices and effects are installed at two registration points, each in its own file:
// createVoices() (BrumveltVoiceSlots.cpp) fills the voices and the shared sources;
// createInsertEffects() (BrumveltEffectSlots.cpp) calls setInsertEffect per type.
// An empty slot is allowed: the core skips it everywhere.
class BrumveltCore : public DrumMachineCore
{
public:
    BrumveltCore (const SampleRateConstants& constants, ParameterSource* manager = nullptr);
    ~BrumveltCore() override;

    void prepare (bool sampleRateChanged, bool blockSizeChanged) override;
    void parameterChanged (const ParameterReading& p) override;
    void process (int numSamples, bool bypassed) override;
    void triggerInstrument (int instrument, double velocity) override;
    DrumMachineInstrument* getInstrument (int index) override;

    // Replaces one voice (tests, late registration); refreshes the instrument table.
    void setVoice (int index, std::unique_ptr<DrumMachineInstrument> voice);

    // The instrument a voice-control id (2-29) belongs to, or -1.
    static int getInstrumentForVoiceId (int id) noexcept;

    static constexpr int numSharedSources = 2;   // noise, oscillator bank
    static constexpr int oscillatorBankSlot = 1;
    static constexpr int metalVoices[3] { BRUMVELT::CH, BRUMVELT::OH, BRUMVELT::CY };

    // One of the sources the voices share (null when empty).
    SharedSoundSource* getSharedSource (int index) const noexcept
    {
        return index >= 0 && index < numSharedSources ? sharedSources[index].get() : nullptr;
    }
    // Replaces one shared source (tests building their own voice set); the voices that read
    // the old one must be replaced too.
    void setSharedSource (int index, std::unique_ptr<SharedSoundSource> source);

private:
    bool hiHatsChoke = false;
    bool tomsChoke = false;
    std::unique_ptr<SharedSoundSource> sharedSources[numSharedSources];
    std::unique_ptr<DrumMachineInstrument> voices[BRUMVELT::numInstruments];

    void createVoices();
    void createInsertEffects();
    void refreshInstrumentTable();
    bool anyMetalSounds() const noexcept;
    bool bankRunning = false;   // the bank has moved since it last went back to its start
};
