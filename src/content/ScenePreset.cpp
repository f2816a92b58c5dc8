/*
 * Keeps a pattern bank and a sequencer flag together with the parameter values of a preset. The
 * bank is stored as a child of the extra data, looked up by its own name, while the flag is not
 * written there but derived from the parameter values after a read.
 */
#include "content/ScenePreset.h"

ScenePreset::ScenePreset() = default;

ScenePreset::ScenePreset (const juce::File& file, PresetParameterNames* pm, bool headerOnly)
{
    loadFromFile (file, pm, headerOnly);
}

ScenePreset::ScenePreset (juce::InputStream& stream, PresetParameterNames* pm, bool headerOnly, const juce::String& newName)
{
    readFromStream (stream, pm, headerOnly);
    name = newName;
}

ScenePreset::ScenePreset (const ScenePreset& other) : Preset (other), intSeqOn (other.intSeqOn)
{
    sequencer.copyFrom (other.sequencer);
}

ScenePreset& ScenePreset::operator= (const ScenePreset& other)
{
    if (this != &other)
    {
        Preset::operator= (other);
        sequencer.copyFrom (other.sequencer);
        intSeqOn = other.intSeqOn;
    }

    return *this;
}

void ScenePreset::readExtraData (const juce::XmlElement& extraData, PresetParameterNames*)
{
    const auto tree = juce::ValueTree::fromXml (extraData);
    const auto bankTree = tree.getChildWithName (sequencer.getName());

    // Extra data without the bank's tree leaves the current patterns as they are.
    if (bankTree.isValid())
        sequencer.readFromValueTree (bankTree);
}

void ScenePreset::writeExtraData (juce::XmlElement& extraData, PresetParameterNames*) const
{
    if (auto xml = sequencer.writeToValueTree().createXml())
        extraData.addChildElement (xml.release());
}

void ScenePreset::afterRead (PresetParameterNames* pm)
{
    if (pm == nullptr || ! pm->isDrumMachineTable())
        return;

    for (const auto& v : values)
    {
        if (v.index == intSeqParameterIndex)
        {
            const auto t = v.text.toLowerCase();
            // Any other text, such as "false" or "0", clears the flag; with no value at this index
            // it stays unchanged.
            intSeqOn = (t == "true" || t == "1" || t == "on" || t == "yes");
            return;
        }
    }
}
