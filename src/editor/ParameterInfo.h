#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "frame/BasePlugin.h"
#include "parameters/SharedIdentifiers.h"
#include "widgets/DefaultLookAndFeel.h"
#include "widgets/GlobalGuiTheme.h"
#include "widgets/ParameterController.h"
#include "widgets/SmallComponents.h"

#include <array>
#include <functional>

// A MIDI learn that can be taken back: the controller slots as they were when the learn
// started are kept, so that cancelling restores them (also the controller a learn took from
// another parameter). One per editor, shared by its successive parameter pop-ups.
//
// Message thread; the slots it writes are the map's atomics (the audio thread reads them).
class MidiLearnSession
{
public:
    explicit MidiLearnSession (MidiControlMap& map);

    // Makes the parameter the learn target; the slots are backed up when no learn was pending.
    void start (Parameter* parameter);
    bool isPending() const noexcept { return map.getLearnTarget() != nullptr; }
    // Ends a pending learn keeping what it learned.
    void stop();
    // Ends a pending learn and puts the slots back as they were before it; false when none was pending.
    bool cancel();

    MidiControlMap& getMap() noexcept { return map; }

private:
    void restoreBackup();

    MidiControlMap& map;
    std::array<Parameter*, MidiControlMap::numControllers> backup {};

    JUCE_DECLARE_NON_COPYABLE (MidiLearnSession)
};

// The right-click pop-up of a control: name and value of its parameter, MIDI learn and clear
// of its controller, and its host-automation slot.
class ParameterInfo : public juce::Component,
                      public ParameterController,
                      public juce::Button::Listener,
                      public juce::Timer
{
public:
    static constexpr int popupWidth = SharedIdentifiers::parameterPopupLayoutWidth;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void parameterInfoShowRequested (ParameterInfo*) {}
        virtual void parameterInfoCloseRequested (ParameterInfo*) {}
    };

    // session: the editor's learn session (null: the pop-up keeps one of its own).
    ParameterInfo (BasePlugin& engine, Parameter* parameter, bool sectionExpanded, MidiLearnSession* session = nullptr);
    ~ParameterInfo() override;

    void paint (juce::Graphics& g) override;
    void parentHierarchyChanged() override;

    // ParameterController
    void parameterChanged (Parameter* p) override { updateFromParameter (p); }
    void gestureBegan (Parameter*) override {}
    void gestureEnded (Parameter*) override {}
    bool acceptsParameter (Parameter*) override { return true; }
    void updateFromParameter (Parameter* p) override;

    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;
    // Escape closes the pop-up (a pending learn is taken back with it).
    bool keyPressed (const juce::KeyPress& key) override;

    void refreshContent();
    void updateCcDisplay();
    void setLearning (bool learning);
    void stopLearning();

    void addInfoListener (Listener* l) { infoListeners.addIfNotAlreadyThere (l); }
    void removeInfoListener (Listener* l) { infoListeners.removeFirstMatchingValue (l); }

    Parameter* getBoundParameter() const noexcept { return parameter; }
    bool isSectionExpanded() const noexcept { return sectionToggle.getToggleState(); }
    bool isHostAutomationAvailable() const noexcept { return hostAutomationAvailable; }
    bool isLearning() const noexcept { return learning; }

    // For tests and the editor's layout checks.
    juce::Label& getValueLabel() noexcept { return valueLabel; }
    juce::Label& getCcLabel() noexcept { return ccLabel; }
    juce::Label& getHostSlotLabel() noexcept { return hostSlotLabel; }
    juce::TextButton& getLearnButton() noexcept { return learnButton; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::DrawableButton& getSectionToggle() noexcept { return sectionToggle; }
    juce::ToggleButton& getHostAutomationToggle() noexcept { return hostToggle; }
    Icon& getMidiIcon() noexcept { return midiIcon; }
    int getClearedController() const noexcept { return clearedCc; }

    static const char* getParameterIconSvg() noexcept;
    static const char* getMidiIconSvg() noexcept;

private:
    void hostAutomationClicked();
    void applyThemeColours();
    template <typename Fn>
    void callListeners (Fn&& fn);

    BasePlugin& engine;
    Parameter* parameter;

    DialogButtonLF buttonLookAndFeel;
    DialogLabelLF labelLookAndFeel;
    juce::SharedResourcePointer<GlobalGuiTheme> theme;

    MultiLineText title;
    juce::Label valueLabel;
    HorizontalLine line1;
    juce::Label ccCaption { {}, "MIDI CC" };
    juce::Label ccLabel { {}, "unassigned" };
    juce::TextButton learnButton { "Learn" }, clearButton { "Clear" }, okButton { "OK" }, cancelButton { "Cancel" };
    juce::Component buttonRow;
    HorizontalLine line2;
    juce::DrawableButton sectionToggle { "section", juce::DrawableButton::ImageOnButtonBackground };
    HorizontalLine line3;
    juce::ToggleButton hostToggle;
    juce::Label hostCaption { {}, "Enable Host Automation" };
    juce::Label hostSlotLabel;
    Icon parameterIcon;
    Icon midiIcon;

    juce::Array<Listener*> infoListeners;
    int clearedCc = -1;
    bool hostAutomationAvailable = false;
    bool learning = false;

    std::unique_ptr<MidiLearnSession> ownSession;
    MidiLearnSession& session;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterInfo)
};

// What a value tooltip asks of the editor it belongs to. The defaults are the editor base's.
class ParameterTooltipHost
{
public:
    virtual ~ParameterTooltipHost() = default;

    // The component the tooltip is shown in (it has the front-window stack).
    virtual juce::Component& getTooltipOwner() = 0;
    virtual juce::String getParameterTooltipText (Parameter* parameter);
    virtual juce::Colour getTooltipBackgroundColour() { return juce::Colour (0xFF000000); }
    virtual juce::Colour getTooltipTextColour() { return juce::Colour (0xFFFFFFFF); }
    virtual juce::Colour getTooltipOutlineColour() { return juce::Colour (0xFF808080); }
    // The side of the control the tooltip touches (juce::Justification flags); top by default.
    virtual int getParameterTooltipJustification (int parameterIndex) { return juce::Justification::centredTop; }
    virtual juce::Point<int> getParameterTooltipOffset (int parameterIndex) { return {}; }
};

// The value of a control's parameter next to the control while it is being moved: shown at
// the first change after the click, gone at the end of the gesture.
class ParameterTooltip : public juce::Component,
                         public ParameterController
{
public:
    ParameterTooltip (ParameterTooltipHost& host, Parameter* parameter, juce::Component* control);
    ~ParameterTooltip() override;

    // Set by the editor: deletes the tooltip.
    std::function<void()> onClose;

    void parameterChanged (Parameter* p) override { updateFromParameter (p); }
    void gestureEnded (Parameter*) override;
    bool acceptsParameter (Parameter*) override { return true; }
    void updateFromParameter (Parameter* p) override;

    MultiLineText& getText() noexcept { return text; }
    bool isWaiting() const noexcept { return waiting; }
    juce::Justification getWindowJustification() const noexcept { return windowJustification; }
    juce::Justification getReferenceJustification() const noexcept { return referenceJustification; }

    // Flags 4 and 32 kept, left and right swapped, top and bottom swapped.
    static int mirrorJustification (int flags) noexcept;

private:
    MultiLineText text { {} };
    ParameterTooltipHost& host;
    juce::Component::SafePointer<juce::Component> control;
    bool waiting = true;
    juce::Justification referenceJustification { juce::Justification::centredTop };
    juce::Justification windowJustification { juce::Justification::centredBottom };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterTooltip)
};
