/*
 * Runs the plugin editor through its skin loads as a host and a user would: the first build when
 * the window opens, later loads on a loader thread, the timed questions after a change of size or
 * system scale, and the alerts for absent or broken packages. A test typically installs skins,
 * makes the processor and editor with start(), opens the window and pumps messages until the
 * awaited state appears. Skins go on disk before the editor is made. The loader gate and the
 * prefetch variables outlive a single test, so the tests that set them put them back.
 */
#include "EditorTestSupport.h"
#include "editor/SkinLoader.h"

#include "frame/Brumvelt.h"
#include "parameters/ParameterManager.h"
#include "widgets/ImgButton.h"

using namespace editor_test;

namespace
{
class SkinLoading : public EditorFixture
{
public:
    // Chooses a size through the settings menu, as the user does.
    void chooseSize (const juce::String& name)
    {
        editor().createSettingsMenu();
        const int index = editor().getSizeNames().indexOf (name);
        // A name that is not listed gives -1. The ASSERT then leaves only this helper and not the
        // calling test, which goes on without a size having been chosen.
        ASSERT_GE (index, 0) << name;
        // The menu is answered by item id, without a popup on screen. Sizes are numbered from 310
        // in the order of getSizeNames(), so index 1 is answered as 311.
        editor().handleSettingsMenuResult (310 + index);
    }
};
} // namespace

TEST_F (SkinLoading, DefaultSkinOrder)
{
    struct Case { SkinSet set; SkinKey expected; };
    // The theme "." is the skins folder itself, so the last case expects a skin lying directly in
    // it.
    const Case cases[] = {
        { SkinSet::standard, makeSkinKey ("Default", "1200") },
        { SkinSet::prototypeAndBase, makeSkinKey ("_prototype_", "_prototype_") },
        { SkinSet::baseOnly, makeSkinKey (".", "_base_") },
    };

    for (const auto& c : cases)
    {
        // Starts from an emptied folder, so that no skin of the case before can be the one chosen.
        factorySkins().deleteRecursively();
        install (c.set);
        auto& ed = start();
        EXPECT_EQ (ed.getDefaultSkin(), c.expected) << c.expected.theme;
        EXPECT_EQ (ed.getRequestedSkin(), c.expected);
        EXPECT_EQ (ed.getSkinErrorAlert(), nullptr);
        // Nothing is built before the window first opens.
        EXPECT_EQ (ed.getGuiRoot(), nullptr);
        // Releases the editor as well, so ed must not be used past this point; the next round
        // makes its own.
        processor.reset();
    }
}

TEST_F (SkinLoading, NoSkinsGiveTheSkinErrorAndNoGui)
{
    // An installation whose skins folder is empty (without the folder, a build run from its
    // build tree would fall back on the skins it made).
    ASSERT_TRUE (factorySkins().createDirectory());
    auto& ed = start();
    ASSERT_NE (ed.getSkinErrorAlert(), nullptr);
    EXPECT_EQ (ed.getSkinErrorAlert()->getTitle(), "Skin error");
    EXPECT_EQ (ed.getSkinErrorAlert()->getMessageText(),
               "Plugin skins not found in directory:\n" + factorySkins().getFullPathName() + "\nPlease reinstall to repair.");

    // Opening the window without a skin must still work: no GUI is built and the current skin
    // stays the empty key.
    openWindow();
    EXPECT_EQ (ed.getGuiRoot(), nullptr);
    EXPECT_TRUE (ed.getCurrentSkin().isEmpty());
}

TEST_F (SkinLoading, FirstShowBuildsTheDefaultSkinAtFactorOne)
{
    install (SkinSet::standard);
    auto& ed = start();
    auto& win = openWindow();

    // Built at once, on this thread, before the window shows.
    EXPECT_FALSE (ed.isLoadingSkin());
    EXPECT_TRUE (ed.wasShownOnce());
    EXPECT_EQ (ed.getCurrentSkin(), makeSkinKey ("Default", "1200"));
    ASSERT_NE (ed.getGuiRoot(), nullptr);
    EXPECT_TRUE (ed.getGuiRoot()->isVisible());
    EXPECT_EQ (ed.getGuiRoot()->getParentComponent(), &ed);
    // The factor is the skin's width over the design width, here 1200 / 1200. The about window's
    // 950 x 320 is its size at this factor.
    EXPECT_FLOAT_EQ (ed.getInstanceScale().getScale(), 1.0f);
    EXPECT_EQ (ed.getAboutBounds(), juce::Rectangle<int> (0, 0, 950, 320));
    EXPECT_EQ (ed.getBounds().getWidth(), 1200);
    EXPECT_EQ (win.getWidth(), 1200);
    EXPECT_EQ (win.getHeight(), ed.getHeight());
    EXPECT_NE (ed.getSettingsButton(), nullptr);
    EXPECT_EQ (ed.getSkinErrorAlert(), nullptr);
    EXPECT_EQ (ed.getSkinSizeAlert(), nullptr); // no question for the first skin

    // A real window on the display.
    ASSERT_TRUE (controls_test::showOnDesktop (win));
    // FrontWindow, also a base of the editor, has an isShowing that takes a window, so the call
    // names the one of the component.
    EXPECT_TRUE (ed.juce::Component::isShowing());

    // Closing only hides the editor; opening again shows the same GUI without a new load.
    auto* root = ed.getGuiRoot();
    closeWindow();
    EXPECT_FALSE (ed.isVisible());
    openWindow();
    EXPECT_TRUE (ed.isVisible());
    // The same pointer as before closing shows that the GUI was kept and not built a second time.
    EXPECT_EQ (ed.getGuiRoot(), root);
}

TEST_F (SkinLoading, LargerSizeThenTheCountdownRestoresTheEarlierOne)
{
    install (SkinSet::standard);
    auto& ed = start();
    auto& win = openWindow();
    auto* firstRoot = ed.getGuiRoot();

    // The loads wait at the gate until seen: a small skin loads within one pump. (The gate
    // outlives any thread still leaving it.)
    static juce::WaitableEvent gate (true);
    // The event is a manual-reset one: once signalled it stays open until reset. Being static it
    // also keeps its state when the test is repeated in one process, so it is closed here first.
    gate.reset();
    BasePluginEditor::loaderThreadGate = &gate;
    // A scope guard made of a unique_ptr with its own deleter. Should an ASSERT return early, it
    // still opens the gate and clears the static pointer, so no loader is left waiting. The lambda
    // needs no capture, and so converts to a function pointer, because gate is static.
    const std::unique_ptr<void, void (*) (void*)> openGate (&gate, [] (void*)
    {
        gate.signal();
        BasePluginEditor::loaderThreadGate = nullptr;
    });
    chooseSize ("1800");
    ASSERT_TRUE (pumpUntil ([&] { return ed.isLoadingSkin(); }));
    EXPECT_EQ (ed.getLoaderText(), "LOADING SKIN");
    gate.signal();
    ASSERT_TRUE (waitForLoad (makeSkinKey ("Default", "1800")));
    // Closed again before the countdown runs out, so that the restoring load waits too and its own
    // text can be read.
    gate.reset();

    // 1800 / 1200 = 1.5, and the about window grows with it: 950 x 1.5 = 1425 and 320 x 1.5 = 480.
    EXPECT_FLOAT_EQ (ed.getInstanceScale().getScale(), 1.5f);
    EXPECT_EQ (ed.getAboutBounds(), juce::Rectangle<int> (0, 0, 1425, 480));
    EXPECT_EQ (ed.getWidth(), 1800);
    EXPECT_EQ (win.getWidth(), 1800);
    EXPECT_NE (ed.getGuiRoot(), firstRoot);
    EXPECT_EQ (ed.getPreviousSkin(), makeSkinKey ("Default", "1200"));

    ASSERT_TRUE (pumpUntil ([&] { return ed.getSkinSizeAlert() != nullptr; }));
    auto* question = ed.getSkinSizeAlert();
    EXPECT_EQ (question->getTitle(), "GUI was changed");
    EXPECT_EQ (question->getMessageText(), "Do you want to keep this settings?\n\nPrevious ones will be restored in 15 seconds.");
    EXPECT_TRUE (ed.FrontWindow::isShowing (question));

    // The ticks are given by hand instead of waiting real seconds. After 14 of the 15 one is left,
    // which also checks the singular "second".
    for (int i = 0; i < 14; ++i)
        question->tick();

    EXPECT_TRUE (question->getMessageText().endsWith (" 1 second."));
    // Taken before the last tick and compared at the end: going back to the earlier size must not
    // count as a change to tell the host, unlike keeping the new one in the next test.
    const int noticesBefore = hostNotices;
    question->tick(); // runs out: answers Cancel

    EXPECT_EQ (ed.getSkinSizeAlert(), nullptr);
    const bool restoring = pumpUntil ([&] { return ed.isLoadingSkin(); });
    EXPECT_EQ (ed.getLoaderText(), "RESTORING SKIN");
    gate.signal();
    ASSERT_TRUE (restoring);
    ASSERT_TRUE (waitForLoad (makeSkinKey ("Default", "1200")));

    EXPECT_FLOAT_EQ (ed.getInstanceScale().getScale(), 1.0f);
    EXPECT_EQ (ed.getAboutBounds(), juce::Rectangle<int> (0, 0, 950, 320));
    EXPECT_EQ (win.getWidth(), 1200);
    // Leaves time for a question that arrives late, as the one after a size change comes by way of
    // the message loop.
    testing_support::pumpMessages (30);
    EXPECT_EQ (ed.getSkinSizeAlert(), nullptr); // no second question
    EXPECT_EQ (hostNotices, noticesBefore);
}

TEST_F (SkinLoading, KeepingTheNewSizeTellsTheHost)
{
    install (SkinSet::standard);
    auto& ed = start();
    openWindow();

    chooseSize ("1800");
    ASSERT_TRUE (waitForLoad (makeSkinKey ("Default", "1800")));
    ASSERT_TRUE (pumpUntil ([&] { return ed.getSkinSizeAlert() != nullptr; }));

    auto* question = ed.getSkinSizeAlert();
    ASSERT_EQ (question->getNumButtons(), 2);
    // The press below goes by position, so this first makes sure that button 1 is the one that
    // answers OK.
    EXPECT_EQ (question->getResultId (1), K48::AlertWindow::okId);
    press (question->getButton (1));
    ASSERT_TRUE (pumpUntil ([&] { return ed.getSkinSizeAlert() == nullptr; }));

    EXPECT_EQ (hostNotices, 1);
    // Gives a restore started by mistake time to show itself before the skin is checked again.
    testing_support::pumpMessages (100);
    EXPECT_EQ (ed.getCurrentSkin(), makeSkinKey ("Default", "1800"));
    EXPECT_FALSE (ed.isLoadingSkin());
}

TEST_F (SkinLoading, BrokenPackagesGiveTheLoadingErrorAndKeepTheGui)
{
    install (SkinSet::standard);
    auto& ed = start();
    openWindow();

    struct Case { const char* name; const char* errorStart; };
    const Case cases[] = {
        { "Tampered", "The skin package could not be read." },
        { "Future", "Skin is not compatible. Current code is older than skin." },
    };

    for (const auto& c : cases)
    {
        // Kept to compare after the failed load: the GUI in use must be the very same object, not
        // one rebuilt from the same skin.
        auto* root = ed.getGuiRoot();
        const auto key = makeSkinKey ("Default", c.name);
        // A broken package is still listed among the skins; the refusal comes when it is loaded.
        ASSERT_GE (ed.findSkin (key), 0) << c.name;

        ed.selectSkin (key, true, false);
        // Waits for the alert and for the end of the load, so that the checks below see the editor
        // at rest and not halfway through.
        ASSERT_TRUE (pumpUntil ([&] { return ed.getSkinErrorAlert() != nullptr && ! ed.isLoadingSkin(); })) << c.name;

        auto* alert = ed.getSkinErrorAlert();
        EXPECT_EQ (alert->getTitle(), "Skin loading error");
        EXPECT_EQ (alert->getMessageText(),
                   juce::String (c.errorStart) + "\n" + ed.getSkinFile (key).getFullPathName());
        EXPECT_TRUE (ed.FrontWindow::isShowing (alert));

        EXPECT_EQ (ed.getCurrentSkin(), makeSkinKey ("Default", "1200"));
        EXPECT_EQ (ed.getGuiRoot(), root);
        EXPECT_TRUE (root->isVisible());
        EXPECT_FLOAT_EQ (ed.getInstanceScale().getScale(), 1.0f);
        // A failed load changed no size, so no question about keeping one may follow.
        testing_support::pumpMessages (30);
        EXPECT_EQ (ed.getSkinSizeAlert(), nullptr);

        // The message answers OK and goes.
        press (alert->getButton (0));
        ASSERT_TRUE (pumpUntil ([&] { return ed.getSkinErrorAlert() == nullptr; }));
    }
}

TEST_F (SkinLoading, ASelectionEqualToTheCurrentSkinDoesNothing)
{
    install (SkinSet::standard);
    auto& ed = start();
    openWindow();

    // Keys are compared without regard to case, so DEFAULT/1200 is the skin already shown.
    ed.selectSkin (makeSkinKey ("DEFAULT", "1200"), true, false);
    testing_support::pumpMessages (150);
    EXPECT_FALSE (ed.isLoadingSkin());
    EXPECT_EQ (ed.getSkinSizeAlert(), nullptr);
}

TEST_F (SkinLoading, SystemScaleQuestionRestoresTheScale)
{
    install (SkinSet::standard);
    auto& ed = start();
    auto& win = openWindow();
    const int width = win.getWidth();

    struct Case { float asked; float stored; };
    // The scale is held between 1 and 4: 5.0 is stored as 4.0 and 0.5 as 1.0, while 1.75 stays.
    // NaN compares false with every number, so a range test alone may let it through; it has to
    // give 1.0.
    const Case cases[] = { { 5.0f, 4.0f }, { 0.5f, 1.0f }, { std::numeric_limits<float>::quiet_NaN(), 1.0f }, { 1.75f, 1.75f } };

    for (const auto& c : cases)
    {
        // Each case starts from 1.0 with no question left open. Whether this call raises one
        // depends on the scale before it, hence the test for null.
        ed.setSystemScale (1.0f);
        if (auto* a = ed.getSystemScaleAlert())
            press (a->getButton (1));

        ed.setSystemScale (c.asked);
        EXPECT_FLOAT_EQ (ed.getSystemScale(), c.stored) << c.asked;
    }

    // The last case left 1.75. The scale must be settled at 1.0 here, as that is the value the
    // countdown below has to bring back.
    ed.setSystemScale (1.0f);
    if (auto* a = ed.getSystemScaleAlert())
        press (a->getButton (1));

    ed.setSystemScale (2.0f);
    // The editor is drawn at 1 / scale: at 2.0 the transform is 0.5 and a window of 1200 becomes
    // 600 wide.
    EXPECT_EQ (win.getWidth(), width / 2);
    EXPECT_FLOAT_EQ (ed.getTransform().mat00, 0.5f);
    ASSERT_NE (ed.getSystemScaleAlert(), nullptr);
    EXPECT_EQ (ed.getSystemScaleAlert()->getTitle(), "System scale was changed");

    // The alert is fetched anew for each tick, because it is gone once the countdown has run out.
    for (int i = 0; i < K48::TimeLimitedAlert::countdownSeconds; ++i)
        if (auto* a = ed.getSystemScaleAlert())
            a->tick();

    EXPECT_EQ (ed.getSystemScaleAlert(), nullptr);
    EXPECT_FLOAT_EQ (ed.getSystemScale(), 1.0f);
    EXPECT_EQ (win.getWidth(), width);
}

TEST_F (SkinLoading, DestroyedEditorWhileASkinLoadsLeavesNoThread)
{
    install (SkinSet::standard);
    auto& ed = start();
    openWindow();

    // This gate is never signalled, so the loader cannot simply finish its work: its thread has to
    // end through the destruction of the editor.
    juce::WaitableEvent gate;
    BasePluginEditor::loaderThreadGate = &gate;

    ed.selectSkin (makeSkinKey ("Default", "1800"), true, false);
    // The result is only stored here. An ASSERT returning at this point would leave
    // loaderThreadGate pointing at the local gate after its end.
    const bool started = pumpUntil ([] { return threadNames().contains ("SkinLoader"); });

    closeWindow();
    processor.reset(); // the engine releases the editor with it
    BasePluginEditor::loaderThreadGate = nullptr;

    ASSERT_TRUE (started);
    EXPECT_FALSE (threadNames().contains ("SkinLoader"));
    testing_support::pumpMessages (100);
}

TEST_F (SkinLoading, TheEditorLeavesNoListenerBehind)
{
    install (SkinSet::standard);
    // Made by hand instead of with start(), since the listeners must be counted before there is an
    // editor.
    processor = std::make_unique<PluginAudioProcessor> (juce::AudioProcessor::wrapperType_Undefined, false, roots());

    juce::HashMap<int, int> before;
    for (auto* p : engine().getParameterManager().getParameterList())
        before.set (p->getIndex(), p->getNumAsyncListeners());

    ed = dynamic_cast<BasePluginEditor*> (engine().getEditor (true));
    ASSERT_NE (ed, nullptr);
    openWindow();

    auto* tune = engine().getParameterManager().getParameterByName ("BD Tune");
    ASSERT_NE (tune, nullptr);
    // Shows that the editor did register listeners; without this the comparison at the end could
    // pass with nothing to remove.
    EXPECT_GT (tune->getNumAsyncListeners(), before[tune->getIndex()]);

    closeWindow();
    // Closing the window only hides the editor, so it has to be released before the listeners are
    // counted again. getEditor (false) then returns null, as it does not make a new one.
    engine().releaseEditor();
    EXPECT_EQ (engine().getEditor (false), nullptr);

    for (auto* p : engine().getParameterManager().getParameterList())
        EXPECT_EQ (p->getNumAsyncListeners(), before[p->getIndex()]) << p->getName();
}

namespace
{
// The file a test prefetch reads instead of the one prefetchSkin chooses (none: its choice),
// and whether the editor is made without a prefetch at all.
juce::File prefetchInstead;
bool noPrefetch = false;

// The factory is given nothing but the engine, so the test steers it through the two variables
// above. The prefetch is made before the editor is constructed and handed over afterwards, with
// its ownership; without a prefetch a null pointer is handed over.
std::unique_ptr<EditorHandle> makePrefetchingEditor (BasePlugin& engine)
{
    std::unique_ptr<BasePluginEditor::SkinPrefetch> prefetch;

    if (! noPrefetch)
        prefetch = prefetchInstead == juce::File()
                       ? BasePluginEditor::prefetchSkin (engine, BasePluginEditor::defaultSkinTheme, 1200)
                       : std::make_unique<BasePluginEditor::SkinPrefetch> (prefetchInstead, &engine.getParameterManager());

    auto editor = std::make_unique<BasePluginEditor> (engine);
    editor->adoptSkinPrefetch (std::move (prefetch));
    return editor;
}
} // namespace

// The first skin can be read while the editor is being built (the product's editor is made so):
// the first show takes that read only when it loads that same file, and ends as the plain load
// does, a damaged package's refusal included.
TEST_F (SkinLoading, APrefetchedFirstSkinLoadsAsThePlainLoad)
{
    struct Case
    {
        const char* what;
        const char* keptSkin;       // the size a kept editor state names, or none
        const char* readInstead;    // a file the prefetch reads instead of its own choice
        bool damagedDefault;        // Default/1200 is a package changed after signing
        SkinKey expected;
        bool taken;
    };
    const Case cases[] = {
        { "the default skin", nullptr, nullptr, false, makeSkinKey ("Default", "1200"), true },
        { "the skin a kept state names", "1800", nullptr, false, makeSkinKey ("Default", "1800"), true },
        { "a read of another file", nullptr, "Night/1200.k48skin", false, makeSkinKey ("Default", "1200"), false },
        { "a damaged default skin", nullptr, nullptr, true, makeSkinKey ("Default", "1200"), true },
    };

    setEditorFactory (makePrefetchingEditor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String prefetchedAlert;

        // With the prefetch, then made plainly: the outcome is the same.
        for (const bool prefetching : { true, false })
        {
            // The window goes before the processor whose editor it shows, and both go before the
            // skin files are replaced.
            window.reset();
            processor.reset();
            factorySkins().deleteRecursively();
            install (SkinSet::standard);
            if (c.damagedDefault)
                installTampered ("Default/1200.k48skin");

            noPrefetch = ! prefetching;
            prefetchInstead = c.readInstead != nullptr ? factorySkins().getChildFile (c.readInstead) : juce::File();

            processor = std::make_unique<PluginAudioProcessor> (juce::AudioProcessor::wrapperType_Undefined, false, roots());
            if (c.keptSkin != nullptr)
            {
                // The instance's state with its editor element naming that size.
                auto state = engine().createStateXml (0);
                // The state is set before the editor exists. The factory still asks prefetchSkin
                // for width 1200, yet the read counts as taken only if it was of the 1800 named
                // here.
                auto* editorState = state->getChildByName ("Editor");
                if (editorState == nullptr)
                    editorState = state->createNewChildElement ("Editor");
                auto* skin = editorState->getChildByName ("Skin");
                if (skin == nullptr)
                    skin = editorState->createNewChildElement ("Skin");
                skin->setAttribute ("theme", "Default");
                skin->setAttribute ("name", c.keptSkin);
                engine().setStateFromXml (*state);
            }

            // The counter is shared by all editors and keeps growing, so the check below uses the
            // difference.
            const int takenBefore = BasePluginEditor::getNumPrefetchesTaken();
            ed = dynamic_cast<BasePluginEditor*> (engine().getEditor (true));
            ASSERT_NE (ed, nullptr);
            window.reset (processor->createEditor());
            testing_support::pumpMessages (20);

            EXPECT_EQ (ed->getRequestedSkin(), c.expected);
            // One is expected only when a prefetch was made and read the file the first show
            // loads. The read of Night/1200 gives 0; the damaged package gives 1, since it is the
            // right file even though it is refused.
            EXPECT_EQ (BasePluginEditor::getNumPrefetchesTaken() - takenBefore, prefetching && c.taken ? 1 : 0);
            const auto alert = ed->getSkinErrorAlert() != nullptr ? ed->getSkinErrorAlert()->getMessageText() : juce::String();

            if (c.damagedDefault)
            {
                EXPECT_EQ (ed->getGuiRoot(), nullptr);
                EXPECT_EQ (alert, "The skin package could not be read.\n" + ed->getSkinFile (c.expected).getFullPathName());
            }
            else
            {
                EXPECT_EQ (ed->getCurrentSkin(), c.expected);
                ASSERT_NE (ed->getGuiRoot(), nullptr);
                EXPECT_TRUE (ed->getGuiRoot()->isVisible());
                EXPECT_TRUE (alert.isEmpty());
            }

            // The prefetching round runs first, so its alert text is there for the plain round to
            // be compared with.
            if (prefetching)
                prefetchedAlert = alert;
            else
                EXPECT_EQ (alert, prefetchedAlert);
        }
    }

    // Both variables outlast the test, so they return to their starting values for later users of
    // the factory.
    noPrefetch = false;
    prefetchInstead = juce::File();
}
