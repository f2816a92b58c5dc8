#pragma once

#include <gtest/gtest.h>

#include "drum_editor/DrumMachineEditor.h"
#include "frame/Brumvelt.h"
#include "frame/PluginAudioProcessor.h"
#include "support/TestHelpers.h"
#include "widgets/ControlTestSupport.h"
#include "widgets/ImgAnim.h"
#include "widgets/ImgButton.h"
#include "widgets/ImgSwitch.h"
#include "widgets/Panel.h"

#include <array>
#include <functional>

namespace drum_editor_test
{
// The factory skin the build made, at the design width.
juce::File factorySkin (const juce::String& width = "1372");

// Poll readings a test sets by hand.
class ManualReadings : public EngineReadings
{
public:
    bool exchangeTriggered (int instrument) noexcept override
    {
        const bool was = triggered[(size_t) instrument];
        triggered[(size_t) instrument] = false;
        return was;
    }
    double getEffectLevel (int effect, int channel) const noexcept override { return effects[(size_t) effect][(size_t) channel]; }
    double getBusLevel (int bus, int channel) const noexcept override { return busLevels[(size_t) bus][(size_t) channel]; }
    double getStripLevel (int i) const noexcept override { return strip[(size_t) i]; }
    double getStripBusLevel (int i) const noexcept override { return stripBus[(size_t) i]; }
    double getMasterLevel (int m) const noexcept override { return master[(size_t) m]; }

    std::array<bool, 7> triggered {};
    std::array<std::array<double, 2>, 10> effects {};
    std::array<std::array<double, 2>, 2> busLevels {};
    std::array<double, 7> strip {}, stripBus {};
    std::array<double, 5> master {};
};

// One instance of the product with its editor, its data folders in a temporary folder and
// the factory skin installed there. The editor reads the sound core as in the plug-in, until
// a test sets readings by hand.
class DrumEditorFixture : public ::testing::Test
{
public:
    DrumEditorFixture();
    ~DrumEditorFixture() override;

    PluginFolders::Roots roots() const;
    // Makes the instance and its editor; with a window, the skin is built at once.
    DrumMachineEditor& start (bool withWindow = true);

    Brumvelt& engine() { return processor->getEngine(); }
    DrumMachineEditor& editor() { return *ed; }
    ParameterManager& parameters() { return engine().getParameterManager(); }

    void set (int index, int value);
    int get (int index) { return parameters().getIntValue (index); }
    ManualReadings& useManualReadings();

    testing_support::TempFolder tmp;
    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> window;
    DrumMachineEditor* ed = nullptr;
    ManualReadings* readings = nullptr;
};

// Set on a window (a component on the desktop): notes every area the window or a component
// inside it asks to have painted again. The window paints itself whole whatever this holds;
// the window system's own requests (an uncovered area) go straight to the window, not
// through here.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { invalidated.add ({ -100000, -100000, 200000, 200000 }); return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { invalidated.add (area); return true; }
    void releaseResources() override {}

    juce::RectangleList<int> invalidated;
};

// Every skin pointer the editor keeps, for checks that they all belong to one skin.
juce::Array<juce::Component*> skinPointersOf (DrumMachineEditor& editor);

// A left or right click on a component as the mouse gives it.
juce::MouseEvent mouseEventOn (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods);

// Delivers messages until the condition holds; false when it never did within the guard (a
// guard for a stuck test, not a timing).
bool waitUntil (const std::function<bool()>& condition, int guardMs = 20000);

// The skin component of that name under the editor's GUI root (null when the skin has none).
juce::Component* findSkinComponent (DrumMachineEditor& editor, const juce::String& name);

// A press on a component of the window held until what it does has happened (as a hand holds a
// click for a while), then the release; false when it never happened (or there is no component).
bool pressUntil (controls_test::PeerWindow& screen, juce::Component& window, juce::Component* button,
                 const std::function<bool()>& done);
} // namespace drum_editor_test
