/*
 * Drives a plugin editor through its window's life and watches skin themes, engine-display
 * updates, the tooltip window, system scale and editor creation. Tests put skins on disk and
 * register an editor factory first, because start() builds the engine and its editor straight
 * away; openWindow() then makes the window around that editor. The probe editor logs each update
 * it is asked for, so timing is judged by how that list grows while messages are pumped. Nothing
 * timed moves on unless the test pumps.
 */
#include "EditorTestSupport.h"

#include "frame/Brumvelt.h"

#include <thread>

using namespace editor_test;

namespace
{
// An editor that reports its engine-display updates and maps skin themes to colour themes.
class ProbeEditor : public BasePluginEditor
{
public:
    using BasePluginEditor::BasePluginEditor;
    // The updates array is destroyed right after this body, before the base class is, so the
    // timers must stop here: a later tick would append to an array that is gone.
    ~ProbeEditor() override { stopTimers(); }

    juce::ValueTree getGuiThemeMap() override { return themeMap; }
    void updateFromEngine (bool visible) override { updates.add (visible); }

    // Static because the factory receives only the engine, so a test has no other way to hand a
    // map to an editor that start() creates. It has to be set before start().
    static inline juce::ValueTree themeMap;
    juce::Array<bool> updates;
};

std::unique_ptr<EditorHandle> makeProbe (BasePlugin& engine)
{
    return std::make_unique<ProbeEditor> (engine);
}

// Each pair becomes one child: the first string is its type, the colour theme, and the second is a
// list of skin themes split by "|". So { "Dark", "Night|Default" } maps both Night and Default to
// Dark.
juce::ValueTree themeMap (std::initializer_list<std::pair<const char*, const char*>> entries)
{
    juce::ValueTree map ("GuiThemes");

    for (const auto& [type, themes] : entries)
    {
        juce::ValueTree child (type);
        child.setProperty ("pluginThemes", themes, nullptr);
        map.appendChild (child, nullptr);
    }

    return map;
}

class EditorFrame : public EditorFixture
{
};
} // namespace

TEST_F (EditorFrame, SkinThemesMapToColourThemes)
{
    install (SkinSet::standard);

    // An empty expectedName stands for "no match"; those rows expect the light colours, so dark is
    // false for them too.
    struct Case { juce::ValueTree map; const char* expectedName; bool dark; };
    const Case cases[] = {
        { themeMap ({ { "Dark", "Night|Default" } }), "Dark", true },
        { themeMap ({ { "Dark", "night|default" } }), "", false },         // compared with case
        { themeMap ({ { "Dark", "Default" }, { "Light", "Default" } }), "Light", false }, // the last match wins
        { juce::ValueTree(), "", false },
    };

    for (const auto& c : cases)
    {
        ProbeEditor::themeMap = c.map;
        setEditorFactory (makeProbe);
        auto& ed = start();
        openWindow();

        EXPECT_EQ (ed.getInstanceTheme().name, c.expectedName) << c.expectedName;
        const auto& reference = c.dark ? GlobalGuiTheme::darkColours : GlobalGuiTheme::lightColours;
        EXPECT_EQ (ed.getInstanceTheme().colours[0], reference[0]) << c.expectedName;
        EXPECT_EQ (ed.getInstanceTheme().colours[9], reference[9]) << c.expectedName;

        // The window goes before the processor it was made from. After the reset the reference ed
        // is dead, and the next round builds a new engine and editor that read the new map.
        closeWindow();
        processor.reset();
    }

    // The map is static and outlives this test, so it is emptied for the tests that run after it.
    ProbeEditor::themeMap = {};
}

TEST_F (EditorFrame, HidingTheEditorClosesItsMenuAndUpdatesOnce)
{
    install (SkinSet::standard);
    setEditorFactory (makeProbe);
    auto& ed = dynamic_cast<ProbeEditor&> (start());
    auto& win = openWindow();
    ASSERT_TRUE (controls_test::showOnDesktop (win));

    // The engine-display tick would also update: it is stopped for this count.
    ed.stopTimers();
    // Counted after the window is on the desktop, so a higher count means the menu has appeared
    // and a return to this number means it has closed.
    const int desktopBefore = juce::Desktop::getInstance().getNumComponents();
    ed.showSettingsMenu();
    ASSERT_TRUE (pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() > desktopBefore; }));

    // Anything logged while opening is dropped, so the list must hold exactly one false after
    // hiding and exactly one true more after showing.
    ed.updates.clearQuick();
    ed.setVisible (false);
    EXPECT_EQ (ed.updates, juce::Array<bool> ({ false }));
    EXPECT_TRUE (pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() == desktopBefore; }));

    ed.setVisible (true);
    EXPECT_EQ (ed.updates, juce::Array<bool> ({ false, true }));
}

TEST_F (EditorFrame, EngineDisplayTickPausesWhileASkinLoads)
{
    install (SkinSet::standard);
    setEditorFactory (makeProbe);
    auto& ed = dynamic_cast<ProbeEditor&> (start());
    openWindow();
    // More than two updates prove that the tick runs; otherwise the silence checked further down
    // would show nothing.
    ASSERT_TRUE (pumpUntil ([&] { return ed.updates.size() > 2; }));

    juce::WaitableEvent gate;
    // The gate keeps the loader thread from finishing, so the editor stays in its loading state
    // for as long as the test needs.
    BasePluginEditor::loaderThreadGate = &gate;
    ed.selectSkin (makeSkinKey ("Default", "1800"), false, false);
    ASSERT_TRUE (pumpUntil ([&] { return ed.isLoadingSkin(); }));

    ed.updates.clearQuick();
    testing_support::pumpMessages (150);
    EXPECT_TRUE (ed.updates.isEmpty());

    // The load can only complete once the gate is signalled, so this comes before the wait for the
    // new skin. The tick must then resume by itself.
    gate.signal();
    BasePluginEditor::loaderThreadGate = nullptr;
    ASSERT_TRUE (waitForLoad (makeSkinKey ("Default", "1800")));
    EXPECT_TRUE (pumpUntil ([&] { return ! ed.updates.isEmpty(); }));
}

TEST_F (EditorFrame, OnScreenTheWindowsFramesCarryTheEngineDisplayTick)
{
    install (SkinSet::standard);
    setEditorFactory (makeProbe);
    auto& ed = dynamic_cast<ProbeEditor&> (start());
    auto& win = openWindow();

    // No window on screen: no frames, the editor's own timer updates.
    ASSERT_TRUE (pumpUntil ([&] { return ed.updates.size() > 2; }));
    // Zero means that no frame interval has been measured, which is how the test tells the timer's
    // updates from those carried by frames.
    EXPECT_EQ (ed.getFrameInterval(), 0.0);

    win.addToDesktop (0);
    win.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return ed.getFrameInterval() > 0.0; }));
    EXPECT_LT (ed.getFrameInterval(), FrameInterval::maxGapMs);
    ed.updates.clearQuick();
    EXPECT_TRUE (pumpUntil ([&] { return ed.updates.size() > 4; }));

    // The window goes: the frames stop and the timer updates on its own again.
    win.removeFromDesktop();
    // Work already queued by the last frames runs out here, so the updates counted next come from
    // the timer.
    testing_support::pumpMessages (20);
    ed.updates.clearQuick();
    EXPECT_TRUE (pumpUntil ([&] { return ed.updates.size() > 4; }));

    // Back on screen, then the timers stop: frames come, updates do not.
    ASSERT_TRUE (controls_test::showOnDesktop (win));
    ed.stopTimers();
    ed.updates.clearQuick();
    testing_support::pumpMessages (200);
    EXPECT_TRUE (ed.updates.isEmpty());
}

TEST_F (EditorFrame, TheTooltipWindowLivesWhileTheMouseIsOverTheEditor)
{
    install (SkinSet::standard);
    setEditorFactory (makeProbe);
    auto& ed = start();
    auto& win = openWindow();
    ASSERT_TRUE (controls_test::showOnDesktop (win));
    ASSERT_NE (win.getPeer(), nullptr);

    // Each simulated event is stamped 10 ms after the one before, so JUCE sees them in rising time
    // order.
    juce::int64 time = juce::Time::currentTimeMillis();
    // Events enter through the native peer, so JUCE itself works out which component is entered or
    // left, as with a real mouse.
    auto moveTo = [&] (juce::Point<float> inWindow)
    {
        win.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow, {},
                                         juce::MouseInputSource::defaultPressure,
                                         juce::MouseInputSource::defaultOrientation, time += 10);
    };
    // The peer expects window coordinates. Converting from the editor's own keeps the points right
    // if the editor is offset or scaled inside the window.
    auto inEditor = [&] (float x, float y) { return win.getLocalPoint (&ed, juce::Point<float> (x, y)); };
    const juce::Point<float> outside ((float) win.getWidth() + 40.0f, 10.0f);

    // Wherever the display's pointer was when the window came up.
    moveTo (outside);
    EXPECT_EQ (ed.getTooltipWindow(), nullptr);
    moveTo (inEditor (12.0f, 12.0f));
    auto* tip = ed.getTooltipWindow();
    ASSERT_NE (tip, nullptr);
    EXPECT_EQ (tip->getParentComponent(), &ed);

    // Across the editor's controls it stays.
    const auto w = (float) ed.getWidth(), h = (float) ed.getHeight();
    // For an editor of 1200 by 800 these are (600, 400), (1188, 788) and (40, 780): the centre and
    // two points near the lower edge.
    for (auto p : { inEditor (w / 2.0f, h / 2.0f), inEditor (w - 12.0f, h - 12.0f), inEditor (40.0f, h - 20.0f) })
    {
        moveTo (p);
        EXPECT_EQ (ed.getTooltipWindow(), tip) << p.toString();
    }

    moveTo (outside);
    EXPECT_EQ (ed.getTooltipWindow(), nullptr);
    moveTo (inEditor (20.0f, 20.0f));
    // Only checked against null: this is a second window, and its address says nothing about the
    // first one.
    EXPECT_NE (ed.getTooltipWindow(), nullptr);
    moveTo (outside);
    EXPECT_EQ (ed.getTooltipWindow(), nullptr);
}

TEST_F (EditorFrame, UnderAaxNoSystemScaleIsOfferedOrApplied)
{
    install (SkinSet::standard);
    auto& ed = start (juce::AudioProcessor::wrapperType_AAX);
    auto& win = openWindow();

    // Kept in a local because gui points into a submenu that this menu holds; a temporary would
    // leave it dangling.
    const auto menu = ed.createSettingsMenu();
    const juce::PopupMenu* gui = nullptr;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "GUI")
            gui = it.getItem().subMenu.get();

    ASSERT_NE (gui, nullptr);

    for (juce::PopupMenu::MenuItemIterator it (*gui); it.next();)
        EXPECT_NE (it.getItem().text, "System Scale");

    // Stored, nothing else.
    ed.setSystemScale (2.0f);
    EXPECT_FLOAT_EQ (ed.getSystemScale(), 2.0f);
    // An identity transform and equal widths show that the stored 2.0 enlarges neither the editor
    // nor its window.
    EXPECT_TRUE (ed.getTransform().isIdentity());
    EXPECT_EQ (ed.getSystemScaleAlert(), nullptr);
    EXPECT_EQ (win.getWidth(), ed.getWidth());
}

TEST_F (EditorFrame, TheEngineMakesItsEditorOnTheMessageThreadOnly)
{
    install (SkinSet::standard);
    // Built by hand, since start() would ask for the editor at once and throw when there is none.
    processor = std::make_unique<PluginAudioProcessor> (juce::AudioProcessor::wrapperType_Undefined, false, roots());

    // Hosts are offered a window exactly when an editor factory is registered.
    for (auto factory : { (EditorFactory) nullptr, (EditorFactory) makeProbe })
    {
        setEditorFactory (factory);
        EXPECT_EQ (processor->hasEditor(), factory != nullptr);
    }

    // With false the engine only reports an editor it already has, so this stays null although a
    // factory is registered.
    EXPECT_EQ (engine().getEditor (false), nullptr);

    // Without a registered factory there is no editor and no window.
    setEditorFactory (nullptr);
    EXPECT_EQ (engine().getEditor (true), nullptr);
    EXPECT_EQ (processor->createEditor(), nullptr);

    setEditorFactory (makeProbe);
    auto* editor = engine().getEditor (true);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (engine().getEditor (true), editor); // made once
    EXPECT_NE (dynamic_cast<ProbeEditor*> (editor), nullptr);

    // A VST3 host on Linux asks for the view on its own thread before that thread becomes
    // the message thread: the editor is made there under the message thread's lock.
    processor = std::make_unique<PluginAudioProcessor> (juce::AudioProcessor::wrapperType_Undefined, false, roots());
    // Both are written on the host thread and read here. The pointer is stored before done is set,
    // so once the loop ends the pointer is there to read.
    std::atomic<EditorHandle*> fromHostThread { nullptr };
    std::atomic<bool> done { false };
    std::thread host ([&] { fromHostThread = engine().getEditor (true); done = true; });
    // Joining at once would deadlock: the host thread waits for the message thread's lock, which
    // is granted only while this thread handles messages.
    while (! done)
        testing_support::pumpMessages (5);
    host.join();
    ASSERT_NE (fromHostThread.load(), nullptr);
    EXPECT_EQ (engine().getEditor (false), fromHostThread.load());
}
