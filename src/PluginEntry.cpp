/*
 * Hands the host its processor, after registering the functions that build the editor and its
 * content browser.
 */
#include "frame/PluginAudioProcessor.h"
#include "frame/Brumvelt.h"
#include "drum_editor/DrumMachineEditor.h"
#include "BrumveltReadings.h"

// The LV2 wrapper refuses a state string declaring more than this before it allocates.
static_assert (JUCE_LV2_MAX_STATE_BYTES == PluginAudioProcessor::maxStateChunkBytes,
               "JUCE_LV2_MAX_STATE_BYTES (cmake/BrumveltPlugin.cmake) must follow the state cap");

namespace
{
std::unique_ptr<EditorHandle> makeEditor (BasePlugin& engine)
{
    auto* drumMachine = dynamic_cast<DrumMachine*> (&engine);

    // An engine that is no DrumMachine still gets the plain editor, which needs no readings.
    if (drumMachine == nullptr)
        return std::make_unique<BasePluginEditor> (engine);

    auto editor = BrumveltEditor::create (*drumMachine);
    editor->setEngineReadings (std::make_unique<BrumveltReadings> (engine));
    return editor;
}
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Both makers are in place before the host holds a processor it could ask for an editor. The
    // caller owns the returned object.
    setEditorFactory (makeEditor);
    BasePluginEditor::setContentBrowserMaker (ContentBrowser::createEditorBrowser);
    return new PluginAudioProcessor();
}
