#include "drum_editor/DrumMachineEditor.h"

#include "frame/DrumMachine.h"
#include "parameters/DrumMachineParameterManager.h"
#include "parameters/NoteNames.h"
#include "widgets/ImgAnim.h"
#include "widgets/ImgButton.h"
#include "widgets/ImgKnob.h"
#include "widgets/ImgSwitch.h"
#include "widgets/NumericDisplay.h"
#include "widgets/Panel.h"
#include "widgets/Skin.h"

namespace
{
const juce::StringArray& effectNames()
{
    static const juce::StringArray names { "Distortion", "EQ 1", "EQ 2", "Delay", "Reverb",
                                           "Chorus", "Bit Crusher", "Dynamics 1", "Dynamics 2", "Filter" };
    return names;
}

void setStateFramesAndTooltip (ImgButton* button, const juce::String& tooltip)
{
    if (button == nullptr)
        return;

    button->useStateFrames();
    button->setTooltip (tooltip);
}

// The bounds of a component in another's coordinates (both in one tree).
juce::Rectangle<int> boundsIn (juce::Component& c, juce::Component& target)
{
    return target.getLocalArea (c.getParentComponent(), c.getBounds());
}
} // namespace

//==============================================================================
Panel* DrumMachineEditor::findSkinPanel (Skin& skin, const juce::String& name) { return dynamic_cast<Panel*> (skin.findComponent (name)); }
NumericDisplay* DrumMachineEditor::findSkinNumericDisplay (Skin& skin, const juce::String& name) { return dynamic_cast<NumericDisplay*> (skin.findComponent (name)); }
ImgKnob* DrumMachineEditor::findSkinKnob (Skin& skin, const juce::String& name) { return dynamic_cast<ImgKnob*> (skin.findComponent (name)); }
ImgSwitch* DrumMachineEditor::findSkinSwitch (Skin& skin, const juce::String& name) { return dynamic_cast<ImgSwitch*> (skin.findComponent (name)); }
ImgAnim* DrumMachineEditor::findSkinImgAnim (Skin& skin, const juce::String& name) { return dynamic_cast<ImgAnim*> (skin.findComponent (name)); }
ImgButton* DrumMachineEditor::findSkinImgButton (Skin& skin, const juce::String& name) { return dynamic_cast<ImgButton*> (skin.findComponent (name)); }
PresetNameDisplay* DrumMachineEditor::findSkinPresetNameDisplay (Skin& skin, const juce::String& name) { return dynamic_cast<PresetNameDisplay*> (skin.findComponent (name)); }

template <size_t N>
void DrumMachineEditor::findSkinPanels (Skin& skin, std::array<Panel*, N>& out, const juce::StringArray& names)
{
    for (size_t i = 0; i < N; ++i)
        out[i] = (int) i < names.size() ? findSkinPanel (skin, names[(int) i]) : nullptr;
}

template <size_t N>
void DrumMachineEditor::findSkinImgButtons (Skin& skin, std::array<ImgButton*, N>& out, const juce::StringArray& names)
{
    for (size_t i = 0; i < N; ++i)
        out[i] = (int) i < names.size() ? findSkinImgButton (skin, names[(int) i]) : nullptr;
}

//==============================================================================
void DrumMachineEditor::clearSkinPointers()
{
    skinControls = SkinControls();

    for (auto& ic : instrumentControls)
        ic = InstrumentControls();

    for (auto& bus : buses)
    {
        bus.panel = bus.panelAlt = nullptr;
        bus.more = nullptr;
        bus.type.fill (nullptr);
        bus.typeAlt.fill (nullptr);
        bus.active.fill (nullptr);
        bus.activeAlt.fill (nullptr);
        for (auto& s : bus.slotVU) s.fill (nullptr);
        for (auto& s : bus.slotVUAlt) s.fill (nullptr);
        bus.selector = bus.selectorAlt = nullptr;
        bus.meters[0].clearLights();
        bus.meters[1].clearLights();
        bus.dragging = false;
        bus.draggedEffect = -1;
    }

    for (auto& band : bands)
    {
        band.solo = nullptr;
        band.meter.clearLights();
    }

    stripMeter.clearLights();
    stripBusMeter.clearLights();
    masterMeters[0].clearLights();
    masterMeters[1].clearLights();
    drumMap.keys.clearQuick();
}

void DrumMachineEditor::detachCodeBuiltParts()
{
    auto detach = [] (juce::Component& c)
    {
        if (auto* parent = c.getParentComponent())
            parent->removeChildComponent (&c);
    };

    for (auto& bus : buses)
        if (bus.swapButton != nullptr)
            detach (*bus.swapButton);

    for (auto* label : drumMap.labels)
        detach (*label);

    detach (drumMap.lowOctave);
    detach (drumMap.highOctave);
    detach (drumMap.octaveDown);
    detach (drumMap.octaveUp);
    detach (closeDrag);
    detachPatternParts();
}

void DrumMachineEditor::detachPatternParts()
{
    auto detach = [] (juce::Component& c)
    {
        if (auto* parent = c.getParentComponent())
            parent->removeChildComponent (&c);
    };

    // The skin's own parts go back where the skin had them (or just leave the zones when
    // that place is gone), so nothing of the skin hangs from a component of ours.
    auto giveBack = [] (juce::Component& zone, juce::Component* home, const juce::Component* keep)
    {
        for (int i = zone.getNumChildComponents(); --i >= 0;)
        {
            auto* child = zone.getChildComponent (i);

            if (child == keep)
                continue;

            const auto area = child->getBounds() + zone.getPosition();
            zone.removeChildComponent (child);

            if (home != nullptr && zone.getParentComponent() == home)
            {
                home->addChildComponent (child);
                child->setBounds (area);
            }
        }
    };

    giveBack (patternEditorDrag, patternEditHome.getComponent(), &patternEditorDrag.getBackground());
    giveBack (patternSelectorDrag, patternButtonsHome.getComponent(), nullptr);
    patternEditorDrag.setDragPanel (nullptr);
    patternEditorDrag.setDragHandles (nullptr, nullptr);
    patternEditHome = nullptr;
    patternButtonsHome = nullptr;

    detach (patternEditorDrag);
    detach (patternSelectorDrag);
    detach (patternEditor);

    for (auto& knob : patternEditor.randomizerKnobs)
        if (knob != nullptr)
            detach (*knob);

    for (auto& pad : patternEditor.tapButtons)
        if (pad != nullptr)
            detach (*pad);
}

//==============================================================================
void DrumMachineEditor::placePatternParts()
{
    auto& s = skinControls;

    patternEditor.placeInSkin (s.patternEditorPlaceholder, s.patternEditorTracksPlaceholder, s.randomizeAmountsPlaceholder,
                               s.tapButtonsPlaceholder, getPlaceholderGridColumns());

    // The placeholder paints the well the grid sits in: it stays as the view's backdrop.
    if (s.patternEditorPlaceholder != nullptr && patternEditor.getParentComponent() == s.patternEditorPlaceholder->getParentComponent())
    {
        s.patternEditorPlaceholder->setInterceptsMouseClicks (false, false);
        s.patternEditorPlaceholder->setVisible (true);
    }

    auto* bottom = s.internalBottomPanel;

    if (bottom == nullptr)
        return;

    // Drops on the pattern buttons and between them reach the selector zone: it is their parent.
    if (s.patternDragPlaceholder != nullptr)
    {
        patternSelectorDrag.setBounds (boundsIn (*s.patternDragPlaceholder, *bottom));
        bottom->addAndMakeVisible (patternSelectorDrag);

        for (auto* buttons : { &s.livePatterns, &s.hostPatterns })
        {
            for (auto* b : *buttons)
            {
                if (b == nullptr)
                    continue;

                if (patternButtonsHome == nullptr)
                    patternButtonsHome = b->getParentComponent();

                const auto area = boundsIn (*b, patternSelectorDrag);
                patternSelectorDrag.addChildComponent (b);
                b->setBounds (area);
            }
        }

        patternSelectorDrag.toFront (false);
    }

    // Drops anywhere on the pattern-edit panel reach the editor zone: it is the panel's parent,
    // and the export overlay's panel lies in it above the dimmed panel.
    if (s.patternEditPanel != nullptr)
    {
        const auto area = boundsIn (*s.patternEditPanel, *bottom);
        patternEditHome = s.patternEditPanel->getParentComponent();
        patternEditorDrag.setBounds (area);
        bottom->addAndMakeVisible (patternEditorDrag);

        const auto panelArea = boundsIn (*s.patternEditPanel, patternEditorDrag);
        patternEditorDrag.addAndMakeVisible (s.patternEditPanel);
        s.patternEditPanel->setBounds (panelArea);

        if (s.seqDragPanel != nullptr)
        {
            const auto dragArea = boundsIn (*s.seqDragPanel, patternEditorDrag);
            patternEditorDrag.addChildComponent (s.seqDragPanel);
            s.seqDragPanel->setBounds (dragArea);
        }

        patternEditorDrag.setDragPanel (s.seqDragPanel);
        patternEditorDrag.setDragHandles (s.seqDragMidi, s.seqDragPattern);
        patternEditorDrag.setDropArea (panelArea);
        patternEditorDrag.toFront (false);
    }
}

void DrumMachineEditor::skinLoadStarting()
{
    // The old skin's components go with its root: nothing of ours may hang from them.
    detachCodeBuiltParts();
    clearSkinPointers();
}

//==============================================================================
void DrumMachineEditor::skinLoaded (Skin& skin, const juce::String&, const juce::String&)
{
    detachCodeBuiltParts();
    clearSkinPointers();

    auto& s = skinControls;
    const float scale = getInstanceScale().getScale();

    // Bottom panels.
    s.internalBottomPanel = findSkinPanel (skin, "Internal Bottom Panel");
    s.externalBottomPanel = findSkinPanel (skin, "External Bottom Panel");
    internalBottom = s.internalBottomPanel != nullptr ? boundsIn (*s.internalBottomPanel, *this).getBottom() : 0;
    externalBottom = s.externalBottomPanel != nullptr ? boundsIn (*s.externalBottomPanel, *this).getBottom() : 0;

    // Preset bar.
    s.drumKitSave = findSkinImgButton (skin, "Drum Kit Save");
    if (s.drumKitSave != nullptr)
        s.drumKitSave->addListener (static_cast<juce::Button::Listener*> (this));

    s.drumKitPreset = findSkinPresetNameDisplay (skin, "Drum Kit Preset");
    s.patternName = findSkinPresetNameDisplay (skin, "Pattern Name");
    s.masterBusPresetName = findSkinPresetNameDisplay (skin, "Master Bus Preset Name");
    s.instrumentPresetName = findSkinPresetNameDisplay (skin, "Instrument Preset Name");

    for (auto* d : { s.drumKitPreset, s.patternName })
        if (d != nullptr) { d->addListener (static_cast<PresetNameDisplay::Listener*> (this)); d->enableActions (48); }

    for (auto* d : { s.masterBusPresetName, s.instrumentPresetName })
        if (d != nullptr) { d->addListener (static_cast<PresetNameDisplay::Listener*> (this)); d->enableActions (63); }

    if (auto* sceneName = findSkinPresetNameDisplay (skin, "PresetName"))
        sceneName->addListener (static_cast<PresetNameDisplay::Listener*> (this));

    // Views and effect sub-views.
    findSkinImgButtons (skin, s.viewButtons, { "Select Synth View", "Select Strip View", "Select Triggers View", "Select Master Bus View" });
    findSkinPanels (skin, s.viewPanels, { "Synthesis Panel", "StripPanel", "Triggers Panel", "Master Bus Panel" });
    findSkinPanels (skin, s.delayPanels, { "Delay Free Panel", "Delay Sync Panel", "Delay Free Panel Alt", "Delay Sync Panel Alt" });
    findSkinPanels (skin, s.dyn1Panels, { "Compressor 1 Panel", "VCA 1 Panel", "Compressor 1 Panel Alt", "VCA 1 Panel Alt" });
    findSkinPanels (skin, s.dyn2Panels, { "Compressor 2 Panel", "VCA 2 Panel", "Compressor 2 Panel Alt", "VCA 2 Panel Alt" });
    findSkinPanels (skin, s.filterPanels, { "Filter LFO Panel", "Filter ENV Panel", "Filter LFO Time Panel", "Filter LFO Sync Panel",
                                            "Filter LFO Panel Alt", "Filter ENV Panel Alt", "Filter LFO Time Panel Alt", "Filter LFO Sync Panel Alt" });
    s.insertTypeLight = findSkinImgAnim (skin, "Insert Type Light");
    s.insertTypeDark = findSkinImgAnim (skin, "Insert Type Dark");
    for (auto* a : { s.insertTypeLight, s.insertTypeDark })
        if (a != nullptr)
            a->setVisible (false);

    // Strip.
    s.stripInstrumentActivity = findSkinImgAnim (skin, "Strip Instrument Activity");
    s.stripInstrumentName = findSkinImgAnim (skin, "Strip Instrument Name");
    s.filterEQCopy = findSkinImgButton (skin, "Strip FilterEQ Copy");
    s.filterEQPaste = findSkinImgButton (skin, "Strip FilterEQ Paste");
    s.compressorCopy = findSkinImgButton (skin, "Strip Compressor Copy");
    s.compressorPaste = findSkinImgButton (skin, "Strip Compressor Paste");
    setStateFramesAndTooltip (s.filterEQCopy, "Copy Filter/EQ Parameters");
    setStateFramesAndTooltip (s.filterEQPaste, "Paste Filter/EQ Parameters");
    setStateFramesAndTooltip (s.compressorCopy, "Copy Compressor Parameters");
    setStateFramesAndTooltip (s.compressorPaste, "Paste Compressor Parameters");
    if (s.filterEQCopy != nullptr) s.filterEQCopy->onClick = [this] { stripCopy (filterEQClipboard, { 88, 102 }); filterEQCopied = true; };
    if (s.filterEQPaste != nullptr) s.filterEQPaste->onClick = [this] { stripPaste (filterEQClipboard, filterEQCopied, { 88, 102 }); };
    if (s.compressorCopy != nullptr) s.compressorCopy->onClick = [this] { stripCopy (compressorClipboard, { 102, 109 }); compressorCopied = true; };
    if (s.compressorPaste != nullptr) s.compressorPaste->onClick = [this] { stripPaste (compressorClipboard, compressorCopied, { 102, 109 }); };
    s.stripBusSlot = findSkinNumericDisplay (skin, "Strip Bus Slot");
    for (int t = 0; t < 3; ++t)
        s.triggerBusSlots[(size_t) t] = findSkinNumericDisplay (skin, "Trigger " + juce::String (t + 1) + " Bus Slot");

    // Instruments.
    for (int i = 0; i < numInstruments; ++i)
    {
        const auto code = DrumMachine::getInstrumentCode (i);
        auto& ic = instrumentControls[(size_t) i];
        ic.level = findSkinKnob (skin, code + " Level");

        if (ic.level != nullptr && manager != nullptr && ic.level->getParameter() == nullptr)
            if (auto* p = manager->getParameterByName (code + " Level"))
                ic.level->addParameter (p);

        ic.solo = { findSkinImgAnim (skin, code + " Solo"), findSkinImgAnim (skin, "Strip " + code + " Solo"), findSkinImgAnim (skin, "Strip " + code + " Solo Alt") };
        ic.mute = { findSkinImgAnim (skin, code + " Mute"), findSkinImgAnim (skin, "Strip " + code + " Mute"), findSkinImgAnim (skin, "Strip " + code + " Mute Alt") };
        ic.activity = findSkinImgAnim (skin, code + " Activity");
        ic.stripActivity = findSkinImgAnim (skin, "Strip " + code + " Activity Alt");
        ic.stripPanel = findSkinPanel (skin, code + " Strip Panel");
        ic.stripSelect = findSkinImgButton (skin, code + " Strip Select");
        ic.drumMapSelect = findSkinImgButton (skin, "Drum Map " + code + " Select");
    }

    // Effect panels.
    for (int e = 0; e < numEffects; ++e)
    {
        s.effectPanels[(size_t) e] = findSkinPanel (skin, effectNames()[e] + " Panel");
        s.effectPanelsAlt[(size_t) e] = findSkinPanel (skin, effectNames()[e] + " Panel Alt");
    }

    // Buses.
    for (int b = 0; b < 2; ++b)
    {
        auto& bus = buses[(size_t) b];
        const auto name = "Bus " + juce::String (b + 1);
        bus.panel = findSkinPanel (skin, name + " Panel");
        bus.panelAlt = findSkinPanel (skin, name + " Panel Alt");
        bus.more = findSkinImgButton (skin, name + " More");
        if (bus.more != nullptr)
            bus.more->addListener (static_cast<juce::Button::Listener*> (this));

        for (int p = 0; p < 5; ++p)
        {
            const auto slot = name + " Slot " + juce::String (p + 1);
            bus.type[(size_t) p] = findSkinImgAnim (skin, slot + " Type");
            bus.typeAlt[(size_t) p] = findSkinImgAnim (skin, slot + " Type Alt");
            bus.active[(size_t) p] = findSkinImgButton (skin, slot + " Active");
            bus.activeAlt[(size_t) p] = findSkinImgButton (skin, slot + " Active Alt");
            bus.slotVU[(size_t) p] = { findSkinImgAnim (skin, slot + " VU L"), findSkinImgAnim (skin, slot + " VU R") };
            bus.slotVUAlt[(size_t) p] = { findSkinImgAnim (skin, slot + " VU L Alt"), findSkinImgAnim (skin, slot + " VU R Alt") };

            for (auto* a : { bus.active[(size_t) p], bus.activeAlt[(size_t) p] })
                if (a != nullptr)
                    a->addListener (static_cast<juce::Button::Listener*> (this));

            for (auto* c : { bus.type[(size_t) p], bus.typeAlt[(size_t) p], bus.slotVU[(size_t) p][0], bus.slotVU[(size_t) p][1],
                             bus.slotVUAlt[(size_t) p][0], bus.slotVUAlt[(size_t) p][1] })
                if (c != nullptr)
                    c->setInterceptsMouseClicks (false, false);
        }

        bus.selector = findSkinSwitch (skin, name + " Selector");
        bus.selectorAlt = findSkinSwitch (skin, name + " Selector Alt");

        for (auto* sel : { bus.selector, bus.selectorAlt })
        {
            if (sel != nullptr)
            {
                sel->setRange (0.0, 4.0, 1.0);
                sel->addListener (static_cast<juce::Slider::Listener*> (this));
            }
        }

        for (int c = 0; c < 2; ++c)
        {
            juce::Array<ImgAnim*> lights;
            for (int l = 1; l <= 5; ++l)
                lights.add (findSkinImgAnim (skin, name + " VU Led " + juce::String (l) + (c == 0 ? "L" : "R")));
            bus.meters[c].setLights (lights);
        }

        const auto bounds = getFxSwapButtonBounds() * scale;
        bus.swapButton->setBounds (bounds.toNearestInt());

        const int firstEffect = b == 0 ? 0 : 5;
        if (auto* p = s.effectPanels[(size_t) firstEffect])
            bus.effectPosition = p->getPosition();
        if (auto* p = s.effectPanelsAlt[(size_t) firstEffect])
            bus.effectPositionAlt = p->getPosition();
    }

    s.bus1Config = findSkinImgButton (skin, "Bus 1 Config");
    s.bus1SetupPanel = findSkinPanel (skin, "Bus 1 Setup Panel");

    // Meters.
    {
        juce::Array<ImgAnim*> strip, stripBus, masterL, masterR;
        for (int l = 1; l <= 6; ++l)
        {
            strip.add (findSkinImgAnim (skin, "Strip VU Led " + juce::String (l)));
            stripBus.add (findSkinImgAnim (skin, "Strip Bus VU Led " + juce::String (l)));
        }
        for (int l = 1; l <= 7; ++l)
        {
            masterL.add (findSkinImgAnim (skin, "Master VU Led " + juce::String (l) + "L"));
            masterR.add (findSkinImgAnim (skin, "Master VU Led " + juce::String (l) + "R"));
        }
        stripMeter.setLights (strip);
        stripBusMeter.setLights (stripBus);
        masterMeters[0].setLights (masterL);
        masterMeters[1].setLights (masterR);

        for (int band = 0; band < 3; ++band)
        {
            juce::Array<ImgAnim*> lights;
            for (int l = 7; l >= 1; --l)
                lights.add (findSkinImgAnim (skin, "Band " + juce::String (band + 1) + " Reduction Led " + juce::String (l)));
            bands[(size_t) band].meter.setLights (lights);
            bands[(size_t) band].solo = findSkinImgAnim (skin, "Band " + juce::String (band + 1) + " Solo");
        }
    }

    // Drum-map keyboard.
    s.notes = findSkinPanel (skin, "Notes");
    const int numKeys = drumEngine->getNumDrumMapKeys();

    for (int j = 0; j < numKeys; ++j)
    {
        auto* key = findSkinImgButton (skin, "Note_" + NoteNames::noteNumberToName (j).removeCharacters ("-"));
        drumMap.keys.add (key);

        if (key != nullptr)
            key->addListener (static_cast<juce::Button::Listener*> (this));
    }

    if (s.notes != nullptr)
    {
        for (int j = 0; j < numKeys && j < drumMap.labels.size(); ++j)
        {
            auto* label = drumMap.labels[j];
            auto* key = drumMap.keys[j];

            if (key == nullptr)
                continue;

            const auto kb = boundsIn (*key, *s.notes).toFloat();
            const float h = getKeyLabelHeight() * scale;
            juce::Rectangle<float> area (kb.getX(), kb.getY() + kb.getHeight() - getKeyLabelBottomDistance() * scale, kb.getWidth(), h);
            label->setBounds (area.toNearestInt());
            label->setFont (juce::Font (juce::jmax (6.0f, h * 0.75f), juce::Font::bold));
            label->setColour (juce::Label::textColourId, NoteNames::isNaturalNote (j) ? getNaturalKeyLabelColour() : getSharpKeyLabelColour());
            s.notes->addAndMakeVisible (label);
        }

        if (auto* parent = s.notes->getParentComponent())
        {
            const float h = getKeyLabelHeight();
            auto convert = [this, parent, &s] (juce::Rectangle<float> r)
            {
                return parent->getLocalArea (s.notes, r.toNearestInt());
            };

            const auto low = (juce::Rectangle<float> (0.0f, 0.0f, 40.0f, h) + getLowOctaveLabelOffset()) * scale;
            auto high = (juce::Rectangle<float> (0.0f, 0.0f, 40.0f, h) + getHighOctaveLabelOffset()) * scale;
            high = high.translated ((float) s.notes->getWidth(), 0.0f);
            // The left label ends where the keyboard starts.
            drumMap.lowOctave.setJustificationType (juce::Justification::centredRight);
            drumMap.highOctave.setJustificationType (juce::Justification::centredLeft);
            for (auto* l : { &drumMap.lowOctave, &drumMap.highOctave })
                l->setFont (juce::Font (juce::jmax (6.0f, h * scale * 0.8f), juce::Font::bold));
            drumMap.lowOctave.setBounds (convert (low.translated (-40.0f * scale - 2.0f * scale, 0.0f)));
            drumMap.highOctave.setBounds (convert (high));
            parent->addAndMakeVisible (drumMap.lowOctave);
            parent->addAndMakeVisible (drumMap.highOctave);

            const float side = getOctaveButtonSize() * scale;
            const auto offset = getOctaveButtonOffset();
            const float y = (float) s.notes->getHeight() * 0.5f - side * 0.5f + offset.y;
            juce::Rectangle<float> down (-side - offset.x, y, side, side), up ((float) s.notes->getWidth() + offset.x, y, side, side);
            // The octave labels sit above the buttons so both stay readable.
            drumMap.lowOctave.setBounds (convert ({ -side - offset.x - 44.0f * scale, y - h * scale - 2.0f * scale, side + 44.0f * scale, h * scale }));
            drumMap.highOctave.setBounds (convert ({ (float) s.notes->getWidth() + offset.x, y - h * scale - 2.0f * scale, side + 44.0f * scale, h * scale }));
            drumMap.lowOctave.setJustificationType (juce::Justification::centredRight);
            drumMap.highOctave.setJustificationType (juce::Justification::centredLeft);
            parent->addAndMakeVisible (drumMap.octaveDown);
            parent->addAndMakeVisible (drumMap.octaveUp);
            drumMap.octaveDown.setBounds (convert (down));
            drumMap.octaveUp.setBounds (convert (up));
        }
    }

    s.drumMapRestore = findSkinImgButton (skin, "Drum Map Restore");
    s.drumMapLoad = findSkinImgButton (skin, "Drum Map Load");
    s.drumMapSave = findSkinImgButton (skin, "Drum Map Save");
    s.drumMapLearn = findSkinImgButton (skin, "Drum Map Learn");
    setStateFramesAndTooltip (s.drumMapRestore, "Restore Factory Drum Map");
    setStateFramesAndTooltip (s.drumMapLoad, "Load Drum Map");
    setStateFramesAndTooltip (s.drumMapSave, "Save Drum Map");

    if (s.drumMapRestore != nullptr)
        s.drumMapRestore->onClick = [this]
        {
            drumMap.restoreAlert.reset (new K48::AlertWindow (this, "Restore Drum Map", "Do you want to restore factory drum map?"));
            drumMap.restoreAlert->addButtons (K48::AlertWindow::okCancelList, K48::AlertWindow::cancelId, K48::AlertWindow::okId);
            K48::AlertWindow::showOver (drumMap.restoreAlert.get(), this);
        };
    if (s.drumMapLoad != nullptr)
        s.drumMapLoad->onClick = [this] { drumEngine->getDrumMap().showLoadDialog(); };
    if (s.drumMapSave != nullptr)
        s.drumMapSave->onClick = [this] { drumEngine->getDrumMap().showSaveDialog(); };

    // Pattern tools.
    {
        const juce::StringArray names { "Copy Track", "Paste Track", "Clear Track", "Shift Track Left", "Shift Track Right",
                                        "Shift Pattern Left", "Shift Pattern Right", "Export Pattern", "Save Pattern",
                                        "Prev Pattern", "Next Pattern" };
        const juce::StringArray tips { "Copy Selected Tracks", "Paste Selected Tracks", "Clear Selected Tracks",
                                       "Shift Selected Tracks Left", "Shift Selected Tracks Right", "Shift Pattern Left",
                                       "Shift Pattern Right", "Export Pattern", "Save Pattern", "Select Previous Pattern",
                                       "Select Next Pattern " };
        findSkinImgButtons (skin, s.patternTools, names);
        for (int i = 0; i < names.size(); ++i)
            setStateFramesAndTooltip (s.patternTools[(size_t) i], tips[i]);
    }

    findSkinImgButtons (skin, s.editModes, { "Pattern Draw Mode", "Pattern Tap Mode", "Pattern Randomize Mode" });
    {
        const char* tips[] = { "Draw Mode", "Tap Mode", "Randomize Mode" };
        for (int i = 0; i < 3; ++i)
        {
            if (auto* b = s.editModes[(size_t) i])
            {
                b->setRadioGroupId (1000);
                setStateFramesAndTooltip (b, tips[i]);
                b->onClick = [this, i] { setParameter (287, i); };
            }
        }
    }
    findSkinPanels (skin, s.editModePanels, { "Pattern Draw Mode Panel", "Pattern Tap Mode Panel", "Pattern Randomize Mode Panel" });
    findSkinPanels (skin, s.attributePanels, { "Dynamics Panel", "Flam Panel", "Sub Panel" });

    findSkinImgButtons (skin, s.drawVelocity, { "Pattern Draw Step Normal", "Pattern Draw Step Accent" });
    {
        const char* tips[] = { "Normal Velocity", "Accented Velocity" };
        for (int i = 0; i < 2; ++i)
            if (auto* b = s.drawVelocity[(size_t) i])
            {
                b->setRadioGroupId (2000);
                setStateFramesAndTooltip (b, tips[i]);
                b->onClick = [this, i] { setParameter (289, i); };
            }
    }
    findSkinImgButtons (skin, s.drawArticulation, { "Pattern Draw Step No Articulation", "Pattern Draw Step Flam", "Pattern Draw Step Sub Step 2",
                                                    "Pattern Draw Step Sub Step 3", "Pattern Draw Step Sub Step 4" });
    {
        const char* tips[] = { "No Articulation", "Flam", "Sub Step 2", "Sub Step 3", "Sub Step 4" };
        for (int i = 0; i < 5; ++i)
            if (auto* b = s.drawArticulation[(size_t) i])
            {
                b->setRadioGroupId (3000);
                setStateFramesAndTooltip (b, tips[i]);
                b->onClick = [this, i] { setParameter (290, i); };
            }
    }
    findSkinImgButtons (skin, s.randomizeSteps, { "Randomize Step Normal", "Randomize Step Accent", "Randomize Step No Articulation",
                                                  "Randomize Step Flam", "Randomize Step Sub Step 2", "Randomize Step Sub Step 3",
                                                  "Randomize Step Sub Step 4" });
    {
        const char* tips[] = { "Normal Velocity Allowed", "Accented Velocity Allowed", "No Articulation Allowed", "Flam Allowed",
                               "Sub Step 2 Allowed", "Sub Step 3 Allowed", "Sub Step 4 Allowed" };
        for (int i = 0; i < 7; ++i)
            if (auto* b = s.randomizeSteps[(size_t) i])
            {
                setStateFramesAndTooltip (b, tips[i]);
                // The randomizer keeps the last allowed kind of each group on.
                b->onClick = [this, i]
                {
                    const int index = 344 + i;
                    if (i < 2)
                        patternEditor.randomizer.toggleAllowedVelocity (index);
                    else
                        patternEditor.randomizer.toggleAllowedArticulation (index);

                    // A refused toggle leaves the parameter: the button shows it again.
                    if (manager != nullptr)
                        handleParameterChange (manager->getParameter (index));
                };
            }
    }
    s.randomizePrev = findSkinImgButton (skin, "Randomize Prev");
    s.randomizeNext = findSkinImgButton (skin, "Randomize Next");
    setStateFramesAndTooltip (s.randomizePrev, "Randomize Previous Sequence");
    setStateFramesAndTooltip (s.randomizeNext, "Randomize Next Sequence");

    // Sequencer.
    s.sequencerModeSwitch = findSkinSwitch (skin, "Sequencer Mode");
    s.patternLivePanel = findSkinPanel (skin, "Pattern Live Panel");
    s.patternHostPanel = findSkinPanel (skin, "Pattern Host Panel");
    s.startStop = findSkinImgButton (skin, "Start Stop");
    {
        juce::StringArray live, banks, host, octaves;
        for (int i = 1; i <= 12; ++i)
            live.add ("Select Pattern " + juce::String (i).paddedLeft ('0', 2));
        for (int i = 0; i < 4; ++i)
        {
            banks.add ("Select Bank " + juce::String::charToString ((juce::juce_wchar) ('A' + i)));
            octaves.add ("Select Octave " + juce::String (i));
        }
        for (auto* n : { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" })
            host.add (juce::String ("Select Pattern ") + n);
        findSkinImgButtons (skin, s.livePatterns, live);
        findSkinImgButtons (skin, s.liveBanks, banks);
        findSkinImgButtons (skin, s.hostPatterns, host);
        findSkinImgButtons (skin, s.hostBanks, octaves);
    }

    // Placeholders of the pattern editor's parts.
    s.randomizeAmountsPlaceholder = findSkinPanel (skin, "Randomize Amounts Placeholder");
    s.tapButtonsPlaceholder = findSkinPanel (skin, "Tap Buttons Placeholder");
    s.seqLiveModeSettings = findSkinImgButton (skin, "Seq Live Mode Settings");
    if (s.seqLiveModeSettings != nullptr)
        s.seqLiveModeSettings->onClick = [this] { showHostLinkMenu(); };

    s.seqDragPanel = findSkinPanel (skin, "Seq Drag Panel");
    s.seqDragMidi = findSkinImgAnim (skin, "Seq Drag Midi");
    s.seqDragPattern = findSkinImgAnim (skin, "Seq Drag Pattern");
    s.patternDragPlaceholder = findSkinPanel (skin, "Pattern Drag Placeholder");
    s.patternEditPanel = findSkinPanel (skin, "Pattern Edit Panel");
    s.patternEditorPlaceholder = findSkinPanel (skin, "Pattern Editor Placeholder");
    s.patternEditorTracksPlaceholder = findSkinPanel (skin, "Pattern Editor Tracks Placeholder");

    if (s.seqDragPanel != nullptr)
    {
        s.seqDragPanel->setInterceptsMouseClicks (false, true);
        const int side = juce::roundToInt (scale * 25.0f);
        closeDrag.setEdgeIndent (juce::roundToInt (scale * 5.0f));
        closeDrag.setBounds (s.seqDragPanel->getWidth() - side, 0, side, side);
        s.seqDragPanel->addAndMakeVisible (closeDrag);
    }

    placePatternParts();
    hideExportOverlay();

    // Each bus shows the panel its "More" asks for.
    for (auto& bus : buses)
        if (bus.more != nullptr)
            buttonClicked (bus.more);

    for (auto* b : { buses[0].more, s.bus1Config, buses[1].more })
        if (b != nullptr)
            b->toFront (false);

    // Browsers lie over the bottom panels.
    for (int i = 0; i < numBrowsers; ++i)
    {
        auto* browser = browsers[(size_t) i].get();
        const float inv = 1.0f / juce::jmax (0.01f, scale);

        if (i == 3)
        {
            const int y = s.externalBottomPanel != nullptr ? boundsIn (*s.externalBottomPanel, *this).getY() : 0;
            browser->setBounds (juce::Rectangle<float> (0.0f, (float) juce::jmin (y, 0), (float) getWidth(), (float) juce::jmax (y, 0)).toNearestInt());
        }
        else
        {
            const auto area = s.internalBottomPanel != nullptr ? boundsIn (*s.internalBottomPanel, *this) : juce::Rectangle<int>();
            browser->setBounds (0, area.getY(), getWidth(), juce::jmax (area.getHeight(), 0));
        }

        juce::ignoreUnused (inv);
    }

    refreshDrumMapKeys();

    // The new skin starts in the current state.
    if (manager != nullptr)
        for (int i = 0; i < numInstruments; ++i)
            refreshParameter (manager->getSoloParameterIndex (i));

    for (int index : { 176, 214, 234, 120, 125, 282, 283, 284, 285, 109, 40, 46, 52, 278, 273, 280, 257, 266, 287, 289, 290,
                       288, 344, 345, 346, 347, 348, 349, 350, 293,
                       // and what the first list leaves out
                       281, 291, 292 })
        refreshParameter (index);

    setBaseFrame (s.startStop, sequencerRunning ? 2 : 0);
    patternEditor.setTracksOrder (getIntValue (277) == 1);
    showCurrentPattern();
    updatePatternToolStates();
    updateSlotActiveButtons (0);
    for (int e = 0; e < numEffects; ++e)
        updateSlotActiveButtons (e);
}
