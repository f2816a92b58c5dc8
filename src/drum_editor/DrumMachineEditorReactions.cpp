/*
 * Turns parameter changes into what the drum editor's window shows. A change enters
 * handleParameterChange, which offers it to one reactIn method per area until one of them returns
 * true; a change that none claims goes to the base editor. The reactions rely on shared refresh
 * methods below, which reread current parameter values and engine state instead of being handed
 * them, so the same method can serve several triggers. The pattern selector methods return early
 * while intSeqShown is false, so that flag has to be set before they are called.
 */
#include "drum_editor/DrumMachineEditor.h"
#include "drum_editor/DrumEditorParameters.h"

#include "frame/DrumMachine.h"
#include "parameters/DrumMachineParameterManager.h"
#include "sequencer/StepSequencer.h"
#include "widgets/ImgAnim.h"
#include "widgets/ImgButton.h"
#include "widgets/ImgSwitch.h"
#include "widgets/NumericDisplay.h"
#include "widgets/Panel.h"

namespace
{
namespace Params = DrumEditorParameters;
namespace Values = DrumEditorParameters::Values;

// Maps a parameter back to its effect number, or gives -1 when it is no effect's active switch.
// The number is the same one getChainDigit yields, so updateSlotActiveButtons can use it as it is.
int effectOfActiveParameter (int index)
{
    for (int e = 0; e < 10; ++e)
        if (Params::effectActives[e] == index)
            return e;

    return -1;
}

// The array size is deduced from the argument, so the search cannot run past the table. The
// position found serves callers as the trigger, dynamics or bus number; 0 is a valid match, which
// is why they test for >= 0.
template <size_t N>
int positionIn (const int (&indices)[N], int index)
{
    for (size_t i = 0; i < N; ++i)
        if (indices[i] == index)
            return (int) i;

    return -1;
}

// Sends no notification, so a button that is brought in line with its parameter does not report a
// click back. A null button is skipped.
void setToggle (ImgButton* button, bool on)
{
    if (button != nullptr && button->getToggleState() != on)
        button->setToggleState (on, juce::dontSendNotification);
}

// Calls setVisible only on a real change of state, and accepts null for a control that is not
// there.
void showComponent (juce::Component* c, bool shown)
{
    if (c != nullptr && c->isVisible() != shown)
        c->setVisible (shown);
}
} // namespace

//==============================================================================
void DrumMachineEditor::handleParameterChange (Parameter* parameter)
{
    // While bulkLoading is 1 the change is dropped altogether, base class included, so nothing
    // here redraws for single parameters during that time.
    if (parameter == nullptr || bulkLoading.load() == 1)
        return;

    const int index = parameter->getIndex();

    // The || chain stops at the first method that returns true. True means "this index is mine",
    // not "something was redrawn", and it also keeps the change from the base class.
    if (reactInViews (index, *parameter) || reactInStripAndTriggers (index, *parameter) || reactInMasterBus (index, *parameter)
        || reactInDrumMap (index, *parameter) || reactInSequencer (index, *parameter) || reactInPatternEditor (index, *parameter))
        return;

    BasePluginEditor::handleParameterChange (parameter);
}

bool DrumMachineEditor::reactInViews (int index, const Parameter& parameter)
{
    auto& s = skinControls;

    if (index == Params::viewMode)
    {
        const int value = parameter.getIntValue();
        // All four views are set each time, so the one shown before is hidden without remembering
        // which it was. With value 2, button 2 gets frame 2 and panel 2 is shown, while 0, 1 and 3
        // get frame 0 and are hidden.
        for (int i = 0; i < 4; ++i)
        {
            setBaseFrame (s.viewButtons[(size_t) i], i == value ? 2 : 0);
            showPanel (s.viewPanels[(size_t) i], i == value);
        }
        return true;
    }

    // The view buttons' commands set "View Mode" in the engine; its reaction above redraws.
    if (Params::viewButtons.contains (index))
        return true;

    return false;
}

bool DrumMachineEditor::reactInStripAndTriggers (int index, const Parameter& parameter)
{
    auto& s = skinControls;
    const int value = parameter.getIntValue();

    // Bus slot displays are for routes to a bus.
    if (const int trigger = positionIn (Params::triggerRoutes, index); trigger >= 0)
    {
        showComponent (s.triggerBusSlots[(size_t) trigger], value != Values::routeMaster);
        return true;
    }

    if (index == Params::stripRoute)
    {
        showComponent (s.stripBusSlot, value != Values::routeMaster);
        return true;
    }

    if (index == Params::selectedStrip)
    {
        // The strip number is used directly as the frame number of the instrument name picture.
        if (s.stripInstrumentName != nullptr && s.stripInstrumentName->getFrame() != value)
            s.stripInstrumentName->setFrame (value);
        for (int i = 0; i < numInstruments; ++i)
        {
            showPanel (instrumentControls[(size_t) i].stripPanel, i == value);
            setBaseFrame (instrumentControls[(size_t) i].stripSelect, i == value ? 2 : 0);
        }
        if (s.instrumentPresetName != nullptr && manager != nullptr)
            if (auto* name = manager->getParameter (Params::instrumentPresetNames[value]))
                s.instrumentPresetName->setText (name->getText());

        // An open instrument browser follows the selected strip.
        const int shownInstrument = shownBrowserType - 4;
        // Browser types from 4 upwards belong to instruments, so type 6 is instrument 2. If strip
        // 5 is then selected, the browser is reopened as type 9. Types below 4 give a negative
        // number here and are left alone, and a browser already on the selected instrument is not
        // opened again.
        if (juce::isPositiveAndBelow (shownInstrument, numInstruments) && shownInstrument != value
            && juce::isPositiveAndBelow (value, numInstruments))
            browserAction (value + 4, PresetNameDisplay::actionNameClick);
        return true;
    }

    // The strip buttons' commands set "Selected Instrument Strip" in the engine.
    if (Params::stripButtons.contains (index))
        return true;

    if (Params::instrumentPresetNames.contains (index))
    {
        // One display serves all strips, so only the selected strip's preset name is written. A
        // change to another strip's name is still claimed, and its text is fetched when that strip
        // is selected.
        if (index == Params::instrumentPresetNames[getIntValue (Params::selectedStrip)] && s.instrumentPresetName != nullptr)
            s.instrumentPresetName->setText (parameter.getText());
        return true;
    }

    return false;
}

bool DrumMachineEditor::reactInMasterBus (int index, const Parameter& parameter)
{
    auto& s = skinControls;
    const int value = parameter.getIntValue();
    const bool on = parameter.getBoolValue();

    // Effect sub-views, each pair shown in the effect panel and in its Alt.
    auto showFirstOfPairs = [this] (Panel* first, Panel* second, Panel* firstAlt, Panel* secondAlt, bool showFirst)
    {
        // The normal panel and its Alt are switched together, so whichever of the two
        // showBusSelection puts on view already has the right sub-view.
        showPanel (first, showFirst);
        showPanel (firstAlt, showFirst);
        showPanel (second, ! showFirst);
        showPanel (secondAlt, ! showFirst);
    };

    if (index == Params::delayRateSync)
    {
        auto& p = s.delayPanels;
        showFirstOfPairs (p[0], p[1], p[2], p[3], value == Values::rateSyncOff);
        return true;
    }

    if (const int dyn = positionIn (Params::dynamicsModes, index); dyn >= 0)
    {
        auto& p = dyn == 0 ? s.dyn1Panels : s.dyn2Panels;
        showFirstOfPairs (p[0], p[1], p[2], p[3], value == Values::dynamicsCompressor);
        return true;
    }

    // The eight filter panels hold two independent pairs. The modulation type switches 0 and 1
    // with their Alts 4 and 5; the LFO rate sync below switches 2 and 3 with their Alts 6 and 7.
    if (index == Params::filterModType)
    {
        auto& p = s.filterPanels;
        showFirstOfPairs (p[0], p[1], p[4], p[5], value == Values::filterModLfo);
        return true;
    }

    if (index == Params::filterLfoRateSync)
    {
        auto& p = s.filterPanels;
        showFirstOfPairs (p[2], p[3], p[6], p[7], value == Values::rateSyncOff);
        return true;
    }

    if (const int bus = positionIn (Params::chainOrders, index); bus >= 0)
    {
        // Placing comes first, so the panel that showBusSelection then makes visible already sits
        // at this bus's position and, for an Alt, in this bus's parent.
        placeBusEffectPanels (bus);
        showBusSelection (bus);
        return true;
    }

    if (const int bus = positionIn (Params::selectedInsertBuses, index); bus >= 0)
    {
        showBusSelection (bus);
        return true;
    }

    if (index == Params::bus1SetupActive)
    {
        if (s.bus1SetupPanel != nullptr)
        {
            if (on)
                s.bus1SetupPanel->toFront (false);
            showPanel (s.bus1SetupPanel, on);
        }
        // Runs for on and off alike: showBusSelection reads the setup parameter itself, hiding bus
        // 0's effect panels while setup is active and bringing the selected one back afterwards.
        showBusSelection (0);
        updateBusSlotLights (0);
        return true;
    }

    if (const int effect = effectOfActiveParameter (index); effect >= 0)
    {
        updateSlotActiveButtons (effect);
        return true;
    }

    return false;
}

bool DrumMachineEditor::reactInDrumMap (int index, const Parameter& parameter)
{
    const int value = parameter.getIntValue();
    const bool on = parameter.getBoolValue();

    if (index == Params::selectedDrumMapInstrument)
    {
        for (int i = 0; i < numInstruments; ++i)
            setBaseFrame (instrumentControls[(size_t) i].drumMapSelect, i == value ? 2 : 0);
        return true;
    }

    // The drum-map buttons' commands set "Selected Instrument Drum Map" in the engine.
    if (Params::drumMapButtons.contains (index))
        return true;

    if (index == Params::drumMapMidiLearn)
    {
        if (auto* learn = skinControls.drumMapLearn)
        {
            if (on)
            {
                // A blink that is already running is not started again by a repeated "on". The
                // second frame is chosen to differ from the current one: 2 when the button rests
                // on 0, otherwise 0.
                if (learn->mode == AnimatedComponent::modeNone)
                    learn->startBlink (learn->getFrame() == 0 ? 2 : 0, 150);
            }
            else
            {
                learn->stopAnimation();
                learn->endBlink();
                learn->repaint();
            }
        }
        return true;
    }

    if (index == Params::drumMapFirstNote)
    {
        drumMap.lowOctave.setText (getLowOctaveText (value), juce::dontSendNotification);
        drumMap.highOctave.setText (getHighOctaveText (value), juce::dontSendNotification);
        // The octave texts come from the value passed in, while the keys reread the first note
        // from its parameter.
        refreshDrumMapKeys();
        return true;
    }

    return false;
}

bool DrumMachineEditor::reactInSequencer (int index, const Parameter& parameter)
{
    auto& s = skinControls;
    const int value = parameter.getIntValue();
    const bool on = parameter.getBoolValue();

    if (index == Params::intSeq)
    {
        // Has to be set before the calls below, because showPatternSelectorMode and
        // showCurrentPattern do nothing while it is false. For the same reason both run when the
        // sequencer is shown: pattern or mode changes made while it was hidden were not drawn.
        intSeqShown = on;
        showPanel (s.internalBottomPanel, on);
        showPanel (s.externalBottomPanel, ! on);
        requestEditorSize();
        if (on)
        {
            showPatternSelectorMode();
            showCurrentPattern();
        }
        hideExportOverlay();
        return true;
    }

    if (index == Params::tracksOrder)
    {
        patternEditor.setTracksOrder (value == Values::tracksBDOnBottom);
        return true;
    }

    // What these change in the sequencer and the selection the engine has done already
    // (DrumMachineReactions, with or without a window); the editor shows the outcome.
    if (index == Params::sequencerMode)
    {
        // The selector methods read this member and not the parameter, so it is stored before they
        // run.
        sequencerMode = value;
        showPatternSelectorMode();
        return true;
    }

    if (index == Params::patternFollow)
    {
        patternFollow = on;
        patternEditor.setPageFollowsPlayhead (on);
        updatePatternSelectorLights();
        return true;
    }

    if (index == Params::selectedPattern)
    {
        // Puts the newly selected pattern into the pattern editor; the lights are separate, since
        // the selection may differ from the sequencer's current pattern.
        showCurrentPattern();
        updatePatternSelectorLights();
        return true;
    }

    // The lights are drawn from what the buttons left behind (the selection, the bank on view),
    // not from the button's value: a tap's release may come before this change is heard.
    if (Params::patternButtons.contains (index) || Params::bankButtons.contains (index))
    {
        updatePatternSelectorLights();
        return true;
    }

    return false;
}

bool DrumMachineEditor::reactInPatternEditor (int index, const Parameter& parameter)
{
    auto& s = skinControls;
    const int value = parameter.getIntValue();
    const bool on = parameter.getBoolValue();

    switch (index)
    {
        case Params::patternEditMode:
            // A value outside 0 to 2 hides all three panels, and the check below then leaves the
            // mode buttons as they are.
            for (int i = 0; i < 3; ++i)
                showPanel (s.editModePanels[(size_t) i], i == value);
            if (juce::isPositiveAndBelow (value, 3))
                setToggle (s.editModes[(size_t) value], true);
            // Tap recording follows the mode in the engine.
            return true;
        case Params::patternAttributesEditMode:
            for (int i = 0; i < 3; ++i)
                showPanel (s.attributePanels[(size_t) i], i == value);
            return true;
        case Params::drawVelocityMode:
            if (juce::isPositiveAndBelow (value, 2))
                setToggle (s.drawVelocity[(size_t) value], true);
            return true;
        case Params::drawArticulationMode:
            if (juce::isPositiveAndBelow (value, 5))
                setToggle (s.drawArticulation[(size_t) value], true);
            return true;
        // Both directions end in the same refresh, which decides from the history position whether
        // a step back is still possible.
        case Params::randomizeDrawNext:
        case Params::randomizeDrawPrev:
            // The randomizer stepped through its history.
            updatePatternToolStates();
            return true;
        default:
            break;
    }

    if (Params::randomizeAllowed.contains (index))
    {
        // The parameter's position within the randomizeAllowed group is also the number of its
        // step button.
        setToggle (s.randomizeSteps[(size_t) Params::randomizeAllowed.positionOf (index)], on);
        return true;
    }

    return false;
}


//==============================================================================
int DrumMachineEditor::getShownBank() const noexcept
{
    // The bank on view is kept by the engine's reactions, and the editor holds no copy that could
    // drift from it.
    return drumEngine->getReactions().getShownBank();
}

Pattern* DrumMachineEditor::getSelectedPattern()
{
    // "Selected Pattern" reaches past the bank's 48 slots: such a value selects nothing.
    const int selected = getIntValue (Params::selectedPattern, -1);
    // The pointer refers to a pattern in the engine's bank, so callers do not own it. Null is a
    // normal result, and showCurrentPattern hands it on to the pattern editor.
    return PatternBank::isValidIndex (selected) ? &drumEngine->getPatternBank().pattern (selected) : nullptr;
}

void DrumMachineEditor::selectPattern (int a)
{
    // The engine does the selecting. The lights are redrawn here at once, without waiting for the
    // parameter change to come round through reactInSequencer.
    drumEngine->getReactions().selectPattern (a);
    updatePatternSelectorLights();
}

void DrumMachineEditor::followPlayingPattern()
{
    drumEngine->getReactions().followPlayingPattern();
    updatePatternSelectorLights();
}

void DrumMachineEditor::showPatternSelectorMode()
{
    if (! intSeqShown)
        return;

    auto& s = skinControls;
    const bool live = sequencerMode == 0;
    showPanel (s.patternLivePanel, live);
    showPanel (s.patternHostPanel, ! live);

    // The live and host modes have separate sets of pattern and bank buttons, and just one set is
    // visible at a time. updatePatternSelectorLights draws only into the set of the current mode.
    for (auto* b : s.livePatterns)
        showComponent (b, live);
    for (auto* b : s.hostPatterns)
        showComponent (b, ! live);
    for (auto* b : s.liveBanks)
        showComponent (b, live);
    for (auto* b : s.hostBanks)
        showComponent (b, ! live);

    if (s.sequencerModeSwitch != nullptr)
        s.sequencerModeSwitch->setEnabled (true);

    // A new skin (a size change) or a switched mode starts on the selected pattern's bank.
    drumEngine->getReactions().setShownBank (getIntValue (Params::selectedPattern) / 12);
    // Comes last because the lights depend on the bank set just above. Selected pattern 29, for
    // example, puts bank 2 on view (29 / 12).
    updatePatternSelectorLights();
}

void DrumMachineEditor::updatePatternSelectorLights()
{
    if (! intSeqShown)
        return;

    auto& s = skinControls;
    const int selected = getIntValue (Params::selectedPattern);
    // The sequencer's current pattern and the selected one can differ, and each has its own light.
    const int current = sequencer->getCurrentPattern();
    const int shownBank = getShownBank();
    const bool host = sequencerMode == 1;
    auto& patterns = host ? s.hostPatterns : s.livePatterns;
    auto& banks = host ? s.hostBanks : s.liveBanks;

    for (int i = 0; i < 12; ++i)
    {
        // Frame 2 marks the current pattern, 4 a selected pattern that is not current, 0 the rest.
        // With current 14 and selected 29, bank 1 on view gives button 2 frame 2 (14 % 12) and no
        // frame 4, as 29 lies in bank 2. With bank 2 on view, button 5 gets frame 4 and none gets
        // frame 2.
        int frame = 0;
        if (current / 12 == shownBank && current % 12 == i)
            frame = 2;
        else if (selected != current && selected / 12 == shownBank && selected % 12 == i)
            frame = 4;
        setBaseFrame (patterns[(size_t) i], frame);
    }

    // The bank of the current pattern wins over the bank on view. In the example above with bank 2
    // on view, bank 1 gets frame 2 and bank 2 gets frame 4.
    for (int k = 0; k < 4; ++k)
        setBaseFrame (banks[(size_t) k], current / 12 == k ? 2 : (shownBank == k ? 4 : 0));
}

void DrumMachineEditor::showCurrentPattern()
{
    if (! intSeqShown)
        return;

    // The pattern editor is given a pattern only when the pointer differs. Selecting the slot
    // already shown skips this, but its settings are still reloaded below.
    if (auto* pattern = getSelectedPattern(); pattern != patternEditor.getPattern())
    {
        patternEditor.setPattern (pattern);
        patternEditor.repaint();
        updatePatternToolStates();
    }

    reloadPatternSettings();
}

void DrumMachineEditor::reloadPatternSettings()
{
    if (! intSeqShown || manager == nullptr)
        return;

    // Updates the content size first, then has the engine's pattern editing reload the settings of
    // the pattern.
    patternEditor.updateContentSize();
    drumEngine->getPatternEditing().reloadPatternSettings();
    // The pattern browser marks the selected slot's pattern, as the other browsers mark theirs.
    showLoadedPreset (3);
}

void DrumMachineEditor::refreshDrumMapKeys()
{
    const int first = getIntValue (Params::drumMapFirstNote);
    auto& map = drumEngine->getDrumMap();

    for (int j = 0; j < drumEngine->getNumDrumMapKeys(); ++j)
    {
        // Notes are held to the MIDI range, so with first note 120 the key at j = 10 looks up note
        // 127. A result outside the instrument range counts as unmapped: the key gets frame 0 and
        // its label is emptied.
        const int instrument = map.getInstrumentForNote (juce::jlimit (0, 127, first + j));
        const bool mapped = juce::isPositiveAndBelow (instrument, numInstruments);
        setBaseFrame (drumMap.keys[j], mapped ? 1 : 0);

        if (auto* label = drumMap.labels[j])
            label->setText (mapped ? DrumMachine::getInstrumentCode (instrument) : juce::String(), juce::dontSendNotification);
    }
}

//==============================================================================
void DrumMachineEditor::placeBusEffectPanels (int bus)
{
    auto& b = buses[(size_t) bus];

    // The panels of all five slots go to the same spot, one on top of the other. This works
    // because showBusSelection leaves at most one of them visible.
    for (int p = 0; p < 5; ++p)
    {
        const int t = getChainDigit (bus, p);

        if (auto* panel = skinControls.effectPanels[(size_t) t])
            panel->setTopLeftPosition (b.effectPosition);

        if (auto* alt = skinControls.effectPanelsAlt[(size_t) t])
        {
            // An effect can move to the other bus, so its Alt panel may still belong to that bus's
            // parent. addChildComponent moves it over without making it visible, and the position
            // is set afterwards because it is relative to the new parent.
            if (b.panelAlt != nullptr && alt->getParentComponent() != b.panelAlt)
                b.panelAlt->addChildComponent (alt);

            alt->setTopLeftPosition (b.effectPositionAlt);
        }
    }
}

void DrumMachineEditor::showBusSelection (int bus)
{
    auto& b = buses[(size_t) bus];
    const bool setup = bus == 0 && getBoolValue (Params::bus1SetupActive);
    // This is an effect number, not a slot number. The loop below turns it into the slot f: if the
    // bus's chain reads 2, 0, 4, 1, 3 and effect 4 is selected, f becomes 2. If the chain does not
    // hold the selected effect, no effect panel is shown and f stays 0.
    const int selected = getIntValue (Params::selectedInsertBuses[bus]);
    // The "more" toggle chooses between the normal panel and its Alt. A bus without that button
    // always uses the normal one.
    const bool more = b.more != nullptr && b.more->getToggleState();
    int f = 0;

    for (int p = 0; p < 5; ++p)
    {
        const int t = getChainDigit (bus, p);
        showPanel (skinControls.effectPanels[(size_t) t], ! more && t == selected && ! setup);
        showPanel (skinControls.effectPanelsAlt[(size_t) t], more && t == selected && ! setup);

        if (t == selected)
            f = p;
    }

    for (auto* sel : { b.selector, b.selectorAlt })
    {
        if (sel == nullptr)
            continue;

        // Both selectors are kept on the same slot, whichever panel is open. The value is set only
        // when it differs, so repeated refreshes notify no one, and the notification is
        // asynchronous, so listeners do not run in the middle of this method.
        if ((int) sel->getValue() != f)
            sel->setValue (f, juce::sendNotificationAsync);

        sel->setEnabled (! setup);
    }

    // Each bus has one swap button for both of its panels, so it is moved into the panel in use
    // before it is positioned.
    if (auto* panel = more ? b.panelAlt : b.panel)
    {
        auto& swap = *b.swapButton;
        if (swap.getParentComponent() != panel)
            panel->addChildComponent (swap);

        const auto o = more ? getFxSwapButtonAltOffset() : getFxSwapButtonOffset();
        auto* sel = more ? b.selectorAlt : b.selector;
        // The lower bound keeps the divisions by g further down away from zero.
        const float g = juce::jmax (0.01f, getInstanceScale().getScale());

        // Centred over the selected slot of the selector (a fifth of its width each), so it
        // reads as that slot's; without a selector, at the offset alone.
        float left = o.x * g;
        if (sel != nullptr)
        {
            const auto bar = panel->getLocalArea (sel, sel->getLocalBounds().toFloat());
            // Worked example at scale 1: a bar at x = 10 that is 200 wide has slots of 40. For
            // slot 2 and a button 20 wide, left is 10 + 40 * 2.5 - 10 = 100, which centres the
            // button on x = 110.
            const float slot = bar.getWidth() * 0.2f;
            left = bar.getX() + slot * ((float) f + 0.5f) - 0.5f * (float) swap.getWidth() * g;
        }

        // Rounds to a whole pixel in scaled coordinates, then converts back to unscaled ones and
        // cuts off the fraction. At scale 2, a left of 100.6 becomes 101 and then 50.
        const int x = (int) ((float) juce::roundToInt (left) * (1.0f / g));
        const int y = (int) ((float) juce::roundToInt (o.y * g) * (1.0f / g));
        swap.setTopLeftPosition (x, y);
        swap.setVisible (true);
        // The argument false brings the button forward without giving it keyboard focus.
        swap.toFront (false);
    }

    updateBusSlotLights (bus);
}

void DrumMachineEditor::updateBusSlotLights (int bus)
{
    auto& s = skinControls;

    // Both strips are required, since each refresh needs one for the selected slot and the other
    // for the rest.
    if (s.insertTypeLight == nullptr || s.insertTypeDark == nullptr)
        return;

    auto& b = buses[(size_t) bus];
    const bool setup = bus == 0 && getBoolValue (Params::bus1SetupActive);
    const int selected = getIntValue (Params::selectedInsertBuses[bus]);

    for (int p = 0; p < 5; ++p)
    {
        const int t = getChainDigit (bus, p);
        // Only the slot holding the selected effect gets the light strip. While bus 0 shows its
        // setup, none of its slots does.
        const auto& strip = (t == selected && ! setup) ? s.insertTypeLight->strip : s.insertTypeDark->strip;

        for (auto* light : { b.type[(size_t) p], b.typeAlt[(size_t) p] })
        {
            if (light == nullptr)
                continue;

            // stripChanged is called only when setImage reports true. The frame and the repaint
            // below follow in either case, because the slot may hold another effect under the same
            // strip.
            if (light->strip.setImage (strip.image, strip.numFrames))
                light->stripChanged();

            // The effect number doubles as the frame number, so the light shows which effect sits
            // in this slot.
            light->setFrame (t);
            light->repaint();
        }

        // The active buttons belong to slots but the state belongs to effects, so after a reorder
        // every slot has to fetch the state of the effect it now holds.
        updateSlotActiveButtons (t);
    }
}

void DrumMachineEditor::updateSlotActiveButtons (int effect)
{
    if (! juce::isPositiveAndBelow (effect, numEffects) || manager == nullptr)
        return;

    // An effect not found in bus 0's chain is taken to be in bus 1's. Effect 7 in the third slot
    // of bus 1, for instance, gives bus 1 and position 2, and the two buttons of that slot are
    // set.
    int bus = 1;
    for (int p = 0; p < 5; ++p)
        if (getChainDigit (0, p) == effect)
            bus = 0;

    int position = 0;
    for (int p = 0; p < 5; ++p)
        if (getChainDigit (bus, p) == effect)
            position = p;

    const bool active = getBoolValue (Params::effectActives[effect]);
    setToggle (buses[(size_t) bus].active[(size_t) position], active);
    setToggle (buses[(size_t) bus].activeAlt[(size_t) position], active);
}

void DrumMachineEditor::showExportOverlay()
{
    exportShown = true;
    patternEditorDrag.showExportOverlay();
}

// Tells the caller whether the key was used: true after closing an open overlay, false when there
// was nothing to close.
bool DrumMachineEditor::escapePressed()
{
    if (! exportShown)
        return false;

    hideExportOverlay();
    return true;
}

// May be called with no overlay open, as the intSeq reaction does on each change.
void DrumMachineEditor::hideExportOverlay()
{
    exportShown = false;
    patternEditorDrag.hideExportOverlay();

    // Without a skin bound the drag zone holds no drag panel.
    if (skinControls.seqDragPanel != nullptr)
        skinControls.seqDragPanel->setVisible (false);
}

void DrumMachineEditor::updatePatternToolStates()
{
    auto& s = skinControls;
    const bool anySelected = ! patternEditor.getSelectedRows().isEmpty();

    // The track tools act on the selected rows.
    for (size_t i = 0; i < 5; ++i)
        if (auto* b = s.patternTools[i])
            b->setEnabled (anySelected);

    if (s.randomizePrev != nullptr)
        s.randomizePrev->setEnabled (patternEditor.randomizer.getHistoryPosition() > 0);
}

void DrumMachineEditor::patternsDropped (int first, int count)
{
    juce::ignoreUnused (count);
    // Dropped patterns may land in the slot already selected. The selection then does not change,
    // so the settings and the drawing are refreshed here directly.
    reloadPatternSettings();
    patternEditor.repaint();

    // A stopped sequencer goes to the first pattern that came in.
    if (! drumEngine->getReactions().isSequencerRunning() && PatternBank::isValidIndex (first))
        selectPattern (first);

    // Needed when the sequencer is running or first is no valid slot, because selectPattern, which
    // would update the lights, is then not called.
    updatePatternSelectorLights();
}

void DrumMachineEditor::patternImportFailed (const juce::String& message)
{
    // patternAlert holds the message box, so a further failure replaces the earlier box.
    patternAlert.reset (K48::AlertWindow::showMessageBox (this, "Pattern Import",
                                                          message + "\nNo pattern slot was changed by this file."));
}
