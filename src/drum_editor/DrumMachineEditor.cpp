#include "drum_editor/DrumMachineEditor.h"
#include "parameters/SharedIdentifiers.h"
#include "drum_editor/DrumEditorIcons.h"
#include "drum_editor/DrumEditorParameters.h"
#include "editor/SkinLoader.h"

#include "frame/DrumMachine.h"
#include "parameters/DrumMachineParameterManager.h"
#include "parameters/NoteNames.h"
#include "sequencer/PatternImportMap.h"
#include "content/PatternSources.h"
#include "sequencer/StepSequencer.h"
#include "widgets/ImgAnim.h"
#include "widgets/ImgButton.h"
#include "widgets/ImgKnob.h"
#include "widgets/ImgSwitch.h"
#include "widgets/NumericDisplay.h"
#include "widgets/Panel.h"
#include "widgets/ScaledGUI.h"

#include <utility>

namespace
{
// Toolkit colour ids of the drawable buttons' backgrounds.
constexpr int toolkitBackgroundId = 0x0F00A000;
constexpr int toolkitBackgroundOnId = 0x0F00A001;
} // namespace

//==============================================================================
DrumMachineEditor::DrumMachineEditor (DrumMachine& e)
    : BasePluginEditor (e),
      patternImporter (e, this),
      patternEditor (e),
      patternEditorDrag (e, patternImporter),
      patternSelectorDrag (patternImporter),
      drumEngine (&e),
      sequencer (&e.getStepSequencer()),
      manager (dynamic_cast<DrumMachineParameterManager*> (&e.getParameterManager())),
      readings (std::make_unique<EngineReadings>())
{
    // The octave labels name the first and the real last note of the keyboard.
    drumMap.lowOctave.setText (getLowOctaveText (12), juce::dontSendNotification);
    drumMap.highOctave.setText (getHighOctaveText (12), juce::dontSendNotification);

    for (auto& bus : buses)
    {
        bus.swapButton = std::make_unique<juce::DrawableButton> (juce::String(), juce::DrawableButton::ImageFitted);
        for (auto& meter : bus.meters)
            meter.setInterceptsMouseClicks (false, false);
    }

    // Engine callbacks; the destructor clears them again.
    e.contentChangeCallback = [this] (int type) { contentChanged (type); };
    sequencer->onStarted = [this] { sequencerStarted(); };
    sequencer->onStopped = [this] { sequencerStopped(); };
    // The engine has made the selection follow the playing pattern; the buttons show it.
    e.onPlayingPatternSwitched = [this] { updatePatternSelectorLights(); };
    sequencer->onStep = [this] { playPositionChanged(); };

    addMidiMenuItems = [this] (juce::PopupMenu& menu)
    {
        menu.addSeparator();
        auto* midiOut = manager != nullptr ? manager->getParameter (276) : nullptr;
        menu.addItem (1003, midiOut != nullptr ? midiOut->getName() : juce::String ("Enable Midi Out"), true,
                      midiOut != nullptr && midiOut->getBoolValue());
    };
    handleMidiMenuItem = [this] (int id)
    {
        if (id == 1003 && manager != nullptr && manager->getParameter (276) != nullptr)
            manager->toggleBoolValue (276);
    };
    addSettingsMenuItems = [this] (juce::PopupMenu& menu) { addDrumSettingsMenuItems (menu); };
    handleSettingsMenuItem = [this] (int id) { handleDrumSettingsMenuItem (id); };

    e.getDrumMap().onChange = [this] { refreshDrumMapKeys(); };

    writePatternEditorColours();

    auto cross = DrumEditorIcons::create (DrumEditorIcons::Id::cross);
    auto crossOver = DrumEditorIcons::create (DrumEditorIcons::Id::cross);
    cross->replaceColour (juce::Colours::black, juce::Colour (0xFFE6E6E6));
    crossOver->replaceColour (juce::Colours::black, juce::Colour (0xFFFF6C00));
    closeDrag.setImages (cross.get(), crossOver.get());
    closeDrag.setWantsKeyboardFocus (false);
    closeDrag.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    closeDrag.setColour (toolkitBackgroundId, juce::Colours::transparentBlack);
    closeDrag.onClick = [this] { hideExportOverlay(); };
    patternEditorDrag.onEscape = [this] { hideExportOverlay(); };

    // The pattern editor.
    patternEditor.layoutUnit = getPatternEditorLayoutUnit();
    patternEditor.setTracksOrder (getIntValue (277) == 1);
    patternEditor.onSelectionChanged = [this] { updatePatternToolStates(); };
    // A draw of the randomizer may have moved through its history.
    patternEditor.onPatternEdited = [this] { updatePatternToolStates(); };

    // Patterns coming in.
    patternImporter.onPatternLoaded = [this] { reloadPatternSettings(); };
    patternImporter.onPatternsDropped = [this] (int first, int count) { patternsDropped (first, count); };
    patternImporter.onImportFailed = [this] (const juce::String& message) { patternImportFailed (message); };

    patternSelectorDrag.getShownBank = [this] { return getShownBank(); };
    patternSelectorDrag.getPatternResultsList = [this]() -> juce::Component*
    {
        auto* browser = browsers[3].get();
        return browser != nullptr ? &browser->resultsList : nullptr;
    };
    patternSelectorDrag.getSelectedBrowserItems = [this]
    {
        auto* browser = browsers[3].get();
        return browser != nullptr ? browser->resultsList.selected : juce::Array<ContentItem::Ptr>();
    };
}

DrumMachineEditor::~DrumMachineEditor()
{
    // Nothing may call in while the parts go.
    stopTimers();
    resizer.cancelPendingUpdate();
    browserBuilder.stop();

    drumEngine->contentChangeCallback = nullptr;
    sequencer->onStarted = nullptr;
    sequencer->onStopped = nullptr;
    drumEngine->onPlayingPatternSwitched = nullptr;
    sequencer->onStep = nullptr;
    drumEngine->getDrumMap().onChange = nullptr;

    setupChooser.reset();
    setupAlert.reset();
    patternAlert.reset();
    patternImporter.onPatternLoaded = nullptr;
    patternImporter.onPatternsDropped = nullptr;
    patternImporter.onImportFailed = nullptr;
    patternEditor.onSelectionChanged = nullptr;
    patternEditor.onPatternEdited = nullptr;
    hostLinkMenuTarget.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    drumMap.restoreAlert.reset();

    listenToSkinMouse (false);
    detachCodeBuiltParts();
    clearSkinPointers();

    for (int i = numBrowsers; --i >= 0;)
    {
        if (browsers[(size_t) i] != nullptr)
        {
            browsers[(size_t) i]->onClose = nullptr;
            removeChildComponent (browsers[(size_t) i].get());
            browsers[(size_t) i]->setLookAndFeel (nullptr);
            // Their callbacks reach into this editor: they go while it is still whole.
            browsers[(size_t) i].reset();
        }
    }

    // A rewrite stopped by the window's closing never reached its end: the instance's commands
    // and scene loads go on without the window.
    if (bulkLoading.exchange (0) == 1)
        drumEngine->endBulkLoad();

    if (outputsSetup != nullptr)
        removeChildComponent (outputsSetup.get());
}

//==============================================================================
void DrumMachineEditor::setEngineReadings (std::unique_ptr<EngineReadings> r)
{
    readings = r != nullptr ? std::move (r) : std::make_unique<EngineReadings>();
}

AudioOutputsSetup& DrumMachineEditor::getOutputsSetup()
{
    if (outputsSetup == nullptr)
    {
        outputsSetup = std::make_unique<AudioOutputsSetup> (*drumEngine);
        addChildComponent (*outputsSetup);
        outputsSetup->updateSizeFromContent();
        // The skin's look-and-feel change has passed it by.
        outputsSetup->sendLookAndFeelChange();
    }

    return *outputsSetup;
}

ContentBrowser* DrumMachineEditor::getBrowser (int index)
{
    const auto i = (size_t) (juce::isPositiveAndBelow (index, numBrowsers) ? index : 0);

    if (browsers[i] == nullptr)
    {
        browsers[i] = DrumBrowsers::create (*this, (int) i);

        if (browsers[i] != nullptr)
        {
            setUpBrowser (*browsers[i]);
            placeBrowser ((int) i);
            // The skin's look-and-feel changes have passed it by.
            browsers[i]->sendLookAndFeelChange();

            if (keptBrowserStates[i].isValid())
                browsers[i]->restoreState (std::exchange (keptBrowserStates[i], {}));

            showLoadedPreset ((int) i);
        }
    }

    return browsers[i].get();
}

juce::ValueTree DrumMachineEditor::getUnbuiltBrowserState (int index)
{
    const auto i = (size_t) juce::jlimit (0, numBrowsers - 1, index);

    if (keptBrowserStates[i].isValid())
        return keptBrowserStates[i].createCopy();

    auto state = DrumBrowsers::createStartingState (*this, (int) i);

    // Only a built browser can tell: it is built now.
    if (! state.isValid())
        if (auto* browser = getBrowser ((int) i))
            state = browser->saveState();

    return state;
}

juce::ValueTree DrumMachineEditor::createBrowsersState()
{
    juce::ValueTree tree ("Browsers");

    for (int type = 0; type < drumEngine->getNumPresetTypes(); ++type)
    {
        const int i = type < numBrowsers ? type : 0;
        auto state = isBrowserBuilt (i) ? browsers[(size_t) i]->saveState() : getUnbuiltBrowserState (i);

        if (state.isValid())
            tree.appendChild (state, nullptr);
    }

    return tree;
}

void DrumMachineEditor::setBrowsersState (const juce::ValueTree& tree)
{
    if (! tree.hasType ("Browsers"))
        return;

    for (const auto& child : tree)
    {
        const int type = drumEngine->getPresetTypeIndex (child.getProperty ("name").toString());

        if (type < 0)
            continue;

        const auto i = (size_t) (type < numBrowsers ? type : 0);

        if (browsers[i] != nullptr)
            browsers[i]->restoreState (child);
        // What the browser would take, it takes when built; until then it is its state.
        else if (child.hasType (SharedIdentifiers::contentBrowserType()) && child.getProperty ("name").toString() == drumEngine->getPresetTypeName ((int) i))
            keptBrowserStates[i] = child.createCopy();
    }
}

void DrumMachineEditor::paintOverChildren (juce::Graphics& g)
{
    BasePluginEditor::paintOverChildren (g);

    // The first frame with the skin is up: the browsers nobody asked for yet follow, one per turn.
    if (! browserBuilder.started && getGuiRoot() != nullptr && getGuiRoot()->isVisible())
        browserBuilder.start();
}

void DrumMachineEditor::BrowserBuilder::start()
{
    if (started)
        return;

    started = true;
    startTimer (intervalMs);
}

void DrumMachineEditor::BrowserBuilder::timerCallback()
{
    if (! started)
    {
        start();
        return;
    }

    // One per turn, paced with the deliveries (see DeliveryPacing): a build that follows a long
    // turn (an opening, a delivery, the last build) waits as long as that took.
    if (const int wait = DeliveryPacing::getWaitMs(); wait > 0)
    {
        startTimer (juce::jmax (intervalMs, wait));
        return;
    }

    for (int i = 0; i < numBrowsers; ++i)
    {
        if (! editor.isBrowserBuilt (i))
        {
            const auto builtFrom = juce::Time::getMillisecondCounterHiRes();
            editor.getBrowser (i);
            DeliveryPacing::ended (builtFrom);
            startTimer (intervalMs);
            return;
        }
    }

    stopTimer();
    // All built: a kept state is now the browser's own, as it writes it.
    editor.publishState();
}

void DrumMachineEditor::setUpBrowser (ContentBrowser& browser)
{
    browser.setLookAndFeel (&browserLookAndFeel);
    addChildComponent (browser);

    // A Cancel keeps a load of what a load of the browser's type brings along (a kit's
    // instruments and bus); the scene's patterns are the scene's too. A load of what holds the
    // type (a scene for a kit) moves the type's own generation.
    for (const int contained : DrumMachine::containedPresetTypes (browser.presetType))
        browser.watchedTypes.addIfNotAlreadyThere (contained);

    if (browser.presetType == 0)
        browser.watchedTypes.addIfNotAlreadyThere (PatternContent::patternType);

    browser.onOpen = [this] (ContentBrowser& b)
    {
        shownBrowserType = b.presetType;
        takeBrowserBackup (b.presetType);
    };

    // Within the Cancel's preset work, when it has a load of the browser's own to take back,
    // before the browser hides.
    browser.onCancel = [this] (ContentBrowser& b) { restoreBrowserBackup (b.presetType); };
    // Before a load of its own, after one from elsewhere: that is where a Cancel comes back to.
    browser.onBeforeOwnLoad = [this] (ContentBrowser&) { followHolderLoads(); };

    if (browser.presetType == 0)
        browser.onOwnLoad = [this] (ContentBrowser&, bool applied) { sceneBrowserLoads (applied); };

    browser.onClose = [this] (ContentBrowser&, bool)
    {
        shownBrowserType = -1;
        requestEditorSize();
        unmarkedHolders.clear();
        markedNames.clear();
    };

    // Begin comes on the operation thread: it sets the flags, and the instance's commands wait
    // for none but one acting at that moment.
    browser.onBulkLoadBegin = [this] (ContentBrowser&) { bulkLoading.exchange (1); drumEngine->beginBulkLoad(); };
    browser.onBulkLoadEnd = [this] (ContentBrowser&) { bulkLoadEnded(); };
    browser.onContentChanged = [this] (ContentBrowser&) { notifyHost(); };
}

void DrumMachineEditor::takeBrowserBackup (int type)
{
    if (! juce::isPositiveAndBelow (type, numBrowsers))
        return;

    // The backup and the marks it compares with are of one moment.
    const PresetWork::Scope work (drumEngine->getPresetWork());

    if (isBrowserBuilt (type))
        if (auto* browser = getBrowser (type))
            browser->markCancelPoint();

    if (type == 0)
    {
        sceneBackup = ScenePreset();
        drumEngine->capturePreset (&sceneBackup, 0);
        // Not a scene value, but the place in it a Cancel comes back to.
        placeBackup = { getIntValue (DrumEditorParameters::selectedPattern), getShownBank(), false, -1 };

        // What the slots' Reload gives (the load of the backup sets it to the patterns as they are).
        const juce::ScopedLock sl (drumEngine->getPatternBankLock());
        slotsLoadedBackup.copyFrom (drumEngine->getPatternsBackup());
    }
    else if (type != 3) // the pattern browser puts its slot back itself; only the marks are kept
    {
        backupPresets[(size_t) type] = Preset();
        drumEngine->capturePreset (&backupPresets[(size_t) type], type);
    }

    markedNames.clear();
    auto browsedTypes = DrumMachine::containedPresetTypes (type);
    browsedTypes.insert (0, type);

    for (const int t : browsedTypes)
        if (const auto name = drumEngine->getPresetName (t); name.startsWithChar ('*'))
            markedNames.push_back ({ t, name });

    unmarkedHolders.clear();

    for (int holder = 0; holder < numBrowsers; ++holder)
    {
        // The scene holds the patterns as well as the presets of the types it contains.
        const bool holds = DrumMachine::containedPresetTypes (holder).contains (type) || (type == 3 && holder == 0);

        if (! holds || drumEngine->getPresetName (holder).startsWithChar ('*'))
            continue;

        Preset now;
        drumEngine->capturePreset (&now, holder);
        unmarkedHolders.push_back ({ holder, std::move (now.values), holder == 0 ? writePatterns() : juce::ValueTree() });
    }
}

void DrumMachineEditor::sceneBrowserLoads (bool applied)
{
    const int selected = getIntValue (DrumEditorParameters::selectedPattern);

    if (applied)
    {
        placeBackup.leftByOwnLoad = selected;
    }
    else if (! placeBackup.ownLoadMade)
    {
        placeBackup.selectedPattern = selected;
        placeBackup.shownBank = getShownBank();
        placeBackup.ownLoadMade = true;
    }
}

juce::ValueTree DrumMachineEditor::writePatterns()
{
    const juce::ScopedLock sl (drumEngine->getPatternBankLock());
    return drumEngine->getPatternBank().writeToValueTree();
}

void DrumMachineEditor::restoreBrowserBackup (int type)
{
    if (! juce::isPositiveAndBelow (type, numBrowsers))
        return;

    // The load, the place and the marks are one piece of preset work (a Cancel holds it from
    // before; it reads no file and waits for no thread): a restore on the host's thread comes
    // before or after all of it.
    const PresetWork::Scope work (drumEngine->getPresetWork());

    // The pattern browser has put its slot back (browserCancelled): only the marks are left.
    if (type != 3)
    {
        Preset& backup = type == 0 ? static_cast<Preset&> (sceneBackup) : backupPresets[(size_t) type];
        const ScopedCount keeping (drumEngine->keepingPlace);
        drumEngine->loadPreset (backup, type);

        if (type == 0)
        {
            const juce::ScopedLock sl (drumEngine->getPatternBankLock());
            drumEngine->getPatternsBackup().copyFrom (slotsLoadedBackup);
        }
    }

    if (type == 0)
    {
        sceneBackup = ScenePreset();

        // A scene chosen meanwhile started from its first pattern: the selection (and with it the
        // sequencer's next pattern) and the bank on view come back. A slot chosen after the
        // browser's last own load is no load of it: it stays, with its bank.
        auto* selected = manager != nullptr ? manager->getParameter (DrumEditorParameters::selectedPattern) : nullptr;

        if (selected != nullptr && placeBackup.ownLoadMade && selected->getIntValue() == placeBackup.leftByOwnLoad)
        {
            if (selected->getIntValue() != placeBackup.selectedPattern)
                selected->setIntValue (placeBackup.selectedPattern, true);

            drumEngine->getReactions().setShownBank (placeBackup.shownBank);
        }

        updatePatternSelectorLights();
    }
    else if (type != 3)
    {
        backupPresets[(size_t) type] = Preset();
    }

    // Back where it was: a scene that was unmarked and holds its values again is unmarked. The
    // kit before the scene: the kit's name, unmarked again, is one of the scene's values.
    for (auto it = unmarkedHolders.rbegin(); it != unmarkedHolders.rend(); ++it)
    {
        const auto& holder = *it;
        Preset now;
        drumEngine->capturePreset (&now, holder.type);

        // A pattern edited meanwhile keeps the scene marked.
        if (now.values == holder.values && (holder.type != 0 || writePatterns().isEquivalentTo (holder.patterns)))
            drumEngine->stripModifiedMark (holder.type);
    }

    // The values from before are back, and with them the marks of what was modified then (the
    // load stripped them).
    for (const auto& [t, name] : markedNames)
        if (drumEngine->getPresetName (t) == name.substring (1))
            drumEngine->setPresetName (name, t);

    markedNames.clear();
}

void DrumMachineEditor::writePatternEditorColours()
{
    using namespace PatternEditorColourIds;
    auto& laf = getLookAndFeel();
    laf.setColour (backgroundColourId, juce::Colour (0xFFA4A19A));
    laf.setColour (lineColourId, juce::Colour (0xFF242626));
    laf.setColour (markColourId, juce::Colour (0xFFA4A19A));
    laf.setColour (muteSoloOnColourId, juce::Colour (0xFFE77F39));
    laf.setColour (rowHoverColourId, juce::Colour (0xFF008000).brighter (0.5f).withAlpha (0.2f));
    laf.setColour (labelColourId, juce::Colour (0xFF8E8B83));
    laf.setColour (labelSelectedColourId, laf.findColour (lineColourId));
    laf.setColour (labelHoverColourId, juce::Colour (0xFF846F61));
    laf.setColour (labelSelectedHoverColourId, juce::Colour (0xFF402E2B));
    laf.setColour (labelTextColourId, laf.findColour (lineColourId));
    laf.setColour (labelSelectedTextColourId, laf.findColour (muteSoloOnColourId));
    laf.setColour (accentStepColourId, juce::Colour (0xFF884130));
    laf.setColour (stepColourId, juce::Colour (0xFF884130));
    laf.setColour (accentedStepColourId, juce::Colour (0xFF4E0F00));
    laf.setColour (hoverStepColourId, juce::Colour (0xFFF9A042));
    laf.setColour (playStepColourId, juce::Colour (0x80FF0000));
}

//==============================================================================
void DrumMachineEditor::skinsInitialised()
{
    auto setIcon = [] (juce::DrawableButton& button, DrumEditorIcons::Id id, juce::Colour normal, juce::Colour over)
    {
        auto a = DrumEditorIcons::create (id);
        auto b = DrumEditorIcons::create (id);
        a->replaceColour (juce::Colours::black, normal);
        b->replaceColour (juce::Colours::black, over);
        button.setImages (a.get(), b.get());
        button.setWantsKeyboardFocus (false);
        button.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
        button.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
        button.setColour (toolkitBackgroundId, juce::Colours::transparentBlack);
        button.setColour (toolkitBackgroundOnId, juce::Colours::transparentBlack);
    };

    for (auto& bus : buses)
    {
        setIcon (*bus.swapButton, DrumEditorIcons::Id::swapArrows, getFxSwapIconColour(), getFxSwapIconOverColour());
        bus.swapButton->setTooltip ("Swaps selected FXes between buses");
        bus.swapButton->onClick = [this]
        {
            auto* s1 = buses[0].selector;
            auto* s2 = buses[1].selector;

            if (s1 == nullptr || s2 == nullptr || manager == nullptr)
                return;

            setParameter (291, 0);
            manager->swapChainEffects ((int) s1->getValue(), (int) s2->getValue());
        };
    }

    drumMap.labels.clear();

    for (int j = 0; j < drumEngine->getNumDrumMapKeys(); ++j)
    {
        auto* label = drumMap.labels.add (new juce::Label());
        label->setBorderSize ({ 0, 0, 0, 0 });
        label->setInterceptsMouseClicks (false, false);
        label->setJustificationType (juce::Justification::centred);
    }

    for (auto* label : { &drumMap.lowOctave, &drumMap.highOctave })
    {
        label->setBorderSize ({ 0, 0, 0, 0 });
        label->setColour (juce::Label::textColourId, getOctaveLabelColour());
    }

    setIcon (drumMap.octaveDown, DrumEditorIcons::Id::chevronLeft, getOctaveIconColour(), getOctaveIconOverColour());
    setIcon (drumMap.octaveUp, DrumEditorIcons::Id::chevronRight, getOctaveIconColour(), getOctaveIconOverColour());
    drumMap.octaveDown.setTooltip ("Go One Octave Down");
    drumMap.octaveUp.setTooltip ("Go One Octave Up");

    auto shiftOctave = [this] (int step)
    {
        const int value = getIntValue (293);
        setParameter (293, juce::jlimit (0, 6, value / 12 + step) * 12);
    };
    drumMap.octaveDown.onClick = [shiftOctave] { shiftOctave (-1); };
    drumMap.octaveUp.onClick = [shiftOctave] { shiftOctave (1); };
}

//==============================================================================
void DrumMachineEditor::flash (ImgAnim* light)
{
    if (light != nullptr)
        light->startFlash (1, flashMs);
}

void DrumMachineEditor::flashKey (ImgButton* key)
{
    if (key != nullptr)
        key->startFlash (key->baseFrame == 0 ? 1 : 0, flashMs);
}

void DrumMachineEditor::setBaseFrame (ImgButton* button, int frame)
{
    if (button != nullptr && button->baseFrame != frame)
    {
        button->baseFrame = frame;
        button->updateFrameFromState();
    }
}

namespace
{
// Shows a level on a meter; whether the meter lights anything (any level above zero does).
bool showLevel (VUMeterComp& meter, double level)
{
    meter.setLevel ((float) level);
    return meter.level > 0.0f;
}
} // namespace

void DrumMachineEditor::updateFromEngine (bool)
{
    const bool running = drumEngine->isPrepared();
    const int selectedStrip = getIntValue (284);
    bool active = false;

    for (int i = 0; i < numInstruments; ++i)
    {
        if (! readings->exchangeTriggered (i))
            continue;

        active = true;

        flash (instrumentControls[(size_t) i].activity);
        flash (instrumentControls[(size_t) i].stripActivity);

        if (i == selectedStrip)
            flash (skinControls.stripInstrumentActivity);
    }

    for (int b = 0; b < 2; ++b)
    {
        auto& bus = buses[(size_t) b];
        int chain[5] {};
        DrumMachineParameterManager::splitChainOrder (getIntValue (b == 0 ? 120 : 125), chain);

        for (int p = 0; p < 5; ++p)
        {
            const int effect = juce::jlimit (0, numEffects - 1, chain[p]);

            for (int c = 0; c < 2; ++c)
            {
                float& held = bus.heldLevels[(size_t) p][(size_t) c];

                if (running)
                    held = (float) readings->getEffectLevel (effect, c);

                const float shown = juce::jlimit (0.0f, 1.0f, held > 0.0f ? held : 0.0f);
                active = active || shown > 0.0f;

                for (auto* light : { bus.slotVU[(size_t) p][(size_t) c], bus.slotVUAlt[(size_t) p][(size_t) c] })
                {
                    if (light == nullptr)
                        continue;

                    const int frame = juce::roundToInt ((float) (light->getNumFrames() - 1) * shown);

                    if (light->getFrame() != frame)
                        light->setFrame (frame);
                }

                // After the host released the engine, the lights fall on their own.
                if (! running && held > 0.0f)
                    held = held > 0.01f ? held * 0.675f : 0.0f;
            }
        }

        for (int c = 0; c < 2; ++c)
        {
            const double level = readings->getBusLevel (b, c);
            active = showLevel (bus.meters[c], level) || active;
            showLevel (bus.metersAlt[c], level);
        }
    }

    if (juce::isPositiveAndBelow (selectedStrip, numInstruments))
    {
        active = showLevel (stripMeter, readings->getStripLevel (selectedStrip)) || active;
        active = showLevel (stripBusMeter, readings->getStripBusLevel (selectedStrip)) || active;
    }

    active = showLevel (masterMeters[0], readings->getMasterLevel (0)) || active;
    active = showLevel (masterMeters[1], readings->getMasterLevel (1)) || active;

    for (int band = 0; band < 3; ++band)
        active = showLevel (bands[(size_t) band].meter, readings->getMasterLevel (2 + band)) || active;

    const int first = getIntValue (293);

    for (int j = 0; j < drumEngine->getNumDrumMapKeys(); ++j)
    {
        const int note = first + j;

        if (note >= 0 && note < 128 && drumEngine->exchangeNoteSeen (note))
        {
            flashKey (drumMap.keys[j]);
            active = true;
        }
    }

    quietPolls = active ? 0 : juce::jmin (quietPolls + 1, quietPollsBeforeSlowing);
}

//==============================================================================
void DrumMachineEditor::stateRestored()
{
    showCurrentPattern();
    // The restore put the buttons on the selected pattern's bank, also when it changed no value.
    updatePatternSelectorLights();
}

void DrumMachineEditor::bulkLoadEnded()
{
    bulkLoading.exchange (0);
    drumEngine->endBulkLoad();

    // The lists, the place and the pattern settings show what is loaded now, asked of the
    // instance: a host's restore or a save adopted during the rewrite included.
    for (int type = 0; type < (int) changedDuringBulkLoad.size(); ++type)
        if (std::exchange (changedDuringBulkLoad[(size_t) type], false))
            contentChanged (type);
}

void DrumMachineEditor::contentChanged (int type)
{
    if (bulkLoading.load() == 1)
    {
        if (juce::isPositiveAndBelow (type, (int) changedDuringBulkLoad.size()))
            changedDuringBulkLoad[(size_t) type] = true;

        return;
    }

    // The engine has already selected the scene's pattern (pattern 0 unless a restored state
    // brought its own): the editor shows it.
    if (type == 0)
        updatePatternSelectorLights();

    if (type == 0 || type == 3)
        reloadPatternSettings();

    // The loaded type's browser and the browsers of the presets a scene or kit brings with it
    // show what is loaded now, however it came (a restore with or without the view state, the
    // last of a burst of them); one that made the load shows it already, and one Init emptied
    // stays empty. (The pattern browser follows the selected slot, see showLoadedPreset (3).)
    if (type != 3 && isBrowserBuilt (type))
        if (auto* browser = getBrowser (type))
            browser->followLoadedItem();

    for (const int contained : DrumMachine::containedPresetTypes (type))
        showLoadedPreset (contained);

    // A browser open while a scene (or kit) brought other presets of its type: a Cancel goes
    // back to what came now, not to what was there when the browser opened.
    followHolderLoads();
}

void DrumMachineEditor::followHolderLoads()
{
    if (! juce::isPositiveAndBelow (shownBrowserType, numBrowsers) || ! isBrowserBuilt (shownBrowserType))
        return;

    // Asked of the one record of what is loaded, not of the deliveries: a delivery that comes
    // after the browser's own load must not take that load for the backup.
    const PresetWork::Scope work (drumEngine->getPresetWork());
    auto* browser = getBrowser (shownBrowserType);

    if (browser == nullptr || ! browser->isLoadedSinceCancelPoint())
        return;

    takeBrowserBackup (shownBrowserType);
    browser->rememberReturnItem();
}

void DrumMachineEditor::showLoadedPreset (int type)
{
    if (! isBrowserBuilt (type))
        return;

    if (auto* browser = getBrowser (type))
        browser->showLoadedPreset();
}

void DrumMachineEditor::sequencerStarted()
{
    // The first steps' lights come at the full rate.
    quietPolls = 0;
    playPositionChanged();
    sequencerRunning = true;
    setBaseFrame (skinControls.startStop, 2);
}

void DrumMachineEditor::sequencerStopped()
{
    playPositionChanged();
    sequencerRunning = false;
    setBaseFrame (skinControls.startStop, 0);
}

void DrumMachineEditor::playPositionChanged()
{
    int step = -1;
    const int playing = sequencer->getCurrentPattern();

    if (playing == getIntValue (286) && PatternBank::isValidIndex (playing) && sequencer->getCurrentStep() != -1)
    {
        const int length = juce::jmax (1, drumEngine->getPatternBank().pattern (playing).getLength());
        step = sequencer->getCurrentStep() % length;
    }

    playStep = step;
    patternEditor.setPlayStep (step);
}

//==============================================================================
void DrumMachineEditor::requestEditorSize()
{
    int browserBottom = 0;
    const float scale = getInstanceScale().getScale();

    for (auto& browser : browsers)
    {
        if (browser != nullptr && browser->isVisible())
        {
            browserBottom = juce::roundToInt ((float) browser->getBottom() * scale);
            break;
        }
    }

    const int height = juce::jmax (browserBottom, intSeqShown ? internalBottom : externalBottom);
    resizer.width = getWidth();
    resizer.height = height;
    requestedSize = { getWidth(), height };
    resizer.triggerAsyncUpdate();
}

void DrumMachineEditor::skinShown()
{
    // The height the new skin's views ask for, before the window is first painted at its new
    // size: one resize and one frame instead of two.
    resizer.handleUpdateNowIfNeeded();
    browserBuilder.startLater();
}

void DrumMachineEditor::AsyncEditorResizer::handleAsyncUpdate()
{
    if (width <= 0 || height <= 0)
        return;

    if (editor.getWidth() != width || editor.getHeight() != height)
        editor.setBounds (editor.getX(), editor.getY(), width, height);
}

//==============================================================================
juce::String DrumMachineEditor::getLowOctaveText (int firstNote) const
{
    return "C" + juce::String (juce::jmax (0, firstNote) / 12);
}

juce::String DrumMachineEditor::getHighOctaveText (int firstNote) const
{
    // The octave of the keyboard's real last note.
    const int keys = juce::jmax (1, drumEngine->getNumDrumMapKeys());
    return "C" + juce::String ((juce::jmax (0, firstNote) + keys - 1) / 12);
}

int DrumMachineEditor::getIntValue (int index, int fallback) const
{
    auto* p = manager != nullptr ? manager->getParameter (index) : nullptr;
    return p != nullptr ? p->getIntValue() : fallback;
}

bool DrumMachineEditor::getBoolValue (int index) const
{
    auto* p = manager != nullptr ? manager->getParameter (index) : nullptr;
    return p != nullptr && p->getBoolValue();
}

void DrumMachineEditor::setParameter (int index, int value)
{
    if (auto* p = manager != nullptr ? manager->getParameter (index) : nullptr)
        p->setIntValue (value, true);
}

int DrumMachineEditor::getChainDigit (int bus, int position) const
{
    const int order = getIntValue (bus == 0 ? 120 : 125);
    int digits[5] {};
    DrumMachineParameterManager::splitChainOrder (order, digits);
    return juce::jlimit (0, numEffects - 1, digits[juce::jlimit (0, 4, position)]);
}

void DrumMachineEditor::showPanel (Panel* panel, bool shown)
{
    if (panel != nullptr && panel->isVisible() != shown)
        panel->setVisible (shown);
}

//==============================================================================
BrumveltEditor::BrumveltEditor (DrumMachine& engine) : DrumMachineEditor (engine)
{
    writePatternEditorColours();
}

std::unique_ptr<BrumveltEditor> BrumveltEditor::create (DrumMachine& engine)
{
    auto prefetch = prefetchSkin (engine, defaultSkinTheme, designWidth);
    auto editor = std::make_unique<BrumveltEditor> (engine);
    editor->adoptSkinPrefetch (std::move (prefetch));
    return editor;
}

BrumveltEditor::~BrumveltEditor()
{
    stopTimers();
}

const juce::Drawable* BrumveltEditor::getAboutLogo()
{
    if (aboutLogo == nullptr)
        aboutLogo = DrumEditorIcons::createAboutLogo (getEngine().getProductName());

    return aboutLogo.get();
}

void BrumveltEditor::writePatternEditorColours()
{
    DrumMachineEditor::writePatternEditorColours();
    PatternEditorStyle::writeProductColours (getLookAndFeel());
    // The view copies its colours when its look-and-feel changes; these came after.
    patternEditor.sendLookAndFeelChange();
}
