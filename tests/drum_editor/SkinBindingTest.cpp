// Binding skins that lack controls, and binding one skin after another.
#include "DrumEditorTestSupport.h"

#include "content/PackageFile.h"
#include "widgets/PackageSkin.h"

using namespace drum_editor_test;

namespace
{
// A skin with no entries: every lookup finds nothing.
class EmptySkin : public Skin
{
public:
    using Skin::Skin;
    juce::Image getImage (const juce::String&) override { return {}; }
    bool hasEntry (const juce::String&) override { return false; }
    juce::String readEntryAsString (const juce::String&) override { return {}; }
    juce::ValueTree loadDescriptionTree (const juce::String&) override { return {}; }
    void readEntry (const juce::String&, juce::MemoryBlock&) override {}
};

// Removes every second named element (with what it holds).
void dropEveryOtherName (juce::ValueTree tree, int& counter)
{
    // Going from the last child down means that removing child i leaves the indices still to be
    // visited unchanged.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);

        // The property test comes first, so unnamed elements do not advance the counter. From a
        // counter of 0 the first named element stays, the second goes and the third stays. What a
        // removed element holds goes with it and is not counted.
        if (child.hasProperty ("name") && (counter++ % 2) == 1)
            tree.removeChild (i, nullptr);
        else
            dropEveryOtherName (child, counter);
    }
}

// Members are destroyed in reverse order, so the component tree goes before the skin that made it.
struct BuiltSkin
{
    std::unique_ptr<PackageSkin> skin;
    std::unique_ptr<juce::Component> root;
};

// Makes the component tree but binds nothing: the caller adds root to an editor and then calls
// skinLoaded.
BuiltSkin buildSkin (ParameterManager& manager, bool halfTheNames)
{
    PackageFile::setPackageKey (PackageFile::getDefaultPackageKey());
    BuiltSkin built;
    built.skin = std::make_unique<PackageSkin> (factorySkin(), &manager);
    auto description = built.skin->loadGuiDescription();

    if (halfTheNames)
    {
        // One counter runs through the whole recursion, so the alternation carries on across
        // nesting levels. The thinning must come before createComponent, which builds from what is
        // left.
        int counter = 0;
        dropEveryOtherName (Skin::getRootPanelElement (description), counter);
    }

    built.root.reset (built.skin->createComponent (Skin::getRootPanelElement (description)));
    return built;
}

// Every reaction, the whole poll and the clicks an editor gives, on whatever is bound.
void exerciseEverything (DrumEditorFixture& f)
{
    auto& e = f.editor();
    auto& readings = f.useManualReadings();
    readings.triggered.fill (true);
    readings.master.fill (0.7);

    // There are no expectations in this function: the check is that each call gets through with
    // whatever controls are bound, present or not.
    for (auto* p : f.parameters().getParameterList())
        e.handleParameterChange (p);

    e.updateFromEngine (true);
    e.sequencerStarted();
    e.sequencerStopped();
    e.browserAction (4, 4);
    e.browserAction (4, 4);
    e.refreshDrumMapKeys();
    e.requestEditorSize();
}
} // namespace

using SkinBinding = DrumEditorFixture;

TEST_F (SkinBinding, AnEmptySkinBindsAndEveryReactionSkipsWhatIsMissing)
{
    start (false);
    EmptySkin skin (&parameters());
    editor().skinLoaded (skin, "empty", "none");

    EXPECT_TRUE (skinPointersOf (editor()).isEmpty());
    exerciseEverything (*this);
}

TEST_F (SkinBinding, ASkinMissingHalfTheNamesBindsWhatItHas)
{
    start (false);
    auto half = buildSkin (parameters(), true);
    ASSERT_NE (half.root, nullptr);
    // The editor gets the tree as a child without owning it; half.root keeps ownership, hence the
    // removal at the end of the test.
    editor().addChildComponent (*half.root);
    editor().skinLoaded (*half.skin, "half", "Default");

    const auto bound = skinPointersOf (editor());
    EXPECT_FALSE (bound.isEmpty());
    for (auto* c : bound)
        EXPECT_TRUE (half.root->isParentOf (c));

    exerciseEverything (*this);
    // Called while the bound components still exist; they are destroyed when half goes out of
    // scope.
    editor().skinLoadStarting();
    editor().removeChildComponent (half.root.get());
}

TEST_F (SkinBinding, BindingASecondSkinReplacesEveryPointer)
{
    start (false);
    auto first = buildSkin (parameters(), false);
    auto second = buildSkin (parameters(), false);
    editor().addChildComponent (*first.root);
    editor().addChildComponent (*second.root);

    editor().skinLoaded (*first.skin, "first", "Default");
    const auto firstPointers = skinPointersOf (editor());
    // Keeps the later size comparison from passing on two empty or nearly empty lists.
    ASSERT_GT (firstPointers.size(), 200);

    editor().skinLoaded (*second.skin, "second", "Default");
    const auto secondPointers = skinPointersOf (editor());
    EXPECT_EQ (secondPointers.size(), firstPointers.size());

    // Equal counts alone would also hold for stale pointers, so each one must lie somewhere inside
    // the second tree.
    for (auto* c : secondPointers)
        EXPECT_TRUE (second.root->isParentOf (c));

    // The code-built parts moved along.
    EXPECT_TRUE (second.root->isParentOf (editor().drumMap.labels[0]));
    EXPECT_TRUE (second.root->isParentOf (editor().buses[0].swapButton.get()));

    // The first skin can go: nothing refers to it any more.
    editor().removeChildComponent (first.root.get());
    // Destroys the first tree's components, so a pointer still kept to one would be used after its
    // end by the calls that follow.
    first.root.reset();
    exerciseEverything (*this);

    editor().skinLoadStarting();
    editor().removeChildComponent (second.root.get());
}

TEST_F (SkinBinding, AfterASkinChangeEveryStateIsReplayed)
{
    start (false);
    // These values and the started sequencer come before the skin is built, so its controls can
    // only show them if skinLoaded applies the current state.
    set (273, 1);
    set (291, 1);
    set (292, 1);
    set (278, 2);
    editor().sequencerStarted();

    auto built = buildSkin (parameters(), false);
    editor().addChildComponent (*built.root);
    editor().skinLoaded (*built.skin, "again", "Default");
    auto& s = editor().skinControls;

    ASSERT_NE (s.bus1SetupPanel, nullptr);
    EXPECT_TRUE (s.bus1SetupPanel->isVisible());
    ASSERT_NE (s.drumMapLearn, nullptr);
    EXPECT_EQ (s.drumMapLearn->mode, AnimatedComponent::modeBlink);
    ASSERT_NE (s.startStop, nullptr);
    EXPECT_EQ (s.startStop->baseFrame, 2);
    EXPECT_TRUE (s.viewPanels[2]->isVisible());
    EXPECT_FALSE (s.viewPanels[0]->isVisible());
    EXPECT_TRUE (s.internalBottomPanel->isVisible());
    EXPECT_FALSE (s.externalBottomPanel->isVisible());

    // The blink found above is still running, so it is ended before the component is taken down.
    s.drumMapLearn->stopAnimation();
    editor().skinLoadStarting();
    editor().removeChildComponent (built.root.get());
}
