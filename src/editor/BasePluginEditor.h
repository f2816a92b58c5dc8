#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <functional>
#include <memory>

#include "editor/AlertWindow.h"
#include "editor/FrameInterval.h"
#include "editor/SkinKey.h"
#include "frame/EditorHandle.h"
#include "parameters/GuardedCallbacks.h"
#include "parameters/Parameter.h"
#include "widgets/DefaultLookAndFeel.h"
#include "widgets/FrontWindow.h"
#include "widgets/GlobalGuiTheme.h"
#include "widgets/ParameterController.h"
#include "widgets/PresetNameDisplay.h"
#include "widgets/ScaledGUI.h"
#include "widgets/SteadyWindow.h"
#include "widgets/UncoveredAreaRepaint.h"
#include "widgets/WindowEventsWatch.h"

class BasePlugin;
class ControlInteraction;
class EnumParameter;
class ImgAnim;
class ImgButton;
class PackageSkin;
class ParameterManager;
class Skin;

// What the editor needs of a content browser (the browsers live in a layer above the editor).
class EditorContentBrowser
{
public:
    virtual ~EditorContentBrowser() = default;
    // Its state tree; its "name" property is its preset type's name.
    virtual juce::ValueTree saveState() = 0;
    virtual void restoreState (const juce::ValueTree& state) = 0;
    // Closes the browser keeping the preset it shows (a skin load is about to start).
    virtual void closeKeepingPreset() {}
};

// The editor of one plug-in instance: everything the user sees hangs from it. Its GUI is built
// from a skin package on a background thread; it keeps its own colour theme and GUI scale, the
// settings menu, its part of the instance state, and the stack of windows shown above it.
//
// Message thread only, except createStateXml and setStateFromXml (any thread) and the
// skin loader's thread, which only reads and decodes the package.
//
// The engine starts the timers once the editor is whole and stops them before deleting it; a
// derived editor also calls stopTimers first in its own destructor.
class BasePluginEditor : public juce::Component,
                         public FrontWindow,
                         public FrontWindow::Callback,
                         public juce::AsyncUpdater,
                         public Parameter::Listener,
                         public ParameterController::Listener,
                         public K48::AlertWindow::Caller,
                         public juce::Button::Listener,
                         public PresetNameDisplay::Listener,
                         public EditorHandle,
                         public ScaledGUI::Owner,
                         public GlobalGuiTheme::Owner
{
public:
    explicit BasePluginEditor (BasePlugin& engine);
    ~BasePluginEditor() override;

    //==============================================================================
    // Hooks
    std::function<void (const juce::AudioProcessorListener::ChangeDetails&)> notifyHostStateChanged;
    std::function<void (juce::PopupMenu&)> addSettingsMenuItems;
    std::function<void (int)> handleSettingsMenuItem;
    std::function<void (juce::PopupMenu&)> addGuiMenuItems;
    std::function<void (int)> handleGuiMenuItem;
    std::function<void (juce::PopupMenu&)> addMidiMenuItems;
    std::function<void (int)> handleMidiMenuItem;
    std::function<void (juce::PopupMenu&)> addDeveloperMenuItems;
    std::function<void (int)> handleDeveloperMenuItem;

    //==============================================================================
    // EditorHandle
    juce::Component& getEditorComponent() override { return *this; }
    void setHostNotification (std::function<void (const juce::AudioProcessorListener::ChangeDetails&)> notify) override;
    void initialiseSkins() override;
    void startTimers() override;
    void stopTimers() override;
    std::unique_ptr<juce::XmlElement> createStateXml (int flags) override;
    void setStateFromXml (const juce::XmlElement& element) override;
    void windowOpening() override;
    // The preset-bar parameters (100003 to 100008) reach presetNameDisplayAction as if the
    // skin's preset name display had sent their action.
    bool commandPressed (int parameterIndex) override;
    float getSystemScale() const override { return systemScale; }
    bool ignoresSystemScaleForWindow() const override { return isAax(); }

    // ScaledGUI::Owner, GlobalGuiTheme::Owner: this editor's own factor and colours.
    ScaledGUI& getInstanceScale() override { return scaledGui; }
    GlobalGuiTheme& getInstanceTheme() override { return guiTheme; }

    //==============================================================================
    // Skins
    void scanSkins();
    int findSkin (const SkinKey& key) const;
    void selectSkin (const SkinKey& key, bool askToKeep, bool restoring);
    void startSkinLoad (bool threaded);
    // Takes the skin and the root; deletes what it does not keep before it returns.
    void applyLoadedSkin (const SkinKey& key, const juce::String& file, std::unique_ptr<Skin> skin,
                          std::unique_ptr<juce::Component> root);
    void setSystemScale (float scale);

    // Factory skins first (the machine-wide folder, or the build tree's while developing), then
    // the user's.
    juce::Array<juce::File> getSkinsFolders() const { return getSkinsFolders (*engine); }
    juce::File getFactorySkinsFolder() const { return getFactorySkinsFolder (*engine); }
    juce::File getUserSkinsFolder() const { return getUserSkinsFolder (*engine); }
    static juce::Array<juce::File> getSkinsFolders (BasePlugin& engine);
    static juce::File getFactorySkinsFolder (BasePlugin& engine);
    static juce::File getUserSkinsFolder (BasePlugin& engine);

    const juce::Array<SkinKey>& getSkins() const noexcept { return skins; }
    juce::File getSkinFile (const SkinKey& key) const;
    SkinKey getDefaultSkin() const;
    SkinKey getCurrentSkin() const;
    SkinKey getRequestedSkin() const;
    SkinKey getPreviousSkin() const;
    float getPreviousSystemScale() const noexcept { return previousSystemScale; }
    juce::CriticalSection& getSkinKeyLock() noexcept { return skinKeyLock; }
    bool wasShownOnce() const noexcept { return shownOnce; }
    // While a skin is being loaded (from the first tick until it is applied).
    bool isLoadingSkin() const noexcept;
    juce::String getLoaderText() const;

    juce::Component* getGuiRoot() const noexcept { return guiRoot.get(); }
    juce::TooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.get(); }

    // The engine display is polled every 25 ms; while the editor's window is on screen, its
    // display frames carry the poll. The frames' interval so far (0 before two came).
    static constexpr int enginePollMs = 25;
    double getFrameInterval() const noexcept { return frameInterval.get(); }
    juce::Rectangle<int> getAboutBounds() const noexcept { return aboutBounds; }
    K48::AlertWindow* getSkinErrorAlert() const noexcept { return skinErrorAlert.get(); }
    K48::TimeLimitedAlert* getSkinSizeAlert() const noexcept { return skinSizeAlert.get(); }
    K48::TimeLimitedAlert* getSystemScaleAlert() const noexcept { return systemScaleAlert.get(); }
    K48::AlertWindow* getRestoreFactoryAlert() const noexcept { return restoreFactoryAlert.get(); }
    K48::AlertWindow* getSaveDefaultAlert() const noexcept { return saveDefaultAlert.get(); }
    K48::AlertWindow* getSaveErrorAlert() const noexcept { return saveErrorAlert.get(); }

    // Tells the user that a file was not saved (the file keeps its previous content).
    void showSaveFailure (const juce::String& title, const juce::String& message);
    ImgAnim* getSettingsIcon() const noexcept { return settingsIcon; }
    juce::Component* getSummaryWindow() const noexcept { return summaryWindow.get(); }
    ImgButton* getSettingsButton() const noexcept { return settingsButton; }

    //==============================================================================
    // Settings menu
    juce::PopupMenu createSettingsMenu();
    void showSettingsMenu();
    void handleSettingsMenuResult (int id);
    void saveSnapshot();
    void addScaleMenuItem (juce::PopupMenu& menu, int& nextId, float factor);
    void addQualityMenuItems (juce::PopupMenu& qualityMenu, EnumParameter* parameter, const juce::String& title, int firstId);

    const juce::StringArray& getSizeNames() const noexcept { return sizeNames; }
    const juce::StringArray& getThemeNames() const noexcept { return themeNames; }
    juce::String getMidiMapExtension() const;
    juce::String getHostAutomationMapExtension() const;
    // The file chooser the last map, template or snapshot command opened (kept until answered).
    juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }

    static constexpr int maxThemes = 10;
    static constexpr int maxSizes = 40;

    // The room the screen the editor is on leaves the editor itself: that screen's usable
    // area less the frame around the editor (the application's window and the window
    // system's decoration of it, or the room kept for a host's own parts around a plug-in's
    // window, which is also kept for an application window not yet on screen, whose frame
    // cannot be measured yet). (0, 0) when there is no screen to measure. The size and scale items that
    // would make the editor larger than this are shown greyed with the reason.
    juce::Point<int> getRoomOnScreen();
    // On the window's first opening, after the stored or default size was built: when that
    // editor does not fit the room on the screen, the largest size of its theme that does is
    // built instead (the other sizes stay in the menu).
    void openAtASizeThatFits();
    // Moves the application's window (not a host's) so that it lies on the screen as far as it can.
    void keepWindowOnScreen();
    void keepWindowOnScreenSoon();
    // Call just before the editor's size (or scale) changes: the application's own window keeps
    // its frame where it stands.
    void windowSizeWillChange();
    // What a host may put around a plug-in's window that the editor cannot see (its title
    // bar and frame, a bar of its own controls).
    static constexpr int hostFrameWidth = 16, hostFrameHeight = 96;

    //==============================================================================
    // Editor state
    virtual juce::String getStateTagName() const { return "Editor"; }
    virtual bool isStateXml (const juce::XmlElement& element) const;
    virtual juce::ValueTree createBrowsersState();
    virtual void setBrowsersState (const juce::ValueTree& tree);
    // Rebuilds the copy of the state the host gets off the message thread.
    void publishState();
    // publishState in the editor's next paced turn (see applyPacedState).
    void askToPublish();

    //==============================================================================
    // Virtual operations
    virtual void handleParameterChange (Parameter* parameter);
    virtual juce::String getParameterValueText (Parameter* parameter);
    virtual void skinsInitialised() {}
    virtual void updateFromEngine (bool visible) {}
    // True while the engine display has nothing to show: the poll then runs at a quarter of
    // its rate, and at full rate again from the first poll that finds something.
    virtual bool isEngineDisplayQuiet() const { return false; }
    virtual void skinShown() {}
    virtual void stateRestored() {}
    virtual bool showsSkinMenus() { return true; }
    virtual int getDesignWidth() { return 1200; }
    static constexpr const char* defaultSkinTheme = "Default";
    virtual juce::String getDefaultSkinTheme() { return defaultSkinTheme; }
    virtual juce::ValueTree getGuiThemeMap() { return {}; }
    // A table of the GUI theme's colours for a theme name of the map, instead of the Light or
    // Dark table (null: the name's own table).
    virtual const GlobalGuiTheme::ColourTable* getGuiThemeColours (const juce::String& guiThemeName) { return nullptr; }
    virtual void skinLoadStarting() {}
    virtual void skinLoaded (Skin& skin, const juce::String& name, const juce::String& theme) {}
    virtual EditorContentBrowser* getContentBrowser (int presetType) { return contentBrowser; }
    // The caller owns the window.
    virtual juce::Component* createAboutWindow();
    // The product's logo for the about window's information pane (the window copies it); null
    // shows the product name as a wordmark instead.
    virtual const juce::Drawable* getAboutLogo() { return nullptr; }
    virtual juce::Rectangle<int> getAboutWindowBounds() { return aboutBounds; }
    virtual juce::Component* createSummaryWindow (const juce::String& title);

    // Shows the parameter's current value again (a new skin, a replay); the host hears of no
    // change, as there is none.
    void refreshParameter (int index);
    void showAboutWindow();
    void showSummaryWindow();
    // Tells the host that the instance state changed without a parameter change.
    void notifyHost();

    // Clicks on bound controls, pop-ups, the preset bar and host notices between skin loads.
    ControlInteraction& getControlInteraction() noexcept { return *interaction; }

    // The preset bar: the editor hears the skin's preset name display, and the preset-bar
    // parameters (100003 to 100008) come here too, as if that display had sent their action
    // (display is then null when the skin has none). The base works its own preset browser; a
    // derived editor with browsers of its own replaces this.
    void presetNameDisplayAction (PresetNameDisplay* display, int action) override;

    // The editor's own browser (null in the base until a browser layer gives one).
    void setContentBrowser (EditorContentBrowser* browser) noexcept { contentBrowser = browser; }

    // The browsers live in a layer above the editor: the plug-in entry hands the editor base
    // the maker of its own preset browser (a component that is an EditorContentBrowser and a
    // PresetBarBrowser).
    using ContentBrowserMaker = std::unique_ptr<juce::Component> (*) (BasePluginEditor&);
    static void setContentBrowserMaker (ContentBrowserMaker maker) noexcept;
    // For an engine with the single default preset type: the editor's own preset browser,
    // hidden, 90 % of the editor's size, serving the preset bar and the editor state.
    void createContentBrowser();
    juce::Component* getOwnContentBrowser() const noexcept { return ownContentBrowser.get(); }

    BasePlugin& getEngine() const noexcept { return *engine; }

    //==============================================================================
    // Listeners and callbacks
    void frontWindowClosed (juce::Component*, juce::Component*) override {}
    void handleAsyncUpdate() override;
    void parameterChanged (Parameter* parameter) override;
    void parameterControllerChanged (ParameterController*) override {}
    void alertWindowResult (K48::AlertWindow* alert, int resultId) override;
    void paintOverChildren (juce::Graphics&) override;
    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button*) override {}

    // juce::Component
    void visibilityChanged() override;
    void resized() override;
    void parentHierarchyChanged() override;
    // An Escape that nothing below took goes to the top window of the stack (its own Escape
    // closes or cancels it), then to escapePressed.
    bool keyPressed (const juce::KeyPress& key) override;
    // Escape with no window of the stack taking it; false when nothing was closed.
    virtual bool escapePressed() { return false; }

    class SkinLoader;
    class SkinPrefetch;

    // Starts reading and checking, on a thread of its own, the skin package an editor of this
    // engine will load first (the one a kept editor state names, else the default), so that
    // the read runs while the editor is being built; give the result to that editor with
    // adoptSkinPrefetch. Message thread.
    static std::unique_ptr<SkinPrefetch> prefetchSkin (BasePlugin& engine, const juce::String& defaultTheme, int designWidth);
    // The skin load takes the prefetched read when it loads that same file (waiting for it to
    // finish) and reads the package itself otherwise. Message thread.
    void adoptSkinPrefetch (std::unique_ptr<SkinPrefetch> prefetch);
    // How many skin loads took a prefetched read (for tests).
    static int getNumPrefetchesTaken() noexcept;

    // Tests hold a started loader thread here until it is released or asked to exit.
    static std::atomic<juce::WaitableEvent*> loaderThreadGate;

private:
    class SkinSizeChangedAlertAsync : public juce::AsyncUpdater
    {
    public:
        explicit SkinSizeChangedAlertAsync (BasePluginEditor& e) : editor (e) {}
        void handleAsyncUpdate() override;

    private:
        BasePluginEditor& editor;
    };

    bool isAax() const;
    void setSkinKey (SkinKey& target, const SkinKey& value);
    void applyScaleTransform();
    void applyStateNow (const juce::XmlElement& element);
    void applyPendingState();
    // The state a host brought in and the view changes, applied and published when the pacing
    // lets it (see DeliveryPacing).
    void applyPacedState();
    void askForPacedTurn();
    std::unique_ptr<juce::XmlElement> buildStateXml();
    void finishSkinLoad();
    void showFileChooser (const juce::String& title, const juce::String& wildcard, bool save,
                          std::function<void (const juce::File&)> onChosen);
    void removeGuiRoot();
    std::unique_ptr<SkinPrefetch> takeSkinPrefetch (const juce::File& file);

    juce::StringArray sizeNames, themeNames;
    std::unique_ptr<K48::AlertWindow> restoreFactoryAlert, saveDefaultAlert;

    BasePlugin* engine = nullptr;
    ParameterManager* parameterManager = nullptr;
    // The tooltip window polls the mouse every 123 ms: it exists only while the mouse is over
    // the editor.
    struct TooltipHover : juce::MouseListener
    {
        explicit TooltipHover (BasePluginEditor& e) : editor (e) {}
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        BasePluginEditor& editor;
    };
    TooltipHover tooltipHover { *this };
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    int hostType = 0;
    bool hostIsLive = false;
    float systemScale = 1.0f;
    float previousSystemScale = 1.0f;

    ImgAnim* settingsIcon = nullptr;
    ImgButton* settingsButton = nullptr;
    ImgButton* presetPreviousButton = nullptr;
    ImgButton* presetNextButton = nullptr;
    ImgButton* presetSaveButton = nullptr;

    std::unique_ptr<K48::TimeLimitedAlert> skinSizeAlert, systemScaleAlert;
    SkinSizeChangedAlertAsync skinSizeAlertTrigger { *this };

    juce::Array<SkinKey> skins;
    juce::Array<juce::File> skinFiles;
    SkinKey defaultSkin, currentSkin, requestedSkin, previousSkin;
    bool askToKeep = false;
    bool restoringSkin = false;
    bool shownOnce = false;
    bool loadWaiting = false;
    juce::CriticalSection skinKeyLock;
    std::unique_ptr<SkinLoader> skinLoader;
    std::unique_ptr<SkinPrefetch> skinPrefetch;
    std::unique_ptr<juce::Component> guiRoot;
    std::unique_ptr<K48::AlertWindow> skinErrorAlert;
    std::unique_ptr<K48::AlertWindow> saveErrorAlert;

    EditorContentBrowser* contentBrowser = nullptr;
    std::unique_ptr<juce::Component> ownContentBrowser;
    std::unique_ptr<juce::Component> summaryWindow;
    juce::Rectangle<int> aboutBounds { 0, 0, 950, 320 };
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<ScaledGUI::PopupMenuTargetComponent> menuTarget;
    // Paints again what the menus and dialogs over the editor's window covered.
    juce::SharedResourcePointer<UncoveredAreaRepaint> uncoveredAreas;
    // Keeps the application's own window where it stands while it paints (not a host's).
    SteadyWindow steadyWindow;

    ScaledGUI scaledGui;
    GlobalGuiTheme guiTheme;
    DefaultLookAndFeel lookAndFeel { &guiTheme };
    std::unique_ptr<ControlInteraction> interaction;

    // The state as the host gets it off the message thread, and a state brought in on another
    // thread that waits for the message thread.
    juce::CriticalSection stateLock;
    std::unique_ptr<juce::XmlElement> publishedState, pendingState;
    bool stateInitialised = false;

    GuardedTimer engineTick { [this] { timerTick(); } };
    // A host's restores ask for one apply while it waits, however many come; the apply takes
    // what is latest when it runs, waits as long as the last paced delivery took, and what comes
    // while it applies waits for the next, from the timer, so the queue runs empty in between.
    std::atomic<bool> applyAsked { false }, applierStopped { false };
    static constexpr int nextApplyMs = 5;
    GuardedAsyncUpdater stateApplier { [this] { applyPacedState(); } };
    GuardedTimer nextApply { [this] { nextApply.stop(); applyPacedState(); } };
    // A view parameter's change asks the same paced turn to rebuild the published state (which
    // waits for the preset work): the changes that came meanwhile rebuild it once. The host's
    // own saves take the view values from the parameters, not from this copy.
    std::atomic<bool> publishWanted { false };
    void timerTick();

    // The window's display frames wake the message thread anyway: they carry the engine
    // poll and the process's other guarded timers, which then add no wake-ups of their own.
    std::unique_ptr<juce::VBlankAttachment> frameTick;
    FrameInterval frameInterval;
    // Window events the client library read while the thread waited for a reply.
    WindowEventsWatch windowEvents;
    int quietTicksSkipped = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasePluginEditor)
};
