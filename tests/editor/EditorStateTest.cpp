#include "EditorTestSupport.h"

#include "frame/Brumvelt.h"
#include "parameters/ParameterManager.h"

#include <thread>

using namespace editor_test;

namespace
{
// A browser that only keeps the state it was given.
class FakeBrowser : public EditorContentBrowser
{
public:
    juce::ValueTree saveState() override
    {
        ++saves;
        juce::ValueTree tree ("ContentBrowser");
        tree.setProperty ("name", name, nullptr);
        tree.setProperty ("mark", mark, nullptr);
        return tree;
    }

    // Every call adds one entry to restored, so its size is the number of restores, while mark
    // holds only the value from the latest one.
    void restoreState (const juce::ValueTree& state) override
    {
        restored.add (state.getProperty ("name").toString());
        mark = state.getProperty ("mark").toString();
    }

    juce::String name = "Scene Presets";
    juce::String mark;
    juce::StringArray restored;
    int saves = 0;
};

// JUCE returns null for text that is not well formed, and callers dereference the result directly,
// so pass only valid XML.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    return juce::parseXML (text);
}

class EditorState : public EditorFixture
{
};
} // namespace

TEST_F (EditorState, ElementLayout)
{
    install (SkinSet::standard);
    auto& ed = start();
    openWindow();

    auto xml = ed.createStateXml (0);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Editor");
    // Compared as text, so the written form matters too: a scale of one must come out as "1.0",
    // not "1".
    EXPECT_EQ (xml->getStringAttribute ("systemScale"), "1.0");
    // The skin has to be first and the browsers last; what lies between them is left open, so this
    // asks only for a minimum.
    ASSERT_GE (xml->getNumChildElements(), 2);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "Skin");
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("theme"), "Default");
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("name"), "1200");
    EXPECT_EQ (xml->getChildElement (xml->getNumChildElements() - 1)->getTagName(), "Browsers");

    // The tag is matched without regard to case, but as a whole: "editor" is accepted and
    // "EditorState" is not.
    EXPECT_TRUE (ed.isStateXml (*parse ("<editor/>")));
    EXPECT_FALSE (ed.isStateXml (*parse ("<EditorState/>")));

    // The engine writes it inside its own document.
    auto state = engine().createStateXml (0);
    ASSERT_NE (state, nullptr);
    ASSERT_NE (state->getChildByName ("Editor"), nullptr);
    EXPECT_EQ (state->getChildByName ("Editor")->getChildByName ("Skin")->getStringAttribute ("name"), "1200");
}

TEST_F (EditorState, FallbackTable)
{
    install (SkinSet::standard);
    auto& ed = start();
    openWindow();

    struct Case
    {
        // The text is given to the editor as a whole state; scale and requested are what it must
        // hold right after the call.
        const char* xml;
        float scale;
        SkinKey requested;
    };

    // This skin is the one put back before each case, so a row expecting it says that the skin
    // part of the state changed nothing.
    const auto unchanged = makeSkinKey ("Default", "1200");
    // The scale is held between 1 and 4: "9" gives 4.0, "0.5" gives 1.0 and 2.5 passes unchanged.
    // Text that is no number, or no attribute, gives 1.0. Where two Skin elements are present the
    // first one counts.
    const Case cases[] = {
        { "<Editor systemScale=\"9\"/>", 4.0f, unchanged },
        { "<Editor systemScale=\"abc\"/>", 1.0f, unchanged },
        { "<Editor systemScale=\"0.5\"/>", 1.0f, unchanged },
        { "<Editor/>", 1.0f, unchanged },
        { "<Editor systemScale=\"2.5\"/>", 2.5f, unchanged },
        // A theme that is not installed: the default theme with the same name.
        { "<Editor><Skin theme=\"Missing\" name=\"1800\"/></Editor>", 1.0f, makeSkinKey ("Default", "1800") },
        // No theme: the default theme.
        { "<Editor><skin name=\"1800\"/></Editor>", 1.0f, makeSkinKey ("Default", "1800") },
        // An empty theme: the skins folder itself.
        { "<Editor><Skin theme=\"\" name=\"_base_\"/></Editor>", 1.0f, makeSkinKey (".", "_base_") },
        { "<Editor><Skin theme=\"Night\" name=\"1200\"/><Skin theme=\"Default\" name=\"1800\"/></Editor>", 1.0f,
          makeSkinKey ("Night", "1200") },
        // Neither exists: the selection stays.
        { "<Editor><Skin theme=\"Nope\" name=\"Nope\"/></Editor>", 1.0f, unchanged },
        // Another element is not read.
        { "<NotEditor systemScale=\"3\"><Skin theme=\"Night\" name=\"1200\"/></NotEditor>", 1.0f, unchanged },
    };

    for (const auto& c : cases)
    {
        // Back to a known state: 1.0 and the first skin shown.
        ed.setStateFromXml (*parse ("<Editor systemScale=\"1\"><Skin theme=\"Default\" name=\"1200\"/></Editor>"));
        // Waiting for the load keeps the skin of the previous row from still being on its way when
        // the next state is applied.
        ASSERT_TRUE (waitForLoad (unchanged));

        ed.setStateFromXml (*parse (c.xml));
        EXPECT_FLOAT_EQ (ed.getSystemScale(), c.scale) << c.xml;
        // The requested skin changes at once, whereas the shown one follows when its load is done;
        // hence the separate wait at the end of the loop.
        EXPECT_EQ (ed.getRequestedSkin(), c.requested) << c.xml;
        // No question for a restored state.
        EXPECT_EQ (ed.getSystemScaleAlert(), nullptr) << c.xml;
        ASSERT_TRUE (waitForLoad (c.requested)) << c.xml;
    }

    ASSERT_TRUE (waitForLoad (makeSkinKey ("Default", "1200")));
    // An alert that is opened by a queued message would only appear now, so time passes before its
    // absence is checked.
    testing_support::pumpMessages (30);
    EXPECT_EQ (ed.getSkinSizeAlert(), nullptr);
}

TEST_F (EditorState, RoundTripKeepsScaleSkinViewValuesAndBrowsers)
{
    install (SkinSet::standard);
    FakeBrowser browser;
    browser.mark = "kept";

    std::unique_ptr<juce::XmlElement> saved;
    {
        auto& ed = start();
        ed.setContentBrowser (&browser);
        openWindow();
        ed.selectSkin (makeSkinKey ("Night", "1200"), false, false);
        ASSERT_TRUE (waitForLoad (makeSkinKey ("Night", "1200")));
        // This changes the scale to 1.25 and names the skin that is already shown, so the saved
        // state differs from the defaults in both values.
        ed.setStateFromXml (*parse ("<Editor systemScale=\"1.25\"><Skin theme=\"Night\" name=\"1200\"/></Editor>"));

        saved = ed.createStateXml (0);
        ASSERT_NE (saved, nullptr);
        ed.setContentBrowser (nullptr);
        closeWindow();
        // With the first engine gone, the second editor can know these values only from the saved
        // XML.
        processor.reset();
    }

    // One browser state per preset type of the engine, all from the editor's single browser.
    const auto* browsers = saved->getChildByName ("Browsers");
    ASSERT_NE (browsers, nullptr);
    EXPECT_EQ (browsers->getNumChildElements(), 11);

    // Its mark starts empty, so finding "kept" there later proves that the value travelled through
    // the XML.
    FakeBrowser other;
    auto& ed = start();
    ed.setContentBrowser (&other);
    ed.setStateFromXml (*saved);

    EXPECT_FLOAT_EQ (ed.getSystemScale(), 1.25f);
    // No window was opened for this editor, so the test looks at the requested skin rather than a
    // shown one.
    EXPECT_EQ (ed.getRequestedSkin(), makeSkinKey ("Night", "1200"));
    EXPECT_EQ (other.mark, "kept");
    EXPECT_EQ (other.restored.size(), 11);

    auto again = ed.createStateXml (0);
    // The local browser dies when the test body returns, but the fixture destroys the editor
    // later, so the pointer is taken away first.
    ed.setContentBrowser (nullptr);
    ASSERT_NE (again, nullptr);
    // Passing false makes the order of attributes count as well, so the second save must match the
    // first in its layout and not just its values.
    EXPECT_TRUE (again->isEquivalentTo (saved.get(), false)) << again->toString() << saved->toString();
}

TEST_F (EditorState, ManyHostThreadStatesInARowAreAppliedOnceAsTheLast)
{
    install (SkinSet::standard);
    FakeBrowser browser;
    auto& ed = start();
    ed.setContentBrowser (&browser);
    openWindow();
    const auto base = ed.createStateXml (0);
    ASSERT_NE (base, nullptr);
    ASSERT_NE (base->getChildByName ("Browsers"), nullptr);
    // Taken from a real state instead of a fixed number, so the count stays right if the engine
    // gets more preset types.
    const int perApply = base->getChildByName ("Browsers")->getNumChildElements();
    // Restores made while the editor was being set up must not count towards the single apply
    // expected below.
    browser.restored.clear();

    // A host restores again and again before the message thread gets a turn.
    std::thread host ([&]
    {
        // Rounds 0 to 18 carry scale 1.25 and marks "m0" to "m18"; only round 19 carries 1.5 and
        // "m19", so the last state can be told from all the others.
        for (int i = 0; i < 20; ++i)
        {
            juce::XmlElement state (*base);
            state.setAttribute ("systemScale", i == 19 ? 1.5 : 1.25);

            for (auto* b : state.getChildByName ("Browsers")->getChildIterator())
                b->setAttribute ("mark", "m" + juce::String (i));

            ed.setStateFromXml (state);
        }
    });
    // The message thread is blocked here and pumps nothing, so all twenty states arrive before any
    // of them can be applied.
    host.join();

    ASSERT_TRUE (pumpUntil ([&] { return browser.mark == "m19"; }));
    // Scale and marks come from the same state, so seeing "m19" with any scale but 1.5 would mean
    // that two states were mixed.
    EXPECT_FLOAT_EQ (ed.getSystemScale(), 1.5f);
    // One apply, of the last state only.
    EXPECT_EQ (browser.restored.size(), perApply);
    ed.setContentBrowser (nullptr);
}

// Each value is flipped to the far end, below 0.5 to 1 and otherwise to 0, so every parameter
// really changes and asks for a rebuild. The browser's save count then shows how many rebuilds
// took place.
TEST_F (EditorState, ViewValuesChangedTogetherRebuildTheStateOnce)
{
    install (SkinSet::standard);
    FakeBrowser browser;
    auto& ed = start();
    ed.setContentBrowser (&browser);
    openWindow();
    const auto ids = engine().getPresetTypeInfo (BasePlugin::editorViewPresetType).parameterIds;
    ASSERT_GE (ids.size(), 2);
    auto& manager = engine().getParameterManager();
    // Setting up the editor triggers saves of its own. They are waited for and flushed before the
    // count is set to zero, or they would be taken for the rebuild under test.
    ASSERT_TRUE (pumpUntil ([&] { return browser.saves > 0; }));
    testing_support::pumpMessages (10);
    browser.saves = 0;

    // Every view value changes in one turn of the message thread.
    for (int i = 0; i < ids.size(); ++i)
        if (auto* p = manager.getParameter (ids[i]))
            p->setNormalisedValue (p->getNormalisedValue() < 0.5f ? 1.0f : 0.0f, true);

    // The state is rebuilt once, with each browser saved once, and holds the last values.
    ASSERT_TRUE (pumpUntil ([&] { return browser.saves > 0; }));
    const auto once = browser.saves;
    // A second rebuild would still be queued at this point; pumping gives it the chance to run and
    // raise the count.
    testing_support::pumpMessages (10);
    EXPECT_EQ (browser.saves, once);
    // A single rebuild saves the browser at most once per preset type, so a larger count means
    // more than one rebuild.
    EXPECT_LE (once, engine().getNumPresetTypes());

    std::unique_ptr<juce::XmlElement> published;
    // Off the message thread the editor hands out the state it last rebuilt, so this reads the
    // published copy and not the live components.
    std::thread host ([&] { published = ed.createStateXml (0); });
    host.join();
    ASSERT_NE (published, nullptr);
    ASSERT_NE (published->getChildByName ("Preset"), nullptr);
    EXPECT_TRUE (published->getChildByName ("Preset")->isEquivalentTo (engine().createPresetXml (BasePlugin::editorViewPresetType).get(), false));
    ed.setContentBrowser (nullptr);
}

TEST_F (EditorState, HostThreadStatesAreAppliedOnTheMessageThread)
{
    install (SkinSet::standard);
    auto& ed = start();
    openWindow();

    const auto sent = parse ("<Editor systemScale=\"2\"><Skin theme=\"Night\" name=\"1200\"/></Editor>");
    std::unique_ptr<juce::XmlElement> answered;

    std::thread host ([&]
    {
        auto state = engine().createStateXml (0);
        state->removeChildElement (state->getChildByName ("Editor"), true);
        // The new parent owns and deletes its child, so it gets a copy; the original is needed for
        // the comparison further down.
        state->addChildElement (new juce::XmlElement (*sent));
        engine().setStateFromXml (*state);

        // Asked again before the message thread ran: the host gets back what it gave.
        auto back = engine().createStateXml (0);

        // Copied because back is destroyed at the end of this lambda, while the checks run after
        // the thread has been joined.
        if (auto* e = back->getChildByName ("Editor"))
            answered = std::make_unique<juce::XmlElement> (*e);
    });
    host.join();

    // Nothing reached the components from the host's thread.
    EXPECT_FLOAT_EQ (ed.getSystemScale(), 1.0f);
    // Only the join has happened so far and no message was pumped, so the state must still be
    // waiting and the first skin still requested.
    EXPECT_EQ (ed.getRequestedSkin(), makeSkinKey ("Default", "1200"));
    ASSERT_NE (answered, nullptr);
    // What it gave, with the view values the parameters hold (the engine writes those itself).
    auto* viewValues = answered->getChildByName ("Preset");
    ASSERT_NE (viewValues, nullptr);
    EXPECT_TRUE (viewValues->isEquivalentTo (engine().createPresetXml (30).get(), false));
    // Removed so that what is left can be compared with the sent element as a whole.
    answered->removeChildElement (viewValues, true);
    EXPECT_TRUE (answered->isEquivalentTo (sent.get(), false));

    // Pumping lets the message thread pick up the waiting state for the first time.
    ASSERT_TRUE (pumpUntil ([&] { return ed.getSystemScale() == 2.0f; }));
    ASSERT_TRUE (waitForLoad (makeSkinKey ("Night", "1200")));
    EXPECT_EQ (ed.getSystemScaleAlert(), nullptr);

    // Once applied, a host thread reads the editor's own state.
    std::unique_ptr<juce::XmlElement> later;
    std::thread reader ([&] { later = ed.createStateXml (0); });
    reader.join();
    ASSERT_NE (later, nullptr);
    EXPECT_EQ (later->getDoubleAttribute ("systemScale"), 2.0);
    EXPECT_EQ (later->getChildByName ("Skin")->getStringAttribute ("theme"), "Night");
}

// The engine has to keep the Editor element while no editor exists, give it to the editor when
// that is made, and still hold the editor's state after it is released.
TEST_F (EditorState, StateBroughtInBeforeTheEditorExistsIsHandedOver)
{
    install (SkinSet::standard);
    processor = std::make_unique<PluginAudioProcessor> (juce::AudioProcessor::wrapperType_Undefined, false, roots());

    auto state = engine().createStateXml (0);
    state->removeChildElement (state->getChildByName ("Editor"), true);
    // The parent takes ownership of a raw pointer, hence release() on the parsed element.
    state->addChildElement (parse ("<Editor systemScale=\"1.5\"><Skin theme=\"Default\" name=\"1800\"/></Editor>").release());
    engine().setStateFromXml (*state);

    // start() is not used here, as it would make the editor before the state came in, so the
    // fixture's own pointer is set by hand.
    ed = dynamic_cast<BasePluginEditor*> (engine().getEditor (true));
    ASSERT_NE (ed, nullptr);
    EXPECT_FLOAT_EQ (ed->getSystemScale(), 1.5f);
    EXPECT_EQ (ed->getRequestedSkin(), makeSkinKey ("Default", "1800"));

    // The first opening builds the restored skin, with no question.
    openWindow();
    // Checked without pumping: the skin must already be in place when openWindow() returns.
    EXPECT_EQ (ed->getCurrentSkin(), makeSkinKey ("Default", "1800"));
    EXPECT_FLOAT_EQ (ed->getInstanceScale().getScale(), 1.5f);
    testing_support::pumpMessages (30);
    EXPECT_EQ (ed->getSkinSizeAlert(), nullptr);

    // Released, the editor's state stays with the instance.
    closeWindow();
    // The window is closed first because it shows this editor. From here on the test asks the
    // engine alone and leaves ed untouched.
    engine().releaseEditor();
    auto kept = engine().createStateXml (0);
    ASSERT_NE (kept->getChildByName ("Editor"), nullptr);
    EXPECT_EQ (kept->getChildByName ("Editor")->getChildByName ("Skin")->getStringAttribute ("name"), "1800");
}
