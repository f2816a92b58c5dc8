#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "content/Preset.h"
#include "editor/ParameterInfo.h"
#include "frame/BasePlugin.h"
#include "widgets/FrontWindow.h"
#include "widgets/PresetNameDisplay.h"

class BasePluginEditor;
class ImgAnim;

// What the preset bar needs of the editor's preset browser and its results list. The browser
// layer implements it; positions are indices into the results list.
class PresetBarBrowser
{
public:
    virtual ~PresetBarBrowser() = default;

    virtual juce::Component& getBrowserComponent() = 0;
    virtual int getNumEntries() = 0;
    // Position of the list's current item, -1 when there is none or it is not in the list.
    virtual int getCurrentPosition() = 0;
    // Position of the selection's range end, -1 when no range end is set.
    virtual int getRangeEndPosition() { return -1; }
    // Selects the entry, clearing the others; false when nothing was selected.
    virtual bool selectEntry (int position) = 0;
    // The preset bar's "previous" (step -1) or "next" (+1): the entry before or after the range
    // end (else the current item) is loaded as the instance steps (BasePlugin::stepThrough) and
    // becomes the only selection; the selection then shows what is loaded. False when nothing
    // was loaded.
    virtual bool stepEntry (int step) = 0;
    // Clears the list's selection and publishes an empty selection.
    virtual void clearSelection() = 0;

    virtual bool isOpen() = 0;
    // Closes the browser; keep: with the preset it shows, else the owner restores its backup.
    virtual void close (bool keep) = 0;
    // Return item, scroll to the selection and focus, just after it was shown.
    virtual void prepareOpened() {}
    // While set, Escape and Return work the browser's Cancel and OK.
    virtual void setModalKeys (bool) {}
    virtual void showSaveDialog (const juce::String& currentName) = 0;
};

// What the editor does between skin loads with clicks on bound controls and with the preset
// bar: value tooltip, revert to the preset value, the parameter pop-up (MIDI learn, host slot),
// the host notices of the editor's own content changes and the preset-bar actions (the instance
// hands each rise of a preset-bar parameter over through commandPressed).
//
// The editor owns one, adds it as a mouse listener of its GUI root (with nested children),
// forwards parameterChanged to handleParameterChange and hands it the root's preset bar.
// Message thread only.
class ControlInteraction : public juce::MouseListener,
                           public FrontWindow::Callback,
                           public ParameterInfo::Listener,
                           public ParameterTooltipHost
{
public:
    enum PresetAction
    {
        actionPrevious = 1,
        actionNext = 2,
        actionBrowse = 4,
        actionSave = 8,
        actionInit = 16,
        actionReload = 32,
        actionSetName = 64
    };

    // What the interaction needs of its editor.
    class Host
    {
    public:
        virtual ~Host() = default;
        // The editor: it owns the front-window stack and shows every window.
        virtual juce::Component& getEditorComponent() = 0;
        virtual FrontWindow& getFrontWindow() = 0;
        virtual BasePlugin& getEngine() = 0;
        virtual juce::Component* getGuiRoot() = 0;
        virtual ImgAnim* getSettingsIcon() = 0;
        virtual void showSettingsMenu() = 0;
        virtual std::unique_ptr<juce::Component> createAboutWindow() = 0;
        virtual juce::Rectangle<int> getAboutWindowBounds() = 0;
        // Passes a state notice on to the host (the editor's notifyHostStateChanged hook).
        virtual void sendHostNotification (const juce::AudioProcessorListener::ChangeDetails& details) = 0;
        // The editor's preset-bar reaction (its virtual presetNameDisplayAction): a preset-bar
        // parameter turned on comes here as if the preset name display (null when the skin has
        // none) had sent the action.
        virtual void presetNameDisplayAction (PresetNameDisplay* display, int action) = 0;
    };

    explicit ControlInteraction (Host& host);
    // For the editor base: a host that forwards to the editor.
    explicit ControlInteraction (BasePluginEditor& editor);
    // Closes its windows and tooltip and takes back a pending MIDI learn.
    ~ControlInteraction() override;

    //==============================================================================
    // Host notification: JUCE's host types 1 to 7 are the Ableton Live versions, which take a
    // state notice for an edit of the project, so they get none.
    static bool hostAcceptsStateNotices (int hostType) noexcept { return BasePlugin::hostAcceptsStateNotices (hostType); }
    void setHostType (int type) noexcept { hostType = type; }
    int getHostType() const noexcept { return hostType; }
    void notifyHost();

    // "About" turned on opens the about window.
    void handleParameterChange (Parameter* parameter);
    // A preset-bar parameter rose (the instance hands each rise over once, even when the
    // parameter is off again by now): the editor's preset-bar reaction gets its action as if
    // the preset name display had sent it. False for any other parameter.
    bool commandPressed (int index);
    // The ranges walked in ascending order of their starts, stopping at the first start above index.
    // The preset-bar action a common preset parameter stands for, 0 for any other index.
    static int actionForParameter (int index) noexcept;

    //==============================================================================
    // Listens to the mouse of this GUI root and all its children (null: of none); the previous
    // root, if it still exists, is left.
    void attachTo (juce::Component* guiRoot);

    // Mouse on the GUI root (this is one of its mouse listeners).
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    void resetParameterToDefault (const juce::MouseEvent& e, bool fromShiftClick);
    void openParameterInfo (Parameter* parameter, juce::Component* control);
    void showTooltipFor (Parameter* parameter, juce::Component* control);
    // Ends a pending MIDI learn and puts the controller slots back as they were before it.
    void cancelPendingLearn();

    // Called after a control was reverted to its preset value.
    std::function<void (Parameter*)> onParameterReverted;

    // ParameterInfo::Listener
    void parameterInfoShowRequested (ParameterInfo* popup) override;
    void parameterInfoCloseRequested (ParameterInfo* popup) override;

    // FrontWindow::Callback
    void frontWindowClosed (juce::Component* window, juce::Component* clicked) override;

    // ParameterTooltipHost
    juce::Component& getTooltipOwner() override;

    //==============================================================================
    // Windows the editor shows; the interaction owns them until the stack reports them closed.
    void showAboutWindow (std::unique_ptr<juce::Component> window, juce::Rectangle<int> bounds);
    // Centred pop-up (the MIDI / automation summary).
    void showSummaryWindow (std::unique_ptr<juce::Component> window);

    //==============================================================================
    // Preset bar
    // The skin's preset name display (null: none). It enables Init and Reload on it; the editor
    // listens to it, so that one reaction, the editor's, gets each action.
    void setPresetNameDisplay (PresetNameDisplay* display);
    PresetNameDisplay* getPresetNameDisplay() const noexcept { return presetNameDisplay.getComponent(); }
    void setPresetBrowser (PresetBarBrowser* browser) noexcept { presetBrowser = browser; }
    // The editor base's reaction, on its own preset browser: ignored unless display is the
    // preset name display set here (both null for a skin without one).
    void presetNameDisplayAction (PresetNameDisplay* display, int action);
    // The entry "previous" (step -1) or "next" (+1) selects, or -1 when it selects nothing.
    static int adjacentPosition (int numEntries, int referencePosition, int currentPosition, int step) noexcept;
    // The list entry before or after the range end (else the current item) is loaded and becomes
    // the only selection (PresetBarBrowser::stepEntry); false when nothing was loaded.
    static bool selectPreviousPreset (PresetBarBrowser& browser);
    static bool selectNextPreset (PresetBarBrowser& browser);
    // Clears the list's selection and publishes an empty one (after the init preset was loaded).
    static void clearPresetSelection (PresetBarBrowser& browser);
    bool selectAdjacentPreset (int step);
    PresetBarBrowser* getPresetBrowser() const noexcept { return presetBrowser; }

    // The scene as it was when the preset bar opened the browser, restored by a Cancel.
    void captureBrowserBackup();
    void restoreBrowserBackup();
    const Preset& getBrowserBackup() const noexcept { return browserBackup; }

    //==============================================================================
    ParameterInfo* getParameterInfo() const noexcept { return parameterInfo.get(); }
    ParameterTooltip* getTooltip() const noexcept { return tooltip.get(); }
    juce::Component* getPopupControl() const noexcept { return popupControl.getComponent(); }
    juce::Component* getAboutWindow() const noexcept { return aboutWindow.get(); }
    juce::Component* getSummaryWindow() const noexcept { return summaryWindow.get(); }
    bool isPopupSectionExpanded() const noexcept { return popupSectionExpanded; }
    MidiLearnSession& getLearnSession() noexcept { return learnSession; }

private:
    bool isInsideRoot (juce::Component* component) const;
    void performPresetAction (int action);
    void placeWindow (juce::Component& window, juce::Component* reference, juce::Justification windowJustification,
                      juce::Justification referenceJustification, juce::Point<int> offset, int mode);

    std::unique_ptr<Host> ownedHost;
    Host& host;
    juce::Component& editor;
    FrontWindow& stack;
    BasePlugin& engine;
    int hostType = 0;
    MidiLearnSession learnSession;

    std::unique_ptr<ParameterInfo> parameterInfo;
    std::unique_ptr<ParameterTooltip> tooltip;
    std::unique_ptr<juce::Component> aboutWindow, summaryWindow;
    juce::Component::SafePointer<juce::Component> popupControl;
    bool popupSectionExpanded = false;

    juce::Component::SafePointer<juce::Component> attachedRoot;
    juce::Component::SafePointer<PresetNameDisplay> presetNameDisplay;
    PresetBarBrowser* presetBrowser = nullptr;
    Preset browserBackup;

    JUCE_DECLARE_NON_COPYABLE (ControlInteraction)
};
