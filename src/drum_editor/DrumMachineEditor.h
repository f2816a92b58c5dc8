#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <atomic>
#include <memory>

#include "content/Preset.h"
#include "content/ScenePreset.h"
#include "drum_editor/AudioOutputsSetup.h"
#include "drum_editor/DrumBrowser.h"
#include "drum_editor/EngineReadings.h"
#include "drum_editor/PatternEditorComp.h"
#include "drum_editor/ProductPalette.h"
#include "drum_editor/PatternEditorDrag.h"
#include "drum_editor/PatternImporter.h"
#include "drum_editor/PatternSelectorDrag.h"
#include "drum_editor/VUMeterComp.h"
#include "editor/AlertWindow.h"
#include "editor/BasePluginEditor.h"
#include "parameters/PresetValues.h"
#include "widgets/PresetNameDisplay.h"

class DrumMachine;
class DrumMachineParameterManager;
class ImgAnim;
class ImgButton;
class ImgKnob;
class ImgSwitch;
class NumericDisplay;
class Panel;
class StepSequencer;

// Colours the pattern editor reads from the editor's look-and-feel: the pattern editor's own ids.
namespace PatternEditorColourIds = PatternEditorStyle;

// The drum machine's editor: takes over the skin's named controls, follows the parameters,
// acts on the user's clicks and keeps lights and meters in step with the sound by polling
// the engine every 25 ms.
class DrumMachineEditor : public BasePluginEditor,
                          public juce::Slider::Listener
{
public:
    static constexpr int numInstruments = 7;
    static constexpr int numEffects = 10;
    static constexpr int numBrowsers = 11;
    static constexpr int numPatterns = 48;
    static constexpr int flashMs = 175;

    explicit DrumMachineEditor (DrumMachine& engine);
    ~DrumMachineEditor() override;

    //==============================================================================
    // Style (the product overrides these)
    virtual juce::Colour getFxSwapIconColour() { return juce::Colour (0xFFFFFFFF); }
    virtual juce::Colour getFxSwapIconOverColour() { return juce::Colour (0xFFFFA500); }
    virtual juce::Rectangle<float> getFxSwapButtonBounds() { return { 0.0f, 0.0f, 20.0f, 20.0f }; }
    virtual juce::Point<float> getFxSwapButtonOffset() { return {}; }
    virtual juce::Point<float> getFxSwapButtonAltOffset() { return {}; }
    virtual juce::Colour getNaturalKeyLabelColour() { return juce::Colour (0xFF000000); }
    virtual juce::Colour getSharpKeyLabelColour() { return juce::Colour (0xFFFFFFFF); }
    virtual juce::Colour getOctaveLabelColour() { return juce::Colour (0xFFFFFFFF); }
    virtual float getKeyLabelHeight() { return 15.0f; }
    virtual float getKeyLabelBottomDistance() { return 30.0f; }
    virtual juce::Colour getOctaveIconColour() { return juce::Colour (0xFFFFFFFF); }
    virtual juce::Colour getOctaveIconOverColour() { return juce::Colour (0xFFFFA500); }
    virtual float getOctaveButtonSize() { return 20.0f; }
    virtual juce::Point<float> getOctaveButtonOffset() { return {}; }
    // Design pixels between the keyboard and the octave labels beside it.
    static constexpr float octaveLabelGap = 4.0f;
    virtual juce::Point<float> getLowOctaveLabelOffset() { return {}; }
    virtual juce::Point<float> getHighOctaveLabelOffset() { return {}; }
    virtual float getPatternEditorLayoutUnit() { return 15.0f; }
    virtual int getPlaceholderGridColumns() { return 4; }
    virtual bool offersPatternImportSetup() { return true; }

    // Pattern-editor colours written into the editor's look-and-feel.
    virtual void writePatternEditorColours();

    //==============================================================================
    // Engine readings: the plug-in entry hands over the object that reads the sound core.
    void setEngineReadings (std::unique_ptr<EngineReadings> readings);
    EngineReadings& getEngineReadings() noexcept { return *readings; }

    //==============================================================================
    // BasePluginEditor
    void handleParameterChange (Parameter* parameter) override;
    void skinsInitialised() override;
    void skinLoadStarting() override;
    void skinLoaded (Skin& skin, const juce::String& name, const juce::String& theme) override;
    void skinShown() override;
    void updateFromEngine (bool visible) override;
    // After a second of polls that found no note and no level anywhere.
    bool isEngineDisplayQuiet() const override { return quietPolls >= quietPollsBeforeSlowing; }
    static constexpr int quietPollsBeforeSlowing = 40;
    void stateRestored() override;
    EditorContentBrowser* getContentBrowser (int index) override { return getBrowser (index); }
    // A browser not built yet is in the state as it would write itself: the state last restored
    // for it, or what a new one writes.
    juce::ValueTree createBrowsersState() override;
    void setBrowsersState (const juce::ValueTree& tree) override;
    void paintOverChildren (juce::Graphics& g) override;
    void alertWindowResult (K48::AlertWindow* alert, int resultId) override;
    void buttonClicked (juce::Button* button) override;
    void parameterControllerChanged (ParameterController* controller) override;
    void mouseDown (const juce::MouseEvent& e) override;

    // juce::Slider::Listener
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

    // The scene bar (its display, or null from a preset-bar parameter) and the other preset
    // bars: each goes to browserAction of its preset type.
    void presetNameDisplayAction (PresetNameDisplay* display, int action) override;
    // The pattern bar's export, save and arrows; the preset bar's through the base.
    bool commandPressed (int parameterIndex) override;

    //==============================================================================
    // Finders
    static Panel* findSkinPanel (Skin& skin, const juce::String& name);
    static NumericDisplay* findSkinNumericDisplay (Skin& skin, const juce::String& name);
    static ImgKnob* findSkinKnob (Skin& skin, const juce::String& name);
    static ImgSwitch* findSkinSwitch (Skin& skin, const juce::String& name);
    static ImgAnim* findSkinImgAnim (Skin& skin, const juce::String& name);
    static ImgButton* findSkinImgButton (Skin& skin, const juce::String& name);
    static PresetNameDisplay* findSkinPresetNameDisplay (Skin& skin, const juce::String& name);
    template <size_t N>
    static void findSkinPanels (Skin& skin, std::array<Panel*, N>& out, const juce::StringArray& names);
    template <size_t N>
    static void findSkinImgButtons (Skin& skin, std::array<ImgButton*, N>& out, const juce::StringArray& names);

    //==============================================================================
    // Views and reactions
    void placeBusEffectPanels (int bus);
    void showBusSelection (int bus);
    void updateBusSlotLights (int bus);
    void updateSlotActiveButtons (int effect);
    void showPatternSelectorMode();
    void followPlayingPattern();
    // The bank the pattern buttons stand for: the engine's, which the buttons' parameters set.
    int getShownBank() const noexcept;
    void showCurrentPattern();
    void reloadPatternSettings();
    void updatePatternSelectorLights();
    void selectPattern (int index);
    void refreshDrumMapKeys();
    void requestEditorSize();
    void browserAction (int type, int action);
    void showExportOverlay();
    void hideExportOverlay();
    // Escape that no window took closes the export overlay.
    bool escapePressed() override;
    // The import setup for a sibling kind, shown over the editor (null when there is none).
    PatternImportSetup* showPatternImportSetup (int kind);

    // Menu items of the settings menu.
    void addDrumSettingsMenuItems (juce::PopupMenu& menu);
    void handleDrumSettingsMenuItem (int id);
    // Loads an outputs setup; a file that is none is reported and changes nothing.
    bool loadOutputsSetup (const juce::File& file);
    bool saveOutputsSetup (const juce::File& file);

    // The octave label texts for a first note.
    juce::String getLowOctaveText (int firstNote) const;
    juce::String getHighOctaveText (int firstNote) const;

    //==============================================================================
    // Sequencer callbacks (message thread).
    void sequencerStarted();
    void sequencerStopped();
    void playPositionChanged();
    void contentChanged (int type);
    // The end of a browser's rewrite: what loaded meanwhile (a host's restore, a save's adoption)
    // is shown now.
    void bulkLoadEnded();
    // A built browser of this type selects the preset the engine holds now (not the patterns').
    void showLoadedPreset (int type);

    //==============================================================================
    struct InstrumentControls
    {
        ImgKnob* level = nullptr;
        std::array<ImgAnim*, 3> solo {}, mute {};
        ImgAnim* activity = nullptr;
        ImgAnim* stripActivity = nullptr;
        Panel* stripPanel = nullptr;
        ImgButton* stripSelect = nullptr;
        ImgButton* drumMapSelect = nullptr;
    };

    struct InsertBusControls
    {
        Panel* panel = nullptr;
        Panel* panelAlt = nullptr;
        ImgButton* more = nullptr;
        std::array<ImgAnim*, 5> type {}, typeAlt {};
        std::array<ImgButton*, 5> active {}, activeAlt {};
        std::array<std::array<ImgAnim*, 2>, 5> slotVU {}, slotVUAlt {};
        ImgSwitch* selector = nullptr;
        ImgSwitch* selectorAlt = nullptr;
        VUMeterComp meters[2];
        VUMeterComp metersAlt[2];   // the same level in the "More" layout
        std::unique_ptr<juce::DrawableButton> swapButton;
        juce::Point<int> effectPosition, effectPositionAlt;
        int draggedEffect = -1;
        bool dragging = false;
        std::array<std::array<float, 2>, 5> heldLevels {};
    };

    struct BandReductionMeter
    {
        ImgAnim* solo = nullptr;
        VUMeterComp meter;
    };

    struct DrumMapControls
    {
        juce::Array<ImgButton*> keys;
        juce::OwnedArray<juce::Label> labels;
        juce::Label lowOctave, highOctave;
        juce::DrawableButton octaveDown { "OctaveDown", juce::DrawableButton::ImageFitted };
        juce::DrawableButton octaveUp { "OctaveUp", juce::DrawableButton::ImageFitted };
        std::unique_ptr<K48::AlertWindow> restoreAlert;
        std::unique_ptr<K48::AlertWindow> saveAlert;
    };

    // State, open for tests.
    bool intSeqShown = false;
    int sequencerMode = 0;
    bool sequencerRunning = false;
    bool patternFollow = true;
    int shownBrowserType = -1;
    std::atomic<int> bulkLoading { 0 };
    // The content changes a rewrite's loads kept from the window (message thread): shown when it
    // ends, as the deliveries would have shown them.
    std::array<bool, BasePlugin::maxPresetTypes> changedDuringBulkLoad {};
    int playStep = -1;
    int quietPolls = 0;
    bool exportShown = false;
    int internalBottom = 0, externalBottom = 0;
    juce::Point<int> requestedSize;

    std::array<InstrumentControls, numInstruments> instrumentControls;
    std::array<InsertBusControls, 2> buses;
    std::array<BandReductionMeter, 3> bands;
    VUMeterComp stripMeter, stripBusMeter, masterMeters[2];
    DrumMapControls drumMap;
    juce::DrawableButton closeDrag { "CloseDrag", juce::DrawableButton::ImageFitted };

    // The pattern editor and the ways patterns come in and go out. The importer comes first:
    // the two drag zones keep a reference to it.
    PatternImporter patternImporter;
    PatternEditorComp patternEditor;
    PatternEditorDrag patternEditorDrag;
    PatternSelectorDrag patternSelectorDrag;

    // A browser is built when first asked for; those never asked for are built one per
    // message-loop turn once the first frame is up.
    ContentBrowser* getBrowser (int index);
    bool isBrowserBuilt (int index) const noexcept { return browsers[(size_t) juce::jlimit (0, numBrowsers - 1, index)] != nullptr; }
    // Built when first asked for: most sessions never open it.
    AudioOutputsSetup& getOutputsSetup();
    DrumMachine& getDrumMachine() noexcept { return *drumEngine; }
    PresetValues& getFilterEQClipboard() noexcept { return filterEQClipboard; }

    // Skin pointers (null until a skin is bound).
    struct SkinControls
    {
        Panel* internalBottomPanel = nullptr;
        Panel* externalBottomPanel = nullptr;
        ImgButton* drumKitSave = nullptr;
        PresetNameDisplay* drumKitPreset = nullptr;
        PresetNameDisplay* patternName = nullptr;
        PresetNameDisplay* masterBusPresetName = nullptr;
        PresetNameDisplay* instrumentPresetName = nullptr;
        std::array<ImgButton*, 4> viewButtons {};
        std::array<Panel*, 4> viewPanels {};
        std::array<Panel*, 4> delayPanels {};      // free, sync, free alt, sync alt
        std::array<Panel*, 4> dyn1Panels {}, dyn2Panels {}; // compressor, VCA, compressor alt, VCA alt
        std::array<Panel*, 8> filterPanels {};     // LFO, ENV, LFO time, LFO sync, and their Alt
        ImgAnim* insertTypeLight = nullptr;
        ImgAnim* insertTypeDark = nullptr;
        ImgAnim* stripInstrumentActivity = nullptr;
        ImgAnim* stripInstrumentName = nullptr;
        ImgButton* filterEQCopy = nullptr;
        ImgButton* filterEQPaste = nullptr;
        ImgButton* compressorCopy = nullptr;
        ImgButton* compressorPaste = nullptr;
        NumericDisplay* stripBusSlot = nullptr;
        std::array<NumericDisplay*, 3> triggerBusSlots {};
        std::array<Panel*, numEffects> effectPanels {}, effectPanelsAlt {};
        ImgButton* bus1Config = nullptr;
        Panel* bus1SetupPanel = nullptr;
        Panel* notes = nullptr;
        ImgButton* drumMapRestore = nullptr;
        ImgButton* drumMapLoad = nullptr;
        ImgButton* drumMapSave = nullptr;
        ImgButton* drumMapLearn = nullptr;
        std::array<ImgButton*, 11> patternTools {};
        std::array<ImgButton*, 3> editModes {};
        std::array<Panel*, 3> editModePanels {};
        std::array<Panel*, 3> attributePanels {};
        std::array<ImgButton*, 2> drawVelocity {};
        std::array<ImgButton*, 5> drawArticulation {};
        std::array<ImgButton*, 7> randomizeSteps {};
        ImgButton* randomizePrev = nullptr;
        ImgButton* randomizeNext = nullptr;
        ImgSwitch* sequencerModeSwitch = nullptr;
        Panel* patternLivePanel = nullptr;
        Panel* patternHostPanel = nullptr;
        ImgButton* startStop = nullptr;
        std::array<ImgButton*, 12> livePatterns {}, hostPatterns {};
        std::array<ImgButton*, 4> liveBanks {}, hostBanks {};
        Panel* randomizeAmountsPlaceholder = nullptr;
        Panel* tapButtonsPlaceholder = nullptr;
        ImgButton* seqLiveModeSettings = nullptr;
        Panel* seqDragPanel = nullptr;
        ImgAnim* seqDragMidi = nullptr;
        ImgAnim* seqDragPattern = nullptr;
        Panel* patternDragPlaceholder = nullptr;
        Panel* patternEditPanel = nullptr;
        Panel* patternEditorPlaceholder = nullptr;
        Panel* patternEditorTracksPlaceholder = nullptr;
    };

    SkinControls skinControls;

    // Flashes a light for 175 ms (a flash over a flash restarts it).
    static void flash (ImgAnim* light);
    static void flashKey (ImgButton* key);
    static void setBaseFrame (ImgButton* button, int frame);

protected:
    class AsyncEditorResizer : public juce::AsyncUpdater
    {
    public:
        explicit AsyncEditorResizer (DrumMachineEditor& e) : editor (e) {}
        void handleAsyncUpdate() override;
        int width = 0, height = 0;

    private:
        DrumMachineEditor& editor;
    };

private:
    // Binding a skin, in its order.
    void bindBottomPanels (Skin& skin);
    void bindPresetBar (Skin& skin);
    void bindViews (Skin& skin);
    void bindStrip (Skin& skin);
    void bindInstruments (Skin& skin);
    void bindBuses (Skin& skin, float scale);
    void bindBus (Skin& skin, int bus, float scale);
    void bindMeters (Skin& skin);
    void bindDrumMap (Skin& skin, float scale);
    void placeKeyLabels (float scale);
    void placeOctaveControls (float scale);
    void bindPatternEditing (Skin& skin);
    void bindSequencer (Skin& skin);
    void bindStateButtonTooltips (Skin& skin);
    void bindPatternParts (Skin& skin, float scale);
    void showBusLayouts();
    void placeBrowsers();
    void placeBrowser (int index);
    void replaySkinState();
    void listenTo (ImgButton* button);
    void listenToSkinMouse (bool listen);

    // Parameter reactions by panel; each tells whether the parameter was one of its own.
    bool reactInViews (int index, const Parameter& parameter);
    bool reactInStripAndTriggers (int index, const Parameter& parameter);
    bool reactInMasterBus (int index, const Parameter& parameter);
    bool reactInDrumMap (int index, const Parameter& parameter);
    bool reactInSequencer (int index, const Parameter& parameter);
    bool reactInPatternEditor (int index, const Parameter& parameter);

    void clearSkinPointers();
    void detachCodeBuiltParts();
    void setUpBrowser (ContentBrowser& browser);
    // What a Cancel of the browser of this type goes back to: the presets of that type as they
    // are now, and the state of the presets that hold them (a kit's scene).
    void takeBrowserBackup (int type);
    void restoreBrowserBackup (int type);
    // Something loaded from elsewhere since the shown browser's point to come back to (a scene,
    // a host's restore, a step), whether or not its delivery has come yet: the backup and the
    // item to return to are taken again, before the browser's own next load, so a Cancel goes
    // back to what that load brought and never takes it back.
    void followHolderLoads();
    void openBrowser (int type);
    void stripCopy (PresetValues& clipboard, juce::Range<int> range);
    void stripPaste (const PresetValues& clipboard, bool copied, juce::Range<int> range);
    void showHostLinkMenu();
    void setParameter (int index, int value);
    int getIntValue (int index, int fallback = 0) const;
    bool getBoolValue (int index) const;
    int getChainDigit (int bus, int position) const;
    Pattern* getSelectedPattern();
    void showPanel (Panel* panel, bool shown);
    void placePatternParts();
    void detachPatternParts();
    void updatePatternToolStates();
    void patternsDropped (int first, int count);
    void patternImportFailed (const juce::String& message);

    DrumMachine* drumEngine;
    StepSequencer* sequencer;
    DrumMachineParameterManager* manager;
    std::unique_ptr<EngineReadings> readings;

    std::unique_ptr<AudioOutputsSetup> outputsSetup;

    std::array<std::unique_ptr<ContentBrowser>, numBrowsers> browsers;
    // Where the last binding put each browser, for one built later.
    std::array<juce::Rectangle<int>, numBrowsers> browserAreas;
    // The state restored for a browser not built yet: the browser takes it when built.
    std::array<juce::ValueTree, numBrowsers> keptBrowserStates;
    juce::ValueTree getUnbuiltBrowserState (int index);

    // Starts on the first frame with the skin, or a while after the skin is shown when no
    // frame comes (a window never put on screen), so that a first open finds its browser. One
    // browser per tick of a timer, not per message: a host that runs our messages in its idle
    // call (LV2) runs every message queued meanwhile before it gets its own turn back.
    class BrowserBuilder : private juce::Timer
    {
    public:
        static constexpr int laterMs = 2000, intervalMs = 40;
        explicit BrowserBuilder (DrumMachineEditor& e) : editor (e) {}
        ~BrowserBuilder() override { stopTimer(); }
        void start();
        void startLater() { if (! started && ! isTimerRunning()) startTimer (laterMs); }
        void stop() { stopTimer(); }
        bool started = false;

    private:
        void timerCallback() override;
        DrumMachineEditor& editor;
    };
    BrowserBuilder browserBuilder { *this };
    ScenePreset sceneBackup;
    // The selected pattern and the bank on view a scene browser's Cancel comes back to: as they
    // were just before its first own load since the point it goes back to (a slot chosen before
    // that is no load: it stays), and the selection its last own load left (a scene starts from
    // its first pattern). A slot chosen after that (a click, a host, automation, Host mode
    // following a host's note) stays through the Cancel, with its bank.
    struct PlaceBackup
    {
        int selectedPattern = 0;
        int shownBank = 0;
        bool ownLoadMade = false;
        int leftByOwnLoad = -1;
    };
    PlaceBackup placeBackup;
    PatternBank slotsLoadedBackup { "PatternsBackup" };
    // Within the preset work of the scene browser's own load, before it applied and after.
    void sceneBrowserLoads (bool applied);
    std::array<Preset, numBrowsers> backupPresets;
    // The presets holding the shown browser's type when its backup was taken, unmarked then: a
    // Cancel that brings back their very values takes away the "*" the browsing put there.
    struct UnmarkedHolder
    {
        int type = 0;
        std::vector<PresetValue> values;
        juce::ValueTree patterns; // a scene's
    };
    juce::ValueTree writePatterns();
    std::vector<UnmarkedHolder> unmarkedHolders;
    // The browsed type and the types it holds whose names were marked modified then.
    std::vector<std::pair<int, juce::String>> markedNames;
    PresetValues filterEQClipboard, compressorClipboard;
    bool filterEQCopied = false, compressorCopied = false;
    ContentBrowserLAF browserLookAndFeel { &getInstanceTheme() };
    AsyncEditorResizer resizer { *this };
    std::unique_ptr<ScaledGUI::PopupMenuTargetComponent> hostLinkMenuTarget;
    std::unique_ptr<juce::FileChooser> setupChooser;
    std::unique_ptr<K48::AlertWindow> setupAlert;
    std::unique_ptr<K48::AlertWindow> patternAlert;
    // Where the skin had the pattern-edit panel and the pattern buttons, to give them back.
    juce::Component::SafePointer<juce::Component> patternEditHome, patternButtonsHome;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumMachineEditor)
};

// The product's editor: its own look and design width.
class BrumveltEditor : public DrumMachineEditor
{
public:
    explicit BrumveltEditor (DrumMachine& engine);
    ~BrumveltEditor() override;

    // The editor as the plug-in makes it: its first skin is read while it is being built.
    static std::unique_ptr<BrumveltEditor> create (DrumMachine& engine);

    static constexpr int designWidth = 1372;
    int getDesignWidth() override { return designWidth; }
    const juce::Drawable* getAboutLogo() override;
    // The product's skin is dark: its browsers, menus and dialogs take the dark colours.
    juce::ValueTree getGuiThemeMap() override
    {
        return juce::ValueTree ("GuiThemes", {}, { juce::ValueTree ("Dark", { { "pluginThemes", "Default" } }) });
    }
    // ... in the factory skin's own colours.
    const GlobalGuiTheme::ColourTable* getGuiThemeColours (const juce::String& guiThemeName) override
    {
        return guiThemeName == "Dark" ? &ProductPalette::themeColours : nullptr;
    }

    juce::Colour getFxSwapIconColour() override { return juce::Colour (0xFF000000); }
    juce::Colour getFxSwapIconOverColour() override { return juce::Colour (0xFFE87F39); }
    juce::Point<float> getFxSwapButtonOffset() override { return { 2.0f, 4.0f }; }
    juce::Point<float> getFxSwapButtonAltOffset() override { return { 22.0f, 22.0f }; }
    juce::Colour getOctaveLabelColour() override { return juce::Colour (0xFF5D5B54); }
    juce::Colour getOctaveIconColour() override { return juce::Colour (0xFF5D5B54); }
    juce::Point<float> getLowOctaveLabelOffset() override { return { -20.0f, 0.0f }; }
    juce::Point<float> getHighOctaveLabelOffset() override { return { 5.0f, 0.0f }; }

    void writePatternEditorColours() override;

private:
    std::unique_ptr<juce::Drawable> aboutLogo;
};
