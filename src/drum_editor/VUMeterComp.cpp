/*
 * Spreads one level over a row of animated lights, filling them frame by frame from first to last.
 * setLights() and setLevel() both end in update(), which turns the stored level into a frame for
 * each light. The lights are held as raw pointers, so they must outlive their place in the list.
 */
#include "drum_editor/VUMeterComp.h"

#include "widgets/ImgAnim.h"

#include <cmath>

VUMeterComp::VUMeterComp()
{
    setInterceptsMouseClicks (false, false);
}

bool VUMeterComp::setLights (const juce::Array<ImgAnim*>& newLights)
{
    if (newLights.isEmpty() || newLights.contains (nullptr))
        return false;

    const int frames = newLights.getFirst()->getNumFrames();

    for (auto* light : newLights)
        if (light->getNumFrames() != frames)
            return false;

    if (&newLights != &lights)
        lights = newLights;

    update();
    return true;
}

bool VUMeterComp::setLevel (float newLevel)
{
    if (newLevel == level)
        return false;

    level = newLevel;
    update();
    return true;
}

void VUMeterComp::update()
{
    if (! lights.isEmpty())
    {
        const int f = lights.getFirst()->getNumFrames();
        const int n = lights.size();
        // NaN counts as silence.
        const float x = level > 0.0f ? level : 0.0f;
        // Three lights of 5 frames at level 0.5 give ceil(4 * 3 * 0.5) = 6 steps: frames 4, 2 and
        // 0.
        const float litF = std::ceil ((float) (f - 1) * (float) n * x);
        // The cap keeps a huge or infinite level from overflowing the int.
        const int lit = litF >= 1.0e6f ? 1000000 : (int) litF;

        for (int i = 0; i < n; ++i)
        {
            auto* light = lights.getUnchecked (i);
            const int wanted = juce::jlimit (0, juce::jmax (0, light->getNumFrames() - 1),
                                             juce::jmin (f - 1, lit - i * (f - 1)));

            if (light->getFrame() != wanted)
                light->setFrame (wanted);
        }
    }

    setInterceptsMouseClicks (false, false);
}
