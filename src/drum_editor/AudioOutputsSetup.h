#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <memory>

#include "widgets/CheckBox.h"
#include "widgets/DefaultLookAndFeel.h"
#include "widgets/GlobalGuiTheme.h"
#include "widgets/SmallComponents.h"
#include "widgets/WindowComponent.h"

class DrumMachine;
class ParameterManager;
class Preset;

// The window for the output routing: which of the sixteen stereo outputs each instrument,
// trigger, bus and the master goes to, and whether a routed channel still feeds the mix.
class AudioOutputsSetup : public WindowComponent
{
public:
    static constexpr int numChoices = 13;  // positions 0 to 12: master, buses, triggers, instruments
    static constexpr int numToggles = 12;  // positions 13 to 24: instruments, triggers, buses

    // The routing parameter at a position 0 to 24.
    static int parameterIndexAt (int position);
    // Every routing parameter, in index order (the order of a setup file).
    static juce::SparseSet<int> routingRanges();
    // ".bvouts" for the product code "BV".
    static juce::String fileExtension (const juce::String& productCode);

    explicit AudioOutputsSetup (DrumMachine& engine);
    ~AudioOutputsSetup() override;

    void refreshFromParameters();
    void outputChoiceChanged (juce::ComboBox* box);
    void routingToggleClicked (CheckBox* box);
    void updateRoutingToggles();
    void revertChanges();

    // Setup files: false, changing nothing, for a file that holds no routing value.
    bool loadSetupFile (const juce::File& file);
    bool saveSetupFile (const juce::File& file) const;

    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;
    void resized() override;
    // Pages, labels, tabs and output choices in the colours of the editor's own theme (the
    // window is built before it has a parent, and the theme may change while it exists).
    void applyThemeColours();
    void getContentSize (int& width, int& height) override;
    void buttonClicked (juce::Button* button) override;

    juce::ComboBox* getChoiceBox (int position) const noexcept { return juce::isPositiveAndBelow (position, numChoices) ? choices[(size_t) position] : nullptr; }
    CheckBox* getToggle (int position) const noexcept { return juce::isPositiveAndBelow (position - numChoices, numToggles) ? toggles[(size_t) (position - numChoices)] : nullptr; }
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::TabbedComponent& getTabs() noexcept { return tabs; }

    class Tabs : public juce::TabbedComponent
    {
    public:
        Tabs() : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop) {}
    };

    struct ChannelRow
    {
        juce::Label label;
        juce::ComboBox box;
        std::unique_ptr<Icon> icon;
        CheckBox toggle;
    };

    class MasterBusesOuts : public juce::Component
    {
    public:
        MasterBusesOuts();
        ~MasterBusesOuts() override;
        void resized() override;

        juce::Label masterLabel { {}, "Master Out" };
        juce::ComboBox masterBox;
        HorizontalLine separator;
        juce::Label toMaster { {}, "to Master" };
        ChannelRow buses[2];
    };

    class InstrumentsOuts : public juce::Component
    {
    public:
        InstrumentsOuts();
        ~InstrumentsOuts() override;
        void resized() override;

        juce::Label header[2];
        ChannelRow rows[7];
    };

    class TriggerOuts : public juce::Component
    {
    public:
        TriggerOuts();
        ~TriggerOuts() override;
        void resized() override;

        juce::Label header { {}, "to Bus / Master" };
        ChannelRow rows[3];
    };

private:
    void makeOutputChoiceList (juce::ComboBox& box, juce::Component& page);
    int findChoice (const juce::ComboBox* box) const;
    int findToggle (const CheckBox* box) const;
    // The output choice's box and text colours (text by what it shows), in the window's own theme.
    void colourChoice (juce::ComboBox& box);
    void setRoutingEnabled (int position, bool on);

    DrumMachine* engine = nullptr;
    ParameterManager* manager = nullptr;
    Tabs tabs;
    MasterBusesOuts masterBuses;
    InstrumentsOuts instruments;
    TriggerOuts triggers;
    DialogButtonLF buttonLookAndFeel;
    juce::TextButton okButton { "OK" }, cancelButton { "Cancel" };
    std::array<int, numChoices> snapshotIds {};
    std::array<bool, numToggles> snapshotToggles {};
    std::array<juce::ComboBox*, numChoices> choices {};
    std::array<CheckBox*, numToggles> toggles {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioOutputsSetup)
};
