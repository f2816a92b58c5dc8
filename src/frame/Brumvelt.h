#pragma once

#include "frame/DrumMachine.h"
#include "frame/StandInCore.h"
#include "engine/BrumveltEngineCore.h"

// The product layer of the engine.
class Brumvelt : public DrumMachine
{
public:
    Brumvelt();
    ~Brumvelt() override;

    juce::String getPluginName() const override { return "Brumvelt 2"; }
    juce::String getProductShortCode() const override { return "BV"; }
    juce::String getProductCode() const override { return "Brumvelt2"; }

    juce::String getCategory() const override { return "Drum Machine"; }
    juce::String getVersion() const override { return "2.0.2"; }
    juce::String getWebPage() const override { return "https://www.k48group.com/brumvelt2"; }
    juce::String getYear() const override { return "2023"; }
    juce::String getBuildDate() const override { return "2025-07-21"; }
    juce::String getBuildId() const override { return "3AAF594F"; }
    juce::String getBranch() const override;
    juce::String getDisplayVersion() const override { return "2.0.2"; }

    int getNumDrumMapKeys() const override { return 37; }
    juce::Range<int> getProductKitParameterRange() const override { return { 30, 32 }; }
    EngineCore* getCore() override { return core.get(); }

    // The factory default state compiled in from resources/FactoryDefaultState.xml.
    const void* getDefaultStateData() const override;
    int getDefaultStateSize() const override;

    // Replaces the sound core by the silent, recording stand-in and brings it up to date.
    // For tests and diagnosis; call before audio runs.
    StandInCore& useStandInCore();

private:
    // The product's sound core (or the stand-in a test installs).
    std::unique_ptr<EngineCore> core;
};
