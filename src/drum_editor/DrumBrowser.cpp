/*
 * Maps a preset type to its content browser, foretells the state that browser would save before it
 * exists, and brings a built one to the front. The editor calls create when it first needs a
 * browser of a type. Until then it asks createStartingState, and builds the browser only when the
 * returned tree is invalid.
 */
#include "drum_editor/DrumBrowser.h"

#include "content/PatternSources.h"
#include "frame/DrumMachine.h"
#include "parameters/InstrumentTypes.h"

namespace DrumBrowsers
{
std::unique_ptr<ContentBrowser> create (BasePluginEditor& editor, int presetType)
{
    switch (presetType)
    {
        case 0: return std::make_unique<SceneBrowser> (editor);
        case 1: return std::make_unique<ContentBrowser> (editor, 1, "drum kit", "preset", "presets");
        case 2: return std::make_unique<ContentBrowser> (editor, 2, "master bus", "preset", "presets");
        case 3: return std::make_unique<SequencerBrowser> (editor);
        default: break;
    }

    // Instruments follow the four fixed types, so the instrument index is the type less 4: type 6
    // takes the name of instrument 2.
    if (presetType >= 4 && presetType < 4 + BRUMVELT::numInstruments)
        return std::make_unique<ContentBrowser> (editor, presetType, DrumMachine::getInstrumentName (presetType - 4),
                                                 "preset", "presets");

    return nullptr;
}

juce::ValueTree createStartingState (BasePluginEditor& editor, int presetType)
{
    if (presetType < 0 || presetType >= 4 + BRUMVELT::numInstruments)
        return {};

    auto& plugin = editor.getEngine();

    if (presetType == PatternContent::patternType
        && ! SequencerBrowser::findLegacyBanks (dynamic_cast<DrumMachine*> (&plugin)).isEmpty())
        return {};

    // The sources in the order a new browser adds them.
    juce::Array<ContentSource*> sources;

    // Null sources are skipped, and one returned by both calls is entered once.
    for (auto* source : { plugin.getFactoryContent (presetType), plugin.getUserContent (presetType) })
        if (source != nullptr)
            sources.addIfNotAlreadyThere (source);

    return ContentBrowser::createStartingState (plugin.getPresetTypeName (presetType), sources);
}

void open (ContentBrowser& browser)
{
    browser.setVisible (true);
    // The skin's root is added after the browsers; the browser lies over it.
    browser.toFront (false);
    browser.modalKeys = false;
    browser.prepareOpened();

    // Comes last: the editor's handler marks the cancel point and captures the backup, so the
    // browser must be prepared by then.
    if (browser.onOpen)
        browser.onOpen (browser);
}

} // namespace DrumBrowsers
