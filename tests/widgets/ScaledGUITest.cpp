/*
 * Checks how components are scaled by a transform while their bounds are divided by the same
 * factor, so that they cover the area asked for. A factor belongs to an editor or, for components
 * outside any editor, to one process-wide instance; the lookup climbs from a component through its
 * parents to the nearest owner. The last tests apply both parts to the target component for a
 * popup menu, which is laid over an anchor inside its editor. Tests that use the shared instance
 * run in a fixture that sets it back to 1.
 */
#include <gtest/gtest.h>

#include "widgets/ScaledGUI.h"

#include <cmath>

namespace
{
// Stands in for the editor: owns its own factor, as each editor instance does.
struct FakeEditor : juce::Component, ScaledGUI::Owner
{
    // The factor is the skin's width over the width it was designed for, so 1800 over 1200 gives
    // 1.5.
    FakeEditor (int skinWidth, int designWidth = 1200)
    {
        setBounds (0, 0, skinWidth, skinWidth / 2);
        scaled.setScale ((float) skinWidth / (float) designWidth);
    }
    ScaledGUI& getInstanceScale() override { return scaled; }
    ScaledGUI scaled;
};

bool isUniformScale (const juce::AffineTransform& t, float s)
{
    // Compares the whole matrix, so a shift or a different factor per axis fails too.
    return t == juce::AffineTransform::scale (s);
}

struct ProcessWideScale : ::testing::Test
{
    // The instance outlives a test, so a factor left behind would reach the tests that expect to
    // start at 1. This also runs after a failed assertion.
    void TearDown() override { ScaledGUI::getInstance()->setScale (1.0f); }
};
} // namespace

TEST (ScaledBounds, AreaIsDividedOutwardsAndStretchedBack)
{
    struct Case
    {
        float scale;
        juce::Rectangle<int> area, bounds;
    };
    // Edges are divided, then rounded away from the middle. At 2, 10 to 111 becomes 5 to 55.5 and
    // so 5 to 56, a width of 51. Negative edges go down as well: -1.5 becomes -2, where cutting
    // off the fraction would give -1 and leave a gap.
    const Case cases[] = {
        { 2.0f, { 10, 10, 101, 51 }, { 5, 5, 51, 26 } },
        { 1.5f, { 0, 0, 100, 100 }, { 0, 0, 67, 67 } },
        { 1.5f, { 15, 30, 45, 60 }, { 10, 20, 30, 40 } },
        { 1.5f, { 1, 1, 1, 1 }, { 0, 0, 2, 2 } },
        { 2.0f, { -3, -3, 4, 4 }, { -2, -2, 3, 3 } },
        { 1.0f, { 7, 8, 9, 10 }, { 7, 8, 9, 10 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString() + " at " + juce::String (c.scale));
        ScaledGUI scaled;
        scaled.setScale (c.scale);
        juce::Component parent, child;
        parent.setBounds (0, 0, 400, 400);
        parent.addAndMakeVisible (child);
        scaled.setScaledBounds (child, c.area);

        // These bounds are the ones before the transform; the parent's view of the child further
        // down includes it.
        EXPECT_EQ (child.getBounds(), c.bounds);
        EXPECT_TRUE (isUniformScale (child.getTransform(), c.scale));
        // On screen the child covers at least the whole area.
        EXPECT_TRUE (child.getBoundsInParent().contains (c.area)) << child.getBoundsInParent().toString();
    }
}

TEST (ScaledBounds, ApplyScaleSetsOnlyTheTransform)
{
    ScaledGUI scaled;
    scaled.setScale (1.25f);
    juce::Component c;
    c.setBounds (3, 4, 50, 60);
    scaled.applyScale (c);
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (3, 4, 50, 60));
    EXPECT_TRUE (isUniformScale (c.getTransform(), 1.25f));
}

TEST (ScaledBounds, UnusableFactorsAreIgnored)
{
    for (float bad : { 0.0f, -1.0f, std::nanf (""), INFINITY })
    {
        ScaledGUI scaled;
        scaled.setScale (2.0f);
        // A rejected factor leaves the earlier one in force, so the 10 pixels below are still
        // divided by 2. A zero or a NaN let through would spoil any division that follows.
        scaled.setScale (bad);
        EXPECT_FLOAT_EQ (scaled.getScale(), 2.0f) << bad;

        juce::Component c;
        scaled.setScaledBounds (c, { 0, 0, 10, 10 });
        EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (0, 0, 5, 5));
    }
}

TEST_F (ProcessWideScale, OneInstanceStartingAtOne)
{
    auto* instance = ScaledGUI::getInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (ScaledGUI::getInstance(), instance);
    EXPECT_FLOAT_EQ (instance->getScale(), 1.0f);
    EXPECT_EQ (&ScaledGUI::forComponent (nullptr), instance);
}

TEST_F (ProcessWideScale, EachEditorScalesItsOwnSubtree)
{
    // Differs from both editors' factors, so a lookup that wrongly fell back to the shared
    // instance would show up in the narrow editor as well.
    ScaledGUI::getInstance()->setScale (1.25f);

    // Two editors with skins of different widths, open at the same time.
    FakeEditor narrow (1200), wide (2400);
    juce::Component narrowPanel, widePanel, narrowChild, wideChild, loose;
    narrow.addAndMakeVisible (narrowPanel);
    wide.addAndMakeVisible (widePanel);
    narrowPanel.addAndMakeVisible (narrowChild);
    widePanel.addAndMakeVisible (wideChild);

    struct Case
    {
        const char* what;
        juce::Component* component;
        float scale;
        juce::Rectangle<int> bounds;
    };
    const Case cases[] = {
        { "inside the narrow editor", &narrowChild, 1.0f, { 20, 40, 100, 60 } },
        { "inside the wide editor", &wideChild, 2.0f, { 10, 20, 50, 30 } },
        { "no editor: process-wide factor", &loose, 1.25f, { 16, 32, 80, 48 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FLOAT_EQ (ScaledGUI::forComponent (c.component).getScale(), c.scale);
        // The free function looks up the factor for the component by itself, unlike the member of
        // the same name, which uses its own. The same area thus gives three results, such as 100 /
        // 2 = 50 and 100 / 1.25 = 80.
        setScaledBounds (*c.component, { 20, 40, 100, 60 });
        EXPECT_EQ (c.component->getBounds(), c.bounds);
        EXPECT_TRUE (isUniformScale (c.component->getTransform(), c.scale));
    }

    EXPECT_EQ (ScaledGUI::findOwner (&narrowChild), &narrow);
    // The search starts with the component itself, so an editor is its own owner.
    EXPECT_EQ (ScaledGUI::findOwner (&wide), &wide);
    EXPECT_EQ (ScaledGUI::findOwner (&loose), nullptr);
    EXPECT_FLOAT_EQ (ScaledGUI::getInstance()->getScale(), 1.25f);
}

TEST_F (ProcessWideScale, EditorOwnedFactorLeavesTheProcessWideOneAlone)
{
    auto* instance = ScaledGUI::getInstance();
    {
        // The block ends the editor's life before the checks, so they cover its destruction as
        // well as its construction.
        FakeEditor editor (1800);
        EXPECT_FLOAT_EQ (editor.scaled.getScale(), 1.5f);
    }
    EXPECT_EQ (ScaledGUI::getInstance(), instance);
    EXPECT_FLOAT_EQ (instance->getScale(), 1.0f);
}

TEST (PopupMenuTarget, StandsOverTheAnchorInsideItsEditor)
{
    FakeEditor editor (2400);
    // A hit test finds nothing in a component that is not visible, so the click check at the end
    // depends on this.
    editor.setVisible (true);
    juce::Component panel, anchor, other;
    editor.addAndMakeVisible (panel);
    editor.addAndMakeVisible (other);
    panel.setBounds (100, 50, 600, 400);
    panel.addAndMakeVisible (anchor);
    anchor.setBounds (40, 30, 81, 21);

    ScaledGUI::PopupMenuTargetComponent target (&anchor);

    EXPECT_EQ (target.getParentComponent(), &editor);
    // Last in the child order means in front of the other children, including the one added after
    // the anchor's panel.
    EXPECT_EQ (editor.getIndexOfChildComponent (&target), editor.getNumChildComponents() - 1);
    EXPECT_TRUE (target.isVisible());
    // Anchor at (140, 80, 81, 21) in the editor, halved outwards.
    EXPECT_EQ (target.getBounds(), juce::Rectangle<int> (70, 40, 41, 11));
    EXPECT_TRUE (isUniformScale (target.getTransform(), 2.0f));
    EXPECT_TRUE (target.getBoundsInParent().contains (juce::Rectangle<int> (140, 80, 81, 21)));

    // Clicks pass through to the anchor below.
    EXPECT_EQ (editor.getComponentAt (juce::Point<int> (150, 90)), &anchor);
}

TEST (PopupMenuTarget, WithoutAnchorOrEditorItStaysUnplaced)
{
    juce::Component looseParent, looseAnchor;
    looseParent.addAndMakeVisible (looseAnchor);
    looseAnchor.setBounds (10, 10, 20, 20);

    FakeEditor editor (1200);
    // The three ways to have no place: no anchor, an anchor with no editor above it, and the
    // editor itself. The last one does find an owner, namely itself, and still must not get a
    // target.
    juce::Component* const anchors[] = { nullptr, &looseAnchor, &editor };

    for (auto* anchor : anchors)
    {
        ScaledGUI::PopupMenuTargetComponent target (anchor);
        EXPECT_EQ (target.getParentComponent(), nullptr);
        EXPECT_FALSE (target.isVisible());
        EXPECT_TRUE (target.getBounds().isEmpty());
    }
}
