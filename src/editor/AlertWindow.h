#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/DefaultLookAndFeel.h"
#include "widgets/GlobalGuiTheme.h"
#include "widgets/SmallComponents.h"
#include "widgets/WindowComponent.h"

namespace K48
{
// A question or message over the editor: title, word-wrapped message and a row of buttons,
// shown modal through the front-window stack. It never blocks: the answer comes later through
// Caller, and the opener deletes the alert in (or after) that call.
//
// Message thread only.
class AlertWindow : public WindowComponent,
                    public juce::AsyncUpdater,
                    private juce::FocusChangeListener
{
public:
    // Result ids; the id is also the index of the button's caption.
    enum ResultIds
    {
        cancelId = 0, noId, yesId, okId, overwriteId, saveAsId, discardId, replaceId, skipId,
        noToAllId, yesToAllId, replaceAllId, skipAllId, renameId
    };

    class Caller
    {
    public:
        virtual ~Caller() = default;
        virtual void alertWindowResult (AlertWindow* alert, int resultId) = 0;
    };

    // Tab and Shift-Tab cycle through the alert's buttons only.
    class FocusTraverser : public juce::KeyboardFocusTraverser
    {
    public:
        explicit FocusTraverser (AlertWindow& owner) : alert (owner) {}

        juce::Component* getDefaultComponent (juce::Component* parentComponent) override;
        juce::Component* getNextComponent (juce::Component* current) override;
        juce::Component* getPreviousComponent (juce::Component* current) override;
        std::vector<juce::Component*> getAllComponents (juce::Component* parentComponent) override;

    private:
        AlertWindow& alert;
    };

    // Button lists: result ids ended by -1.
    static const int okList[];
    static const int okCancelList[];

    AlertWindow (Caller* caller, const juce::String& title, const juce::String& message);
    ~AlertWindow() override;

    // Text empty: the caption of the result id.
    juce::TextButton* addButton (int resultId, bool isEscape, bool isDefault, const juce::String& text = {});
    // One button per id of a list ended by -1.
    void addButtons (const int* resultIds, int escapeId, int defaultId);

    // "Cancel" ... "Rename" for 0 to 13, empty for any other id.
    static juce::String getButtonText (int resultId);

    // Scales by the GUI factor, sizes to the content and shows centred and modal over the
    // editor that holds the component; nothing is shown when there is no stack above it.
    static void showOver (AlertWindow* alert, juce::Component* component);
    // The caller must be a component inside the editor. The returned alert belongs to the caller.
    static AlertWindow* showMessageBox (Caller* caller, const juce::String& title, const juce::String& message);
    static AlertWindow* showOkCancelBox (Caller* caller, const juce::String& title, const juce::String& message);

    // Called with the chosen id just before the caller hears it.
    virtual void resultChosen (int resultId);

    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;
    void getContentSize (int& width, int& height) override;
    void buttonClicked (juce::Button* button) override;
    void handleAsyncUpdate() override;
    void visibilityChanged() override;

    const juce::String& getMessageText() const noexcept { return messageText; }
    juce::String getTitle() const { return titleLabel.getText(); }
    int getNumButtons() const noexcept { return buttons.size(); }
    juce::TextButton* getButton (int index) const noexcept { return buttons[index]; }
    int getResultId (int index) const { return resultIds[index]; }
    juce::TextButton* getButtonFor (int resultId) const;
    int getResultIdOf (const juce::Button* button) const;
    juce::TextButton* getDefaultButton() const noexcept { return defaultButton; }
    juce::TextButton* getEscapeButton() const noexcept { return escapeButton; }
    MultiLineText& getMessageLabel() noexcept { return message; }
    Caller* getCaller() const noexcept { return caller; }

protected:
    void setMessageText (const juce::String& text);
    // The component that gets the keyboard focus once the alert is on screen.
    virtual juce::Component* getInitialFocusComponent();
    // Gives the initial focus component the keys unless it has them.
    void grabInitialFocus();
    // Hides through the stack, then resultChosen, then tells the caller (last: it may delete us).
    void answer (int resultId);

    DialogButtonLF buttonLookAndFeel;
    juce::OwnedArray<juce::TextButton> buttons;
    juce::Array<int> resultIds;
    MultiLineText message { {} };
    juce::String messageText;
    Caller* caller = nullptr;
    juce::TextButton* defaultButton = nullptr;
    juce::TextButton* escapeButton = nullptr;

private:
    // While it is the top modal window it keeps the keys: when its window gets the focus back
    // (after a pop-up menu), JUCE returns it to the component that had it, under the cover.
    void globalFocusChanged (juce::Component* focused) override;

    bool laying = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AlertWindow)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlertWindow)
};

// A question with Cancel and OK that answers Cancel (0) by itself after 15 seconds; the
// message is followed by the seconds left.
class TimeLimitedAlert : public AlertWindow,
                         public juce::Timer
{
public:
    static constexpr int countdownSeconds = 15;

    TimeLimitedAlert (Caller* caller, const juce::String& title, const juce::String& message);
    ~TimeLimitedAlert() override;

    void resultChosen (int resultId) override;
    int getSecondsLeft() const noexcept { return secondsLeft; }

    // One second of the countdown (the 1000 ms timer calls it).
    void tick();
    void timerCallback() override { tick(); }

    // The message followed by the seconds left ("... 15 seconds.", "... 1 second.").
    static juce::String makeCountdownText (const juce::String& message, int seconds);

private:
    juce::String question;
    int secondsLeft = countdownSeconds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeLimitedAlert)
};
} // namespace K48
