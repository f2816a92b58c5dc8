/*
 * Notes that a watched parameter was changed and later marks the preset name with "*".
 * parameterChanged records the current load generation in noted and triggers the notifier, which
 * calls markNotedChange; that marks only when the generation still matches, so a change overtaken
 * by a load is dropped.
 */
#include "content/PresetChangeDetector.h"

PresetChangeDetector::PresetChangeDetector (Model& m) : model (m) {}

PresetChangeDetector::~PresetChangeDetector()
{
    notifier.stop();
}

void PresetChangeDetector::parameterChanged (int parameterIndex)
{
    if (model.isParameterLocked (parameterIndex))
        return;

    if (noteChange())
        notifier.trigger();
}

bool PresetChangeDetector::noteChange() noexcept
{
    // The generation first: a load suspends the detector before it moves the generation on, so a
    // change that reads the generation a load leaves behind finds the detector suspended.
    const auto tag = model.getLoadGeneration() + 1;

    if (suspended.load() == 1)
        return false;

    auto seen = noted.load();

    // Only raises the value: a slow thread holding tag 5 cannot overwrite a 6 noted after a newer
    // load.
    while (seen < tag && ! noted.compare_exchange_weak (seen, tag)) {}

    return true;
}

void PresetChangeDetector::markNotedChange()
{
    if (! model.hasNameParameter())
        return;

    model.runExclusively ([this]
    {
        // Taken before the check, so a change arriving during the mark leaves a note of its own. A
        // change at generation 4 is noted as 5; once a load has moved on to 5, it no longer
        // matches.
        const auto tag = noted.exchange (0);

        if (tag != 0 && tag - 1 == model.getLoadGeneration() && suspended.load() == 0)
            markPresetModified();
    });
}

void PresetChangeDetector::markPresetModified()
{
    if (! model.hasNameParameter())
        return;

    // Also runs inside markNotedChange's runExclusively, so a Model's version has to allow nesting
    // on one thread.
    model.runExclusively ([this]
    {
        const auto text = model.getPresetNameText();

        if (! text.startsWithChar ('*'))
            model.setPresetNameText ("*" + text);
    });
}

bool PresetChangeDetector::hasPendingChange() const
{
    return notifier.isPending();
}

bool PresetChangeDetector::hasNotedChange() const noexcept
{
    const auto tag = noted.load();
    return tag != 0 && tag - 1 == model.getLoadGeneration();
}

void PresetChangeDetector::cancelPendingChange()
{
    notifier.cancel();
}

bool replaceStringInArray (juce::StringArray& array, const juce::String& oldText, const juce::String& newText)
{
    const int index = array.indexOf (oldText);

    // Refusing when newText is already there keeps a rename from creating a duplicate.
    if (index < 0 || array.contains (newText))
        return false;

    array.set (index, newText);
    return true;
}

bool containsAnyString (const juce::StringArray& array, const juce::StringArray& candidates)
{
    for (const auto& candidate : candidates)
        if (array.contains (candidate))
            return true;

    return false;
}
