/*
 * Checks how panels, frames and includes built from skin XML get their size, margins, header text,
 * children and listeners. Tests that need named entries put images or descriptions into a
 * MemorySkin before they build, because the components look these up while they are created. The
 * result is then judged by its bounds, its child tree or the pixels it paints. Parameterised
 * suites take their expectations from a table next to the test. Where a named description is the
 * starting point, loadGuiDescription runs first and its root panel element goes to
 * createComponent. The skin is declared before the components, so it is destroyed after them.
 */
#include <gtest/gtest.h>

#include "widgets/ContainedComponent.h"
#include "widgets/Include.h"
#include "widgets/Panel.h"
#include "widgets/SkinLimits.h"
#include "PanelTestSupport.h"

using namespace panels_test;

namespace
{
// Wraps the raw pointer from createComponent so that the component is deleted when the test ends.
// The result has the base type; tests cast it with dynamic_cast and assert on the pointer before
// using members of the derived class.
std::unique_ptr<juce::Component> build (Skin& skin, const juce::String& xml)
{
    return std::unique_ptr<juce::Component> (skin.createComponent (elementFromXml (xml)));
}

juce::Image solidImage (int w, int h, juce::Colour colour)
{
    // The last argument leaves the pixels uninitialised, which is fine only because the clear that
    // follows overwrites the whole area.
    juce::Image image (juce::Image::ARGB, w, h, false);
    image.clear (image.getBounds(), colour);
    return image;
}

//==============================================================================
struct SizingCase
{
    // Becomes the last part of the test's name, so within one table it must be unique and hold
    // only letters, digits or underscores, as GoogleTest demands.
    const char* label;
    const char* xml;
    int width, height;
    // True when no image was found, so that the panel has to paint its background colour itself.
    bool fillsBackground;
};

class PanelSizing : public ::testing::TestWithParam<SizingCase> {};

TEST_P (PanelSizing, SizeComesFromImageOrAttributes)
{
    const auto& c = GetParam();
    MemorySkin skin;
    skin.addImage ("bg800x600.png", solidImage (800, 600, juce::Colours::green));
    // Only the width is extreme here. The absurdImage case expects it to be cut to the limit while
    // the height of 10 stays, which shows that the two dimensions are limited separately.
    skin.addImage ("huge.png", solidImage (20000, 10, juce::Colours::green));

    auto component = build (skin, c.xml);
    auto* panel = dynamic_cast<Panel*> (component.get());
    // ASSERT leaves the test here on a failed cast; EXPECT would carry on and dereference a null
    // pointer below.
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getWidth(), c.width);
    EXPECT_EQ (panel->getHeight(), c.height);
    EXPECT_EQ (panel->isFillingBackground(), c.fillsBackground);
}

// A found image decides the size and beats w and h: 800 by 600 despite w='10'. Without one, both
// attributes must be positive, or the pair falls back to 200 by 200; w='0' h='300' therefore gives
// 200 by 200, not 200 by 300. Image names are compared with their case, so BG800x600.png counts as
// missing and the attributes 30 by 40 apply. An oversized number is cut to the limit rather than
// rejected, so its partner 50 survives.
INSTANTIATE_TEST_SUITE_P (Cases, PanelSizing, ::testing::Values (
    SizingCase { "explicit", "<Panel w='300' h='100'/>", 300, 100, true },
    SizingCase { "zeroWidth", "<Panel w='0' h='300'/>", 200, 200, true },
    SizingCase { "nothing", "<Panel/>", 200, 200, true },
    SizingCase { "negative", "<Panel w='-40' h='50'/>", 200, 200, true },
    SizingCase { "imageWins", "<Panel background='bg800x600.png' w='10' h='10' bkgCol='ffff0000'/>", 800, 600, false },
    SizingCase { "imageNameIsExact", "<Panel background='BG800x600.png' w='30' h='40'/>", 30, 40, true },
    SizingCase { "missingImage", "<Panel background='none.png' w='30' h='40'/>", 30, 40, true },
    SizingCase { "missingImageNoSize", "<Panel background='none.png'/>", 200, 200, true },
    SizingCase { "absurdSize", "<Panel w='99999999999' h='50'/>", SkinLimits::maxComponentSize, 50, true },
    SizingCase { "absurdImage", "<Panel background='huge.png'/>", SkinLimits::maxComponentSize, 10, false }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (Panel, PositionNameAndImageDrawnUnderTheFrame)
{
    MemorySkin skin;
    skin.addImage ("bg.png", solidImage (60, 40, juce::Colours::green));
    auto component = build (skin, "<Panel name='main' x='12' y='-7' background='bg.png' bkgCol='ffff0000'"
                                  " border='3' borderCol='ff0000ff'/>");
    auto* panel = dynamic_cast<Panel*> (component.get());
    ASSERT_NE (panel, nullptr);
    // x and y come from the attributes, and a negative position is kept as it is. Width and height
    // come from the 60 by 40 image, since the XML gives none.
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (12, -7, 60, 40));
    EXPECT_EQ (panel->getName(), "main");
    // Building also registers the component under its name in the skin, and the lookup must return
    // the very same object.
    EXPECT_EQ (skin.findComponent ("main"), panel);

    // The image, not the background colour, fills the inside; the border lies over the image.
    const auto image = paintAlone (*panel);
    // The middle of the 60 by 40 image, well inside the 3 pixel border. The next probe, at x = 1,
    // falls within the left border, where blue must cover the green image.
    EXPECT_EQ (image.getPixelAt (30, 20), juce::Colours::green);
    EXPECT_EQ (image.getPixelAt (1, 20), juce::Colour (0xff0000ff));
    // Searches the whole picture, not one point, so that a single red pixel showing through from
    // bkgCol would fail the test.
    EXPECT_EQ (areaOfColour (image, juce::Colours::red), juce::Rectangle<int>());
}

TEST (Panel, BackgroundColourFillsWithoutImageUnlessTransparent)
{
    MemorySkin skin;
    const std::pair<const char*, juce::uint32> cases[] = {
        { "ff336699", 0xff336699 },
        { "336699", 0x00000000 }, // six digits: alpha 0, nothing filled
    };
    for (const auto& [attribute, expected] : cases)
    {
        auto component = build (skin, juce::String ("<Panel w='20' h='20' bkgCol='") + attribute + "'/>");
        // The image starts out transparent, so an expected value of 0x00000000 means that paint
        // left the pixel untouched.
        const auto image = paintAlone (*component);
        EXPECT_EQ (image.getPixelAt (10, 10).getARGB(), expected) << attribute;
    }
}

//==============================================================================
struct MarginCase
{
    const char* label;
    const char* attributes;
    // Same order as the pieces of the border attribute and the arguments of juce::BorderSize:
    // '1;2;3;4' means top 1, left 2, bottom 3, right 4.
    int top, left, bottom, right;
};

class FrameMargins : public ::testing::TestWithParam<MarginCase> {};

TEST_P (FrameMargins, HeaderWidensItsSide)
{
    const auto& c = GetParam();
    MemorySkin skin;
    auto component = build (skin, juce::String ("<Panel w='100' h='100' ") + c.attributes + "/>");
    auto* panel = dynamic_cast<Panel*> (component.get());
    ASSERT_NE (panel, nullptr);
    const auto m = panel->getMargins();
    EXPECT_EQ (m.getTop(), c.top);
    EXPECT_EQ (m.getLeft(), c.left);
    EXPECT_EQ (m.getBottom(), c.bottom);
    EXPECT_EQ (m.getRight(), c.right);
}

// A header needs 20 pixels on its side, and the margin there is the larger of that and the border:
// border 2 gives 20, border 30 stays 30. The sides without the header keep their border. Leaving
// hdrPos out means top, but an empty or centred hdrPos names no side and widens nothing, and
// neither does an empty header text. Negative pieces count as 0, and a single oversized number is
// cut to the limit on all four sides.
INSTANTIATE_TEST_SUITE_P (Cases, FrameMargins, ::testing::Values (
    MarginCase { "none", "", 0, 0, 0, 0 },
    MarginCase { "borderOnly", "border='2'", 2, 2, 2, 2 },
    MarginCase { "defaultTop", "border='2' header='H'", 20, 2, 2, 2 },
    MarginCase { "thickTopStays", "border='30;2;2;2' header='H'", 30, 2, 2, 2 },
    MarginCase { "top", "border='2' header='H' hdrPos='top'", 20, 2, 2, 2 },
    MarginCase { "left", "border='2' header='H' hdrPos='left'", 2, 20, 2, 2 },
    MarginCase { "right", "border='2' header='H' hdrPos='right'", 2, 2, 2, 20 },
    MarginCase { "bottom", "border='2' header='H' hdrPos='bottom'", 2, 2, 20, 2 },
    MarginCase { "centred", "border='2' header='H' hdrPos='centred'", 2, 2, 2, 2 },
    MarginCase { "emptyPosition", "border='2' header='H' hdrPos=''", 2, 2, 2, 2 },
    MarginCase { "emptyHeader", "border='2' header='' hdrPos='left'", 2, 2, 2, 2 },
    MarginCase { "pieces", "border='1;2;3;4'", 1, 2, 3, 4 },
    MarginCase { "negativeBorder", "border='-5;4;-1;0'", 0, 4, 0, 0 },
    MarginCase { "absurdBorder", "border='99999999999'", SkinLimits::maxComponentSize, SkinLimits::maxComponentSize,
                 SkinLimits::maxComponentSize, SkinLimits::maxComponentSize }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (FrameComponent, SettersRecomputeMargins)
{
    // One frame goes through all the steps, so each expectation depends on the setters called
    // before it. The margins must be worked out afresh from border, header and position; adding to
    // the previous margins would give wrong sums.
    FrameComponent frame (elementFromXml ("<Container border='30;2;2;2' header='H'/>"));
    EXPECT_EQ (frame.getMargins(), juce::BorderSize<int> (30, 2, 2, 2));

    // Drops the border to 0 on every side. The header is still at the top, so that side shrinks
    // from 30 to the 20 the header needs, not to 0.
    frame.setBorder ({});
    EXPECT_EQ (frame.getMargins(), juce::BorderSize<int> (20, 0, 0, 0));

    // The 20 pixels move to the right side and the top returns to its border of 0, so nothing
    // remains of the former position.
    frame.setHeaderPosition (juce::Justification::right);
    EXPECT_EQ (frame.getMargins(), juce::BorderSize<int> (0, 0, 0, 20));

    frame.setHeaderPosition (juce::Justification::centred);
    EXPECT_EQ (frame.getMargins(), juce::BorderSize<int> (0, 0, 0, 0));

    frame.setHeaderPosition (juce::Justification::bottom);
    // An empty text removes the band but not the chosen position: when a text is set again below,
    // the 20 pixels come back at the bottom without another setHeaderPosition.
    frame.setHeader ({});
    EXPECT_EQ (frame.getMargins(), juce::BorderSize<int> (0, 0, 0, 0));
    frame.setHeader ("again");
    EXPECT_EQ (frame.getMargins(), juce::BorderSize<int> (0, 0, 20, 0));
}

//==============================================================================
// Where the header text lands: the text colour is opaque red, everything else transparent.
struct HeaderCase
{
    const char* label;
    const char* attributes;
    int width, height;
    juce::Rectangle<int> band; // empty: no text at all
    bool upright;              // text runs across rather than along the side
};

class FrameHeaderText : public ::testing::TestWithParam<HeaderCase> {};

TEST_P (FrameHeaderText, DrawnInsideItsBandOnly)
{
    const auto& c = GetParam();
    // Must be declared before the frame, so that the embedded font is in force while the frame is
    // built and painted and is withdrawn only after the frame is gone. Without it the ink would
    // depend on the fonts installed on the machine.
    const EmbeddedFontScope fonts;
    FrameComponent frame (elementFromXml (juce::String ("<Container header='Header text' bkgCol='00000000'"
                                                        " borderCol='00000000' textCol='ffff0000' ")
                                          + c.attributes + "/>"));
    // The XML gives no size, and both the band and the picture that paintAlone makes depend on it,
    // so it has to be set before painting.
    frame.setSize (c.width, c.height);

    const auto text = areaOfColour (paintAlone (frame), juce::Colours::red);
    if (c.band.isEmpty())
    {
        // These cases expect no ink whatsoever, so there is no direction to check and the upright
        // value in their rows is unused.
        EXPECT_TRUE (text.isEmpty()) << text.toString();
        return;
    }

    // Needed before the containment check, which an empty result could pass without any text: the
    // band { 0, 0, 200, 20 } contains the rectangle { 0, 0, 0, 0 }.
    ASSERT_FALSE (text.isEmpty());
    EXPECT_TRUE (c.band.contains (text)) << text.toString();
    // Tells the reading direction from the shape of the ink: 'Header text' is longer than it is
    // high, so its area is wide when it runs across and tall when it is turned along a side.
    if (c.upright)
        EXPECT_GT (text.getWidth(), text.getHeight()) << text.toString();
    else
        EXPECT_GT (text.getHeight(), text.getWidth()) << text.toString();
}

// Bands are 20 pixels thick and lie against the outer edge, over the border: at the bottom of a
// height of 100 the band starts at y = 80, and at the right of a width of 60 at x = 40. The two
// noRoom cases have borders that use up the length of the band: 20 + 20 exceeds a width of 30, and
// 30 + 30 exceeds a height of 50. A centred header has no band, so nothing is drawn.
INSTANTIATE_TEST_SUITE_P (Cases, FrameHeaderText, ::testing::Values (
    HeaderCase { "top", "", 200, 100, { 0, 0, 200, 20 }, true },
    HeaderCase { "bottom", "hdrPos='bottom' border='2'", 200, 100, { 0, 80, 200, 20 }, true },
    HeaderCase { "left", "hdrPos='left'", 60, 200, { 0, 0, 20, 200 }, false },
    HeaderCase { "right", "hdrPos='right' border='1'", 60, 200, { 40, 0, 20, 200 }, false },
    HeaderCase { "noRoomAcross", "border='0;20;0;20'", 30, 100, {}, true },
    HeaderCase { "noRoomAlong", "hdrPos='left' border='30;0;30;0'", 100, 50, {}, false },
    HeaderCase { "centred", "hdrPos='centred'", 200, 100, {}, true }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (FrameHeaderText, LeftHeaderReadsUpwards)
{
    // The first letter of a left header is at the bottom: with the text at the start of the
    // band (justified left), the ink sits in the lower part of the side.
    const EmbeddedFontScope fonts;
    FrameComponent frame (elementFromXml ("<Container header='Hi' hdrPos='left' bkgCol='00000000'"
                                          " borderCol='00000000' textCol='ffff0000'/>"));
    // The side is far longer than the short text, so its two ends are easy to tell apart.
    frame.setSize (40, 400);
    const auto text = areaOfColour (paintAlone (frame), juce::Colours::red);
    ASSERT_FALSE (text.isEmpty());
    // Even the topmost ink must lie in the last quarter of the 400 pixels. Text reading downwards
    // from the start of the band would have its ink near y = 0 and fail.
    EXPECT_GT (text.getY(), 300) << text.toString();
}

//==============================================================================
TEST (Panel, ChildrenInDocumentOrderUnknownTagsSkipped)
{
    MemorySkin skin;
    auto component = build (skin, "<Panel name='root' w='300' h='300'><controls>"
                                  "<Panel name='a' x='1' y='2' w='10' h='10'/>"
                                  "<Slider name='unknown'/>"
                                  "<Panel name='b' w='20' h='20'><controls><Panel name='b1' w='5' h='5'/></controls></Panel>"
                                  "<Panel name='c' w='30' h='30'/>"
                                  "</controls></Panel>");
    auto* root = dynamic_cast<Panel*> (component.get());
    ASSERT_NE (root, nullptr);

    // Two views of the same children: the panel's own list of what it built, and JUCE's child
    // list, which also sets the painting order. Both must follow the document. A child that was
    // added but not made visible would show up as 'a hidden' and break the comparison.
    juce::StringArray built, shown;
    for (auto* child : root->getChildrenBuilt())
        built.add (child->getName());
    for (auto* child : root->getChildren())
        shown.add (child->getName() + (child->isVisible() ? "" : " hidden"));
    EXPECT_EQ (built.joinIntoString (","), "a,b,c");
    EXPECT_EQ (shown.joinIntoString (","), "a,b,c");

    // The skipped Slider must leave no trace under its name either, and the elements after it must
    // still be built.
    EXPECT_EQ (skin.findComponent ("unknown"), nullptr);
    EXPECT_EQ (root->getChildBuilt (0)->getBounds(), juce::Rectangle<int> (1, 2, 10, 10));
    // A nested panel is registered with the skin like the others but belongs to its direct parent
    // b, which is why b1 is absent from the root's lists above.
    ASSERT_NE (skin.findComponent ("b1"), nullptr);
    EXPECT_EQ (skin.findComponent ("b1")->getParentComponent(), skin.findComponent ("b"));
}

//==============================================================================
// Walks includes inward: how many of them show a panel, and whether the innermost shows the
// placeholder.
struct IncludeChain
{
    // Counts only the includes that show a panel; the placeholder that ends the chain is not among
    // them.
    int includesWithPanel = 0;
    // Not owned; valid only while the component tree that was searched is alive. Stays null if the
    // tree holds no include.
    Include* innermost = nullptr;
};

// Depth first, beginning with the component itself, and returns the first match. An include on the
// way ends the search in its branch, so what it shows is not looked at here.
Include* findInclude (juce::Component& component)
{
    if (auto* include = dynamic_cast<Include*> (&component))
        return include;
    for (auto* child : component.getChildren())
        if (auto* found = findInclude (*child))
            return found;
    return nullptr;
}

IncludeChain followIncludes (juce::Component& root)
{
    IncludeChain chain;
    // The loop moves on from include to include by itself and ends in one of two ways: at an
    // include without a panel, which stays the innermost, or when the last panel holds no further
    // include.
    for (auto* include = findInclude (root); include != nullptr;)
    {
        chain.innermost = include;
        auto* panel = include->getIncludedPanel();
        if (panel == nullptr)
            break;
        ++chain.includesWithPanel;
        // Continues from the panel shown, not from the include, because findInclude would return
        // the include itself again and the loop would never end.
        include = findInclude (*panel);
    }
    return chain;
}

TEST (Include, ShowsAnotherDescriptionTwoLevelsDeep)
{
    MemorySkin skin;
    skin.addDescription ("main", "<Panel name='root' w='400' h='300'><controls>"
                                 "<Include name='inc' x='10' y='20' source='middle'/></controls></Panel>");
    skin.addDescription ("middle", "<Panel name='middlePanel' w='120' h='80'><controls>"
                                   "<Include name='inc2' x='5' y='6' source='leaf'/></controls></Panel>");
    skin.addDescription ("leaf", "<Panel name='leafPanel' w='30' h='40'/>");

    // Loading takes the full entry name, whereas addDescription and the source attribute leave out
    // the extension.
    const auto description = skin.loadGuiDescription ("main.k48gui");
    ASSERT_TRUE (description.isValid());
    std::unique_ptr<juce::Component> root (skin.createComponent (Skin::getRootPanelElement (description)));
    ASSERT_NE (root, nullptr);

    auto* outer = dynamic_cast<Include*> (skin.findComponent ("inc"));
    auto* inner = dynamic_cast<Include*> (skin.findComponent ("inc2"));
    ASSERT_NE (outer, nullptr);
    ASSERT_NE (inner, nullptr);
    // An include takes its position from its own element and its size from the panel it shows: x
    // 10 and y 20 from 'inc', 120 by 80 from 'middle'.
    EXPECT_EQ (outer->getBounds(), juce::Rectangle<int> (10, 20, 120, 80));
    EXPECT_EQ (inner->getBounds(), juce::Rectangle<int> (5, 6, 30, 40));
    EXPECT_EQ (outer->getIncludedPanel(), skin.findComponent ("middlePanel"));
    EXPECT_EQ (inner->getIncludedPanel(), skin.findComponent ("leafPanel"));
    // The panel is the only child and there is no icon: panel and placeholder exclude each other.
    EXPECT_EQ (outer->getNumChildComponents(), 1);
    EXPECT_EQ (outer->getIcon(), nullptr);
    EXPECT_TRUE (skin.findComponent ("leafPanel")->isVisible());

    // An include paints nothing of its own when it shows a panel.
    EXPECT_TRUE (areaOfColour (paintAlone (*outer), juce::Colours::black).isEmpty());
}

// Descriptions that cannot be included, or that would include without end.
struct RefusedCase
{
    const char* label;
    // Holds bare pointers, so the texts must outlive the test run. String literals do; texts made
    // at run time need static storage, as in longChain.
    std::vector<std::pair<const char*, const char*>> descriptions; // name, root panel XML
    int includesWithPanel;
};

class IncludeRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P (IncludeRefused, InnermostShowsPlaceholder)
{
    const auto& c = GetParam();
    MemorySkin skin;
    for (const auto& [name, xml] : c.descriptions)
        skin.addDescription (name, xml);

    const auto description = skin.loadGuiDescription ("main.k48gui");
    // The main description itself must load. The refusal concerns only the include inside it, so
    // the root is built in each case.
    ASSERT_TRUE (description.isValid());
    std::unique_ptr<juce::Component> root (skin.createComponent (Skin::getRootPanelElement (description)));
    ASSERT_NE (root, nullptr);

    const auto chain = followIncludes (*root);
    // Checking the count as well as the placeholder catches a chain that stops too early, not only
    // one that runs too far.
    EXPECT_EQ (chain.includesWithPanel, c.includesWithPanel);
    ASSERT_NE (chain.innermost, nullptr);
    auto& placeholder = *chain.innermost;
    EXPECT_EQ (placeholder.getIncludedPanel(), nullptr);
    ASSERT_NE (placeholder.getIcon(), nullptr);
    EXPECT_TRUE (placeholder.getIcon()->isVisible());
    EXPECT_EQ (placeholder.getIcon()->getParentComponent(), &placeholder);
    // With no panel to take a size from, the include falls back to 100 by 100, which also fixes
    // the coordinates of the pixels probed below.
    EXPECT_EQ (placeholder.getWidth(), 100);
    EXPECT_EQ (placeholder.getHeight(), 100);

    // The outline: opaque black on the edge, nothing inside.
    const auto image = paintAlone (placeholder);
    EXPECT_EQ (image.getPixelAt (0, 50), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (99, 99), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (50, 50).getAlpha(), 0);
}

// Link number index includes its successor, so index 3 refers to 'd4'. The last one is a plain
// panel, which ends the chain.
juce::String chainDescription (int index, int last)
{
    return index == last ? juce::String ("<Panel w='10' h='10'/>")
                         : "<Panel w='10' h='10'><controls><Include source='d" + juce::String (index + 1)
                               + "'/></controls></Panel>";
}

std::vector<std::pair<const char*, const char*>> longChain()
{
    // Static because the returned pairs point into these strings, and the test parameters keep
    // those pointers after this function has returned.
    static std::vector<std::string> texts;
    static std::vector<std::string> names;
    // Has to be large enough for the nesting limit to strike first. Without a limit, the include
    // in main and those in d0 to d19 would show 21 panels and no placeholder would appear, so the
    // case needs a limit below 21.
    constexpr int links = 20;
    // Filled once only. Appending on a later call could move the strings and leave pointers handed
    // out earlier dangling.
    if (texts.empty())
        for (int i = 0; i <= links; ++i)
        {
            names.push_back ("d" + std::to_string (i));
            texts.push_back (chainDescription (i, links).toStdString());
        }

    std::vector<std::pair<const char*, const char*>> result { { "main", "<Panel><controls><Include source='d0'/></controls></Panel>" } };
    // Pointers are taken only now that both vectors have reached their final size, since growing a
    // vector can move the characters of short strings.
    for (size_t i = 0; i < texts.size(); ++i)
        result.emplace_back (names[i].c_str(), texts[i].c_str());
    return result;
}

// The number is how many includes show a panel before one is refused. Including main from main
// fails at once, giving 0, because main is already being built. For 'self', the include in main
// shows it once and the one inside is refused, giving 1. In the cycle main shows a, a shows b, and
// b may not show a again, giving 2. The chain without repeats is stopped by the nesting limit
// alone.
INSTANTIATE_TEST_SUITE_P (Cases, IncludeRefused, ::testing::Values (
    RefusedCase { "missingSource", { { "main", "<Panel><controls><Include source='nothing'/></controls></Panel>" } }, 0 },
    RefusedCase { "noSourceAttribute", { { "main", "<Panel><controls><Include/></controls></Panel>" } }, 0 },
    RefusedCase { "notXml", { { "main", "<Panel><controls><Include source='bad'/></controls></Panel>" },
                              { "bad", "<Panel <<" } }, 0 },
    RefusedCase { "noPanel", { { "main", "<Panel><controls><Include source='empty'/></controls></Panel>" },
                               { "empty", "<Label/>" } }, 0 },
    RefusedCase { "includesTheRoot", { { "main", "<Panel><controls><Include source='main'/></controls></Panel>" } }, 0 },
    RefusedCase { "includesItself", { { "main", "<Panel><controls><Include source='self'/></controls></Panel>" },
                                      { "self", "<Panel><controls><Include source='self'/></controls></Panel>" } }, 1 },
    RefusedCase { "cycle", { { "main", "<Panel><controls><Include source='a'/></controls></Panel>" },
                             { "a", "<Panel><controls><Include source='b'/></controls></Panel>" },
                             { "b", "<Panel><controls><Include source='a'/></controls></Panel>" } }, 2 },
    RefusedCase { "tooDeep", longChain(), SkinLimits::maxIncludeNesting }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (Include, DescriptionBeyondTheParserLimitsIsNotParsed)
{
    // Two separate extremes: 100000 levels of nesting, which would drive a recursive parser such
    // as JUCE's very deep into the stack, and 100000 siblings, which are flat but numerous. The
    // wide text is well-formed, so only its amount can be the reason for refusing it.
    std::string deep, wide;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    for (int i = 0; i < 100000; ++i)
        wide += "<Label/>";

    const std::pair<const char*, juce::String> cases[] = {
        { "deep", juce::String ("<PluginEditor><Panel>") + deep.c_str() },
        { "wide", juce::String ("<PluginEditor><Panel><controls>") + wide.c_str() + "</controls></Panel></PluginEditor>" },
    };
    for (const auto& [label, text] : cases)
    {
        MemorySkin skin;
        skin.addText ("big.k48gui", text);
        // The include is the root component here, with no load before it, so it has to cope
        // without a surrounding description.
        auto component = build (skin, "<Include source='big'/>");
        auto* include = dynamic_cast<Include*> (component.get());
        ASSERT_NE (include, nullptr) << label;
        EXPECT_EQ (include->getIncludedPanel(), nullptr) << label;
        EXPECT_NE (include->getIcon(), nullptr) << label;
    }
}

TEST (Include, WithinTheLimitsCommentsAndQuotedTagsDoNotCount)
{
    // Text that looks like tags inside comments, CDATA and attribute values is not nesting.
    juce::String fake;
    // Counted as real nesting, these would be 200 levels deep, while the true depth of the
    // document is only a few elements.
    for (int i = 0; i < 200; ++i)
        fake << "<x>";
    MemorySkin skin;
    // The tags stand unescaped in the comment, where XML allows it. In the header attribute each <
    // has to be written as &lt;, or the document would not be well-formed and the test would fail
    // for the wrong reason.
    skin.addText ("ok.k48gui", "<?xml version='1.0'?><!-- " + fake + " --><PluginEditor><Panel name='p' w='7' h='8' header='"
                                   + fake.replace ("<", "&lt;") + "'><controls><Label name='l' text=\"a&gt;b\"/></controls>"
                                   "</Panel></PluginEditor>");
    auto component = build (skin, "<Include source='ok'/>");
    auto* include = dynamic_cast<Include*> (component.get());
    ASSERT_NE (include, nullptr);
    ASSERT_NE (include->getIncludedPanel(), nullptr);
    EXPECT_EQ (include->getBounds(), juce::Rectangle<int> (0, 0, 7, 8));
}

TEST (Include, RepeatedLargeIncludesStopWithinOneLoadAndRecoverOnTheNext)
{
    // Each include reads its description anew; a skin repeating a large one is cut off
    // instead of keeping the loader busy, and the next load starts afresh.
    const std::string padding (2 * 1024 * 1024, 'x');
    MemorySkin skin;
    skin.addText ("big.k48gui", juce::String ("<PluginEditor><!-- ") + padding.c_str()
                                    + " --><Panel w='5' h='5'/></PluginEditor>");
    juce::String includes;
    for (int i = 0; i < 12; ++i)
        includes << "<Include name='i" << i << "' source='big'/>";
    skin.addDescription ("main", "<Panel><controls>" + includes + "</controls></Panel>");

    // The same skin is loaded twice. If the amount read were carried over from the first pass,
    // 'i0' would already be refused in the second.
    for (int load = 0; load < 2; ++load)
    {
        const auto description = skin.loadGuiDescription ("main.k48gui");
        // Lives for one pass only, so the components of the first load are gone before the second
        // begins, and the names are looked up again each time.
        std::unique_ptr<juce::Component> root (skin.createComponent (Skin::getRootPanelElement (description)));
        ASSERT_NE (root, nullptr);

        auto* first = dynamic_cast<Include*> (skin.findComponent ("i0"));
        auto* last = dynamic_cast<Include*> (skin.findComponent ("i11"));
        ASSERT_NE (first, nullptr);
        ASSERT_NE (last, nullptr);
        EXPECT_NE (first->getIncludedPanel(), nullptr) << load;
        EXPECT_EQ (last->getIncludedPanel(), nullptr) << load;
        EXPECT_NE (last->getIcon(), nullptr) << load;
    }
}

//==============================================================================
class CountingListener : public ParameterController::Listener
{
public:
    // Empty because the test looks at how many listeners are registered and never triggers a
    // change.
    void parameterControllerChanged (ParameterController*) override {}
};

// A minimal widget that has what the listener test needs: it can sit in a component tree, it keeps
// listeners, and it can be placed in a container. The default XML describes no container.
class Control : public juce::Component,
                public ParameterController,
                public ContainedComponent
{
public:
    explicit Control (const juce::String& xml = "<C/>")
    {
        setSize (10, 10);
        createContainer (elementFromXml (xml), *this);
    }
};

TEST (Panel, ControllerListenerReachesNestedFramedAndIncludedWidgets)
{
    MemorySkin skin;
    skin.addDescription ("main", "<Panel name='root' w='300' h='300'><controls>"
                                 "<Panel name='nested' w='100' h='100'/>"
                                 "<Include name='inc' source='other'/></controls></Panel>");
    skin.addDescription ("other", "<Panel name='otherPanel' w='50' h='50'/>");
    const auto description = skin.loadGuiDescription ("main.k48gui");
    std::unique_ptr<juce::Component> component (skin.createComponent (Skin::getRootPanelElement (description)));
    auto* root = dynamic_cast<Panel*> (component.get());
    ASSERT_NE (root, nullptr);

    // Declared after the component tree, so they are destroyed before it. A JUCE component removes
    // itself from its parent on destruction, and the unique_ptr owns only the root, so nothing is
    // deleted twice.
    Control direct, nested, framed ("<C><Container type='Frame' border='2'/></C>"), included;
    root->addAndMakeVisible (direct);
    root->addAndMakeVisible (framed);
    skin.findComponent ("nested")->addAndMakeVisible (nested);
    skin.findComponent ("otherPanel")->addAndMakeVisible (included);
    ASSERT_NE (framed.getContainer(), nullptr);
    // Although framed was handed to root, its parent must still be its container. The listener
    // therefore has to reach a control that is not a direct child of the panel.
    ASSERT_EQ (framed.getParentComponent(), framed.getContainer());

    CountingListener listener;
    root->addParameterControllerListener (&listener);
    // Adding the same listener again and then a null pointer must change nothing, which is why
    // each count below is 1 and not 2 or 3.
    root->addParameterControllerListener (&listener);
    root->addParameterControllerListener (nullptr);

    EXPECT_EQ (direct.getNumListeners(), 1);
    EXPECT_EQ (nested.getNumListeners(), 1);
    EXPECT_EQ (framed.getNumListeners(), 1);
    EXPECT_EQ (included.getNumListeners(), 1);
}
} // namespace
