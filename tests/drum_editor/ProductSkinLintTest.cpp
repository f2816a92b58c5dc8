// The factory skin the build makes, at each of its sizes, loaded the way the editor loads a
// skin (package, description, factory) with the instrument's real parameter table, and
// checked against the names, classes, frames and bindings the drum-machine editor expects.
//
// With BRUMVELT_SKIN_PREVIEW_DIR set, each size's four views are also rendered there as PNG.
#include "drum_editor/ProductSkinContract.h"

#include "content/PackageFile.h"
#include "parameters/DrumMachineParameterManager.h"
#include "support/TestHelpers.h"
#include "widgets/AnimatedComponent.h"
#include "widgets/ImageStrip.h"
#include "widgets/ImgAnim.h"
#include "widgets/ImgButton.h"
#include "widgets/ImgKnob.h"
#include "widgets/ImgSwitch.h"
#include "widgets/NumericDisplay.h"
#include "widgets/PackageSkin.h"
#include "widgets/Panel.h"
#include "widgets/ParameterController.h"
#include "widgets/PresetNameDisplay.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <functional>
#include <memory>

namespace
{
namespace PS = ProductSkin;

// The width is the design width of 1372 times the scale, so 1029 goes with 0.75 and 2058 with 1.5.
// It is text because it serves as the skin's file name and as the tail of the test name.
struct SkinSize
{
    const char* width;
    float scale;
};

// A new row runs the whole suite once more and needs a skin file named after its width.
const SkinSize sizes[] = { { "1372", 1.0f }, { "1029", 0.75f }, { "2058", 1.5f }, { "2744", 2.0f } };

juce::File skinFile (const SkinSize& size)
{
    return juce::File (BRUMVELT_FACTORY_SKINS_DIR).getChildFile ("Default").getChildFile (juce::String (size.width) + ".k48skin");
}

// A null component gives false, since dynamic_cast of null is null. A class derived from the
// expected one passes too.
bool hasKind (juce::Component* c, PS::Kind kind)
{
    switch (kind)
    {
        case PS::Kind::Panel:             return dynamic_cast<Panel*> (c) != nullptr;
        case PS::Kind::ImgButton:         return dynamic_cast<ImgButton*> (c) != nullptr;
        case PS::Kind::ImgAnim:           return dynamic_cast<ImgAnim*> (c) != nullptr;
        case PS::Kind::ImgKnob:           return dynamic_cast<ImgKnob*> (c) != nullptr;
        case PS::Kind::ImgSwitch:         return dynamic_cast<ImgSwitch*> (c) != nullptr;
        case PS::Kind::NumericDisplay:    return dynamic_cast<NumericDisplay*> (c) != nullptr;
        case PS::Kind::PresetNameDisplay: return dynamic_cast<PresetNameDisplay*> (c) != nullptr;
    }
    // Reached by a kind that has no case above, so a new kind fails its entries until it gets one.
    return false;
}

// Visits the parent before its children, depth first. A return inside the visitor ends the work on
// that element alone; the walk goes on with the next.
void forEachElement (const juce::ValueTree& e, const std::function<void (const juce::ValueTree&)>& visit)
{
    visit (e);
    for (const auto& child : e)
        forEachElement (child, visit);
}

//==============================================================================
// Controls the musician cannot use: too small to see or grab, or drawn with nothing.

// What the musician grabs: knobs, switches, buttons, and lights bound to a parameter (solo and mute).
bool isControl (juce::Component& c)
{
    if (dynamic_cast<ImgKnob*> (&c) != nullptr || dynamic_cast<ImgSwitch*> (&c) != nullptr || dynamic_cast<ImgButton*> (&c) != nullptr)
        return true;

    // ParameterController is looked up by a cast across from the component, since not each
    // component is one. An ImgAnim without a bound parameter, such as a VU light, only shows
    // something and is left out of the size and blank checks.
    auto* controller = dynamic_cast<ParameterController*> (&c);
    return dynamic_cast<ImgAnim*> (&c) != nullptr && controller != nullptr && controller->isBound();
}

// Nothing to see: no image, or every pixel of the strip the same (transparent or one flat colour).
bool isBlank (const ImageStrip& strip)
{
    // Has to come first: the pixel at 0, 0 read below exists only in a valid image.
    if (strip.isEmpty() || ! strip.image.isValid())
        return true;

    const juce::Image::BitmapData data (strip.image, juce::Image::BitmapData::readOnly);
    // The comparison takes in alpha as well as colour. It runs over the whole image, so a strip
    // whose frames are each flat but differ from one another counts as drawn.
    const auto first = data.getPixelColour (0, 0).getARGB();

    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            if (data.getPixelColour (x, y).getARGB() != first)
                return false;

    return true;
}

// Why a control cannot be used at this GUI scale; empty when it can (or is no control).
juce::String whyUnusable (juce::Component& c, float scale)
{
    // The tests run in the order no control, too small, blank, and the first that applies decides.
    // A control both tiny and blank is therefore reported for its size.
    if (! isControl (c))
        return {};

    constexpr int leastDesignPixels = 12;
    // The limit is rounded the same way as the sizes it is compared with: 12 design pixels become
    // 9 at 0.75, 18 at 1.5 and 24 at 2.0. At 0.75 a control of 11 design pixels rounds to 8 and is
    // refused, while one of 12 gets exactly 9 and passes.
    const int least = juce::roundToInt ((float) leastDesignPixels * scale);
    if (c.getWidth() < least || c.getHeight() < least)
        return "is " + juce::String (c.getWidth()) + " x " + juce::String (c.getHeight()) + " px, under " + juce::String (least);

    // A control that draws no image strip at all is reported like one with a blank strip.
    auto* drawn = dynamic_cast<ImageStripComponent*> (&c);
    if (drawn == nullptr || isBlank (drawn->strip))
        return "has a blank image strip";

    return {};
}

// Every unusable control under the root, as "name: reason".
juce::StringArray findUnusableControls (juce::Component& root, float scale)
{
    juce::StringArray problems;
    // Held in a std::function so that the lambda can call itself by name. Visibility is not asked
    // for, so controls on panels that are hidden at the moment are checked as well.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        if (const auto why = whyUnusable (c, scale); why.isNotEmpty())
            problems.add (c.getComponentID() + ": " + why);
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (root);
    return problems;
}

// Everything the editor's loader does with a skin, with the real parameter table bound.
class ProductSkinLint : public ::testing::TestWithParam<SkinSize>
{
protected:
    // The order matters: the package key and the parameter table are in place before the skin is
    // loaded and its components are created, because the elements look up their parameters by name
    // in that table. A failed ASSERT here keeps the test body from running, so the tests can rely
    // on a non-null root and a valid description.
    void SetUp() override
    {
        PackageFile::setPackageKey (PackageFile::getDefaultPackageKey());
        manager.buildParameters();
        const auto file = skinFile (GetParam());
        ASSERT_TRUE (file.existsAsFile()) << "the build makes the factory skins first: " << file.getFullPathName();

        skin = std::make_unique<PackageSkin> (file, &manager);
        description = skin->loadGuiDescription();
        ASSERT_TRUE (description.isValid()) << skin->getErrorText();
        root.reset (skin->createComponent (Skin::getRootPanelElement (description)));
        ASSERT_NE (root, nullptr);
        root->setVisible (true);
        testing_support::pumpMessages (20);
    }

    // Design pixels to pixels of this skin, rounded to the nearest: 1372 becomes 1029 at 0.75, and
    // 45 becomes 34.
    int scaled (int designPixels) const { return juce::roundToInt ((float) designPixels * GetParam().scale); }

    juce::Component* find (const juce::String& name) const { return skin->findComponent (name); }

    // Decides from the contract alone whether two siblings may share pixels; a component with no
    // entry there may overlap nothing.
    bool mayOverlap (const juce::Component& a, const juce::Component& b) const
    {
        const auto* ea = PS::findEntry (a.getComponentID());
        const auto* eb = PS::findEntry (b.getComponentID());
        if (ea == nullptr || eb == nullptr)
            return false;
        // The same stack, or one stack continuing the other by a further word, marks alternatives
        // in one place. The added space keeps "Bus 1" from matching "Bus 10", and the check for an
        // empty stack keeps two entries without one from matching each other.
        if (ea->stack.isNotEmpty() && (ea->stack == eb->stack || eb->stack.startsWith (ea->stack + " ") || ea->stack.startsWith (eb->stack + " ")))
            return true;
        const auto overA = juce::StringArray::fromTokens (ea->over, "|", {});
        const auto overB = juce::StringArray::fromTokens (eb->over, "|", {});
        // Either entry may name the other in its list, whose names are split at the bars. Two
        // entries with the same non-empty list also pass, as both lie over the same things.
        return overA.contains (eb->name) || overB.contains (ea->name) || (ea->over.isNotEmpty() && ea->over == eb->over);
    }

    // Members are destroyed in reverse order, so the components go first, then the skin, and last
    // the manager whose address the skin was given. Keep the manager declared first and the root
    // last.
    BrumveltParameterManager manager { nullptr };
    std::unique_ptr<PackageSkin> skin;
    juce::ValueTree description;
    std::unique_ptr<juce::Component> root;
};

TEST_P (ProductSkinLint, EveryContractNameHasItsClassFramesParameterAndParent)
{
    // A missing component, an unbound parameter or a missing parent ends the test at that entry,
    // because the lines after it would use a null pointer. The other mismatches are collected and
    // the loop goes on.
    for (const auto& entry : PS::contract())
    {
        SCOPED_TRACE (entry.name.toStdString());
        auto* c = find (entry.name);
        ASSERT_NE (c, nullptr) << "missing from the skin";
        EXPECT_TRUE (hasKind (c, entry.kind)) << "not a " << PS::kindTag (entry.kind);

        // An entry with 0 frames makes no demand on the frame count.
        if (entry.frames > 0)
            if (auto* animated = dynamic_cast<AnimatedComponent*> (c))
                EXPECT_EQ (animated->getNumFrames(), entry.frames);

        if (entry.param.isNotEmpty())
        {
            auto* controller = dynamic_cast<ParameterController*> (c);
            ASSERT_NE (controller, nullptr);
            ASSERT_TRUE (controller->isBound()) << "the parameter \"" << entry.param << "\" did not bind";
            // Being bound is not enough: the name shows that it is bound to the parameter the
            // contract asks for.
            EXPECT_EQ (controller->getParameter()->getName(), entry.param);
        }

        // Applies to each button in the contract, so one whose press is anything but toggle must
        // not latch.
        if (auto* button = dynamic_cast<ImgButton*> (c))
            EXPECT_EQ (button->getClickingTogglesState(), entry.press == PS::Press::toggle);

        if (entry.parent.isNotEmpty())
        {
            ASSERT_NE (c->getParentComponent(), nullptr);
            EXPECT_EQ (c->getParentComponent()->getComponentID(), entry.parent);
        }
    }
}

TEST_P (ProductSkinLint, EveryParameterBindsAndEveryImageDecodes)
{
    // Starts from the skin's own description rather than the contract, so elements the contract
    // does not list are covered too. An ASSERT in the lambda leaves just the current element, and
    // the walk continues.
    forEachElement (description, [this] (const juce::ValueTree& e)
    {
        const auto name = e["name"].toString();

        for (const auto* attribute : { "img", "background" })
            if (e.hasProperty (attribute))
                EXPECT_TRUE (skin->getImage (e[attribute].toString()).isValid()) << name << ": " << e[attribute].toString();

        if (! e.hasProperty ("param"))
            return;

        auto* controller = dynamic_cast<ParameterController*> (find (name));
        ASSERT_NE (controller, nullptr) << name;
        ASSERT_TRUE (controller->isBound()) << name << " refused \"" << e["param"].toString() << "\"";
        EXPECT_EQ (controller->getParameter()->getName(), e["param"].toString()) << name;
    });
}

TEST_P (ProductSkinLint, ControlsLieInsideTheirPanelAndNeverOverlap)
{
    EXPECT_EQ (root->getWidth(), scaled (1372));

    // Goes down through panels only; what lies inside another kind of component is not compared.
    std::function<void (juce::Component&)> check = [&] (juce::Component& parent)
    {
        if (dynamic_cast<Panel*> (&parent) == nullptr)
            return;

        const auto& children = parent.getChildren();
        for (int i = 0; i < children.size(); ++i)
        {
            auto& a = *children[i];
            // Child bounds are in the parent's coordinates, the same space as the parent's local
            // bounds.
            EXPECT_TRUE (parent.getLocalBounds().contains (a.getBounds()))
                << a.getComponentID() << " leaves " << parent.getComponentID();

            // Starting at i + 1 compares each pair once and never a child with itself. Bounds that
            // merely touch at an edge do not intersect.
            for (int j = i + 1; j < children.size(); ++j)
            {
                auto& b = *children[j];
                if (a.getBounds().intersects (b.getBounds()) && ! mayOverlap (a, b))
                    ADD_FAILURE() << a.getComponentID() << " overlaps " << b.getComponentID() << " in " << parent.getComponentID();
            }
            check (a);
        }
    };
    check (*root);
}

TEST_P (ProductSkinLint, EveryCaptionFitsItsBox)
{
    auto xml = juce::parseXML (skin->readEntryAsString ("captions.xml"));
    ASSERT_NE (xml, nullptr);
    const auto font = skin->getTypeface ("FontBold.ttf");
    ASSERT_NE (font.getTypefacePtr(), nullptr);
    const float scale = GetParam().scale;

    for (auto* caption : xml->getChildIterator())
    {
        const auto text = caption->getStringAttribute ("text");
        // The box is scaled in floating point, while component bounds are whole pixels: an x of 10
        // becomes 7.5 at 0.75. The half pixel allowed in the checks below absorbs that difference.
        const auto box = juce::Rectangle<float> ((float) caption->getIntAttribute ("x"), (float) caption->getIntAttribute ("y"),
                                                 (float) caption->getIntAttribute ("w"), (float) caption->getIntAttribute ("h")) * scale;
        auto* panel = find (caption->getStringAttribute ("panel"));
        ASSERT_NE (panel, nullptr) << text;
        // The text is measured at the scaled height in the skin's own font, so a caption can fit
        // at one size and fail at another.
        EXPECT_LE (font.withHeight ((float) caption->getDoubleAttribute ("height") * scale).getStringWidthFloat (text), box.getWidth() + 0.5f) << text;
        EXPECT_TRUE (panel->getLocalBounds().toFloat().expanded (0.5f).contains (box)) << text << " leaves " << panel->getComponentID();
    }
}

TEST_P (ProductSkinLint, StructureTheEditorPlacesCodeBuiltPartsOver)
{
    // The 24 pattern buttons: Live and Host take turns in the same 4 x 3 cells of their placeholder.
    auto* placeholder = find (PS::Parents::patternPlaceholder);
    ASSERT_NE (placeholder, nullptr);
    // The sets drop duplicates, so twelve buttons in a 4 x 3 grid must leave four different x and
    // three different y positions.
    juce::SortedSet<int> xs, ys;
    for (int i = 0; i < 12; ++i)
    {
        // Live names count from 01 to 12 with a leading zero; Host names end in the note instead.
        auto* live = find ("Select Pattern " + juce::String (i + 1).paddedLeft ('0', 2));
        auto* host = find ("Select Pattern " + PS::hostPatternNotes()[i]);
        ASSERT_TRUE (live != nullptr && host != nullptr);
        EXPECT_TRUE (placeholder->getBounds().contains (live->getBounds())) << live->getComponentID();
        EXPECT_EQ (live->getBounds(), host->getBounds());
        xs.add (live->getX());
        ys.add (live->getY());
    }
    EXPECT_EQ (xs.size(), 4);
    EXPECT_EQ (ys.size(), 3);

    // Room beside the keyboard for the octave labels and buttons (product offsets -20 and +5, labels 40 wide).
    auto* notes = find ("Notes");
    ASSERT_NE (notes, nullptr);
    EXPECT_GE (notes->getX(), scaled (20));
    // 45 is the offset of 5 plus the label width of 40; at scale 0.75 that asks for 34 pixels on
    // the right and 15 on the left.
    EXPECT_GE (notes->getParentWidth() - notes->getRight(), scaled (45));

    // Each bus shows its first effect where its default chain's first effect lies.
    for (int e = 0; e < 10; ++e)
    {
        auto* panel = find (PS::effectNames()[e] + " Panel");
        auto* bus = find ("Bus " + juce::String (PS::homeBusOfEffect (e)) + " Panel");
        ASSERT_TRUE (panel != nullptr && bus != nullptr);
        // Both bounds are relative to the respective parent, so the comparison means something
        // only while the effect panel and the bus panel share one.
        EXPECT_TRUE (bus->getBounds().contains (panel->getBounds())) << panel->getComponentID();
    }
}

TEST_P (ProductSkinLint, EveryControlIsLargeEnoughAndDrawn)
{
    // Comparing with an empty list, rather than testing its size, makes a failure print the name
    // and reason of each control found.
    EXPECT_EQ (findUnusableControls (*root, GetParam().scale), juce::StringArray());

    // The band crossovers are knobs like the others (they were once drawn a pixel wide).
    for (auto* name : { "Master MB Comp B1/B2 Frq", "Master MB Comp B2/B3 Frq" })
    {
        auto* knob = dynamic_cast<ImgKnob*> (find (name));
        ASSERT_NE (knob, nullptr) << name;
        // Twice the general minimum of 12 design pixels.
        EXPECT_GE (knob->getWidth(), scaled (24)) << name;
    }
}

TEST_P (ProductSkinLint, RefusesTinyAndBlankControls)
{
    const float scale = GetParam().scale;
    // Three square frames stacked, matching the frame count of 3 passed to setImage below. This
    // one is cleared to transparent; the next is filled with one opaque colour.
    juce::Image transparent (juce::Image::ARGB, scaled (40), scaled (40) * 3, true, juce::SoftwareImageType());
    juce::Image flat (juce::Image::ARGB, scaled (40), scaled (40) * 3, false, juce::SoftwareImageType());
    flat.clear (flat.getBounds(), juce::Colour (0xff2a2d33));

    // One change made to a control of the loaded skin, and whether the checks must refuse it.
    struct Case
    {
        const char* control;
        int width, height;        // design pixels; 0 keeps the skin's size
        const juce::Image* image; // null keeps the skin's strip
        bool refused;
    };

    // The sizes 11 and 12 lie on either side of the limit, and 40 x 8 shows that one short side is
    // enough to be refused. The first row changes nothing and proves that the control passes as
    // the skin draws it.
    const Case cases[] = {
        { "Master MB Comp B1/B2 Frq", 0, 0, nullptr, false },
        { "Master MB Comp B1/B2 Frq", 11, 11, nullptr, true },
        { "Master MB Comp B1/B2 Frq", 12, 12, nullptr, false },
        { "Master MB Comp B1/B2 Frq", 1, 1, nullptr, true },
        { "Bus 1 Slot 1 Active", 40, 8, nullptr, true },
        { "Bus 1 Selector", 0, 0, &transparent, true },
        { "Start Stop", 0, 0, &flat, true },
        { "BD Solo", 0, 0, &flat, true },
        { "Master MB Comp B2/B3 Frq", 0, 0, &transparent, true },
        // Lights that are no control may be small and dark.
        { "Band 1 Reduction Led 1", 0, 0, &flat, false },
        { "Bus 1 VU Led 1L", 6, 6, nullptr, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.control) + " " + juce::String (c.width) + "x" + juce::String (c.height)
                      + (c.image == &flat ? " flat" : c.image == &transparent ? " transparent" : ""));
        auto* component = find (c.control);
        ASSERT_NE (component, nullptr);
        auto* drawn = dynamic_cast<ImageStripComponent*> (component);
        ASSERT_NE (drawn, nullptr);
        // Size and strip are copied before anything is changed, and the ASSERTs come earlier
        // still, so leaving early cannot leave a control altered.
        const auto bounds = component->getBounds();
        const auto strip = drawn->strip;

        if (c.width > 0)
            component->setSize (juce::roundToInt ((float) c.width * scale), juce::roundToInt ((float) c.height * scale));
        if (c.image != nullptr)
            drawn->strip.setImage (*c.image, 3);

        EXPECT_EQ (whyUnusable (*component, scale).isNotEmpty(), c.refused) << whyUnusable (*component, scale);
        // Exactly one problem in the whole tree shows that the search finds this control and no
        // other. The count holds only if the unchanged skin has no unusable control.
        EXPECT_EQ (findUnusableControls (*root, scale).size(), c.refused ? 1 : 0);

        // Put back before the next case, or its count would include this one.
        drawn->strip = strip;
        component->setBounds (bounds);
    }
}

TEST_P (ProductSkinLint, PreviewWhenAsked)
{
    const char* folder = std::getenv ("BRUMVELT_SKIN_PREVIEW_DIR");
    if (folder == nullptr)
        GTEST_SKIP() << "no preview folder";

    // What the editor hides at the default state: the second of each pair of alternatives.
    for (auto* name : { "External Bottom Panel", "Pattern Host Panel", "Pattern Tap Mode Panel", "Pattern Randomize Mode Panel",
                        "Flam Panel", "Sub Panel", "Seq Drag Panel", "Bus 1 Panel Alt", "Bus 2 Panel Alt", "Bus 1 Setup Panel",
                        "Insert Type Light", "Insert Type Dark", "Delay Free Panel", "VCA 1 Panel", "VCA 2 Panel", "Filter ENV Panel",
                        "Filter LFO Sync Panel" })
        find (name)->setVisible (false);
    // Of the ten effect panels, those at index 0 and 5 stay visible.
    for (int e = 0; e < 10; ++e)
        find (PS::effectNames()[e] + " Panel")->setVisible (e == 0 || e == 5);
    for (int i = 0; i < 12; ++i)
        find ("Select Pattern " + PS::hostPatternNotes()[i])->setVisible (false);
    for (int i = 0; i < 4; ++i)
        find ("Select Octave " + juce::String (i))->setVisible (false);
    // Starts at 1, so the strip of the first instrument stays visible.
    for (int i = 1; i < 7; ++i)
        find (PS::instrumentCodes()[i] + " Strip Panel")->setVisible (false);

    const juce::StringArray views { "Synthesis Panel", "StripPanel", "Triggers Panel", "Master Bus Panel" };
    for (int v = 0; v < views.size(); ++v)
    {
        // Shows one view and hides the other three before each picture.
        for (int k = 0; k < views.size(); ++k)
            find (views[k])->setVisible (k == v);

        juce::Image image (juce::Image::ARGB, root->getWidth(), root->getHeight(), true, juce::SoftwareImageType());
        {
            // The inner scope ends the Graphics, and with it the drawing, before the image is
            // encoded.
            juce::Graphics g (image);
            root->paintEntireComponent (g, true);
        }
        const auto out = juce::File (folder).getChildFile (juce::String (GetParam().width) + "-" + juce::String (v) + ".png");
        // A FileOutputStream on an existing file writes after its old content, so a picture from
        // an earlier run has to go first.
        out.deleteFile();
        juce::FileOutputStream stream (out);
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }
}

// Gives readable names such as width1029 in place of an index. GoogleTest accepts only letters,
// digits and underscores here and needs each name to be unique, so widths must not repeat.
INSTANTIATE_TEST_SUITE_P (Sizes, ProductSkinLint, ::testing::ValuesIn (sizes),
                          [] (const auto& info) { return std::string ("width") + info.param.width; });
} // namespace
