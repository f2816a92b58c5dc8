#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// How every host test finds the built plug-in: the VST3 by its bundle, the LV2 by its URI,
// whatever else the machine has installed.
namespace host_test
{
// The LV2 search of JUCE's host always includes "~/.lv2" and the system folders. Before the
// first LV2 search the program's home becomes an empty temporary folder, so a copy the user
// installed (an older build under the same URI) cannot stand in for the built one.
void isolateUserPluginFolders();

// The folder holding the built LV2 bundle, as a search path.
juce::FileSearchPath builtLv2SearchPath();

// The built plug-in in the named format ("VST3" or "LV2"); the LV2 one is looked up by its
// URI on the given search path (the built bundle's folder when empty). Null with a message
// naming what was missing when it is not found or does not start.
std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (const juce::String& formatName,
                                                            juce::PluginDescription& description,
                                                            juce::String& error,
                                                            const juce::FileSearchPath& lv2Path = {},
                                                            double sampleRate = 48000.0,
                                                            int blockSize = 256);

// A function the built module of this format exports, looked up in the module the host has
// already loaded; null when it is not loaded or has no such function.
void* findBuiltExport (const juce::String& formatName, const char* name);

// The instance's own state document inside a host's saved state: the VST3 host's XML and the
// LV2 host's Turtle both carry the instance's chunk ("VC2!") as JUCE's base-64 text. Null when
// the saved state holds none.
std::unique_ptr<juce::XmlElement> findInstanceState (const juce::MemoryBlock& hostState);

// The host's saved state with the instance's document changed by the edit, in the host's own
// form (what a wrapper appends after the document stays); false when it holds none.
bool editInstanceState (juce::MemoryBlock& hostState, const std::function<void (juce::XmlElement&)>& edit);

// The host's window around a plug-in editor it does not own.
class HostWindow : public juce::DocumentWindow
{
public:
    explicit HostWindow (juce::AudioProcessorEditor& editor, juce::Point<int> topLeft = { 40, 40 })
        : juce::DocumentWindow ("host", juce::Colours::black, juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (false);
        setContentNonOwned (&editor, true);
        setTopLeftPosition (topLeft);
        setVisible (true);
    }

    ~HostWindow() override { clearContentComponent(); }
};
} // namespace host_test
