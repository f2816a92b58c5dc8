/*
 * Turns input on the drum machine editor into parameter changes, calls on drumEngine and preset
 * browser actions. A press on a bus selector starts a chain drag in mouseDown, sliderValueChanged
 * moves the effect while it lasts, and sliderDragEnded ends it; the bus's dragging flag and
 * draggedEffect carry the state between them. Name displays and pattern commands meet in
 * browserAction, which works by browser type. Menus and file choosers answer later, so their
 * callbacks hold a SafePointer, while alerts stay in a member until alertWindowResult releases
 * them.
 */
#include "drum_editor/DrumMachineEditor.h"
#include "drum_editor/DrumEditorParameters.h"
#include "drum_editor/PatternImportSetup.h"

#include "frame/DrumMachine.h"
#include "parameters/DrumMachineParameterManager.h"
#include "sequencer/PatternImportMap.h"
#include "sequencer/StepSequencer.h"
#include "widgets/ImgAnim.h"
#include "widgets/ImgButton.h"
#include "widgets/ImgSwitch.h"
#include "widgets/Panel.h"
#include "widgets/ScaledGUI.h"

namespace
{
namespace Params = DrumEditorParameters;
// Indexed by effect number, not by slot: a slot has to go through getChainEffect first.
constexpr const auto& effectActiveParameters = Params::effectActives;
constexpr const auto& bandSoloParameters = Params::bandSolos;
} // namespace

//==============================================================================
void DrumMachineEditor::mouseDown (const juce::MouseEvent& e)
{
    // The base class gets each press first, including those handled below and those that arrive
    // without a manager.
    BasePluginEditor::mouseDown (e);

    if (manager == nullptr)
        return;

    // This is the component that was pressed, not the editor: listenToSkinMouse registers for the
    // skin's root and everything inside it. The branches below recognise it by comparing pointers.
    auto* c = e.eventComponent;
    const bool ctrl = e.mods.isCommandDown() || e.mods.isCtrlDown();

    if (e.mods.isLeftButtonDown())
    {
        // An instrument can show its solo and mute lights in up to three places. Whichever copy is
        // hit, the manager gets the same instrument index. Null entries stand for lights the skin
        // lacks.
        for (int i = 0; i < numInstruments; ++i)
        {
            auto& ic = instrumentControls[(size_t) i];

            for (auto* light : ic.solo)
                if (light != nullptr && c == light)
                    return manager->clickSolo (i, ctrl);

            for (auto* light : ic.mute)
                if (light != nullptr && c == light)
                    return manager->clickMute (i, ctrl);
        }

        for (int b = 0; b < 3; ++b)
        {
            if (bands[(size_t) b].solo == nullptr || c != bands[(size_t) b].solo)
                continue;

            // With the modifier only this band flips and the others keep their state, so several
            // bands can be soloed together.
            if (ctrl)
            {
                manager->toggleBoolValue (bandSoloParameters[b]);
                return;
            }

            // A plain click is exclusive. With solos 1, 1, 0 and a click on the first band,
            // onlyThis ends false and the result is 1, 0, 0; a second click finds that band alone
            // and gives 0, 0, 0.
            bool onlyThis = getBoolValue (bandSoloParameters[b]);
            for (int o = 0; o < 3; ++o)
                if (o != b && getBoolValue (bandSoloParameters[o]))
                    onlyThis = false;

            for (int o = 0; o < 3; ++o)
                setParameter (bandSoloParameters[o], ! onlyThis && o == b ? 1 : 0);
            return;
        }

        for (int b = 0; b < 2; ++b)
        {
            auto& bus = buses[(size_t) b];

            // A slot name: its effect becomes the bus's selected one, as a click on the selector would make it.
            for (int p = 0; p < 5; ++p)
            {
                // Only names that bindBus left clickable arrive here. A name lying over its
                // selector lets the press through, and the selector branch below handles it.
                if (c == nullptr || (c != bus.type[(size_t) p] && c != bus.typeAlt[(size_t) p]))
                    continue;

                const int effect = manager->getChainEffect (b, p);
                // Choosing by name starts no drag, so a selector change that follows from the new
                // selection must not move an effect in sliderValueChanged.
                bus.dragging = false;
                setParameter (b == 0 ? 282 : 283, effect);
                if (b == 0)
                    setParameter (291, 0);
                return;
            }

            // The cast holds because c has just been found equal to one of the two ImgSwitch
            // pointers.
            auto* sel = (c != nullptr && (c == bus.selector || c == bus.selectorAlt)) ? static_cast<ImgSwitch*> (c) : nullptr;

            if (sel == nullptr)
                continue;

            // Read before the parameter writes below, since they can enable the selector again and
            // the later test needs its state at the time of the press.
            const bool selectorWasOff = ! sel->isEnabled() || (sel->getParentComponent() != nullptr && ! sel->getParentComponent()->isEnabled());
            // JUCE runs a component's own mouseDown before its mouse listeners, so an enabled
            // selector has already had this press when its value is read.
            int p = (int) sel->getValue();
            // A disabled selector did not take the press, so the slot comes from the mouse
            // position: at x 130 of a width of 200 with maximum 4, 130 / 200 * 5 is 3.25, which is
            // slot 3. The jmax avoids a division by a zero width.
            if (selectorWasOff)
                p = (int) ((float) e.getEventRelativeTo (sel).x / (float) juce::jmax (1, sel->getWidth()) * (float) (sel->getMaximum() + 1));

            // A press on the right edge computes to slot 5, which the limit brings back to 4.
            const int effect = manager->getChainEffect (b, juce::jlimit (0, 4, p));
            // The drag remembers the effect, not its slot, because the slot changes as the effect
            // moves. It is stored before the write below, so a selector change set off by that
            // write is compared with this effect and not with an earlier one.
            bus.draggedEffect = effect;
            // In setup too: its text says to drag the bar to move the effect in the chain.
            bus.dragging = true;
            setParameter (b == 0 ? 282 : 283, effect);
            if (b == 0)
                setParameter (291, 0);

            // The press reached the bar while setup had it switched off, so the bar itself did
            // not take it. Now that it is on again and shows the effect's slot, it gets the
            // press, and the drag that follows moves the effect.
            if (selectorWasOff)
            {
                showBusSelection (b);

                // If the selector is still disabled after the write, the press has only selected
                // the effect.
                if (sel->isEnabled() && (sel->getParentComponent() == nullptr || sel->getParentComponent()->isEnabled()))
                    sel->mouseDown (e.getEventRelativeTo (sel));
            }
            return;
        }
    }
    else if (e.mods.isRightButtonDown())
    {
        for (int b = 0; b < 2; ++b)
        {
            for (int p = 0; p < 5; ++p)
            {
                auto& bus = buses[(size_t) b];
                if (c != nullptr && (c == bus.active[(size_t) p] || c == bus.activeAlt[(size_t) p]))
                {
                    // The slot's button stands for its effect's switch: its pop-up offers learn and automation.
                    const int effect = manager->getChainEffect (b, p);
                    // An effect number outside the table or an effect without a parameter opens
                    // nothing, but the click still counts as handled.
                    if (juce::isPositiveAndBelow (effect, numEffects))
                        if (auto* param = manager->getParameter (effectActiveParameters[effect]))
                            getControlInteraction().openParameterInfo (param, c);
                    return;
                }
            }
        }
    }
}

// Moves the dragged effect to the slot its selector now shows. Changes made by code can arrive
// here as well, so only a bus whose dragging flag was raised by mouseDown is acted on.
void DrumMachineEditor::sliderValueChanged (juce::Slider* slider)
{
    if (manager == nullptr)
        return;

    for (int b = 0; b < 2; ++b)
    {
        auto& bus = buses[(size_t) b];

        if (slider == nullptr || (slider != bus.selector && slider != bus.selectorAlt) || ! bus.dragging)
            continue;

        const int p = (int) slider->getValue();

        // A drag can report the same slot many times; the move is made only while the effect is
        // somewhere else. An effect at position 1 with the selector on 3 is moved to 3.
        if (p != manager->findChainPosition (b, bus.draggedEffect))
            manager->moveChainEffect (b, bus.draggedEffect, p);
    }
}

// Lowers the flag only. draggedEffect keeps its last number, which sliderValueChanged ignores
// until the next press sets both again.
void DrumMachineEditor::sliderDragEnded (juce::Slider* slider)
{
    for (auto& bus : buses)
        if (slider != nullptr && (slider == bus.selector || slider == bus.selectorAlt))
            bus.dragging = false;
}

// Handles the buttons registered through listenTo. showBusLayouts also calls it directly with a
// More button to lay out a new skin, so that branch has to read the toggle state and must not flip
// it.
void DrumMachineEditor::buttonClicked (juce::Button* button)
{
    // After this check a button the skin lacks, held as a null pointer, can't match in the
    // comparisons below.
    if (button == nullptr)
        return;

    for (int b = 0; b < 2; ++b)
    {
        auto& bus = buses[(size_t) b];

        if (button == bus.more)
        {
            const bool more = bus.more->getToggleState();
            showPanel (bus.panelAlt, more);
            showPanel (bus.panel, ! more);
            showBusSelection (b);
            return;
        }

        for (int p = 0; p < 5; ++p)
        {
            if (button != bus.active[(size_t) p] && button != bus.activeAlt[(size_t) p])
                continue;

            // Without a manager the effect is -1, so the range test below also keeps the null
            // manager from being used.
            const int effect = manager != nullptr ? manager->getChainEffect (b, p) : -1;

            if (juce::isPositiveAndBelow (effect, numEffects))
            {
                if (auto* param = manager->getParameter (effectActiveParameters[effect]))
                {
                    // The host needs the begin and end calls around the change to see it as one
                    // gesture when it records automation. The value comes from the button's new
                    // state instead of flipping the parameter.
                    param->beginChangeGesture();
                    param->setBoolValue (button->getToggleState(), true);
                    param->endChangeGesture();
                }
            }
            return;
        }
    }

    // The key's place in the list is its distance from the first note: with 36 in parameter 293, a
    // click on key 3 assigns note 39.
    if (const int j = drumMap.keys.indexOf (static_cast<ImgButton*> (button)); j >= 0 && button != nullptr)
    {
        drumEngine->assignDrumMapNote (getIntValue (293) + j, true);
        return;
    }

    if (button == skinControls.drumKitSave)
    {
        if (auto* browser = getBrowser (1))
            browser->showSaveDialog (drumEngine->getPresetName (1));
        requestEditorSize();
    }
}

// Makes the instrument whose control was used the selected one, by writing its index to parameter
// 284. The first instrument that claims the parameter wins.
void DrumMachineEditor::parameterControllerChanged (ParameterController* controller)
{
    BasePluginEditor::parameterControllerChanged (controller);

    if (controller == nullptr || controller->getParameter() == nullptr || manager == nullptr)
        return;

    const int n = controller->getParameter()->getIndex();

    for (int i = 0; i < numInstruments; ++i)
    {
        const auto range = manager->getInstrumentParameterRange (i);
        const int start = range.getStart(), end = range.getEnd();

        // The first two indices of a range don't select: for a range from 20 up to but not
        // including 30, that leaves 22 to 29. The jmax keeps the test empty for a range shorter
        // than two. The extra index is 1113 for instrument 0 and 3113 for instrument 2.
        if ((start + 2 <= n && n < juce::jmax (end, start + 2)) || n == 1000 * (i + 1) + 113)
        {
            setParameter (284, i);
            return;
        }
    }
}

// Recognises the alerts this class owns by their pointers and handles them here; any other alert
// goes to the base class.
void DrumMachineEditor::alertWindowResult (K48::AlertWindow* alert, int resultId)
{
    if (alert != nullptr && alert == drumMap.restoreAlert.get())
    {
        // The alert is deleted after it returns.
        auto* held = drumMap.restoreAlert.release();
        // The call is still running inside the alert, so deletion waits for a later turn of the
        // message loop. The lambda holds only the raw pointer and works even if the editor is gone
        // by then.
        juce::MessageManager::callAsync ([held] { delete held; });

        if (resultId == K48::AlertWindow::okId)
            drumEngine->getDrumMap().resetToDefault();
        return;
    }

    for (auto* member : { &setupAlert, &drumMap.saveAlert })
    {
        if (alert != nullptr && alert == member->get())
        {
            // Releasing empties the member at once, so a later reset can't delete the same alert a
            // second time. These alerts only inform, so resultId is not looked at.
            auto* held = member->release();
            juce::MessageManager::callAsync ([held] { delete held; });
            return;
        }
    }

    BasePluginEditor::alertWindowResult (alert, resultId);
}

void DrumMachineEditor::presetNameDisplayAction (PresetNameDisplay* display, int action)
{
    const auto& s = skinControls;
    // Browser types are 0 for the scene, 1 for the kit, 2 for the master bus, 3 for the pattern
    // and 4 + i for instrument i: with 2 in parameter 284 the instrument name gives type 6. A
    // display not listed below keeps type 0.
    int type = 0;

    // Tested first because a null display would otherwise equal the pointer of any name display
    // the skin lacks and act on its type.
    if (display == nullptr)
        type = 0;
    else if (display == s.drumKitPreset)
        type = 1;
    else if (display == s.masterBusPresetName)
        type = 2;
    else if (display == s.patternName)
        type = 3;
    else if (display == s.instrumentPresetName)
        type = 4 + juce::jlimit (0, numInstruments - 1, getIntValue (284));

    browserAction (type, action);
}

bool DrumMachineEditor::commandPressed (int index)
{
    switch (index)
    {
        case DrumMachine::exportPatternIndex:
            showExportOverlay();
            return true;
        case DrumMachine::savePatternIndex:
            // Type 3 is the pattern browser, the same number presetNameDisplayAction uses.
            browserAction (3, PresetNameDisplay::actionSave);
            return true;
        case DrumMachine::prevPatternIndex:
        case DrumMachine::nextPatternIndex:
            // From the selected slot's pattern, not from the entry browsed last.
            showLoadedPreset (3);
            browserAction (3, index == DrumMachine::prevPatternIndex ? PresetNameDisplay::actionPrevious
                                                                     : PresetNameDisplay::actionNext);
            return true;
        default:
            return BasePluginEditor::commandPressed (index);
    }
}

void DrumMachineEditor::openBrowser (int type)
{
    if (auto* browser = getBrowser (type))
        DrumBrowsers::open (*browser);
}

void DrumMachineEditor::browserAction (int t, int action)
{
    if (! juce::isPositiveAndBelow (t, numBrowsers))
        return;

    auto* browser = getBrowser (t);

    if (browser == nullptr)
        return;

    // The action values are single bits, so enableActions can take their sum: the 48 in
    // bindPresetBar is 16 for Init plus 32 for Reload.
    switch (action)
    {
        case PresetNameDisplay::actionPrevious:
            browser->stepEntry (-1);
            break;
        case PresetNameDisplay::actionNext:
            browser->stepEntry (1);
            break;
        case 4:
        {
            // Read before the loop below, since closing a browser can change it.
            const int shownBefore = shownBrowserType;

            for (auto& b : browsers)
                if (b != nullptr)
                    b->close (true);

            // A repeated action on the browser already shown only closes it. With type 3 open,
            // action 4 for type 3 leaves none open, while the same action for type 1 closes 3 and
            // opens 1.
            if (t != shownBefore)
                openBrowser (t);

            requestEditorSize();
            break;
        }
        case 8:
        {
            juce::String name;
            // A pattern's name comes from the selected slot's pattern; with no pattern selected
            // the dialog starts with an empty name.
            if (t == 3)
            {
                if (auto* pattern = getSelectedPattern())
                    name = pattern->name;
            }
            else
            {
                name = drumEngine->getPresetName (t);
            }
            browser->showSaveDialog (name);
            requestEditorSize();
            break;
        }
        case 16:
        {
            // The selection stays empty for Init's own load, not for a restore that came after it.
            // With the browser open, the load is its own: a Cancel takes it back.
            const auto before = drumEngine->getLoadGeneration (t);
            const auto apply = drumEngine->readInitPreset (t);
            // When readInitPreset returns nothing to apply, the browser isn't called and its
            // selection stays.
            const bool loaded = apply && browser->makeOwnLoad (apply);

            if (loaded)
            {
                browser->clearSelection();

                // One step means that only Init's own load took place: from 7 to 8 keeps the
                // selection cleared for 8, while 9 means another load came in between and is not
                // covered.
                if (const auto after = drumEngine->getLoadGeneration (t); after == before + 1)
                    browser->keepClearedFor (after);
            }
            break;
        }
        case 32:
            // The lambda captures t by reference, so makeOwnLoad has to run it before returning
            // and must not keep it.
            browser->makeOwnLoad ([&] { drumEngine->reloadCurrentPreset (t); return true; });
            break;
        default:
            break;
    }
}

//==============================================================================
void DrumMachineEditor::stripCopy (PresetValues& clipboard, juce::Range<int> range)
{
    if (manager == nullptr)
        return;

    juce::SparseSet<int> ranges;
    ranges.addRange (range);
    // Emptied first so that no value of an earlier copy stays behind. The caller raises the copied
    // flag that stripPaste asks for.
    clipboard.clearParameterValues();
    manager->getParameters (clipboard, ranges);
}

void DrumMachineEditor::stripPaste (const PresetValues& clipboard, bool copied, juce::Range<int> range)
{
    // A paste before any copy would reset the section to its defaults: it changes nothing.
    if (manager == nullptr || ! copied)
        return;

    juce::SparseSet<int> ranges;
    ranges.addRange (range);
    manager->applyPresetValues (clipboard, ranges, true);
}

void DrumMachineEditor::showHostLinkMenu()
{
    if (skinControls.seqLiveModeSettings == nullptr)
        return;

    juce::PopupMenu menu;
    // The item's id is the parameter's own number, which the callback tests and toggles.
    menu.addItem (279, "Host Link Active", true, getBoolValue (279));
    // Kept in a member because the menu opens asynchronously and still needs its target after this
    // method has returned.
    hostLinkMenuTarget = std::make_unique<ScaledGUI::PopupMenuTargetComponent> (skinControls.seqLiveModeSettings);
    juce::Component::SafePointer<DrumMachineEditor> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (hostLinkMenuTarget.get()),
                        [safe] (int id)
                        {
                            // The editor may have closed while the menu was open, and a menu
                            // dismissed without a choice reports id 0.
                            if (safe != nullptr && id == 279 && safe->manager != nullptr)
                                safe->manager->toggleBoolValue (279);
                        });
}

//==============================================================================
void DrumMachineEditor::addDrumSettingsMenuItems (juce::PopupMenu& menu)
{
    menu.addSeparator();

    juce::PopupMenu outputs;
    outputs.addItem (1001, "Load Setup");
    outputs.addItem (1002, "Save Setup");
    outputs.addSeparator();
    outputs.addItem (1000, "Edit Setup");
    menu.addSubMenu ("Audio Outputs", outputs);

    juce::PopupMenu sequencerMenu;

    if (offersPatternImportSetup())
    {
        juce::PopupMenu import;
        const int own = drumEngine->getProductIndex();

        // The product's own kind is left out. With own index 1 the menu offers ids 1004 and 1006,
        // and handleDrumSettingsMenuItem subtracts 1004 to get the kind back.
        for (int i = 0; i < 3; ++i)
            if (i != own)
                import.addItem (1004 + i, "from " + PatternProducts::getProductDisplayName (i));

        sequencerMenu.addSubMenu ("Pattern Import Setup", import);
    }

    juce::PopupMenu order;
    const bool bottom = getBoolValue (277);
    order.addItem (1007, "Bass Drum On Top", true, ! bottom);
    order.addItem (1008, "Bass Drum On Bottom", true, bottom);
    sequencerMenu.addSubMenu ("Tracks Order", order);
    menu.addSubMenu ("Sequencer", sequencerMenu);
    menu.addSeparator();
}

void DrumMachineEditor::handleDrumSettingsMenuItem (int id)
{
    switch (id)
    {
        case 1000:
        {
            auto& setup = getOutputsSetup();
            getInstanceScale().applyScale (setup);
            FrontWindow::showCentred (this, &setup, FrontWindow::popup);
            // Refreshed at each opening, because the parameters may have changed since the setup
            // was last shown.
            setup.refreshFromParameters();
            break;
        }
        case 1001:
        case 1002:
        {
            const auto ext = AudioOutputsSetup::fileExtension (drumEngine->getProductShortCode());
            const bool load = id == 1001;
            // Held in a member because a FileChooser has to live until its asynchronous dialog has
            // finished.
            setupChooser = std::make_unique<juce::FileChooser> (juce::String (load ? "Load" : "Save") + " Audio Outputs Setup",
                                                                juce::File(), "*" + ext, true);
            juce::Component::SafePointer<DrumMachineEditor> safe (this);
            const int flags = load ? (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles)
                                   : (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                      | juce::FileBrowserComponent::warnAboutOverwriting);
            setupChooser->launchAsync (flags, [safe, load, ext] (const juce::FileChooser& chooser)
            {
                // A cancelled dialog gives an empty result list.
                if (safe == nullptr || chooser.getResults().isEmpty())
                    return;

                const auto file = chooser.getResult();

                // Saving replaces any extension the user typed with the product's own, which is
                // the one the chooser filters by.
                if (load)
                    safe->loadOutputsSetup (file);
                else
                    safe->saveOutputsSetup (file.withFileExtension (ext));
            });
            break;
        }
        case 1004:
        case 1005:
        case 1006:
            showPatternImportSetup (id - 1004);
            break;
        case 1007:
            setParameter (277, 0);
            break;
        case 1008:
            setParameter (277, 1);
            break;
        default:
            break;
    }
}

// Shows the setup that maps patterns of another product, and returns nullptr when there is nothing
// to show.
PatternImportSetup* DrumMachineEditor::showPatternImportSetup (int kind)
{
    // The own kind needs no mapping; an unknown kind has none.
    if (! juce::isPositiveAndBelow (kind, PatternProducts::numProducts) || kind == drumEngine->getProductIndex())
        return nullptr;

    auto* setup = patternImporter.createImportSetup (kind);

    if (setup == nullptr)
        return nullptr;

    // The setup is sized from its content, then scaled, then centred: centring comes last because
    // it depends on the size.
    setup->updateSizeFromContent();
    getInstanceScale().applyScale (*setup);
    FrontWindow::showCentred (this, setup, FrontWindow::popup);
    return setup;
}

// Returns whether the file was loaded. On failure the message stays in setupAlert until
// alertWindowResult releases it.
bool DrumMachineEditor::loadOutputsSetup (const juce::File& file)
{
    if (getOutputsSetup().loadSetupFile (file))
        return true;

    setupAlert.reset (K48::AlertWindow::showMessageBox (this, "Load Setup",
                                                        "The file is not an audio outputs setup:\n" + file.getFullPathName()));
    return false;
}

bool DrumMachineEditor::saveOutputsSetup (const juce::File& file)
{
    if (getOutputsSetup().saveSetupFile (file))
        return true;

    // Shares setupAlert with loading, so a new message replaces one that is still held.
    setupAlert.reset (K48::AlertWindow::showMessageBox (this, "Save Setup",
                                                        "The audio outputs setup could not be saved:\n" + file.getFullPathName()));
    return false;
}
