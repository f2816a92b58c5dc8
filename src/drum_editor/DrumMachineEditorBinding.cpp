/*
 * Ties the editor to each skin it loads by looking components up by name and keeping typed
 * pointers, with nullptr for what the skin lacks. skinLoadStarting lets go of the old skin, and
 * skinLoaded then binds the new one area by area, places the editor's own parts in it and ends
 * with replaySkinState, which shows the current parameter values. The labels, octave buttons, drag
 * zones and pattern editor outlive the skins, so they are hung into the skin's panels on loading
 * and must be taken out before its root goes. The bind steps share skinControls, and some
 * placement steps need pointers that earlier steps found.
 */
#include "drum_editor/DrumMachineEditor.h"
#include "drum_editor/DrumEditorParameters.h"
#include "drum_editor/ProductSkinContract.h"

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
namespace PS = ProductSkin;
namespace Params = DrumEditorParameters;

// The bounds of a component in another's coordinates (both in one tree).
juce::Rectangle<int> boundsIn (juce::Component& c, juce::Component& target)
{
    // A component's bounds are relative to its parent, so the parent is the source of the
    // conversion. A child at (10, 5) in a panel that lies at (100, 0) in the target gives (110,
    // 5).
    return target.getLocalArea (c.getParentComponent(), c.getBounds());
}
} // namespace

//==============================================================================
Panel* DrumMachineEditor::findSkinPanel (Skin& skin, const juce::String& name) { return dynamic_cast<Panel*> (skin.findComponent (name)); }
// As in the other finders here, the dynamic_cast turns a component of another type into nullptr,
// so one null check covers both a missing component and one of the wrong kind.
NumericDisplay* DrumMachineEditor::findSkinNumericDisplay (Skin& skin, const juce::String& name) { return dynamic_cast<NumericDisplay*> (skin.findComponent (name)); }
ImgKnob* DrumMachineEditor::findSkinKnob (Skin& skin, const juce::String& name) { return dynamic_cast<ImgKnob*> (skin.findComponent (name)); }
ImgSwitch* DrumMachineEditor::findSkinSwitch (Skin& skin, const juce::String& name) { return dynamic_cast<ImgSwitch*> (skin.findComponent (name)); }
ImgAnim* DrumMachineEditor::findSkinImgAnim (Skin& skin, const juce::String& name) { return dynamic_cast<ImgAnim*> (skin.findComponent (name)); }
ImgButton* DrumMachineEditor::findSkinImgButton (Skin& skin, const juce::String& name) { return dynamic_cast<ImgButton*> (skin.findComponent (name)); }
PresetNameDisplay* DrumMachineEditor::findSkinPresetNameDisplay (Skin& skin, const juce::String& name) { return dynamic_cast<PresetNameDisplay*> (skin.findComponent (name)); }

// Fills the whole array: places beyond the end of the name list become nullptr, so no pointer of
// an earlier skin stays, and names beyond N are ignored.
template <size_t N>
void DrumMachineEditor::findSkinPanels (Skin& skin, std::array<Panel*, N>& out, const juce::StringArray& names)
{
    for (size_t i = 0; i < N; ++i)
        out[i] = (int) i < names.size() ? findSkinPanel (skin, names[(int) i]) : nullptr;
}

// Follows the same rule as findSkinPanels. A missing button leaves a gap and doesn't shift the
// rest, which matters where bindPatternEditing uses the position as a parameter value.
template <size_t N>
void DrumMachineEditor::findSkinImgButtons (Skin& skin, std::array<ImgButton*, N>& out, const juce::StringArray& names)
{
    for (size_t i = 0; i < N; ++i)
        out[i] = (int) i < names.size() ? findSkinImgButton (skin, names[(int) i]) : nullptr;
}

// The editor listens to buttons, sliders and name displays, so the cast states which listener base
// is meant. Clicks arrive in buttonClicked.
void DrumMachineEditor::listenTo (ImgButton* button)
{
    if (button != nullptr)
        button->addListener (static_cast<juce::Button::Listener*> (this));
}

//==============================================================================
void DrumMachineEditor::clearSkinPointers()
{
    // Assigning a fresh object puts each member back to its default, so a pointer added to
    // SkinControls needs no line of its own here.
    skinControls = SkinControls();

    for (auto& ic : instrumentControls)
        ic = InstrumentControls();

    // Buses are reset field by field because swapButton belongs to the editor and has to survive
    // the skin.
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
        // Both arrays decay to pointers to their first meter, so index 0 is left and index 1 is
        // right, in the normal panel and then in the Alt one.
        for (auto* meters : { bus.meters, bus.metersAlt })
        {
            meters[0].clearLights();
            meters[1].clearLights();
        }
        // A chain drag can't go on across skins, since its selector goes with the old one.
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
    // The list only refers to the skin's buttons. If it weren't emptied, bindDrumMap would append
    // the new keys after the old ones and the position of a key would no longer give its note.
    drumMap.keys.clearQuick();
}

// Takes the editor's own components out of the skin's tree. A part without a parent is left alone,
// so the method can run in skinLoadStarting and again in skinLoaded.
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

// Undoes placePatternParts: first the skin's components leave the drag zones, then the zones and
// the pattern editor's parts leave the skin.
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
        // Counts down because each removal shifts the children behind it.
        for (int i = zone.getNumChildComponents(); --i >= 0;)
        {
            auto* child = zone.getChildComponent (i);

            // The component to keep is a child that belongs to the zone itself and not to the
            // skin.
            if (child == keep)
                continue;

            // The child's bounds are relative to the zone, so adding the zone's position gives
            // them in the zone's parent: (5, 5) in a zone at (100, 40) becomes (105, 45).
            const auto area = child->getBounds() + zone.getPosition();
            zone.removeChildComponent (child);

            // The computed area is only right when the zone lies directly in the old home.
            // Otherwise the child is removed and not hung anywhere.
            if (home != nullptr && zone.getParentComponent() == home)
            {
                home->addChildComponent (child);
                child->setBounds (area);
            }
        }
    };

    giveBack (patternEditorDrag, patternEditHome.getComponent(), &patternEditorDrag.getBackground());
    giveBack (patternSelectorDrag, patternButtonsHome.getComponent(), nullptr);
    // The zone would otherwise keep pointers to the drag panel and handles of a skin that is about
    // to go.
    patternEditorDrag.setDragPanel (nullptr);
    patternEditorDrag.setDragHandles (nullptr, nullptr);
    patternEditHome = nullptr;
    patternButtonsHome = nullptr;

    // The zones leave their parent only now, because giveBack compares that parent with the old
    // home.
    detach (patternEditorDrag);
    detach (patternSelectorDrag);
    detach (patternEditor);

    // placeInSkin gets separate placeholders for the knobs and the pads, so taking out the pattern
    // editor alone need not take them along.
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

    // Done before anything is moved, so whatever it places inside the pattern-edit panel goes
    // along when that panel moves into its drag zone below.
    patternEditor.placeInSkin (s.patternEditorPlaceholder, s.patternEditorTracksPlaceholder, s.randomizeAmountsPlaceholder,
                               s.tapButtonsPlaceholder, getPlaceholderGridColumns());

    // The placeholder paints the well the grid sits in: it stays as the view's backdrop.
    if (s.patternEditorPlaceholder != nullptr && patternEditor.getParentComponent() == s.patternEditorPlaceholder->getParentComponent())
    {
        // The backdrop shares a parent with the view, so it must not take clicks meant for the
        // grid.
        s.patternEditorPlaceholder->setInterceptsMouseClicks (false, false);
        s.patternEditorPlaceholder->setVisible (true);
    }

    auto* bottom = s.internalBottomPanel;

    // Both drag zones hang from this panel and are measured in it; a skin without it gets neither.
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

                // The first button found gives the parent for all of them. It must be read before
                // the move, after which the button's parent is the drag zone.
                if (patternButtonsHome == nullptr)
                    patternButtonsHome = b->getParentComponent();

                // Measured while the button still has its old parent, then set again after the
                // move so that the button stays at the same place on screen. addChildComponent
                // leaves its visibility as it was.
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
        // Remembered before the panel is moved, so that detachPatternParts can give the panel back
        // to this parent.
        patternEditHome = s.patternEditPanel->getParentComponent();
        patternEditorDrag.setBounds (area);
        bottom->addAndMakeVisible (patternEditorDrag);

        // The zone has just taken the panel's own bounds, so this area starts at the zone's
        // origin: a panel at (0, 300) and 800 by 200 in the bottom panel becomes (0, 0), 800 by
        // 200.
        const auto panelArea = boundsIn (*s.patternEditPanel, patternEditorDrag);
        patternEditorDrag.addAndMakeVisible (s.patternEditPanel);
        s.patternEditPanel->setBounds (panelArea);

        if (s.seqDragPanel != nullptr)
        {
            // Measured before the move as well. The drag panel is added after the edit panel and
            // so lies above it, and it isn't made visible here.
            const auto dragArea = boundsIn (*s.seqDragPanel, patternEditorDrag);
            patternEditorDrag.addChildComponent (s.seqDragPanel);
            s.seqDragPanel->setBounds (dragArea);
        }

        patternEditorDrag.setDragPanel (s.seqDragPanel);
        patternEditorDrag.setDragHandles (s.seqDragMidi, s.seqDragPattern);
        // The drop area is given in the zone's own coordinates.
        patternEditorDrag.setDropArea (panelArea);
        patternEditorDrag.toFront (false);
    }
}

void DrumMachineEditor::listenToSkinMouse (bool listen)
{
    // Clicks on the skin's lights, selectors and slot buttons reach mouseDown.
    if (auto* root = getGuiRoot())
    {
        // Removed before it is added, so a repeated call can't register the editor twice. The
        // second argument of addMouseListener includes the events of all nested children, which
        // mouseDown relies on.
        root->removeMouseListener (this);
        if (listen)
            root->addMouseListener (this, true);
    }
}

// Has to run while the old skin still exists: the mouse listener comes off its root, the editor's
// parts are taken out and the pointers into it are dropped.
void DrumMachineEditor::skinLoadStarting()
{
    listenToSkinMouse (false);
    // The old skin's components go with its root: nothing of ours may hang from them.
    detachCodeBuiltParts();
    clearSkinPointers();
}

//==============================================================================
void DrumMachineEditor::skinLoaded (Skin& skin, const juce::String&, const juce::String&)
{
    // Does no harm when skinLoadStarting has already done the same, and the binding below relies
    // on it: drumMap.keys has to be empty before keys are added.
    detachCodeBuiltParts();
    clearSkinPointers();
    const float scale = getInstanceScale().getScale();
    listenToSkinMouse (true);

    // Comes before the steps that place things, since placePatternParts and placeBrowsers both
    // need the bottom panels.
    bindBottomPanels (skin);
    bindPresetBar (skin);
    bindViews (skin);
    bindStrip (skin);
    bindInstruments (skin);
    bindBuses (skin, scale);
    bindMeters (skin);
    bindDrumMap (skin, scale);
    bindPatternEditing (skin);
    bindSequencer (skin);
    bindStateButtonTooltips (skin);
    bindPatternParts (skin, scale);
    // From here on the bound pointers are used and no longer collected. replaySkinState stays last
    // so that it finds the widgets bound and the panels laid out.
    showBusLayouts();
    placeBrowsers();
    refreshDrumMapKeys();
    replaySkinState();
}

//==============================================================================
void DrumMachineEditor::bindBottomPanels (Skin& skin)
{
    auto& s = skinControls;
    s.internalBottomPanel = findSkinPanel (skin, "Internal Bottom Panel");
    s.externalBottomPanel = findSkinPanel (skin, "External Bottom Panel");
    // Kept in the editor's coordinates; 0 stands for a panel the skin doesn't have.
    internalBottom = s.internalBottomPanel != nullptr ? boundsIn (*s.internalBottomPanel, *this).getBottom() : 0;
    externalBottom = s.externalBottomPanel != nullptr ? boundsIn (*s.externalBottomPanel, *this).getBottom() : 0;
}

void DrumMachineEditor::bindPresetBar (Skin& skin)
{
    auto& s = skinControls;
    s.drumKitSave = findSkinImgButton (skin, "Drum Kit Save");
    listenTo (s.drumKitSave);

    // Actions of these four displays reach presetNameDisplayAction, which tells the displays apart
    // by these pointers.
    s.drumKitPreset = findSkinPresetNameDisplay (skin, "Drum Kit Preset");
    s.patternName = findSkinPresetNameDisplay (skin, "Pattern Name");
    s.masterBusPresetName = findSkinPresetNameDisplay (skin, "Master Bus Preset Name");
    s.instrumentPresetName = findSkinPresetNameDisplay (skin, "Instrument Preset Name");

    // Kit and pattern names offer Init and Reload; master bus and instrument names all six actions.
    for (auto* d : { s.drumKitPreset, s.patternName })
        if (d != nullptr) { d->addListener (static_cast<PresetNameDisplay::Listener*> (this)); d->enableActions (48); }

    for (auto* d : { s.masterBusPresetName, s.instrumentPresetName })
        if (d != nullptr) { d->addListener (static_cast<PresetNameDisplay::Listener*> (this)); d->enableActions (63); }

    // The scene name ("PresetName") has the editor base as its one listener; its actions come
    // to presetNameDisplayAction from there.
}

void DrumMachineEditor::bindViews (Skin& skin)
{
    auto& s = skinControls;
    // The position in the name list becomes the index in the array, for the buttons and the panels
    // alike.
    findSkinImgButtons (skin, s.viewButtons, PS::viewButtonNames());
    findSkinPanels (skin, s.viewPanels, PS::viewPanelNames());

    // Each effect's two sub-views, then the same in its Alt panel.
    auto subViews = [&skin] (const juce::String& a, const juce::String& b)
    {
        // Indices 0 and 1 are the two sub-views and adding 2 gives the Alt version: delayPanels[3]
        // is "Delay Sync Panel Alt".
        return std::array<Panel*, 4> { findSkinPanel (skin, a), findSkinPanel (skin, b),
                                       findSkinPanel (skin, a + " Alt"), findSkinPanel (skin, b + " Alt") };
    };
    s.delayPanels = subViews ("Delay Free Panel", "Delay Sync Panel");
    s.dyn1Panels = subViews ("Compressor 1 Panel", "VCA 1 Panel");
    s.dyn2Panels = subViews ("Compressor 2 Panel", "VCA 2 Panel");
    const auto mod = subViews ("Filter LFO Panel", "Filter ENV Panel");
    const auto rate = subViews ("Filter LFO Time Panel", "Filter LFO Sync Panel");
    // Regrouped so that the normal panels fill 0 to 3 and the Alt panels 4 to 7, each half holding
    // LFO, ENV, Time and Sync in that order. Index 6 is "Filter LFO Time Panel Alt".
    s.filterPanels = { mod[0], mod[1], rate[0], rate[1], mod[2], mod[3], rate[2], rate[3] };

    // Only their image strips are used: the slot type lights borrow them.
    s.insertTypeLight = findSkinImgAnim (skin, "Insert Type Light");
    s.insertTypeDark = findSkinImgAnim (skin, "Insert Type Dark");
    for (auto* a : { s.insertTypeLight, s.insertTypeDark })
        if (a != nullptr)
            a->setVisible (false);
}

void DrumMachineEditor::bindStrip (Skin& skin)
{
    auto& s = skinControls;
    s.stripInstrumentActivity = findSkinImgAnim (skin, "Strip Instrument Activity");
    s.stripInstrumentName = findSkinImgAnim (skin, "Strip Instrument Name");
    s.filterEQCopy = findSkinImgButton (skin, "Strip FilterEQ Copy");
    s.filterEQPaste = findSkinImgButton (skin, "Strip FilterEQ Paste");
    s.compressorCopy = findSkinImgButton (skin, "Strip Compressor Copy");
    s.compressorPaste = findSkinImgButton (skin, "Strip Compressor Paste");

    // The clipboard and its copied flag belong to the editor and clearSkinPointers doesn't touch
    // them, so a section copied in one skin can be pasted after another has loaded. The flag is
    // raised after the copy, and without it stripPaste does nothing.
    if (s.filterEQCopy != nullptr)
        s.filterEQCopy->onClick = [this] { stripCopy (filterEQClipboard, Params::stripFilterEQ.range()); filterEQCopied = true; };
    if (s.filterEQPaste != nullptr)
        s.filterEQPaste->onClick = [this] { stripPaste (filterEQClipboard, filterEQCopied, Params::stripFilterEQ.range()); };
    // The compressor section has its own clipboard, flag and range, so copying it leaves a copied
    // filter and EQ section intact.
    if (s.compressorCopy != nullptr)
        s.compressorCopy->onClick = [this] { stripCopy (compressorClipboard, Params::stripCompressor.range()); compressorCopied = true; };
    if (s.compressorPaste != nullptr)
        s.compressorPaste->onClick = [this] { stripPaste (compressorClipboard, compressorCopied, Params::stripCompressor.range()); };

    s.stripBusSlot = findSkinNumericDisplay (skin, "Strip Bus Slot");
    // The skin counts triggers from 1 and the array from 0: t of 0 looks for "Trigger 1 Bus Slot".
    for (int t = 0; t < 3; ++t)
        s.triggerBusSlots[(size_t) t] = findSkinNumericDisplay (skin, "Trigger " + juce::String (t + 1) + " Bus Slot");
}

void DrumMachineEditor::bindInstruments (Skin& skin)
{
    for (int i = 0; i < numInstruments; ++i)
    {
        // The instrument's code is the common part of its component names, so a skin connects a
        // widget to an instrument by naming alone.
        const auto code = DrumMachine::getInstrumentCode (i);
        auto& ic = instrumentControls[(size_t) i];
        ic.level = findSkinKnob (skin, code + " Level");

        // Only a knob that has no parameter yet gets one here; a knob already connected is left as
        // it is.
        if (ic.level != nullptr && manager != nullptr && ic.level->getParameter() == nullptr)
            if (auto* p = manager->getParameterByName (code + " Level"))
                ic.level->addParameter (p);

        // The order is main view, strip, then Alt strip. mouseDown searches all three and accepts
        // null entries.
        ic.solo = { findSkinImgAnim (skin, code + " Solo"), findSkinImgAnim (skin, "Strip " + code + " Solo"), findSkinImgAnim (skin, "Strip " + code + " Solo Alt") };
        ic.mute = { findSkinImgAnim (skin, code + " Mute"), findSkinImgAnim (skin, "Strip " + code + " Mute"), findSkinImgAnim (skin, "Strip " + code + " Mute Alt") };
        ic.activity = findSkinImgAnim (skin, code + " Activity");
        ic.stripActivity = findSkinImgAnim (skin, "Strip " + code + " Activity Alt");
        ic.stripPanel = findSkinPanel (skin, code + " Strip Panel");
        ic.stripSelect = findSkinImgButton (skin, code + " Strip Select");
        ic.drumMapSelect = findSkinImgButton (skin, "Drum Map " + code + " Select");
    }
}

void DrumMachineEditor::bindBuses (Skin& skin, float scale)
{
    auto& s = skinControls;

    // The effect panels have to be found before bindBus runs, because it reads where a bus's first
    // effect panel lies.
    for (int e = 0; e < numEffects; ++e)
    {
        s.effectPanels[(size_t) e] = findSkinPanel (skin, PS::effectNames()[e] + " Panel");
        s.effectPanelsAlt[(size_t) e] = findSkinPanel (skin, PS::effectNames()[e] + " Panel Alt");
    }

    for (int b = 0; b < 2; ++b)
        bindBus (skin, b, scale);

    s.bus1Config = findSkinImgButton (skin, "Bus 1 Config");
    s.bus1SetupPanel = findSkinPanel (skin, "Bus 1 Setup Panel");
}

void DrumMachineEditor::bindBus (Skin& skin, int b, float scale)
{
    auto& bus = buses[(size_t) b];
    const auto name = "Bus " + juce::String (b + 1);
    bus.panel = findSkinPanel (skin, name + " Panel");
    bus.panelAlt = findSkinPanel (skin, name + " Panel Alt");
    bus.more = findSkinImgButton (skin, name + " More");
    // Registering alone shows no panel; showBusLayouts applies the button's state once everything
    // is bound.
    listenTo (bus.more);

    for (int p = 0; p < 5; ++p)
    {
        // Slots are numbered from 1 in the skin and from 0 in the arrays, so p of 0 on the second
        // bus is "Bus 2 Slot 1".
        const auto slot = name + " Slot " + juce::String (p + 1);
        bus.type[(size_t) p] = findSkinImgAnim (skin, slot + " Type");
        bus.typeAlt[(size_t) p] = findSkinImgAnim (skin, slot + " Type Alt");
        bus.active[(size_t) p] = findSkinImgButton (skin, slot + " Active");
        bus.activeAlt[(size_t) p] = findSkinImgButton (skin, slot + " Active Alt");
        bus.slotVU[(size_t) p] = { findSkinImgAnim (skin, slot + " VU L"), findSkinImgAnim (skin, slot + " VU R") };
        bus.slotVUAlt[(size_t) p] = { findSkinImgAnim (skin, slot + " VU L Alt"), findSkinImgAnim (skin, slot + " VU R Alt") };
        // The normal and the Alt button both report to buttonClicked, which treats them as the
        // same slot.
        listenTo (bus.active[(size_t) p]);
        listenTo (bus.activeAlt[(size_t) p]);

        // The slot's lights lie over its selector: clicks go through to it.
        for (auto* c : { bus.type[(size_t) p], bus.typeAlt[(size_t) p], bus.slotVU[(size_t) p][0], bus.slotVU[(size_t) p][1],
                         bus.slotVUAlt[(size_t) p][0], bus.slotVUAlt[(size_t) p][1] })
            if (c != nullptr)
                c->setInterceptsMouseClicks (false, false);
    }

    bus.selector = findSkinSwitch (skin, name + " Selector");
    bus.selectorAlt = findSkinSwitch (skin, name + " Selector Alt");

    // A slot name beside the selector, not over it, takes its own clicks: they select the slot.
    for (int p = 0; p < 5; ++p)
        for (auto [light, sel] : { std::pair (bus.type[(size_t) p], bus.selector), std::pair (bus.typeAlt[(size_t) p], bus.selectorAlt) })
            if (light != nullptr && (sel == nullptr || sel->getParentComponent() != light->getParentComponent()
                                     || ! sel->getBounds().intersects (light->getBounds())))
            {
                // Takes back the click-through set above. Bounds can only be compared under one
                // parent, so a name whose parent differs from the selector's counts as lying
                // beside it, and without a selector the names are the way to choose a slot.
                light->setInterceptsMouseClicks (true, false);
                light->setMouseCursor (juce::MouseCursor::PointingHandCursor);
            }

    for (auto* sel : { bus.selector, bus.selectorAlt })
    {
        if (sel != nullptr)
        {
            // The whole values 0 to 4 stand for the five slots. mouseDown relies on this when it
            // multiplies a position by the maximum plus one.
            sel->setRange (0.0, 4.0, 1.0);
            // The listener brings value changes to sliderValueChanged and the end of a drag to
            // sliderDragEnded.
            sel->addListener (static_cast<juce::Slider::Listener*> (this));
        }
    }

    for (int c = 0; c < 2; ++c)
    {
        juce::Array<ImgAnim*> lights, lightsAlt;
        for (int l = 1; l <= 5; ++l)
        {
            // For the second bus, light 3 of the left channel gives "Bus 2 VU Led 3L". Channel 0
            // is left and 1 is right, as in bus.meters.
            const auto light = name + " VU Led " + juce::String (l) + (c == 0 ? "L" : "R");
            lights.add (findSkinImgAnim (skin, light));
            lightsAlt.add (findSkinImgAnim (skin, light + " Alt"));
        }
        bus.meters[c].setLights (lights);
        bus.metersAlt[c].setLights (lightsAlt);   // refused, and left dark, in a skin without them
    }

    // Code-built parts are laid out in design pixels and drawn at the GUI scale.
    getInstanceScale().setScaledBounds (*bus.swapButton, (getFxSwapButtonBounds() * scale).toNearestInt());

    // Where the bus shows its selected effect: where its first effect type lies in the skin.
    const int firstEffect = b == 0 ? 0 : 5;
    // If the skin lacks this panel, the position from before is kept, since clearSkinPointers
    // doesn't reset it.
    if (auto* p = skinControls.effectPanels[(size_t) firstEffect])
        bus.effectPosition = p->getPosition();
    if (auto* p = skinControls.effectPanelsAlt[(size_t) firstEffect])
        bus.effectPositionAlt = p->getPosition();
}

void DrumMachineEditor::bindMeters (Skin& skin)
{
    auto lights = [&skin] (const juce::String& prefix, int first, int last, const juce::String& suffix = {})
    {
        juce::Array<ImgAnim*> found;
        // Counts in the direction the arguments give: 1 and 6 yield lights 1 to 6, while 7 and 1
        // yield 7 down to 1. A light that isn't found goes in as nullptr and keeps the others in
        // their places.
        for (int l = first; first <= last ? l <= last : l >= last; l += first <= last ? 1 : -1)
            found.add (findSkinImgAnim (skin, prefix + juce::String (l) + suffix));
        return found;
    };

    stripMeter.setLights (lights ("Strip VU Led ", 1, 6));
    stripBusMeter.setLights (lights ("Strip Bus VU Led ", 1, 6));
    masterMeters[0].setLights (lights ("Master VU Led ", 1, 7, "L"));
    masterMeters[1].setLights (lights ("Master VU Led ", 1, 7, "R"));

    // A band's reduction meter lights its top light first.
    for (int band = 0; band < 3; ++band)
    {
        const auto name = "Band " + juce::String (band + 1);
        bands[(size_t) band].meter.setLights (lights (name + " Reduction Led ", 7, 1));
        bands[(size_t) band].solo = findSkinImgAnim (skin, name + " Solo");
    }
}

//==============================================================================
void DrumMachineEditor::bindDrumMap (Skin& skin, float scale)
{
    auto& s = skinControls;
    s.notes = findSkinPanel (skin, "Notes");

    // A key missing from the skin keeps its place: key j is always note first + j.
    for (int j = 0; j < drumEngine->getNumDrumMapKeys(); ++j)
    {
        // The key's position serves directly as the note number for the name, whatever first note
        // is set. Hyphens are dropped, so a note name such as C-2 would be looked up as "Note_C2".
        auto* key = findSkinImgButton (skin, "Note_" + NoteNames::noteNumberToName (j).removeCharacters ("-"));
        drumMap.keys.add (key);
        listenTo (key);
    }

    // The labels and octave controls are placed relative to this panel, so without it they stay
    // out of the skin.
    if (s.notes != nullptr)
    {
        placeKeyLabels (scale);
        placeOctaveControls (scale);
    }

    s.drumMapRestore = findSkinImgButton (skin, "Drum Map Restore");
    s.drumMapLoad = findSkinImgButton (skin, "Drum Map Load");
    s.drumMapSave = findSkinImgButton (skin, "Drum Map Save");
    s.drumMapLearn = findSkinImgButton (skin, "Drum Map Learn");

    if (s.drumMapRestore != nullptr)
        s.drumMapRestore->onClick = [this]
        {
            // Nothing is restored yet. The answer comes to alertWindowResult, which recognises the
            // alert by this member and resets the map only on OK.
            drumMap.restoreAlert.reset (new K48::AlertWindow (this, "Restore Drum Map", "Do you want to restore factory drum map?"));
            drumMap.restoreAlert->addButtons (K48::AlertWindow::okCancelList, K48::AlertWindow::cancelId, K48::AlertWindow::okId);
            K48::AlertWindow::showOver (drumMap.restoreAlert.get(), this);
        };
    if (s.drumMapLoad != nullptr)
        s.drumMapLoad->onClick = [this] { drumEngine->getDrumMap().showLoadDialog(); };
    if (s.drumMapSave != nullptr)
        s.drumMapSave->onClick = [this]
        {
            // The editor may be closed before the save dialog answers, so the callback goes
            // through a SafePointer.
            juce::Component::SafePointer<DrumMachineEditor> safe (this);

            drumEngine->getDrumMap().showSaveDialog ([safe] (const juce::String& whyNot)
            {
                // The reason handed to the callback becomes the message text. The alert stays in
                // saveAlert until alertWindowResult releases it.
                if (safe != nullptr)
                    safe->drumMap.saveAlert.reset (K48::AlertWindow::showMessageBox (safe.getComponent(), "Save Drum Map", whyNot));
            });
        };
}

// Needs skinControls.notes, which bindDrumMap has checked before the call. Label j belongs to key
// j, and a missing key leaves its label unplaced.
void DrumMachineEditor::placeKeyLabels (float scale)
{
    auto* notes = skinControls.notes;

    // Stops at the end of the shorter list, so the number of keys and the number of labels may
    // differ.
    for (int j = 0; j < drumMap.keys.size() && j < drumMap.labels.size(); ++j)
    {
        auto* label = drumMap.labels[j];
        auto* key = drumMap.keys[j];

        if (key == nullptr)
            continue;

        // At the key's foot, the key label distance above its bottom.
        const auto kb = boundsIn (*key, *notes).toFloat();
        const float h = getKeyLabelHeight() * scale;
        // The design distances are multiplied by the scale, while the key's bounds are already
        // on-screen sizes. With the key's bottom at 200, a distance of 20 and a scale of 1.5, the
        // label's top lies at 170.
        juce::Rectangle<float> area (kb.getX(), kb.getY() + kb.getHeight() - getKeyLabelBottomDistance() * scale, kb.getWidth(), h);
        label->setBounds (area.toNearestInt());
        // The text takes three quarters of the label's height but is not set below 6: a height of
        // 16 gives 12, and a height of 6 gives 6 instead of 4.5.
        label->setFont (juce::Font (juce::jmax (6.0f, h * 0.75f), juce::Font::bold));
        // The key's position is used as the note number here too, in line with the key names.
        label->setColour (juce::Label::textColourId, NoteNames::isNaturalNote (j) ? getNaturalKeyLabelColour() : getSharpKeyLabelColour());
        notes->addAndMakeVisible (label);
    }
}

void DrumMachineEditor::placeOctaveControls (float scale)
{
    auto* notes = skinControls.notes;
    // The controls lie left and right of the keyboard, so they hang from its parent: as children
    // of the notes panel they would be clipped at its edges.
    auto* parent = notes->getParentComponent();

    if (parent == nullptr)
        return;

    const float h = getKeyLabelHeight();
    // The positions below are worked out in the keyboard's coordinates, where x below 0 is to its
    // left, and are rounded before they are converted to the parent's.
    auto convert = [parent, notes] (juce::Rectangle<float> r) { return parent->getLocalArea (notes, r.toNearestInt()); };

    for (auto* l : { &drumMap.lowOctave, &drumMap.highOctave })
        l->setFont (juce::Font (juce::jmax (6.0f, h * scale * 0.8f), juce::Font::bold));
    parent->addAndMakeVisible (drumMap.lowOctave);
    parent->addAndMakeVisible (drumMap.highOctave);

    // The buttons sit beside the keyboard's middle; the octave labels above them, so both stay
    // readable, each a few pixels clear of the keyboard: a label that ends on the keyboard's
    // edge has its last glyph cut by the keys (which lie above it) once the pixels round.
    const float side = getOctaveButtonSize() * scale;
    const auto offset = getOctaveButtonOffset();
    // Centres the buttons on the keyboard's height: with a height of 100, a side of 20 and no
    // offset, y is 50 - 10 = 40.
    const float y = (float) notes->getHeight() * 0.5f - side * 0.5f + offset.y;
    const float gap = octaveLabelGap * scale, labelWidth = side + 44.0f * scale;
    // With a side of 20 and an x offset of 4, the down button starts at -24 and ends at -4, and
    // the up button starts 4 past the right edge.
    juce::Rectangle<float> down (-side - offset.x, y, side, side), up ((float) notes->getWidth() + offset.x, y, side, side);
    // Each label ends at its gap from the keyboard and extends outwards from there. The
    // justification set below puts the text on that inner end, so a wide label still reads as
    // close to the keys.
    drumMap.lowOctave.setBounds (convert ({ -offset.x - gap - labelWidth, y - h * scale - 2.0f * scale, labelWidth, h * scale }));
    drumMap.highOctave.setBounds (convert ({ (float) notes->getWidth() + offset.x + gap, y - h * scale - 2.0f * scale, labelWidth, h * scale }));
    drumMap.lowOctave.setJustificationType (juce::Justification::centredRight);
    drumMap.highOctave.setJustificationType (juce::Justification::centredLeft);
    parent->addAndMakeVisible (drumMap.octaveDown);
    parent->addAndMakeVisible (drumMap.octaveUp);
    // The buttons go through setScaledBounds because they are drawn at the GUI scale; the labels
    // above take plain bounds, with the scale already in their size and font.
    getInstanceScale().setScaledBounds (drumMap.octaveDown, convert (down));
    getInstanceScale().setScaledBounds (drumMap.octaveUp, convert (up));
}

//==============================================================================
void DrumMachineEditor::bindPatternEditing (Skin& skin)
{
    auto& s = skinControls;
    // Each list's order counts, because the groups below turn a button's position into a value.
    findSkinImgButtons (skin, s.patternTools, PS::patternToolNames());
    findSkinImgButtons (skin, s.editModes, PS::editModeNames());
    findSkinPanels (skin, s.editModePanels, PS::editModePanelNames());
    findSkinPanels (skin, s.attributePanels, PS::attributePanelNames());
    findSkinImgButtons (skin, s.drawVelocity, PS::drawVelocityNames());
    findSkinImgButtons (skin, s.drawArticulation, PS::drawArticulationNames());
    findSkinImgButtons (skin, s.randomizeSteps, PS::randomizeStepNames());
    s.randomizePrev = findSkinImgButton (skin, "Randomize Prev");
    s.randomizeNext = findSkinImgButton (skin, "Randomize Next");

    // Each radio group sets its parameter to the button's position.
    auto choices = [this] (auto& buttons, int radioGroup, int parameter)
    {
        for (int i = 0; i < (int) buttons.size(); ++i)
        {
            if (auto* b = buttons[(size_t) i])
            {
                // Each group has its own id, so pressing a button in one group doesn't switch off
                // a button in another.
                b->setRadioGroupId (radioGroup);
                b->onClick = [this, parameter, i] { setParameter (parameter, i); };
            }
        }
    };
    // The third edit mode button writes 2 to Params::patternEditMode, so the name lists have to
    // stay in the order of the parameter's values.
    choices (s.editModes, 1000, Params::patternEditMode);
    choices (s.drawVelocity, 2000, Params::drawVelocityMode);
    choices (s.drawArticulation, 3000, Params::drawArticulationMode);

    for (int i = 0; i < (int) s.randomizeSteps.size(); ++i)
    {
        if (auto* b = s.randomizeSteps[(size_t) i])
        {
            // The randomizer keeps the last allowed kind of each group on.
            b->onClick = [this, i]
            {
                // The button's position picks the parameter, so the button names and
                // randomizeAllowed must be in the same order. The first numRandomizeVelocities
                // entries are velocities and the rest are articulations.
                const int index = Params::randomizeAllowed[i];
                if (i < Params::numRandomizeVelocities)
                    patternEditor.randomizer.toggleAllowedVelocity (index);
                else
                    patternEditor.randomizer.toggleAllowedArticulation (index);

                // A refused toggle leaves the parameter: the button shows it again.
                if (manager != nullptr)
                    handleParameterChange (manager->getParameter (index));
            };
        }
    }
}

// Has to run before bindPatternParts, whose placePatternParts moves the pattern buttons found here
// into the selector drag zone.
void DrumMachineEditor::bindSequencer (Skin& skin)
{
    auto& s = skinControls;
    s.sequencerModeSwitch = findSkinSwitch (skin, "Sequencer Mode");
    s.patternLivePanel = findSkinPanel (skin, "Pattern Live Panel");
    s.patternHostPanel = findSkinPanel (skin, "Pattern Host Panel");
    s.startStop = findSkinImgButton (skin, "Start Stop");

    for (int i = 0; i < 12; ++i)
    {
        s.livePatterns[(size_t) i] = findSkinImgButton (skin, PS::livePatternName (i));
        s.hostPatterns[(size_t) i] = findSkinImgButton (skin, PS::hostPatternName (i));
    }

    for (int i = 0; i < 4; ++i)
    {
        s.liveBanks[(size_t) i] = findSkinImgButton (skin, PS::liveBankName (i));
        s.hostBanks[(size_t) i] = findSkinImgButton (skin, PS::hostBankName (i));
    }
}

void DrumMachineEditor::bindStateButtonTooltips (Skin& skin)
{
    for (const auto& entry : PS::contract())
    {
        // The tooltip also decides about the state frames: an entry without one gets neither, and
        // a name that isn't an ImgButton is passed over.
        if (entry.tooltip.isEmpty())
            continue;

        if (auto* button = findSkinImgButton (skin, entry.name))
        {
            button->useStateFrames();
            button->setTooltip (entry.tooltip);
        }
    }
}

void DrumMachineEditor::bindPatternParts (Skin& skin, float scale)
{
    // Runs after the other binds because placePatternParts, called at its end, needs the bottom
    // panel and the pattern buttons as well as the placeholders found here.
    auto& s = skinControls;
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

    // The drag panel lets its children take the clicks; its close button sits in its top-right corner.
    if (s.seqDragPanel != nullptr)
    {
        s.seqDragPanel->setInterceptsMouseClicks (false, true);
        const int side = juce::roundToInt (scale * 25.0f);
        closeDrag.setEdgeIndent (juce::roundToInt (scale * 5.0f));
        // At a scale of 2 the button is 50 wide and starts 50 left of the panel's right edge. Its
        // place is relative to the panel, so it stays right when placePatternParts moves the panel
        // into the drag zone.
        closeDrag.setBounds (s.seqDragPanel->getWidth() - side, 0, side, side);
        s.seqDragPanel->addAndMakeVisible (closeDrag);
    }

    placePatternParts();
    // Comes after the placement, so a new skin starts with the export overlay closed.
    hideExportOverlay();
}

void DrumMachineEditor::showBusLayouts()
{
    // Each bus shows the panel its "More" asks for.
    for (auto& bus : buses)
        if (bus.more != nullptr)
            buttonClicked (bus.more);

    // The panels just shown could cover these buttons, so they are raised afterwards.
    for (auto* b : { buses[0].more, skinControls.bus1Config, buses[1].more })
        if (b != nullptr)
            b->toFront (false);
}

void DrumMachineEditor::placeBrowsers()
{
    auto& s = skinControls;

    // The pattern browser covers the views above the external bottom panel; the others lie
    // over the internal bottom panel. They are laid out at the design width and drawn at the
    // GUI scale.
    for (int i = 0; i < numBrowsers; ++i)
    {
        auto& area = browserAreas[(size_t) i];

        if (i == 3)
        {
            const int y = s.externalBottomPanel != nullptr ? boundsIn (*s.externalBottomPanel, *this).getY() : 0;
            // With the external panel at y 400 the browser covers 0 to 400. Without that panel, or
            // with its top at or above the editor's top, the height is 0.
            area = { 0, juce::jmin (y, 0), getWidth(), juce::jmax (y, 0) };
        }
        else
        {
            // A skin without the internal bottom panel gives an empty area and no error. The width
            // is the editor's, not the panel's.
            const auto bottom = s.internalBottomPanel != nullptr ? boundsIn (*s.internalBottomPanel, *this) : juce::Rectangle<int>();
            area = { 0, bottom.getY(), getWidth(), juce::jmax (bottom.getHeight(), 0) };
        }

        placeBrowser (i);
    }
}

void DrumMachineEditor::placeBrowser (int index)
{
    // A browser that doesn't exist yet is skipped; its area stays in browserAreas for a later
    // call.
    if (auto* browser = browsers[(size_t) index].get())
        getInstanceScale().setScaledBounds (*browser, browserAreas[(size_t) index]);
}

// Runs the refresh for the parameters this skin shows, so that the new widgets start from the
// current values and not from the state the skin was built with.
void DrumMachineEditor::replaySkinState()
{
    // The new skin starts in the current state.
    if (manager != nullptr)
        for (int i = 0; i < numInstruments; ++i)
            refreshParameter (manager->getSoloParameterIndex (i));

    for (int index : { Params::delayRateSync, Params::dynamicsModes[0], Params::dynamicsModes[1], Params::chainOrders[0],
                       Params::chainOrders[1], Params::selectedInsertBuses[0], Params::selectedInsertBuses[1], Params::selectedStrip,
                       Params::selectedDrumMapInstrument, Params::stripRoute, Params::triggerRoutes[0], Params::triggerRoutes[1],
                       Params::triggerRoutes[2], Params::viewMode, Params::intSeq, Params::sequencerMode, Params::filterModType,
                       Params::filterLfoRateSync, Params::patternEditMode, Params::drawVelocityMode, Params::drawArticulationMode,
                       Params::patternAttributesEditMode })
        refreshParameter (index);

    for (int n = 0; n < Params::randomizeAllowed.size(); ++n)
        refreshParameter (Params::randomizeAllowed[n]);

    // The first note, then what the list above leaves out.
    for (int index : { Params::drumMapFirstNote, Params::patternFollow, Params::bus1SetupActive, Params::drumMapMidiLearn })
        refreshParameter (index);

    // Whether the sequencer runs is kept in a member of the editor and not in a parameter, so the
    // list above can't restore this button.
    setBaseFrame (skinControls.startStop, sequencerRunning ? 2 : 0);
    patternEditor.setTracksOrder (getIntValue (Params::tracksOrder) == Params::Values::tracksBDOnBottom);
    showCurrentPattern();
    updatePatternToolStates();
    updateSlotActiveButtons (0);
    // The slot buttons stand for effects, and which slot holds an effect depends on the chain
    // orders, so this follows their refresh above.
    for (int e = 0; e < numEffects; ++e)
        updateSlotActiveButtons (e);
}
