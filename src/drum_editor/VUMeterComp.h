#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ImgAnim;

// A level shown on a row of the skin's lights; draws nothing itself.
class VUMeterComp : public juce::Component
{
public:
    VUMeterComp();

    // Refused (nothing changes) for an empty list, a null light, or lights whose frame counts
    // differ. Returns whether the lights were taken.
    bool setLights (const juce::Array<ImgAnim*>& newLights);
    void clearLights() { lights.clearQuick(); }
    const juce::Array<ImgAnim*>& getLights() const noexcept { return lights; }

    // Shows the stored level; a light whose frame does not change is left alone.
    void update();

    // Stores the level and updates only when it changed; true when it did.
    bool setLevel (float newLevel);

    float level = 0.0f;

private:
    juce::Array<ImgAnim*> lights;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUMeterComp)
};
