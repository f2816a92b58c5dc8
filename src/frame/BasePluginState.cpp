#include "frame/BasePlugin.h"

#include "parameters/BoundedXml.h"
#include "parameters/ParameterKinds.h"
#include "content/ContentFiles.h"

// The state document: the host's save and restore, the factory default and settings states,
// the dump.

bool BasePlugin::applyStateText (const juce::String& text)
{
    auto xml = parseUntrustedXml (text);

    if (xml == nullptr)
        return false;

    setStateFromXml (*xml);
    return true;
}

void BasePlugin::loadDefaultState()
{
    const auto* data = static_cast<const char*> (getDefaultStateData());
    const int size = getDefaultStateSize();

    if (data == nullptr || size <= 0)
        return;

    if (applyStateText (juce::String::fromUTF8 (data, size)))
        defaultStateLoaded();
}

juce::File BasePlugin::getStateDumpFile() const
{
    return folders != nullptr ? folders->getDumpFile() : juce::File();
}

void BasePlugin::restoreStateDump()
{
    const auto file = getStateDumpFile();
    juce::String text;

    if (file != juce::File() && file.existsAsFile() && ContentFiles::readText (file, text))
        applyStateText (text);
}

void BasePlugin::writeStateDump()
{
    const auto file = getStateDumpFile();

    if (file == juce::File())
        return;

    if (auto xml = createStateXml (0))
        ContentFiles::replaceWithTextAtomically (file, xml->toString());
}

bool BasePlugin::saveDefaultState()
{
    const auto file = getSettingsFile();

    if (file == juce::File())
        return false;

    auto xml = createStateXml (1);
    return xml != nullptr && ContentFiles::replaceWithTextAtomically (file, xml->toString());
}

void BasePlugin::restoreDefaultState()
{
    const auto file = getSettingsFile();

    if (file != juce::File())
        file.deleteFile();

    loadDefaultState();
}

std::unique_ptr<juce::XmlElement> BasePlugin::parseUntrustedXml (const juce::String& text)
{
    return BoundedXml::parse (text, BoundedXml::maxStateBytes);
}

//==============================================================================
std::unique_ptr<juce::XmlElement> BasePlugin::createRootXml (const juce::String& tag) const
{
    auto root = std::make_unique<juce::XmlElement> (tag);
    root->setAttribute ("application", getPluginName());
    return root;
}

bool BasePlugin::isValidStateXml (const juce::XmlElement* element) const
{
    return element != nullptr
        && element->getTagName().equalsIgnoreCase ("PluginState")
        && element->getStringAttribute ("application").equalsIgnoreCase (getPluginName());
}

std::unique_ptr<juce::XmlElement> BasePlugin::createStateXml (int flags)
{
    // The saved state is one moment's: no load or command of another thread changes it meanwhile.
    const PresetWork::Scope work (presetWork);
    auto root = createRootXml ("PluginState");

    if (processingQuality != nullptr)
    {
        Preset quality;
        quality.addParameterValue (realtimeQuality);
        quality.addParameterValue (offlineQuality);
        root->createNewChildElement ("ProcessingQuality")->addChildElement (quality.createXml (presetNames.get(), true).release());
    }

    auto* parametersState = root->createNewChildElement ("ParametersState");

    if (auto xml = createParametersStateXml())
        parametersState->addChildElement (xml.release());

    auto* notPresetable = root->createNewChildElement ("NotPresetableParams");

    if (auto xml = createPresetXml (29))
        notPresetable->addChildElement (xml.release());

    if (auto xml = midiControlMap.createXml())
        root->addChildElement (xml.release());

    if (hasHostAutomationMap())
        if (auto xml = createHostAutomationMapTree().createXml())
            root->addChildElement (xml.release());

    if (numSlots > 0)
        root->addChildElement (createHostValuesXml().release());

    std::unique_ptr<juce::XmlElement> editorXml;

    {
        const juce::ScopedLock sl (editorStateLock);

        if (editorHandle != nullptr)
            editorXml = editorHandle->createStateXml (flags);
        else if (keptEditorState != nullptr)
            editorXml = std::make_unique<juce::XmlElement> (*keptEditorState);
    }

    if (editorXml != nullptr)
    {
        // The view values are the parameters' own, whatever the editor last wrote or was given:
        // automation, MIDI and presets change them with the window closed too.
        writeEditorViewPreset (*editorXml);
        root->addChildElement (editorXml.release());
    }

    return root;
}

const juce::XmlElement* BasePlugin::findChildIgnoringCase (const juce::XmlElement* parent, const juce::String& tag)
{
    if (parent != nullptr)
        for (auto* child : parent->getChildIterator())
            if (child->getTagName().equalsIgnoreCase (tag))
                return child;

    return nullptr;
}

void BasePlugin::writeEditorViewPreset (juce::XmlElement& editorXml)
{
    auto preset = createPresetXml (editorViewPresetType);

    if (preset == nullptr)
        return;

    if (auto* old = findChildIgnoringCase (&editorXml, "Preset"))
    {
        editorXml.replaceChildElement (const_cast<juce::XmlElement*> (old), preset.release());
        return;
    }

    // In the editor's order: scale, skin, view values, browsers.
    int position = 0;

    for (auto* child : editorXml.getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase ("Browsers"))
            break;

        ++position;
    }

    editorXml.insertChildElement (preset.release(), position);
}

void BasePlugin::setStateFromXml (const juce::XmlElement& element)
{
    // A restore runs whole on the host's thread: the message thread's loads, saves and commands
    // wait for it (the audio thread never takes the lock).
    const PresetWork::Scope work (presetWork);
    const ScopedFlag<int> restoringNow (restoring);

    if (isValidStateXml (&element))
    {
        if (auto* quality = element.getChildByName ("ProcessingQuality"))
        {
            Preset preset;
            preset.readFromXml (quality->getChildByName ("Preset"), presetNames.get(), false);

            for (const auto& v : preset.values)
                if (v.index == realtimeQualityIndex || v.index == offlineQualityIndex)
                    parameterManager->setText (v.index, v.text);
        }

        if (auto* parametersState = element.getChildByName ("ParametersState"))
            if (auto* preset = parametersState->getChildByName ("Preset"))
                restoreParametersState (preset);

        if (auto* notPresetable = element.getChildByName ("NotPresetableParams"))
            loadPresetXml (notPresetable->getChildByName ("Preset"), 29);

        midiControlMap.readFromXml (element.getChildByName ("MidiControlMap"));

        if (hasHostAutomationMap())
            if (auto* map = element.getChildByName ("HostAutomationMap"))
                restoreHostAutomationMap (juce::ValueTree::fromXml (*map));

        if (auto* values = element.getChildByName ("HostValues"))
            restoreHostValues (*values);

        if (auto* editor = element.getChildByName ("Editor"))
        {
            // The view values go to the parameters here, on the restoring thread, window or not:
            // the sequencer and the engine react before the host's next block. The editor
            // keeps only its own part (scale, skin, browsers).
            loadPresetXml (findChildIgnoringCase (editor, "Preset"), editorViewPresetType);

            auto copy = std::make_unique<juce::XmlElement> (*editor);
            const juce::ScopedLock sl (editorStateLock);
            std::swap (keptEditorState, copy);

            if (editorHandle != nullptr)
                editorHandle->setStateFromXml (*keptEditorState);
        }

        // The restored values sound from the next block on, without a glide from the old ones.
        sendToCore (CoreRequest::ofKind (CoreRequest::Kind::snapSmoothedValues, 0));
        tellHostSlotValues();
    }
}

std::unique_ptr<juce::XmlElement> BasePlugin::createParametersStateXml()
{
    return createPresetXml (0);
}

void BasePlugin::restoreParametersState (const juce::XmlElement* element)
{
    loadPresetXml (element, 0);
}

std::unique_ptr<juce::XmlElement> BasePlugin::createPresetXml (int type)
{
    Preset preset;
    capturePreset (&preset, type);
    return preset.createXml (presetNames.get(), true);
}

void BasePlugin::loadPresetXml (const juce::XmlElement* element, int type)
{
    if (element == nullptr)
        return;

    Preset preset;

    // A malformed preset element is left alone rather than resetting the type to defaults.
    if (! preset.readFromXml (element, presetNames.get(), false))
        return;

    loadPreset (preset, type);
}
