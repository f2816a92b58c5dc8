/*
 * Checks how a decoration container wraps a widget and still shows it where the skin put it. The
 * container takes the widget's place in the panel and holds the widget as its child, moved in by
 * the border and header. Size and visibility follow the widget at once, while the container's
 * position waits for a deferred update, which the tests run by hand or let the message queue
 * deliver. Places are mostly compared in panel coordinates, because the widget's own position is
 * relative to the container.
 */
#include <gtest/gtest.h>

#include "widgets/ContainedComponent.h"
#include "widgets/FrameContainer.h"
#include "widgets/Panel.h"
#include "widgets/SkinLimits.h"
#include "PanelTestSupport.h"
#include "support/TestHelpers.h"

using namespace panels_test;

namespace
{
// A skin widget reduced to what a decoration needs: bounds from the element, then the container.
class Widget : public juce::Component,
               public ContainedComponent
{
public:
    explicit Widget (const juce::String& xml)
    {
        const auto element = elementFromXml (xml);
        setBounds ((int) element["x"], (int) element["y"], (int) element["w"], (int) element["h"]);
        // Comes after setBounds, so the widget already has its place in panel coordinates. Without
        // a usable "Container" child getContainer() stays null.
        createContainer (element, *this);
    }
};

// Where the widget shows up in the panel, whatever component holds it.
juce::Rectangle<int> shownIn (juce::Component& panel, juce::Component& widget)
{
    return panel.getLocalArea (&widget, widget.getLocalBounds());
}

// Does now what the message queue would do later, so position checks need no message loop. Nothing
// happens for a widget without a container or when no update is pending.
void runPendingUpdate (Widget& widget)
{
    if (auto* container = widget.getContainer())
        container->handleUpdateNowIfNeeded();
}

struct Fixture : public ::testing::Test
{
    // As a member of the fixture the panel outlives the widgets that the test bodies declare.
    juce::Component panel;
    Fixture()
    {
        panel.setSize (500, 500);
        // getComponentAt finds nothing in an invisible component, and the click test depends on
        // it.
        panel.setVisible (true);
    }
};

//==============================================================================
struct GeometryCase
{
    const char* label;
    const char* container; // the "Container" child, empty for none
    juce::Rectangle<int> containerBounds; // after the update; empty: no container at all
    // Equals the left and top insets of the container.
    juce::Point<int> widgetInside;
};

class ContainerGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P (ContainerGeometry, SurroundsWidgetWhereTheSkinPutIt)
{
    const auto& c = GetParam();
    juce::Component panel;
    panel.setSize (500, 500);
    Widget widget (juce::String ("<Knob x='100' y='50' w='40' h='30'>") + c.container + "</Knob>");
    panel.addAndMakeVisible (widget);

    auto* container = widget.getContainer();
    // Rows with empty bounds expect no decoration: the widget stays a direct child of the panel
    // with its bounds untouched.
    if (c.containerBounds.isEmpty())
    {
        EXPECT_EQ (container, nullptr);
        EXPECT_EQ (widget.getParentComponent(), &panel);
        EXPECT_EQ (widget.getBounds(), juce::Rectangle<int> (100, 50, 40, 30));
        return;
    }

    ASSERT_NE (container, nullptr);
    EXPECT_TRUE (container->isAttached());
    EXPECT_EQ (container->getParentComponent(), &panel);
    EXPECT_EQ (widget.getParentComponent(), container);
    EXPECT_EQ (widget.getPosition(), c.widgetInside);

    // Until the update has run the container waits at the panel's origin.
    EXPECT_EQ (container->getPosition(), juce::Point<int>());
    // The size is already right before the update; the position alone is deferred.
    EXPECT_EQ (container->getWidth(), c.containerBounds.getWidth());
    EXPECT_EQ (container->getHeight(), c.containerBounds.getHeight());
    runPendingUpdate (widget);
    EXPECT_EQ (container->getBounds(), c.containerBounds);
    EXPECT_EQ (shownIn (panel, widget), juce::Rectangle<int> (100, 50, 40, 30));
}

// The widget is 40 x 30 at (100, 50) in each row. With border 5 and a header on top, the top inset
// is 20 and the others 5: x = 100 - 5 = 95, y = 50 - 20 = 30, width 5 + 40 + 5 = 50, height 20 +
// 30 + 5 = 55. Four border values mean top, left, bottom, right, so '0;3;0;7' gives x = 97 and
// width 3 + 40 + 7 = 50. A missing or unknown type gives no container, and the type is
// case-sensitive.
INSTANTIATE_TEST_SUITE_P (Cases, ContainerGeometry, ::testing::Values (
    GeometryCase { "frameWithTopHeader", "<Container type='Frame' border='5' header='Gain'/>", { 95, 30, 50, 55 }, { 5, 20 } },
    GeometryCase { "frameSides", "<Container type='Frame' border='0;3;0;7'/>", { 97, 50, 50, 30 }, { 3, 0 } },
    GeometryCase { "frameLeftHeader", "<Container type='Frame' border='2' header='H' hdrPos='left'/>", { 80, 48, 62, 34 }, { 20, 2 } },
    GeometryCase { "frameNoBorder", "<Container type='Frame'/>", { 100, 50, 40, 30 }, { 0, 0 } },
    GeometryCase { "none", "", {}, {} },
    GeometryCase { "noType", "<Container border='5'/>", {}, {} },
    GeometryCase { "unknownType", "<Container type='Bogus' border='5'/>", {}, {} },
    GeometryCase { "typeIsExact", "<Container type='frame' border='5'/>", {}, {} }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST_F (Fixture, FrameFillsContainerBehindTheWidgetAndClicksReachTheWidget)
{
    Widget widget ("<Knob x='10' y='10' w='40' h='30'><Container type='Frame' name='frame' border='4' "
                   "header='Hdr' borderCol='ff0000ff' bkgCol='ff00ff00'/></Knob>");
    panel.addAndMakeVisible (widget);
    auto* container = dynamic_cast<FrameContainer*> (widget.getContainer());
    ASSERT_NE (container, nullptr);

    ASSERT_EQ (container->getNumChildComponents(), 2);
    // Children are painted in index order, so index 0 puts the frame behind the widget.
    EXPECT_EQ (container->getChildComponent (0), &container->getFrame());
    EXPECT_EQ (container->getChildComponent (1), &widget);
    EXPECT_EQ (container->getFrame().getName(), "frame");
    EXPECT_EQ (container->getFrame().getBounds(), container->getLocalBounds());
    EXPECT_EQ (container->getInsets(), juce::BorderSize<int> (20, 4, 4, 4));

    bool selfClicks = true, childClicks = false;
    // The container takes no clicks itself but lets its children have them; otherwise its border
    // would swallow clicks meant for what lies below.
    container->getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    EXPECT_TRUE (childClicks);
    // No update has run, so the container is still at the origin and the widget covers x 4 to 43
    // and y 20 to 49. The point (30, 25) lies inside that, and also inside the widget's final
    // place.
    EXPECT_EQ (panel.getComponentAt (30, 25), &widget);
}

TEST_F (Fixture, FollowsResizeAtOnceAndMovesOnTheNextUpdate)
{
    Widget widget ("<Knob x='100' y='50' w='40' h='30'><Container type='Frame' border='5' header='H'/></Knob>");
    panel.addAndMakeVisible (widget);
    runPendingUpdate (widget);
    auto* container = widget.getContainer();
    ASSERT_NE (container, nullptr);

    widget.setSize (60, 10);
    // The insets are added to the new size, 60 + 5 + 5 = 70 and 10 + 20 + 5 = 35, and the origin
    // stays, so the widget does not shift in the panel.
    EXPECT_EQ (container->getBounds(), juce::Rectangle<int> (95, 30, 70, 35));
    EXPECT_EQ (shownIn (panel, widget), juce::Rectangle<int> (100, 50, 60, 10));

    // Moved by code in panel coordinates: the widget snaps back inside at once, the
    // container follows on the update.
    widget.setTopLeftPosition (200, 120);
    EXPECT_EQ (widget.getPosition(), juce::Point<int> (5, 20));
    EXPECT_EQ (container->getPosition(), juce::Point<int> (95, 30));
    // The requested place has to survive the snap back: the update moves the container to (200 -
    // 5, 120 - 20) = (195, 100), which shows the widget at (200, 120).
    runPendingUpdate (widget);
    EXPECT_EQ (shownIn (panel, widget), juce::Rectangle<int> (200, 120, 60, 10));

    // Moved and resized in one call.
    widget.setBounds (10, 300, 20, 20);
    // The size part of the call takes effect at once, 20 + 10 = 30 and 20 + 25 = 45, while the
    // position part waits for the update.
    EXPECT_EQ (container->getWidth(), 30);
    EXPECT_EQ (container->getHeight(), 45);
    runPendingUpdate (widget);
    EXPECT_EQ (shownIn (panel, widget), juce::Rectangle<int> (10, 300, 20, 20));
}

TEST_F (Fixture, SeveralMovesBeforeTheUpdateEndAtTheLastOne)
{
    Widget widget ("<Knob x='100' y='50' w='40' h='30'><Container type='Frame' border='5' header='H'/></Knob>");
    panel.addAndMakeVisible (widget);
    runPendingUpdate (widget);

    // Each target is in panel coordinates, although the widget already sits inside its container.
    // The moves must replace one another and not add up.
    const juce::Point<int> moves[] = { { 200, 120 }, { 300, 150 }, { 250, 125 } };
    for (const auto& to : moves)
        widget.setTopLeftPosition (to);

    ASSERT_TRUE (widget.getContainer()->isUpdatePending());
    runPendingUpdate (widget);
    EXPECT_EQ (shownIn (panel, widget).getPosition(), juce::Point<int> (250, 125));
}

TEST_F (Fixture, UpdateArrivesThroughTheMessageQueue)
{
    Widget widget ("<Knob x='100' y='50' w='40' h='30'><Container type='Frame' border='5' header='H'/></Knob>");
    panel.addAndMakeVisible (widget);
    widget.setTopLeftPosition (150, 60);
    widget.setTopLeftPosition (160, 70);

    // Nothing runs the update by hand here. Both moves are covered by one pending update, which
    // ends at the second target.
    EXPECT_TRUE (testing_support::waitUntil ([&] { return ! widget.getContainer()->isUpdatePending(); }));
    EXPECT_EQ (shownIn (panel, widget).getPosition(), juce::Point<int> (160, 70));
}

TEST_F (Fixture, VisibilityFollowsTheWidget)
{
    Widget widget ("<Knob x='1' y='1' w='4' h='4'><Container type='Frame' border='1'/></Knob>");
    panel.addAndMakeVisible (widget);
    auto* container = widget.getContainer();

    // The repeated false checks that hiding a hidden widget leaves the container hidden and does
    // not toggle it.
    const bool steps[] = { false, true, false, false, true };
    for (const auto visible : steps)
    {
        widget.setVisible (visible);
        EXPECT_EQ (container->isVisible(), visible);
    }
}

TEST_F (Fixture, WidgetGoneWithAnUpdatePendingLeavesNothingBehind)
{
    auto widget = std::make_unique<Widget> ("<Knob x='10' y='10' w='4' h='4'><Container type='Frame' border='1'/></Knob>");
    panel.addAndMakeVisible (*widget);
    // Makes sure the case is real: the widget must go while its container still waits for an
    // update.
    ASSERT_TRUE (widget->getContainer()->isUpdatePending());

    widget.reset();
    EXPECT_EQ (panel.getNumChildComponents(), 0);
    // Gives the queue time to deliver anything left over from the pending update, which must not
    // touch the deleted container.
    testing_support::pumpMessages (20);
}

TEST_F (Fixture, PanelBuildsDecoratedChildThroughTheFactory)
{
    // A panel that adds a decorated widget ends with the container as its child, in the
    // widget's place, and keeps owning the widget.
    MemorySkin skin;
    std::unique_ptr<juce::Component> root (skin.createComponent (elementFromXml ("<Panel w='200' h='200'/>")));
    auto* rootPanel = dynamic_cast<Panel*> (root.get());
    ASSERT_NE (rootPanel, nullptr);

    auto widget = std::make_unique<Widget> ("<Knob x='30' y='40' w='20' h='20'><Container type='Frame' border='2'/></Knob>");
    rootPanel->addAndMakeVisible (*widget);
    runPendingUpdate (*widget);
    EXPECT_EQ (rootPanel->getChildComponent (0), widget->getContainer());
    EXPECT_EQ (shownIn (*rootPanel, *widget), juce::Rectangle<int> (30, 40, 20, 20));
    widget.reset();
    EXPECT_EQ (rootPanel->getNumChildComponents(), 0);
}

TEST_F (Fixture, AbsurdInsetsStayWithinComponentLimits)
{
    // The border value does not fit a 32-bit int, and adding insets to the widget's 100 pixels
    // must not overflow into a negative size either.
    Widget widget ("<Knob x='10' y='10' w='100' h='100'><Container type='Frame' border='99999999999'/></Knob>");
    panel.addAndMakeVisible (widget);
    runPendingUpdate (widget);
    auto* container = widget.getContainer();
    ASSERT_NE (container, nullptr);
    EXPECT_LE (container->getWidth(), SkinLimits::maxComponentSize);
    EXPECT_LE (container->getHeight(), SkinLimits::maxComponentSize);
    EXPECT_GE (container->getWidth(), 0);
}

TEST_F (Fixture, SecondDecorationTakesOverTheWidget)
{
    Widget widget ("<Knob x='100' y='50' w='40' h='30'><Container type='Frame' border='5'/></Knob>");
    panel.addAndMakeVisible (widget);
    widget.setTopLeftPosition (120, 60); // still pending when the decoration is replaced

    // The widget still sits inside the first container here, so the new one must take over the
    // pending target (120, 60) and not the widget's position inside the old container.
    widget.createContainer (elementFromXml ("<Knob><Container type='Frame' border='2;3;4;5'/></Knob>"), widget);
    auto* container = widget.getContainer();
    ASSERT_NE (container, nullptr);
    EXPECT_EQ (widget.getParentComponent(), container);
    // The first container has left the panel, and the new one is its single child.
    EXPECT_EQ (panel.getNumChildComponents(), 1);
    runPendingUpdate (widget);
    EXPECT_EQ (shownIn (panel, widget), juce::Rectangle<int> (120, 60, 40, 30));
    // Insets 2;3;4;5 are top, left, bottom, right: x = 120 - 3, y = 60 - 2, width 40 + 3 + 5 = 48,
    // height 30 + 2 + 4 = 36.
    EXPECT_EQ (container->getBounds(), juce::Rectangle<int> (117, 58, 48, 36));
}
} // namespace
