/*
 * Builds a complete plug-in instance with its editor in a temporary folder and gives tests the
 * means to drive and inspect it. The fixture's constructor registers the editor factory and
 * installs the skin, and start() then makes the processor, fetches its editor and optionally opens
 * the window. The other fixture methods use the pointers start() sets, so it has to run first.
 * Whatever the editor does in answer to a change may arrive through the message loop, which is why
 * the helpers pump messages after a change or while they wait.
 */
#include "DrumEditorTestSupport.h"
#include "BrumveltReadings.h"

namespace drum_editor_test
{
namespace
{
// The editor as the plug-in makes it, reading the sound core's published meters and notes.
std::unique_ptr<EditorHandle> makeProductEditor (BasePlugin& engine)
{
    // The cast to a reference throws std::bad_cast for an engine of another kind, so a wrong
    // set-up can't pass as a null editor.
    auto editor = BrumveltEditor::create (dynamic_cast<DrumMachine&> (engine));
    editor->setEngineReadings (std::make_unique<BrumveltReadings> (engine));
    return editor;
}
} // namespace

juce::File factorySkin (const juce::String& width)
{
    return juce::File (BRUMVELT_FACTORY_SKINS_DIR).getChildFile ("Default").getChildFile (width + ".k48skin");
}

// Both steps come before start(): the factory must be known when the engine is asked for its
// editor, and the skin must lie under the folder that roots() names as common application data.
// Only the 1372 width is installed, so a test that wants another size copies it itself.
DrumEditorFixture::DrumEditorFixture()
{
    setEditorFactory (makeProductEditor);
    const auto target = tmp / "common/K48 Group/Brumvelt 2/Skins/Default/1372.k48skin";
    target.getParentDirectory().createDirectory();
    factorySkin().copyFileTo (target);
}

// The window is an editor the processor created, and JUCE wants it deleted before its processor.
// Messages still queued are then delivered while tmp exists, since members are destroyed after
// this body.
DrumEditorFixture::~DrumEditorFixture()
{
    window.reset();
    processor.reset();
    testing_support::pumpMessages (10);
}

PluginFolders::Roots DrumEditorFixture::roots() const
{
    PluginFolders::Roots r;
    r.commonApplicationData = tmp / "common";
    r.userApplicationData = tmp / "user";
    r.temporary = tmp / "temp";
    return r;
}

// Returns a reference, so GoogleTest's ASSERT macros, which need a void function, can't be used. A
// missing editor is reported by throwing instead.
DrumMachineEditor& DrumEditorFixture::start (bool withWindow)
{
    processor = std::make_unique<PluginAudioProcessor> (juce::AudioProcessor::wrapperType_Undefined, false, roots());
    ed = dynamic_cast<DrumMachineEditor*> (engine().getEditor (true));

    if (ed == nullptr)
        throw std::runtime_error ("no editor");

    if (withWindow)
        window.reset (processor->createEditor());

    return *ed;
}

// Pumps after the change so that reactions posted to the message loop have a chance to run before
// the caller looks at the result.
void DrumEditorFixture::set (int index, int value)
{
    parameters().getParameter (index)->setIntValue (value, true);
    testing_support::pumpMessages (5);
}

ManualReadings& DrumEditorFixture::useManualReadings()
{
    auto r = std::make_unique<ManualReadings>();
    // The raw pointer is taken before ownership moves to the editor. It stays valid only as long
    // as the editor keeps these readings, so a second call makes references from the first one
    // stale.
    readings = r.get();
    ed->setEngineReadings (std::move (r));
    return *readings;
}

juce::Array<juce::Component*> skinPointersOf (DrumMachineEditor& e)
{
    juce::Array<juce::Component*> all;
    // A skin may leave out controls, so null pointers are dropped here and callers can use each
    // entry unchecked. A component held in two places is listed twice.
    auto add = [&all] (juce::Component* c) { if (c != nullptr) all.add (c); };
    auto& s = e.skinControls;

    // The casts give the list one element type, as pointers to different widget classes can't
    // share an initializer list otherwise.
    for (auto* c : { (juce::Component*) s.internalBottomPanel, (juce::Component*) s.externalBottomPanel, (juce::Component*) s.drumKitSave,
                     (juce::Component*) s.drumKitPreset, (juce::Component*) s.patternName, (juce::Component*) s.masterBusPresetName,
                     (juce::Component*) s.instrumentPresetName, (juce::Component*) s.insertTypeLight, (juce::Component*) s.insertTypeDark,
                     (juce::Component*) s.stripInstrumentActivity, (juce::Component*) s.stripInstrumentName, (juce::Component*) s.bus1Config,
                     (juce::Component*) s.bus1SetupPanel, (juce::Component*) s.notes, (juce::Component*) s.drumMapLearn,
                     (juce::Component*) s.startStop, (juce::Component*) s.sequencerModeSwitch, (juce::Component*) s.seqDragPanel,
                     (juce::Component*) s.patternEditPanel })
        add (c);

    for (auto* c : s.viewButtons) add (c);
    for (auto* c : s.viewPanels) add (c);
    for (auto* c : s.effectPanels) add (c);
    for (auto* c : s.effectPanelsAlt) add (c);
    for (auto* c : s.livePatterns) add (c);
    for (auto* c : s.hostPatterns) add (c);
    for (auto* c : s.patternTools) add (c);

    for (auto& ic : e.instrumentControls)
    {
        for (auto* c : ic.solo) add (c);
        for (auto* c : ic.mute) add (c);
        add (ic.activity); add (ic.stripActivity); add (ic.stripPanel); add (ic.stripSelect); add (ic.drumMapSelect);
    }

    for (auto& bus : e.buses)
    {
        add (bus.panel); add (bus.panelAlt); add (bus.more); add (bus.selector); add (bus.selectorAlt);
        for (auto* c : bus.type) add (c);
        for (auto* c : bus.active) add (c);
        for (auto& pair : bus.slotVU) { add (pair[0]); add (pair[1]); }
        for (auto* c : bus.meters[0].getLights()) add (c);
    }

    for (auto* c : e.masterMeters[0].getLights()) add (c);
    for (auto* key : e.drumMap.keys) add (key);
    return all;
}

// The position is in the component's own coordinates and is also passed as the mouse-down
// position, with one timestamp for both. The event therefore reads as a single click that hasn't
// been dragged.
juce::MouseEvent mouseEventOn (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, position, now, 1, false);
}
bool waitUntil (const std::function<bool()>& condition, int guardMs)
{
    const auto start = juce::Time::getMillisecondCounter();

    while (! condition())
    {
        // Unsigned subtraction stays right when the millisecond counter wraps: from 4294967290 to
        // 10 gives 16. The condition gets one last look after the guard has run out, because the
        // final pump may have fulfilled it.
        if (juce::Time::getMillisecondCounter() - start > (juce::uint32) guardMs)
            return condition();

        testing_support::pumpMessages (5);
    }

    return true;
}

bool pressUntil (controls_test::PeerWindow& screen, juce::Component& window, juce::Component* button,
                 const std::function<bool()>& done)
{
    if (button == nullptr)
        return false;

    // The centre of the button is converted to the window's coordinates, which is what the
    // simulated mouse works in.
    const auto at = window.getLocalPoint (button, button->getLocalBounds().getCentre().toFloat());
    screen.move (at);
    screen.press (at);
    // The button stays down while messages are pumped. The result is kept rather than returned at
    // once, so that the release below happens even when the wait failed and no press is left
    // hanging.
    const bool happened = waitUntil (done);
    screen.release (at);
    screen.pause();
    controls_test::PeerWindow::settle();
    return happened;
}

juce::Component* findSkinComponent (DrumMachineEditor& editor, const juce::String& name)
{
    // Matches the component ID, not the component's name, and looks into hidden components too. It
    // is a std::function because the lambda calls itself, which it couldn't do through an auto
    // variable.
    std::function<juce::Component* (juce::Component&)> find = [&] (juce::Component& parent) -> juce::Component*
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getComponentID() == name)
                return child;

            if (auto* found = find (*child))
                return found;
        }

        return nullptr;
    };

    auto* root = editor.getGuiRoot();
    return root != nullptr ? find (*root) : nullptr;
}
} // namespace drum_editor_test
