#pragma once

#include <juce_core/juce_core.h>
#include <vector>

// The names the drum-machine editor looks up in a product skin, with the class each must
// have, the frames its image strip carries, the parameter it binds, where it must sit and the
// tooltip the editor gives it. The editor binds by these names, the skin builder lays the
// factory skin out from this table and the lint test walks the built skin against it, so the
// three cannot drift apart.
namespace ProductSkin
{
enum class Kind
{
    Panel,
    ImgButton,
    ImgAnim,
    ImgKnob,
    ImgSwitch,
    NumericDisplay,
    PresetNameDisplay
};

inline const char* kindTag (Kind k)
{
    switch (k)
    {
        case Kind::Panel:             return "Panel";
        case Kind::ImgButton:         return "ImgButton";
        case Kind::ImgAnim:           return "ImgAnim";
        case Kind::ImgKnob:           return "ImgKnob";
        case Kind::ImgSwitch:         return "ImgSwitch";
        case Kind::NumericDisplay:    return "NumericDisplay";
        case Kind::PresetNameDisplay: return "PresetNameDisplay";
    }
    return "";
}

// How a button acts: momentary buttons hold their parameter true while pressed (the action
// happens on the press); toggles flip on each click.
enum class Press
{
    none,
    momentary,
    toggle
};

struct Entry
{
    juce::String name;
    Kind kind;
    int frames = 0;            // frames of the image strip; 0 for widgets without one
    juce::String param;        // bound parameter, empty for none
    Press press = Press::none; // buttons only
    juce::String parent;       // required parent panel, empty when free
    juce::String stack;        // siblings of one stack take turns on the same place
    juce::String over;         // "|"-separated siblings this one is laid over
    juce::String tooltip;      // state-frame buttons: the editor turns their state frames on and gives this tooltip
};

// Frame counts the editor relies on.
namespace Frames
{
constexpr int litButton = 6;    // momentary, base frames 0 unlit, 2 lit, 4 marked, each + 1 pressed
constexpr int stateButton = 4;  // normal, hover or on, disabled, pressed or on with hover
constexpr int plainToggle = 4;  // off, off pressed, on, on pressed
constexpr int plainButton = 2;  // up, down
constexpr int drumMapKey = 3;   // unmapped, mapped, mapped pressed
constexpr int light = 2;        // off, on
constexpr int meterLight = 3;   // off, half, full
constexpr int slotMeter = 9;    // a slot's level in eight steps
constexpr int slotType = 10;    // one per insert effect
constexpr int instrumentName = 7;
constexpr int busSelector = 5;  // one per slot position
constexpr int knob = 65;
} // namespace Frames

inline const juce::StringArray& instrumentCodes()
{
    static const juce::StringArray codes { "BD", "SD", "LT", "HT", "CH", "OH", "CY" };
    return codes;
}

inline const juce::StringArray& instrumentNames()
{
    static const juce::StringArray names { "Bass Drum", "Snare Drum", "Low Tom", "Hi Tom", "Closed Hi Hat", "Open Hi Hat", "Cymbal" };
    return names;
}

// Instrument names as the selection parameters spell them.
inline const juce::StringArray& instrumentWords()
{
    static const juce::StringArray words { "BassDrum", "SnareDrum", "LowTom", "HiTom", "ClosedHiHat", "OpenHiHat", "Cymbal" };
    return words;
}

inline const juce::StringArray& effectNames()
{
    static const juce::StringArray names { "Distortion", "EQ 1", "EQ 2", "Delay", "Reverb",
                                           "Chorus", "Bit Crusher", "Dynamics 1", "Dynamics 2", "Filter" };
    return names;
}

// The bus that shows an effect in the factory chain orders (01234 and 56789).
inline int homeBusOfEffect (int effect) { return effect < 5 ? 1 : 2; }

constexpr int numDrumMapKeys = 37;

// "Note_C0", "Note_C#0", ... for key j.
inline juce::String drumMapKeyName (int key)
{
    static const char* const notes[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return juce::String ("Note_") + notes[key % 12] + juce::String (key / 12);
}

inline bool isSharpKey (int key)
{
    const int n = key % 12;
    return n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
}

inline const juce::StringArray& hostPatternNotes()
{
    static const juce::StringArray notes { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return notes;
}

// Groups the editor keeps in arrays, in the order of its arrays.
inline const juce::StringArray& viewButtonNames()
{
    static const juce::StringArray names { "Select Synth View", "Select Strip View", "Select Triggers View", "Select Master Bus View" };
    return names;
}

inline const juce::StringArray& viewPanelNames()
{
    static const juce::StringArray names { "Synthesis Panel", "StripPanel", "Triggers Panel", "Master Bus Panel" };
    return names;
}

// The tools whose parameters of the same names carry their actions.
inline const juce::StringArray& patternToolNames()
{
    static const juce::StringArray names { "Copy Track", "Paste Track", "Clear Track", "Shift Track Left", "Shift Track Right",
                                           "Shift Pattern Left", "Shift Pattern Right", "Export Pattern", "Save Pattern",
                                           "Prev Pattern", "Next Pattern" };
    return names;
}

inline const juce::StringArray& editModeNames()
{
    static const juce::StringArray names { "Pattern Draw Mode", "Pattern Tap Mode", "Pattern Randomize Mode" };
    return names;
}

inline const juce::StringArray& editModePanelNames()
{
    static const juce::StringArray names { "Pattern Draw Mode Panel", "Pattern Tap Mode Panel", "Pattern Randomize Mode Panel" };
    return names;
}

inline const juce::StringArray& attributePanelNames()
{
    static const juce::StringArray names { "Dynamics Panel", "Flam Panel", "Sub Panel" };
    return names;
}

inline const juce::StringArray& drawVelocityNames()
{
    static const juce::StringArray names { "Pattern Draw Step Normal", "Pattern Draw Step Accent" };
    return names;
}

inline const juce::StringArray& drawArticulationNames()
{
    static const juce::StringArray names { "Pattern Draw Step No Articulation", "Pattern Draw Step Flam", "Pattern Draw Step Sub Step 2",
                                           "Pattern Draw Step Sub Step 3", "Pattern Draw Step Sub Step 4" };
    return names;
}

// Velocities first, then articulations, as their parameters run.
inline const juce::StringArray& randomizeStepNames()
{
    static const juce::StringArray names { "Randomize Step Normal", "Randomize Step Accent", "Randomize Step No Articulation",
                                           "Randomize Step Flam", "Randomize Step Sub Step 2", "Randomize Step Sub Step 3",
                                           "Randomize Step Sub Step 4" };
    return names;
}

// Pattern and bank buttons of Live mode ("Select Pattern 01", "Select Bank A") and of Host mode
// ("Select Pattern C", "Select Octave 0").
inline juce::String livePatternName (int i) { return "Select Pattern " + juce::String (i + 1).paddedLeft ('0', 2); }
inline juce::String liveBankName (int i) { return "Select Bank " + juce::String::charToString ((juce::juce_wchar) ('A' + i)); }
inline juce::String hostPatternName (int i) { return "Select Pattern " + hostPatternNotes()[i]; }
inline juce::String hostBankName (int i) { return "Select Octave " + juce::String (i); }

// Parents that hold structure the editor depends on.
namespace Parents
{
inline const char* const root = "Brumvelt";
inline const char* const masterBus = "Master Bus Panel";
inline const char* const internalBottom = "Internal Bottom Panel";
inline const char* const patternEdit = "Pattern Edit Panel";
inline const char* const seqDrag = "Seq Drag Panel";
inline const char* const patternPlaceholder = "Pattern Drag Placeholder";
} // namespace Parents

inline std::vector<Entry> buildContract()
{
    using K = Kind;
    using P = Press;
    std::vector<Entry> t;

    auto add = [&t] (const juce::String& name, K kind, int frames = 0, const juce::String& param = {}, P press = P::none,
                     const juce::String& parent = {}, const juce::String& stack = {}, const juce::String& over = {})
    {
        t.push_back ({ name, kind, frames, param, press, parent, stack, over, {} });
    };
    // Momentary buttons with state frames and a tooltip, names and tooltips in pairs.
    auto addStateButtons = [&t, &add] (const juce::StringArray& names, const juce::StringArray& tooltips, bool bindSameNames = false)
    {
        for (int i = 0; i < names.size(); ++i)
        {
            add (names[i], K::ImgButton, Frames::stateButton, bindSameNames ? names[i] : juce::String(), P::momentary);
            t.back().tooltip = tooltips[i];
        }
    };

    // The editor frame's own parts.
    add ("Settings", K::ImgButton, Frames::plainButton, "Settings", P::momentary);
    add ("PresetName", K::PresetNameDisplay, 0, "Scene Preset");
    add ("PresetPrevious", K::ImgButton, Frames::plainButton, "Preset Previous", P::momentary);
    add ("PresetNext", K::ImgButton, Frames::plainButton, "Preset Next", P::momentary);
    add ("PresetSave", K::ImgButton, Frames::plainButton, "Preset Save", P::momentary);

    // Bottom panels take turns under the views.
    add ("Internal Bottom Panel", K::Panel, 0, {}, P::none, Parents::root, "bottom");
    add ("External Bottom Panel", K::Panel, 0, {}, P::none, Parents::root, "bottom");

    // Preset bar.
    add ("Drum Kit Save", K::ImgButton, Frames::plainButton, {}, P::momentary);
    add ("Drum Kit Preset", K::PresetNameDisplay, 0, "Drum Kit Preset");
    add ("Pattern Name", K::PresetNameDisplay, 0, "Pattern Name");
    add ("Master Bus Preset Name", K::PresetNameDisplay, 0, "Master Bus Preset");
    add ("Instrument Preset Name", K::PresetNameDisplay);

    // Views.
    const char* viewParams[] = { "Select Synth View", "Select Strip View", "Select Midi/Triggers View", "Select Master Bus View" };
    for (int i = 0; i < 4; ++i)
        add (viewButtonNames()[i], K::ImgButton, Frames::litButton, viewParams[i], P::momentary);

    for (auto& v : viewPanelNames())
        add (v, K::Panel, 0, {}, P::none, Parents::root, "views");

    // Effect sub-views, each pair inside its effect panel.
    auto subViews = [&] (const juce::String& a, const juce::String& b, const juce::String& parent, const juce::String& stack)
    {
        add (a, K::Panel, 0, {}, P::none, parent, stack);
        add (b, K::Panel, 0, {}, P::none, parent, stack);
        add (a + " Alt", K::Panel, 0, {}, P::none, parent + " Alt", stack);
        add (b + " Alt", K::Panel, 0, {}, P::none, parent + " Alt", stack);
    };
    subViews ("Delay Free Panel", "Delay Sync Panel", "Delay Panel", "delay rate");
    subViews ("Compressor 1 Panel", "VCA 1 Panel", "Dynamics 1 Panel", "dynamics 1 mode");
    subViews ("Compressor 2 Panel", "VCA 2 Panel", "Dynamics 2 Panel", "dynamics 2 mode");
    subViews ("Filter LFO Panel", "Filter ENV Panel", "Filter Panel", "filter mod");
    subViews ("Filter LFO Time Panel", "Filter LFO Sync Panel", "Filter LFO Panel", "filter lfo rate");

    // Slot type strips lent to the slot lights; hidden by the editor.
    add ("Insert Type Light", K::ImgAnim, Frames::slotType, {}, P::none, Parents::masterBus, {}, "Bus 1 Panel|Bus 1 Panel Alt");
    add ("Insert Type Dark", K::ImgAnim, Frames::slotType, {}, P::none, Parents::masterBus, {}, "Bus 1 Panel|Bus 1 Panel Alt");

    // Strip.
    add ("Strip Instrument Activity", K::ImgAnim, Frames::light);
    add ("Strip Instrument Name", K::ImgAnim, Frames::instrumentName);
    addStateButtons ({ "Strip FilterEQ Copy", "Strip FilterEQ Paste", "Strip Compressor Copy", "Strip Compressor Paste" },
                     { "Copy Filter/EQ Parameters", "Paste Filter/EQ Parameters", "Copy Compressor Parameters", "Paste Compressor Parameters" });
    add ("Strip Bus Slot", K::NumericDisplay, 0, "Bus Slot");

    for (int i = 1; i <= 3; ++i)
        add ("Trigger " + juce::String (i) + " Bus Slot", K::NumericDisplay, 0, "Trigger " + juce::String (i) + " Bus Slot");

    // Instruments.
    for (int i = 0; i < 7; ++i)
    {
        const auto c = instrumentCodes()[i];
        add (c + " Level", K::ImgKnob, Frames::knob, c + " Level");
        add (c + " Solo", K::ImgAnim, Frames::light, c + " Solo");
        add ("Strip " + c + " Solo", K::ImgAnim, Frames::light, c + " Solo");
        add ("Strip " + c + " Solo Alt", K::ImgAnim, Frames::light, c + " Solo");
        add (c + " Mute", K::ImgAnim, Frames::light, c + " Mute");
        add ("Strip " + c + " Mute", K::ImgAnim, Frames::light, c + " Mute");
        add ("Strip " + c + " Mute Alt", K::ImgAnim, Frames::light, c + " Mute");
        add (c + " Activity", K::ImgAnim, Frames::light);
        add ("Strip " + c + " Activity Alt", K::ImgAnim, Frames::light);
        add (c + " Strip Panel", K::Panel, 0, {}, P::none, "StripPanel", "strip");
        add (c + " Strip Select", K::ImgButton, Frames::litButton, "Select " + instrumentWords()[i] + " Strip", P::momentary);
        add ("Drum Map " + c + " Select", K::ImgButton, Frames::litButton, "Select " + instrumentWords()[i] + " Drum Map", P::momentary);
    }

    // Effect panels: the normal ones all under one parent, laid over the bus that shows them
    // first; the Alt ones inside their bus's Alt panel.
    for (int e = 0; e < 10; ++e)
    {
        const auto bus = "Bus " + juce::String (homeBusOfEffect (e));
        add (effectNames()[e] + " Panel", K::Panel, 0, {}, P::none, Parents::masterBus, "effects " + bus,
             bus + " Panel|" + bus + " Panel Alt");
        add (effectNames()[e] + " Panel Alt", K::Panel, 0, {}, P::none, bus + " Panel Alt", "effects");
    }

    // Buses.
    for (int b = 1; b <= 2; ++b)
    {
        const auto bus = "Bus " + juce::String (b);
        add (bus + " Panel", K::Panel, 0, {}, P::none, Parents::masterBus, "bus " + juce::String (b));
        add (bus + " Panel Alt", K::Panel, 0, {}, P::none, Parents::masterBus, "bus " + juce::String (b));
        add (bus + " More", K::ImgButton, Frames::plainToggle, {}, P::toggle, Parents::masterBus, {}, bus + " Panel|" + bus + " Panel Alt");

        for (int s = 1; s <= 5; ++s)
        {
            const auto slot = bus + " Slot " + juce::String (s);
            add (slot + " Type", K::ImgAnim, Frames::slotType);
            add (slot + " Type Alt", K::ImgAnim, Frames::slotType);
            add (slot + " Active", K::ImgButton, Frames::plainToggle, {}, P::toggle);
            add (slot + " Active Alt", K::ImgButton, Frames::plainToggle, {}, P::toggle);
            for (auto* v : { " VU L", " VU R", " VU L Alt", " VU R Alt" })
                add (slot + v, K::ImgAnim, Frames::slotMeter);
        }

        add (bus + " Selector", K::ImgSwitch, Frames::busSelector);
        add (bus + " Selector Alt", K::ImgSwitch, Frames::busSelector);

        for (auto layout : { "", " Alt" })
            for (auto side : { "L", "R" })
                for (int l = 1; l <= 5; ++l)
                    add (bus + " VU Led " + juce::String (l) + side + layout, K::ImgAnim, Frames::meterLight);
    }

    add ("Bus 1 Config", K::ImgButton, Frames::plainToggle, "Bus 1 Setup Active", P::toggle, Parents::masterBus, {}, "Bus 1 Panel|Bus 1 Panel Alt");
    add ("Bus 1 Setup Panel", K::Panel, 0, {}, P::none, "Bus 1 Panel");

    // Meters.
    for (int l = 1; l <= 6; ++l)
        add ("Strip VU Led " + juce::String (l), K::ImgAnim, Frames::meterLight);
    for (int l = 1; l <= 6; ++l)
        add ("Strip Bus VU Led " + juce::String (l), K::ImgAnim, Frames::meterLight);
    for (auto side : { "L", "R" })
        for (int l = 1; l <= 7; ++l)
            add ("Master VU Led " + juce::String (l) + side, K::ImgAnim, Frames::meterLight);
    for (int band = 1; band <= 3; ++band)
    {
        for (int l = 7; l >= 1; --l)
            add ("Band " + juce::String (band) + " Reduction Led " + juce::String (l), K::ImgAnim, Frames::meterLight);
        add ("Band " + juce::String (band) + " Solo", K::ImgAnim, Frames::light, "Master MB Comp B" + juce::String (band) + " Solo");
    }

    // Drum map.
    add ("Notes", K::Panel, 0, {}, P::none, "Triggers Panel");
    for (int k = 0; k < numDrumMapKeys; ++k)
        add (drumMapKeyName (k), K::ImgButton, Frames::drumMapKey, {}, P::momentary, "Notes", {}, k == 0 ? juce::String() : drumMapKeyName (k - 1) + "|" + (k + 1 < numDrumMapKeys ? drumMapKeyName (k + 1) : juce::String()));
    addStateButtons ({ "Drum Map Restore", "Drum Map Load", "Drum Map Save" },
                     { "Restore Factory Drum Map", "Load Drum Map", "Save Drum Map" });
    add ("Drum Map Learn", K::ImgButton, Frames::plainToggle, "Drum Map Midi Learn", P::toggle);

    // Pattern tools: their parameters carry the actions, on the press.
    addStateButtons (patternToolNames(),
                     { "Copy Selected Tracks", "Paste Selected Tracks", "Clear Selected Tracks", "Shift Selected Tracks Left",
                       "Shift Selected Tracks Right", "Shift Pattern Left", "Shift Pattern Right", "Export Pattern", "Save Pattern",
                       "Select Previous Pattern", "Select Next Pattern " },
                     true);

    // Edit modes.
    addStateButtons (editModeNames(), { "Draw Mode", "Tap Mode", "Randomize Mode" });
    for (auto& p : editModePanelNames())
        add (p, K::Panel, 0, {}, P::none, Parents::patternEdit, "edit mode");
    for (auto& p : attributePanelNames())
        add (p, K::Panel, 0, {}, P::none, "Pattern Draw Mode Panel", "attributes");

    addStateButtons (drawVelocityNames(), { "Normal Velocity", "Accented Velocity" });
    addStateButtons (drawArticulationNames(), { "No Articulation", "Flam", "Sub Step 2", "Sub Step 3", "Sub Step 4" });

    addStateButtons (randomizeStepNames(), { "Normal Velocity Allowed", "Accented Velocity Allowed", "No Articulation Allowed", "Flam Allowed",
                                             "Sub Step 2 Allowed", "Sub Step 3 Allowed", "Sub Step 4 Allowed" });
    add ("Randomize Prev", K::ImgButton, Frames::stateButton, "Pattern Randomize Draw Prev", P::momentary);
    t.back().tooltip = "Randomize Previous Sequence";
    add ("Randomize Next", K::ImgButton, Frames::stateButton, "Pattern Randomize Draw Next", P::momentary);
    t.back().tooltip = "Randomize Next Sequence";

    // Sequencer.
    add ("Sequencer Mode", K::ImgSwitch, 2, "Sequencer Mode");
    add ("Pattern Live Panel", K::Panel, 0, {}, P::none, Parents::internalBottom, "selector mode");
    add ("Pattern Host Panel", K::Panel, 0, {}, P::none, Parents::internalBottom, "selector mode");
    add ("Start Stop", K::ImgButton, Frames::litButton, "Sequencer Start/Stop", P::momentary);

    // The 24 pattern buttons take turns (Live or Host) in a 4 x 3 grid over their placeholder.
    for (int i = 0; i < 12; ++i)
        add (livePatternName (i), K::ImgButton, Frames::litButton, "Select Pattern " + juce::String (i + 1), P::momentary,
             Parents::internalBottom, "pattern " + juce::String (i + 1), Parents::patternPlaceholder);
    for (int i = 0; i < 4; ++i)
        add (liveBankName (i), K::ImgButton, Frames::litButton, liveBankName (i), P::momentary, Parents::internalBottom,
             "bank " + juce::String (i));
    for (int i = 0; i < 12; ++i)
        add (hostPatternName (i), K::ImgButton, Frames::litButton, "Select Pattern " + juce::String (i + 1), P::momentary,
             Parents::internalBottom, "pattern " + juce::String (i + 1), Parents::patternPlaceholder);
    for (int i = 0; i < 4; ++i)
        add (hostBankName (i), K::ImgButton, Frames::litButton, liveBankName (i), P::momentary, Parents::internalBottom,
             "bank " + juce::String (i));

    // Placeholders and drag zones.
    add ("Randomize Amounts Placeholder", K::Panel, 0, {}, P::none, "Pattern Randomize Mode Panel");
    add ("Tap Buttons Placeholder", K::Panel, 0, {}, P::none, "Pattern Tap Mode Panel");
    add ("Seq Live Mode Settings", K::ImgButton, Frames::plainButton, {}, P::momentary);
    add ("Seq Drag Panel", K::Panel, 0, {}, P::none, Parents::internalBottom, {}, Parents::patternEdit);
    add ("Seq Drag Midi", K::ImgAnim, 2, {}, P::none, Parents::seqDrag);
    add ("Seq Drag Pattern", K::ImgAnim, 2, {}, P::none, Parents::seqDrag);
    add (Parents::patternPlaceholder, K::Panel, 0, {}, P::none, Parents::internalBottom);
    add (Parents::patternEdit, K::Panel, 0, {}, P::none, Parents::internalBottom);
    add ("Pattern Editor Placeholder", K::Panel, 0, {}, P::none, Parents::patternEdit);
    add ("Pattern Editor Tracks Placeholder", K::Panel, 0, {}, P::none, "Pattern Editor Placeholder");

    return t;
}

inline const std::vector<Entry>& contract()
{
    static const std::vector<Entry> table = buildContract();
    return table;
}

inline const Entry* findEntry (const juce::String& name)
{
    for (const auto& e : contract())
        if (e.name == name)
            return &e;

    return nullptr;
}
} // namespace ProductSkin
