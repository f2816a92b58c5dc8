#include "drum_editor/DrumMachineEditor.h"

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
constexpr int effectActiveParameters[] = { 127, 139, 154, 169, 179, 192, 203, 213, 233, 253 };

int effectOfActiveParameter (int index)
{
    for (int e = 0; e < 10; ++e)
        if (effectActiveParameters[e] == index)
            return e;

    return -1;
}

void setToggle (ImgButton* button, bool on)
{
    if (button != nullptr && button->getToggleState() != on)
        button->setToggleState (on, juce::dontSendNotification);
}

void showComponent (juce::Component* c, bool shown)
{
    if (c != nullptr && c->isVisible() != shown)
        c->setVisible (shown);
}
} // namespace

//==============================================================================
void DrumMachineEditor::handleParameterChange (Parameter* parameter)
{
    if (parameter == nullptr || bulkLoading.load() == 1)
        return;

    auto& s = skinControls;
    const int index = parameter->getIndex();
    const int value = parameter->getIntValue();
    const bool on = parameter->getBoolValue();

    switch (index)
    {
        case 40: case 46: case 52:
            showComponent (s.triggerBusSlots[(size_t) ((index - 40) / 6)], value != 2);
            return;
        case 109:
            showComponent (s.stripBusSlot, value != 2);
            return;
        case 120: case 125:
            placeBusEffectPanels (index == 120 ? 0 : 1);
            showBusSelection (index == 120 ? 0 : 1);
            return;
        case 176:
            showPanel (s.delayPanels[0], value == 3); showPanel (s.delayPanels[2], value == 3);
            showPanel (s.delayPanels[1], value != 3); showPanel (s.delayPanels[3], value != 3);
            return;
        case 214: case 234:
        {
            auto& p = index == 214 ? s.dyn1Panels : s.dyn2Panels;
            showPanel (p[0], value == 1); showPanel (p[2], value == 1);
            showPanel (p[1], value != 1); showPanel (p[3], value != 1);
            return;
        }
        case 257:
            showPanel (s.filterPanels[0], value == 1); showPanel (s.filterPanels[4], value == 1);
            showPanel (s.filterPanels[1], value != 1); showPanel (s.filterPanels[5], value != 1);
            return;
        case 266:
            showPanel (s.filterPanels[2], value == 3); showPanel (s.filterPanels[6], value == 3);
            showPanel (s.filterPanels[3], value != 3); showPanel (s.filterPanels[7], value != 3);
            return;
        case 273:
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
            return;
        case 277:
            patternEditor.setTracksOrder (value == 1);
            return;
        case 278:
            for (int i = 0; i < 4; ++i)
            {
                setBaseFrame (s.viewButtons[(size_t) i], i == value ? 2 : 0);
                showPanel (s.viewPanels[(size_t) i], i == value);
            }
            return;
        case 280:
            sequencerMode = value;
            if (! sequencerRunning || sequencerMode == 0)
                requestSelectedPattern();
            showPatternSelectorMode();
            return;
        case 281:
            patternFollow = on;
            if (on)
                followPlayingPattern();
            return;
        case 282: case 283:
            showBusSelection (index - 282);
            return;
        case 284:
        {
            if (s.stripInstrumentName != nullptr && s.stripInstrumentName->getFrame() != value)
                s.stripInstrumentName->setFrame (value);
            for (int i = 0; i < numInstruments; ++i)
            {
                showPanel (instrumentControls[(size_t) i].stripPanel, i == value);
                setBaseFrame (instrumentControls[(size_t) i].stripSelect, i == value ? 2 : 0);
            }
            if (s.instrumentPresetName != nullptr && manager != nullptr)
                if (auto* name = manager->getParameter (600 + value))
                    s.instrumentPresetName->setText (name->getText());
            if (shownBrowserType >= 4 && shownBrowserType <= 10 && shownBrowserType != value + 4
                && juce::isPositiveAndBelow (value, numInstruments))
                browserAction (value + 4, 4);
            return;
        }
        case 285:
            for (int i = 0; i < numInstruments; ++i)
                setBaseFrame (instrumentControls[(size_t) i].drumMapSelect, i == value ? 2 : 0);
            return;
        case 286:
            showCurrentPattern();
            if (! sequencerRunning || sequencerMode == 0)
                requestSelectedPattern();
            return;
        case 287:
            for (int i = 0; i < 3; ++i)
                showPanel (s.editModePanels[(size_t) i], i == value);
            if (juce::isPositiveAndBelow (value, 3))
                setToggle (s.editModes[(size_t) value], true);
            sequencer->setTapRecording (value == 1);
            return;
        case 288:
            for (int i = 0; i < 3; ++i)
                showPanel (s.attributePanels[(size_t) i], i == value);
            return;
        case 289:
            if (juce::isPositiveAndBelow (value, 2))
                setToggle (s.drawVelocity[(size_t) value], true);
            return;
        case 290:
            if (juce::isPositiveAndBelow (value, 5))
                setToggle (s.drawArticulation[(size_t) value], true);
            return;
        case 291:
            if (s.bus1SetupPanel != nullptr)
            {
                if (on)
                    s.bus1SetupPanel->toFront (false);
                showPanel (s.bus1SetupPanel, on);
            }
            showBusSelection (0);
            updateBusSlotLights (0);
            return;
        case 292:
            if (auto* learn = s.drumMapLearn)
            {
                if (on)
                {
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
            return;
        case 293:
            drumMap.lowOctave.setText (getLowOctaveText (value), juce::dontSendNotification);
            drumMap.highOctave.setText (getHighOctaveText (value), juce::dontSendNotification);
            refreshDrumMapKeys();
            return;
        case 294: case 295: case 296: case 297:
            setParameter (278, index - 294);
            return;
        case 334:
            if (on)
                showExportOverlay();
            return;
        case 335:
            if (on)
                browserAction (3, 8);
            return;
        case 336: case 337:
            if (on)
                browserAction (3, index == 336 ? PresetNameDisplay::actionPrevious : PresetNameDisplay::actionNext);
            return;
        default:
            break;
    }

    if (index >= 299 && index <= 310)
    {
        if (on)
            selectPattern (shownBank * 12 + (index - 299));
        return;
    }

    if (index >= 311 && index <= 314)
    {
        if (on && (! sequencerRunning || sequencerMode == 0 || ! patternFollow) && shownBank != index - 311)
        {
            shownBank = index - 311;
            updatePatternSelectorLights();
        }
        return;
    }

    if (index >= 344 && index <= 350)
    {
        setToggle (s.randomizeSteps[(size_t) (index - 344)], on);
        return;
    }

    if (index == 342 || index == 343)
    {
        // The randomizer stepped through its history.
        updatePatternToolStates();
        return;
    }

    if (index >= 351 && index <= 357)
    {
        if (on)
            setParameter (284, index - 351);
        return;
    }

    if (index >= 358 && index <= 364)
    {
        if (on)
            setParameter (285, index - 358);
        return;
    }

    if (index >= 600 && index <= 606)
    {
        if (index == 600 + getIntValue (284) && s.instrumentPresetName != nullptr)
            s.instrumentPresetName->setText (parameter->getText());
        return;
    }

    if (const int effect = effectOfActiveParameter (index); effect >= 0)
    {
        updateSlotActiveButtons (effect);
        return;
    }

    BasePluginEditor::handleParameterChange (parameter);
}

//==============================================================================
void DrumMachineEditor::requestSelectedPattern()
{
    const int selected = getIntValue (286);

    if (PatternBank::isValidIndex (selected))
        sequencer->requestPattern (selected);
}

Pattern* DrumMachineEditor::getSelectedPattern()
{
    // "Selected Pattern" reaches past the bank's 48 slots: such a value selects nothing.
    const int selected = getIntValue (286, -1);
    return PatternBank::isValidIndex (selected) ? &drumEngine->getPatternBank().pattern (selected) : nullptr;
}

void DrumMachineEditor::selectPattern (int a)
{
    if (! intSeqShown)
        return;

    if ((! sequencerRunning || sequencerMode == 0) && PatternBank::isValidIndex (a))
        sequencer->requestPattern (a);

    if (sequencerMode == 1 && patternFollow)
        return;

    if (PatternBank::isValidIndex (a))
        setParameter (286, a);

    updatePatternSelectorLights();
}

void DrumMachineEditor::followPlayingPattern()
{
    if (! intSeqShown || sequencerMode != 1 || ! patternFollow)
        return;

    const int current = sequencer->getCurrentPattern();

    if (! PatternBank::isValidIndex (current))
        return;

    setParameter (286, current);
    shownBank = current / 12;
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

    shownBank = juce::jlimit (0, 3, getIntValue (286) / 12);
    updatePatternSelectorLights();
}

void DrumMachineEditor::updatePatternSelectorLights()
{
    if (! intSeqShown)
        return;

    auto& s = skinControls;
    const int selected = getIntValue (286);
    const int current = sequencer->getCurrentPattern();
    const bool host = sequencerMode == 1;
    auto& patterns = host ? s.hostPatterns : s.livePatterns;
    auto& banks = host ? s.hostBanks : s.liveBanks;

    for (int i = 0; i < 12; ++i)
    {
        int frame = 0;
        if (current / 12 == shownBank && current % 12 == i)
            frame = 2;
        else if (selected != current && selected / 12 == shownBank && selected % 12 == i)
            frame = 4;
        setBaseFrame (patterns[(size_t) i], frame);
    }

    for (int k = 0; k < 4; ++k)
        setBaseFrame (banks[(size_t) k], current / 12 == k ? 2 : (shownBank == k ? 4 : 0));
}

void DrumMachineEditor::showCurrentPattern()
{
    if (! intSeqShown)
        return;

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

    patternEditor.updateContentSize();
    auto* pattern = getSelectedPattern();

    if (pattern == nullptr)
        return;

    if (auto* name = manager->getParameter (315))
        name->setText (pattern->name, true);

    const int values[] = { pattern->rate.load(), pattern->modifier.load(), pattern->shuffle.load(), pattern->length.load(),
                           pattern->normalVelocity.load(), pattern->accentedVelocity.load(), pattern->globalAccentBoost.load(),
                           pattern->graceDelay.load(), pattern->graceVolume.load(), pattern->startVolume.load(), pattern->endVolume.load() };
    const int indices[] = { 316, 317, 318, 319, 320, 321, 322, 323, 324, 325, 326 };

    for (int i = 0; i < 11; ++i)
        setParameter (indices[i], values[i]);
}

void DrumMachineEditor::refreshDrumMapKeys()
{
    const int first = getIntValue (293);
    auto& map = drumEngine->getDrumMap();

    for (int j = 0; j < drumEngine->getNumDrumMapKeys(); ++j)
    {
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

    for (int p = 0; p < 5; ++p)
    {
        const int t = getChainDigit (bus, p);

        if (auto* panel = skinControls.effectPanels[(size_t) t])
            panel->setTopLeftPosition (b.effectPosition);

        if (auto* alt = skinControls.effectPanelsAlt[(size_t) t])
        {
            if (b.panelAlt != nullptr && alt->getParentComponent() != b.panelAlt)
                b.panelAlt->addChildComponent (alt);

            alt->setTopLeftPosition (b.effectPositionAlt);
        }
    }
}

void DrumMachineEditor::showBusSelection (int bus)
{
    auto& b = buses[(size_t) bus];
    const bool setup = bus == 0 && getBoolValue (291);
    const int selected = getIntValue (bus == 0 ? 282 : 283);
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

        if ((int) sel->getValue() != f)
            sel->setValue (f, juce::sendNotificationAsync);

        sel->setEnabled (! setup);
    }

    if (auto* panel = more ? b.panelAlt : b.panel)
    {
        auto& swap = *b.swapButton;
        if (swap.getParentComponent() != panel)
            panel->addChildComponent (swap);

        const auto o = more ? getFxSwapButtonAltOffset() : getFxSwapButtonOffset();
        auto* sel = more ? b.selectorAlt : b.selector;
        const float w = sel != nullptr ? (float) sel->getWidth() : 0.0f;
        const float g = juce::jmax (0.01f, getInstanceScale().getScale());
        const int x = (int) ((float) juce::roundToInt (w * 0.2f * (float) f + o.x * g) * (1.0f / g));
        const int y = (int) ((float) juce::roundToInt (o.y * g) * (1.0f / g));
        swap.setTopLeftPosition (x, y);
        swap.setVisible (true);
        swap.toFront (false);
    }

    updateBusSlotLights (bus);
}

void DrumMachineEditor::updateBusSlotLights (int bus)
{
    auto& s = skinControls;

    if (s.insertTypeLight == nullptr || s.insertTypeDark == nullptr)
        return;

    auto& b = buses[(size_t) bus];
    const bool setup = bus == 0 && getBoolValue (291);
    const int selected = getIntValue (bus == 0 ? 282 : 283);

    for (int p = 0; p < 5; ++p)
    {
        const int t = getChainDigit (bus, p);
        const auto& strip = (t == selected && ! setup) ? s.insertTypeLight->strip : s.insertTypeDark->strip;

        for (auto* light : { b.type[(size_t) p], b.typeAlt[(size_t) p] })
        {
            if (light == nullptr)
                continue;

            if (light->strip.setImage (strip.image, strip.numFrames))
                light->stripChanged();

            light->setFrame (t);
            light->repaint();
        }

        updateSlotActiveButtons (t);
    }
}

void DrumMachineEditor::updateSlotActiveButtons (int effect)
{
    if (! juce::isPositiveAndBelow (effect, numEffects) || manager == nullptr)
        return;

    int bus = 1;
    for (int p = 0; p < 5; ++p)
        if (getChainDigit (0, p) == effect)
            bus = 0;

    int position = 0;
    for (int p = 0; p < 5; ++p)
        if (getChainDigit (bus, p) == effect)
            position = p;

    const bool active = getBoolValue (effectActiveParameters[effect]);
    setToggle (buses[(size_t) bus].active[(size_t) position], active);
    setToggle (buses[(size_t) bus].activeAlt[(size_t) position], active);
}

void DrumMachineEditor::showExportOverlay()
{
    exportShown = true;
    patternEditorDrag.showExportOverlay();
}

bool DrumMachineEditor::escapePressed()
{
    if (! exportShown)
        return false;

    hideExportOverlay();
    return true;
}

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
    reloadPatternSettings();
    patternEditor.repaint();

    // A stopped sequencer goes to the first pattern that came in.
    if (! sequencerRunning && PatternBank::isValidIndex (first))
        selectPattern (first);

    updatePatternSelectorLights();
}

void DrumMachineEditor::patternImportFailed (const juce::String& message)
{
    patternAlert.reset (K48::AlertWindow::showMessageBox (this, "Pattern Import",
                                                          message + "\nNo pattern slot was changed by this file."));
}
