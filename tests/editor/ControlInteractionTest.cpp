/*
 * Tests ControlInteraction against a fake editor: commands sent as parameter changes, clicks on
 * controls, and the preset bar. FakeEditor is both the window stack and the host that the
 * interaction calls back. A preset-bar command makes a loop, from commandPressed to the host's
 * presetNameDisplayAction, which records it and passes it back to the interaction, which then acts
 * on the browser. Most tests build mouse events and call the handlers directly, and one sends
 * clicks through a real window when a display is available.
 */
#include "editor/DialogTestSupport.h"
#include "editor/EditorTestSupport.h"

#include "editor/AboutWindow.h"
#include "editor/ControlInteraction.h"
#include "frame/PluginAudioProcessor.h"
#include "widgets/TextDisplay.h"
#include "widgets/ControlTestSupport.h"

using dialog_test::StackOwner;

namespace
{
// A plain control bound to any parameter.
class TestControl : public juce::Component,
                    public ParameterController
{
public:
    explicit TestControl (Parameter* p) { addParameter (p); }
};

// Stands in for the editor: a stack, a GUI root with controls, and counters of what it was asked.
// Its preset-bar reaction is the editor base's, and it hears the preset name display as the
// editor does.
class FakeEditor : public StackOwner,
                   public ControlInteraction::Host,
                   public PresetNameDisplay::Listener
{
public:
    explicit FakeEditor (PluginAudioProcessor& p) : processor (p)
    {
        // Expected positions further down are worked out from this size of 1200 by 800.
        root.setBounds (0, 0, 1200, 800);
        addAndMakeVisible (root);
    }

    juce::Component& getEditorComponent() override { return *this; }
    // The fake is its own window stack, so tests can ask it directly which windows are shown and
    // in which mode.
    FrontWindow& getFrontWindow() override { return *this; }
    BasePlugin& getEngine() override { return processor.getEngine(); }
    juce::Component* getGuiRoot() override { return &root; }
    ImgAnim* getSettingsIcon() override { return nullptr; }
    void showSettingsMenu() override { ++menus; }
    std::unique_ptr<juce::Component> createAboutWindow() override { return std::make_unique<AboutWindow> (processor.getEngine()); }
    // Only the size matters for where the window appears: it ends up centred over the root, not at
    // 0, 0.
    juce::Rectangle<int> getAboutWindowBounds() override { return { 0, 0, 950, 320 }; }
    // Each notice the interaction sends must announce a change of state outside the parameters and
    // nothing about parameter info, so this is checked wherever one arrives.
    void sendHostNotification (const juce::AudioProcessorListener::ChangeDetails& d) override
    {
        EXPECT_TRUE (d.nonParameterStateChanged);
        EXPECT_FALSE (d.parameterInfoChanged);
        ++notices;
    }
    // The call is recorded before it is forwarded, so barActions also holds actions that the
    // interaction then ignores. The pointer is null until the fixture has built the interaction.
    void presetNameDisplayAction (PresetNameDisplay* display, int action) override
    {
        barActions.push_back ({ display, action });
        if (interaction != nullptr)
            interaction->presetNameDisplayAction (display, action);
    }

    PluginAudioProcessor& processor;
    juce::Component root;
    ControlInteraction* interaction = nullptr;
    std::vector<std::pair<PresetNameDisplay*, int>> barActions;
    int menus = 0, notices = 0;
};

class FakeBrowser : public PresetBarBrowser
{
public:
    juce::Component& getBrowserComponent() override { return component; }
    int getNumEntries() override { return entries; }
    int getCurrentPosition() override { return current; }
    // Moving the position lets steps build on one another: from entry 2, previous selects 1 and
    // the following next selects 2 again.
    bool selectEntry (int position) override { selected.push_back (position); current = position; return true; }
    // As a browser steps, without an instance to load from.
    bool stepEntry (int step) override
    {
        // The same position serves as reference and current entry. At either end of the list the
        // target is -1, and the step reports false without selecting anything.
        const int target = ControlInteraction::adjacentPosition (entries, current, current, step);
        return target >= 0 && selectEntry (target);
    }
    void clearSelection() override { ++clears; }
    bool isOpen() override { return open; }
    void close (bool keep) override { closes.push_back (keep); open = false; }
    // Only the flag changes here. Putting the component on the window stack is left to the
    // interaction, and the tests check that it happens.
    void prepareOpened() override { open = true; }
    void showSaveDialog (const juce::String& name) override { saveNames.add (name); }

    juce::Component component;
    // Starting at position 2 of 0 to 4 leaves room to step either way.
    int entries = 5, current = 2, clears = 0;
    bool open = false;
    std::vector<int> selected;
    std::vector<bool> closes;
    juce::StringArray saveNames;
};

// Builds a click at 2, 2 inside the target, which is both the component receiving the event and
// the one it came from. Press and event share one time and one position, and the drag flag is
// false, so it reads as a click without movement.
juce::MouseEvent makeEvent (juce::Component& target, juce::ModifierKeys mods, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 2.0f, 2.0f }, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, { 2.0f, 2.0f }, now, clicks, false);
}

const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
const auto shiftLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

// The order of the members matters: the editor needs the processor, and the interaction needs the
// editor. The controls come last, so they are destroyed first, while the root they sit in still
// exists.
class InteractionTest : public ::testing::Test
{
protected:
    // This closes the loop between the two objects. The editor is built before the interaction, so
    // it can't be given the pointer in its own constructor.
    InteractionTest() { editor.interaction = &interaction; }

    Parameter* param (const char* name) { return engine.getParameterManager().getParameterByName (name); }
    Parameter* param (int index) { return engine.getParameterManager().getParameter (index); }

    // The array owns the control and the root only displays it. Bounds are in the root's
    // coordinates.
    TestControl& addControl (Parameter* p, juce::Rectangle<int> bounds)
    {
        auto* c = controls.add (new TestControl (p));
        c->setBounds (bounds);
        editor.root.addAndMakeVisible (c);
        return *c;
    }

    PluginAudioProcessor processor;
    Brumvelt& engine = processor.getEngine();
    FakeEditor editor { processor };
    ControlInteraction interaction { editor };
    juce::OwnedArray<TestControl> controls;
};

} // namespace

TEST (InteractionRules, HostTypesThatGetStateNotices)
{
    // The rows sit on both sides of each limit: 0 and 1 at the lower end, 7 and 8 at the upper.
    struct Case { int hostType; bool notices; };
    // JUCE's host types 1 to 7 are the Ableton Live versions.
    const Case cases[] = { { 0, true }, { 1, false }, { 4, false }, { 7, false }, { 8, true }, { 20, true } };
    for (const auto& c : cases)
        EXPECT_EQ (ControlInteraction::hostAcceptsStateNotices (c.hostType), c.notices) << c.hostType;
}

TEST (InteractionRules, PresetParametersAndAdjacentEntries)
{
    struct ActionCase { int index; int action; };
    // Actions are single bits that can be combined in a mask, and they do not rise with the index:
    // 100008 gives 8, while 100006 gives 16. Indices that are no preset-bar command give 0,
    // including 100002, which opens the About window.
    const ActionCase actions[] = { { 100003, 1 }, { 100004, 2 }, { 100005, 4 }, { 100006, 16 }, { 100007, 32 },
                                   { 100008, 8 }, { 100002, 0 }, { 2, 0 } };
    for (const auto& c : actions)
        EXPECT_EQ (ControlInteraction::actionForParameter (c.index), c.action) << c.index;

    // A step counts from reference, while current only tells whether an entry is selected at all,
    // with -1 for none.
    struct StepCase { const char* name; int n, reference, current, step, expected; };
    // Steps don't wrap: 4 + 1 reaches the count of 5, so the result is -1. With reference 3 and
    // current 1 the next entry is 3 + 1 = 4, not 2. Without a current entry both directions start
    // at 0, unless the list is empty.
    const StepCase steps[] = {
        { "previous from the first", 5, 0, 0, -1, -1 },
        { "next from the last", 5, 4, 4, 1, -1 },
        { "previous, current not in the list", 5, -1, -1, -1, 0 },
        { "next, current not in the list", 5, -1, -1, 1, 0 },
        { "next from the middle", 5, 2, 2, 1, 3 },
        { "next from the range end", 5, 3, 1, 1, 4 },
        { "empty list", 0, -1, -1, 1, -1 },
    };
    for (const auto& c : steps)
        EXPECT_EQ (ControlInteraction::adjacentPosition (c.n, c.reference, c.current, c.step), c.expected) << c.name;
}

TEST_F (InteractionTest, AboutParameterOpensTheAboutWindowAndResetsItself)
{
    auto* about = param (100002);
    about->setBoolValue (true, false);
    interaction.handleParameterChange (about);

    // The parameter acts as a push button: it falls back to false by itself, which is why the same
    // change can open the window again further down.
    EXPECT_FALSE (about->getBoolValue());
    auto* window = interaction.getAboutWindow();
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (editor.shows (window));
    EXPECT_EQ (editor.findEntry (window)->mode, FrontWindow::modalAlert);
    // The window is centred in the root: (1200 - 950) / 2 = 125 and (800 - 320) / 2 = 240.
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (125, 240, 950, 320));

    // The stack's close report deletes it.
    editor.hideWindow (window);
    EXPECT_EQ (interaction.getAboutWindow(), nullptr);

    // A click on the box leaves it; its close button closes it the same way.
    about->setBoolValue (true, false);
    interaction.handleParameterChange (about);
    auto* shown = dynamic_cast<AboutWindow*> (interaction.getAboutWindow());
    ASSERT_NE (shown, nullptr);
    shown->mouseDown (makeEvent (*shown, left));
    EXPECT_EQ (interaction.getAboutWindow(), shown);
    // triggerClick delivers the click later through the message queue, so the messages have to be
    // pumped until the window is gone.
    shown->getInfoPane().closeButton.triggerClick();
    EXPECT_TRUE (editor_test::pumpUntil ([&] { return interaction.getAboutWindow() == nullptr; }));
    EXPECT_EQ (editor.getNumEntries(), 0);
    EXPECT_EQ (editor.getCover().getParentComponent(), nullptr);
}

TEST_F (InteractionTest, ShiftClickAndDoubleClickRevertToThePresetValue)
{
    auto* tune = param ("BD Tune");
    // The value at the start serves as the preset value. It is compared as text, the form in which
    // it is also set back after each row.
    const auto presetText = tune->getText();
    int reverted = 0;
    interaction.onParameterReverted = [&] (Parameter* p) { EXPECT_EQ (p, tune); ++reverted; };

    auto& knob = addControl (tune, { 10, 10, 40, 40 });
    // The display is bound to the same parameter as the knob, so a different outcome can only come
    // from the kind of control that was clicked.
    TextDisplay display;
    display.addParameter (tune);
    display.setBounds (60, 10, 40, 40);
    editor.root.addAndMakeVisible (display);

    struct Case { const char* name; juce::Component* target; bool doubleClick; bool allowDouble; bool reverts; };
    // Switching resetOnDoubleClick off affects the double click alone, and a shift-click still
    // reverts. Clicks that land on no control must change nothing.
    const Case cases[] = {
        { "shift-click", &knob, false, true, true },
        { "double click", &knob, true, true, true },
        { "double click, reset switched off", &knob, true, false, false },
        { "shift-click, reset switched off", &knob, false, false, true },
        { "double click on a display", &display, true, true, false },
        { "click on the root itself", &editor.root, false, true, false },
        { "click on the editor outside the root", &editor, false, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        reverted = 0;
        knob.resetOnDoubleClick = c.allowDouble;
        // Jumping to the far side of 50 makes sure that the value really moves: 30 becomes 90, and
        // 70 becomes 10.
        tune->setValue (tune->getValue() < 50.0f ? 90.0f : 10.0f, false);
        const auto changed = tune->getText();

        if (c.doubleClick)
            interaction.mouseDoubleClick (makeEvent (*c.target, left, 2));
        else
            interaction.mouseDown (makeEvent (*c.target, shiftLeft));

        // A row that doesn't revert must keep the changed text, and one that does must also call
        // onParameterReverted exactly once.
        EXPECT_EQ (tune->getText(), c.reverts ? presetText : changed);
        EXPECT_EQ (reverted, c.reverts ? 1 : 0);
        tune->setText (presetText, false);
    }
    editor.root.removeChildComponent (&display);
}

TEST_F (InteractionTest, LeftClickOnAContinuousControlMakesAValueTooltip)
{
    auto& knob = addControl (param ("BD Tune"), { 10, 10, 40, 40 });
    // The solo control stands for a parameter that is not continuous, so a click on it must make
    // no tooltip.
    auto& solo = addControl (param ("BD Solo"), { 60, 10, 40, 40 });

    interaction.mouseDown (makeEvent (solo, left));
    EXPECT_EQ (interaction.getTooltip(), nullptr);

    interaction.mouseDown (makeEvent (knob, left));
    auto* tooltip = interaction.getTooltip();
    ASSERT_NE (tooltip, nullptr);
    EXPECT_EQ (interaction.getPopupControl(), &knob);

    // The two direct calls play a drag: a value update has the tooltip shown, and the end of the
    // gesture removes it from the stack. The pointer is not used after that.
    tooltip->updateFromParameter (param ("BD Tune"));
    EXPECT_TRUE (editor.shows (tooltip));
    tooltip->gestureEnded (param ("BD Tune"));
    EXPECT_EQ (interaction.getTooltip(), nullptr);
    EXPECT_EQ (editor.getNumEntries(), 0);
}

TEST_F (InteractionTest, RightClickOpensThePopupBesideTheControl)
{
    struct Case { const char* name; int right; bool opensRight; };
    // The pop-up is 214 wide at scale 1 in a root 1200 wide.
    const Case cases[] = {
        { "room on the right", 950, true },    // 214 + 950 < 1200
        { "no room on the right", 1000, false }, // 214 + 1000 is not below 1200
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Deleting the previous row's knob also takes it out of the root, so only one control is
        // present per row.
        controls.clear();
        // The knob is 40 wide, so this puts its right edge exactly at c.right.
        auto& knob = addControl (param ("BD Tune"), { c.right - 40, 300, 40, 40 });
        interaction.mouseDown (makeEvent (knob, right));

        auto* popup = interaction.getParameterInfo();
        ASSERT_NE (popup, nullptr);
        ASSERT_TRUE (editor.shows (popup));
        EXPECT_EQ (editor.findEntry (popup)->mode, FrontWindow::popup);
        // The pop-up keeps 5 pixels from the control on whichever side it opens, and its middle is
        // level with the control's.
        if (c.opensRight)
            EXPECT_EQ (popup->getX(), knob.getRight() + 5);
        else
            EXPECT_EQ (popup->getRight(), knob.getX() - 5);
        EXPECT_EQ (popup->getBounds().getCentreY(), knob.getBounds().getCentreY());

        // The same parameter again leaves the pop-up as it is.
        interaction.mouseDown (makeEvent (knob, right));
        EXPECT_EQ (interaction.getParameterInfo(), popup);
        // Hiding the windows through the stack must also make the interaction forget its pop-up,
        // or the next row would find the old one.
        editor.hideAll();
        EXPECT_EQ (interaction.getParameterInfo(), nullptr);
    }

    // A text parameter's control gets no pop-up.
    auto& name = addControl (param (100000), { 10, 10, 40, 40 });
    interaction.mouseDown (makeEvent (name, right));
    EXPECT_EQ (interaction.getParameterInfo(), nullptr);
}

TEST_F (InteractionTest, ClosingThePopupTakesBackAPendingLearn)
{
    auto* tune = param ("BD Tune");
    auto* decay = param ("BD Decay");
    auto& map = engine.getMidiControlMap();
    // Both parameters start with a controller of their own, so the test can see the learn take one
    // from another parameter and then give it back.
    map.assign (tune, 7);
    map.assign (decay, 20);

    auto& knob = addControl (tune, { 10, 10, 40, 40 });
    interaction.mouseDown (makeEvent (knob, right));
    auto* popup = interaction.getParameterInfo();
    ASSERT_NE (popup, nullptr);
    // From here on the next controller to arrive is bound to the pop-up's parameter. Controller 20
    // therefore moves to the tune, although the decay had it.
    popup->buttonClicked (&popup->getLearnButton());
    map.handleController (20, 1);
    ASSERT_EQ (map.getControllerFor (tune), 20);

    editor.hidePopups (&editor.root); // a click elsewhere
    EXPECT_EQ (interaction.getParameterInfo(), nullptr);
    EXPECT_EQ (map.getLearnTarget(), nullptr);
    // Closing without confirming ends the learn and restores both sides: the tune has 7 again and
    // the decay has 20.
    EXPECT_EQ (map.getControllerFor (tune), 7);
    EXPECT_EQ (map.getControllerFor (decay), 20);
}

TEST_F (InteractionTest, PresetBarParameters)
{
    FakeBrowser browser;
    interaction.setPresetBrowser (&browser);
    auto* tune = param ("BD Tune");
    const auto presetText = tune->getText();

    // The instance hands each rise over once (its relay is tested with the frame).
    const auto press = [&] (int index) { EXPECT_TRUE (interaction.commandPressed (index)) << index; };

    press (100003);
    press (100004);
    // The browser starts at entry 2, so previous selects 1 and next returns to 2.
    EXPECT_EQ (browser.selected, (std::vector<int> { 1, 2 }));

    // Browse opens the browser modal and keeps the scene; browse again closes it keeping the preset.
    press (100005);
    EXPECT_TRUE (browser.open);
    EXPECT_TRUE (editor.shows (&browser.component));
    EXPECT_EQ (editor.findEntry (&browser.component)->mode, FrontWindow::modalAlert);
    // The scene is saved when the browser opens, so that a cancelled browse can bring it back.
    EXPECT_FALSE (interaction.getBrowserBackup().values.empty());
    press (100005);
    // The single true says that the second press closed the browser and kept the preset selected
    // in it.
    EXPECT_EQ (browser.closes, std::vector<bool> { true });

    press (100008);
    // The save dialog is offered the current preset's name.
    EXPECT_EQ (browser.saveNames, juce::StringArray { engine.getPresetName (0) });

    // Reload undoes edits since the preset was loaded.
    tune->setValue (tune->getValue() < 50.0f ? 90.0f : 10.0f, true);
    // This command maps to action 32, which loads the preset's values again, so the edit just made
    // is lost.
    press (100007);
    EXPECT_EQ (tune->getText(), presetText);

    // Each went through the editor's reaction (a derived editor replaces it), with no display
    // in this skin-less editor; other parameters are no preset-bar commands.
    EXPECT_FALSE (interaction.commandPressed (100002));
    EXPECT_FALSE (interaction.commandPressed (tune->getIndex()));
    using Call = std::pair<PresetNameDisplay*, int>;
    // The list shows the presses in order, with browse twice as 4. The two refused indices left no
    // entry. With no display set, the commands carry a null display and are still obeyed.
    EXPECT_EQ (editor.barActions, (std::vector<Call> { { nullptr, 1 }, { nullptr, 2 }, { nullptr, 4 }, { nullptr, 4 },
                                                       { nullptr, 8 }, { nullptr, 32 } }));
}

TEST_F (InteractionTest, CancelledBrowsingRestoresTheScene)
{
    auto* tune = param ("BD Tune");
    const auto before = tune->getText();
    interaction.captureBrowserBackup();

    tune->setValue (tune->getValue() < 50.0f ? 90.0f : 10.0f, true);
    // Without a real change of the text, the check after the restore would prove nothing.
    ASSERT_NE (tune->getText(), before);
    interaction.restoreBrowserBackup();
    EXPECT_EQ (tune->getText(), before);
    // Restoring uses the backup up, so a second cancel could not bring back an outdated scene.
    EXPECT_TRUE (interaction.getBrowserBackup().values.empty());
}

TEST_F (InteractionTest, RealClicksOpenAndCloseThePopup)
{
    if (! controls_test::hasDisplay())
        GTEST_SKIP() << "no display";

    editor.setSize (1200, 800);
    auto& knob = addControl (param ("BD Tune"), { 100, 100, 40, 40 });
    // From here the interaction hears the root's own mouse events, where the other tests call its
    // handlers themselves.
    interaction.attachTo (&editor.root);
    controls_test::PeerWindow window (editor, controls_test::PeerWindow::Pointer::leave, { 0, 0, 1200, 800 });
    ASSERT_TRUE (window.isReady());

    window.move ({ 120.0f, 120.0f });
    // The point 120, 120 is the centre of the knob, which spans 100 to 140 both ways.
    window.press ({ 120.0f, 120.0f }, {}, juce::ModifierKeys::rightButtonModifier);
    window.release ({ 120.0f, 120.0f });
    window.pause();

    auto* popup = interaction.getParameterInfo();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getX(), knob.getRight() + 5);
    testing_support::pumpMessages (20);

    // A press inside the pop-up keeps it; one on the GUI elsewhere closes it.
    window.click (popup->getBounds().getCentre().toFloat());
    EXPECT_EQ (interaction.getParameterInfo(), popup);
    // The pop-up starts at 140 + 5 = 145 and is far narrower than the remaining distance to 600,
    // so this point lies outside both it and the knob.
    window.click ({ 600.0f, 600.0f });
    EXPECT_EQ (interaction.getParameterInfo(), nullptr);
    EXPECT_EQ (editor.getNumEntries(), 0);

    // The interaction is detached while it and the root both still exist.
    interaction.attachTo (nullptr);
}

TEST_F (InteractionTest, PresetBarDisplayActions)
{
    FakeBrowser browser;
    interaction.setPresetBrowser (&browser);
    controls_test::ControlSkin skin (&engine.getParameterManager());
    auto display = std::make_unique<PresetNameDisplay> (juce::ValueTree ("PresetNameDisplay"), skin);
    PresetNameDisplay other (juce::ValueTree ("PresetNameDisplay"), skin);

    interaction.setPresetNameDisplay (display.get());
    // Connecting a display leaves it offering actions 16 and 32. The mask keeps its other actions
    // out of the comparison.
    EXPECT_EQ (display->getActions() & (16 | 32), 16 | 32);

    struct Case { PresetNameDisplay* from; int action; std::vector<int> selected; };
    // The rows depend on their order: the browser's position carries over from one to the next,
    // and only the list of selections is cleared.
    const Case cases[] = {
        { display.get(), 1, { 1 } },   // previous of entry 2
        { display.get(), 2, { 2 } },   // next of entry 1
        { &other, 2, {} },             // another display is not the editor's preset bar
        { display.get(), 64, {} },     // set name: nothing in the editor
    };
    for (const auto& c : cases)
    {
        browser.selected.clear();
        interaction.presetNameDisplayAction (c.from, c.action);
        EXPECT_EQ (browser.selected, c.selected) << c.action;
    }

    // Through the display's own notification to its listener, the editor.
    display->addListener (static_cast<PresetNameDisplay::Listener*> (&editor));
    browser.selected.clear();
    // The notice goes from the display to the editor, on to the interaction and from there to the
    // browser, which steps from entry 2 to 3.
    display->notify (2);
    EXPECT_EQ (browser.selected, std::vector<int> { 3 });

    // A preset-bar parameter comes to the editor as if this display had sent it.
    editor.barActions.clear();
    EXPECT_TRUE (interaction.commandPressed (100003));
    // Unlike in the test without a display, the recorded action carries the connected one, so the
    // editor can't tell a parameter from a click on the bar.
    EXPECT_EQ (editor.barActions, (std::vector<std::pair<PresetNameDisplay*, int>> { { display.get(), 1 } }));
    EXPECT_EQ (browser.selected, (std::vector<int> { 3, 2 }));

    // With the display gone from the interaction, its actions are not the preset bar's.
    interaction.setPresetNameDisplay (nullptr);
    // The editor still listens to the display and forwards the action, but the interaction no
    // longer accepts this display, so the selections stay as they were.
    display->notify (1);
    EXPECT_EQ (browser.selected, (std::vector<int> { 3, 2 }));
}
