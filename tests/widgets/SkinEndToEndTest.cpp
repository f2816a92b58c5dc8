// The skins the build makes with the skin builder, loaded the way the editor loads a skin:
// package, description, factory, panel tree. The tree is compared with a committed dump and
// its picture with a committed reference image.
//
// To accept a changed tree or picture, run with BRUMVELT_WRITE_WIDGET_REFERENCES=1: the
// references in the source tree are rewritten from this build and the comparisons pass.
#include "content/PackageFile.h"
#include "parameters/ParameterKinds.h"
#include "parameters/ParameterManager.h"
#include "support/TestHelpers.h"
#include "widgets/ContainedComponent.h"
#include "widgets/DefaultLookAndFeel.h"
#include "widgets/GlobalGuiTheme.h"
#include "widgets/Include.h"
#include "widgets/PackageSkin.h"
#include "widgets/Panel.h"
#include "widgets/SkinLimits.h"
#include "widgets/WidgetIcon.h"

#include <gtest/gtest.h>
#include "EmbeddedFontsOnly.h"
#include "support/PictureComparison.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cxxabi.h>
#include <functional>
#include <memory>

namespace
{
juce::File builtSkin (const juce::String& layout)
{
    return juce::File (BRUMVELT_TEST_SKIN_DIR).getChildFile (layout + ".k48skin");
}

juce::File referenceFile (const juce::String& name)
{
    return juce::File (BRUMVELT_TEST_DATA_DIR).getChildFile ("widgets").getChildFile (name);
}

bool rewritingReferences()
{
    return std::getenv ("BRUMVELT_WRITE_WIDGET_REFERENCES") != nullptr;
}

juce::String className (const juce::Component& c)
{
    int status = 0;
    std::unique_ptr<char, void (*) (void*)> name (abi::__cxa_demangle (typeid (c).name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name != nullptr ? juce::String (name.get()) : juce::String (typeid (c).name());
}

// The toolkit's own components are walked into; JUCE's are leaves, so the dump does not
// depend on how JUCE builds its widgets inside.
bool isToolkitClass (const juce::Component& c)
{
    return ! className (c).startsWith ("juce::");
}

void dumpTree (const juce::Component& c, int depth, juce::String& out)
{
    const auto b = c.getBounds();
    out << juce::String::repeatedString ("  ", depth) << className (c)
        << " name=\"" << c.getName() << "\" id=\"" << c.getComponentID() << "\" "
        << b.getX() << " " << b.getY() << " " << b.getWidth() << " " << b.getHeight()
        << (c.isVisible() ? "" : " hidden") << "\n";

    if (depth == 0 || isToolkitClass (c))
        for (auto* child : c.getChildren())
            dumpTree (*child, depth + 1, out);
}

int countComponents (const juce::Component& c)
{
    int n = 1;

    for (auto* child : c.getChildren())
        n += countComponents (*child);

    return n;
}

int treeDepth (const juce::Component& c)
{
    int deepest = 0;

    for (auto* child : c.getChildren())
        deepest = juce::jmax (deepest, treeDepth (*child));

    return deepest + 1;
}

void forEachComponent (juce::Component& c, const std::function<void (juce::Component&)>& visit)
{
    visit (c);

    for (auto* child : c.getChildren())
        forEachComponent (*child, visit);
}

// Everything the editor's loader does with a skin, kept together so the components can be
// read after the skin is gone.
struct LoadedSkin
{
    explicit LoadedSkin (const juce::File& file, ParameterManager* manager = nullptr)
        : skin (std::make_unique<PackageSkin> (file, manager))
    {
        description = skin->loadGuiDescription();
        const auto rootElement = Skin::getRootPanelElement (description);

        if (rootElement.isValid())
            root.reset (skin->createComponent (rootElement));

        // The editor shows the root panel it was given.
        if (root != nullptr)
            root->setVisible (true);

        // Decorations follow their widgets on the next message-thread turn.
        testing_support::pumpMessages (20);
    }

    Panel* getRootPanel() const { return dynamic_cast<Panel*> (root.get()); }

    std::unique_ptr<PackageSkin> skin;
    juce::ValueTree description;
    std::unique_ptr<juce::Component> root;
};



class SkinEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The build signs its skins with its own key.
        PackageFile::setPackageKey (PackageFile::getDefaultPackageKey());
        ASSERT_TRUE (builtSkin ("widgets-test").existsAsFile()) << "the build makes the test skins first";

        manager.addParameter (new FloatParameter (2, "BD Tune", 0.0f, 100.0f, 50.0f));
        manager.addParameter (new BoolParameter (1, "BD Mute"));
        testing_support::pumpMessages (10);
    }

    EmbeddedFontsOnly fonts;
    ParameterManager manager;
};

TEST_F (SkinEndToEnd, TestSkinBuildsTheCommittedPanelTree)
{
    LoadedSkin loaded (builtSkin ("widgets-test"), &manager);
    ASSERT_NE (loaded.getRootPanel(), nullptr) << loaded.skin->getErrorText();

    juce::String dump;
    dumpTree (*loaded.root, 0, dump);
    const auto reference = referenceFile ("TestSkinTree.txt");

    if (rewritingReferences())
    {
        ASSERT_TRUE (reference.getParentDirectory().createDirectory());
        ASSERT_TRUE (reference.replaceWithText (dump, false, false, "\n"));
        GTEST_SUCCEED() << "rewrote " << reference.getFullPathName();
        return;
    }

    ASSERT_TRUE (reference.existsAsFile()) << reference.getFullPathName();
    EXPECT_EQ (dump.toStdString(), reference.loadFileAsString().toStdString());
}

// What the dump shows, stated once more so that a careless rewrite of the dump cannot hide it.
TEST_F (SkinEndToEnd, TestSkinKeepsTheRulesOfTheFactory)
{
    LoadedSkin loaded (builtSkin ("widgets-test"), &manager);
    auto* root = loaded.getRootPanel();
    ASSERT_NE (root, nullptr) << loaded.skin->getErrorText();
    auto& skin = *loaded.skin;

    // The background image sets the root's size, whatever "w" and "h" say.
    EXPECT_EQ (root->getBounds(), juce::Rectangle<int> (0, 0, 760, 440));
    EXPECT_EQ (skin.getApplication(), "Brumvelt 2 widget test");

    struct Expected
    {
        const char* name;
        const char* className;
    };

    const Expected registered[] = {
        { "plain", "Panel" },          { "nested", "Panel" },        { "innermost", "Panel" },
        { "caption", "juce::Label" },  { "push", "juce::TextButton" }, { "combo", "juce::ComboBox" },
        { "editor", "juce::TextEditor" }, { "notes", "juce::TextEditor" }, { "list", "juce::ListBox" },
        { "table", "juce::TableListBox" }, { "tree", "juce::TreeView" }, { "include", "Include" },
        { "nestedInclude", "Include" }, { "includeOne", "Panel" },   { "includeTwo", "Panel" },
        { "levelTwoLabel", "juce::Label" }, { "brokenInclude", "Include" }, { "noImage", "Panel" },
    };

    for (const auto& e : registered)
    {
        auto* c = skin.findComponent (e.name);
        ASSERT_NE (c, nullptr) << e.name;
        EXPECT_EQ (className (*c), e.className) << e.name;
        EXPECT_EQ (c->getComponentID(), e.name);
    }

    // The check box and the colour editor are the toolkit's own classes (until they exist
    // their elements build nothing, like an unknown tag).
    for (auto* name : { "check", "colours" })
        if (auto* c = skin.findComponent (name))
            EXPECT_TRUE (isToolkitClass (*c)) << name << " is " << className (*c);

    // A name used twice belongs to the first component built; the second is shown without it.
    auto* caption = dynamic_cast<juce::Label*> (skin.findComponent ("caption"));
    ASSERT_NE (caption, nullptr);
    EXPECT_EQ (caption->getText(), "Plain label");
    auto* plain = dynamic_cast<Panel*> (skin.findComponent ("plain"));
    ASSERT_NE (plain, nullptr);
    int captions = 0;

    for (auto* child : plain->getChildren())
        if (child->getName() == "caption")
            ++captions;

    EXPECT_EQ (captions, 2);

    // The main description is built before its includes, so "push" stays the outer button.
    auto* push = dynamic_cast<juce::TextButton*> (skin.findComponent ("push"));
    ASSERT_NE (push, nullptr);
    EXPECT_EQ (push->getButtonText(), "Push");

    // Unknown tags build nothing and register nothing.
    EXPECT_EQ (skin.findComponent ("unknownTag"), nullptr);
    EXPECT_EQ (skin.findComponent ("stranger"), nullptr);

    // A missing background leaves the panel at "w" and "h".
    EXPECT_EQ (skin.findComponent ("noImage")->getBounds(), juce::Rectangle<int> (10, 320, 150, 110));

    // Two levels of includes: the inner panel takes its background image's size.
    auto* include = dynamic_cast<Include*> (skin.findComponent ("include"));
    auto* nestedInclude = dynamic_cast<Include*> (skin.findComponent ("nestedInclude"));
    ASSERT_NE (include, nullptr);
    ASSERT_NE (nestedInclude, nullptr);
    EXPECT_EQ (include->getIncludedPanel(), skin.findComponent ("includeOne"));
    EXPECT_EQ (nestedInclude->getIncludedPanel(), skin.findComponent ("includeTwo"));
    EXPECT_EQ (skin.findComponent ("includeTwo")->getBounds(), juce::Rectangle<int> (0, 0, 100, 80));
    EXPECT_EQ (include->getBounds(), juce::Rectangle<int> (170, 320, 230, 110));
    EXPECT_TRUE (include->isParentOf (nestedInclude));

    // An include of a description the package lacks shows its placeholder at 100 x 100.
    auto* broken = dynamic_cast<Include*> (skin.findComponent ("brokenInclude"));
    ASSERT_NE (broken, nullptr);
    EXPECT_EQ (broken->getIncludedPanel(), nullptr);
    EXPECT_NE (broken->getIcon(), nullptr);
    EXPECT_EQ (broken->getBounds(), juce::Rectangle<int> (646, 40, 100, 100));
}

// Widgets with a "Frame" decoration sit at their skin position inside a container that
// surrounds them by the frame's margins.
TEST_F (SkinEndToEnd, DecoratedWidgetsStayAtTheirSkinPositions)
{
    LoadedSkin loaded (builtSkin ("widgets-test"), &manager);
    ASSERT_NE (loaded.getRootPanel(), nullptr);

    struct Expected
    {
        const char* name;
        const char* panel;
        juce::Point<int> position;
    };

    // Frame border 3 (knob) and 2 (lost knob), header on top: 20 pixels of band.
    const Expected decorated[] = { { "knob", "strips", { 14, 44 } }, { "lostKnob", "noImage", { 12, 30 } } };
    int found = 0;

    for (const auto& e : decorated)
    {
        auto* widget = loaded.skin->findComponent (e.name);

        if (widget == nullptr)
            continue;   // the kind is not built by the toolkit yet

        ++found;
        auto* panel = loaded.skin->findComponent (e.panel);
        ASSERT_NE (panel, nullptr);
        auto* contained = dynamic_cast<ContainedComponent*> (widget);
        ASSERT_NE (contained, nullptr) << e.name;
        auto* container = contained->getContainer();
        ASSERT_NE (container, nullptr) << e.name;
        EXPECT_EQ (container->getParentComponent(), panel);
        EXPECT_EQ (widget->getParentComponent(), container);
        EXPECT_EQ (panel->getLocalPoint (widget, juce::Point<int>()), e.position) << e.name;

        const auto insets = container->getInsets();
        EXPECT_EQ (insets.getTop(), 20) << e.name;
        EXPECT_EQ (container->getWidth(), widget->getWidth() + insets.getLeftAndRight()) << e.name;
        EXPECT_EQ (container->getHeight(), widget->getHeight() + insets.getTopAndBottom()) << e.name;
    }

    if (found == 0)
        GTEST_SKIP() << "no decorated widget kind is built yet";
}

TEST_F (SkinEndToEnd, TestSkinRendersLikeTheReferencePicture)
{
    LoadedSkin loaded (builtSkin ("widgets-test"), &manager);
    ASSERT_NE (loaded.getRootPanel(), nullptr);
    loaded.root->setLookAndFeel (&fonts.lookAndFeel);

    const auto picture = testing_support::renderComponent (*loaded.root);
    loaded.root->setLookAndFeel (nullptr);
    testing_support::expectLikeReference (picture, referenceFile ("TestSkinPicture.png"), rewritingReferences(),
                                          "TestSkinPicture.actual.png");
}

// Skins built to hurt the loader end in placeholders or in no GUI, never in a crash or a
// runaway: the tree stays within the limits the toolkit sets for a skin.
TEST_F (SkinEndToEnd, HostileSkinsFailContained)
{
    struct Case
    {
        const char* layout;
        // What the loader must end with: a GUI (maybe partly placeholders), or none.
        bool expectRoot;
        std::function<void (LoadedSkin&)> check;
    };

    auto includePlaceholderSomewhere = [] (LoadedSkin& loaded)
    {
        int placeholders = 0;
        forEachComponent (*loaded.root, [&] (juce::Component& c)
        {
            if (auto* include = dynamic_cast<Include*> (&c))
                if (include->getIncludedPanel() == nullptr)
                {
                    ++placeholders;
                    EXPECT_NE (include->getIcon(), nullptr);
                    EXPECT_EQ (include->getWidth(), 100);
                    EXPECT_EQ (include->getHeight(), 100);
                }
        });
        EXPECT_GE (placeholders, 1);
    };

    const Case cases[] = {
        { "hostile-self-include", true, includePlaceholderSomewhere },
        { "hostile-include-cycle", true, includePlaceholderSomewhere },
        { "hostile-include-fanout", true, [] (LoadedSkin& loaded)
          {
              EXPECT_LE (countComponents (*loaded.root), 2 * SkinLimits::maxElements);
          } },
        { "hostile-huge-image-header", true, [] (LoadedSkin& loaded)
          {
              // Refused before decoding: the panels take "w" and "h", or 200 x 200 without them.
              EXPECT_EQ (loaded.root->getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
              EXPECT_FALSE (loaded.getRootPanel()->getBackground().isValid());
              auto* wide = dynamic_cast<Panel*> (loaded.skin->findComponent ("wideStrip"));
              ASSERT_NE (wide, nullptr);
              EXPECT_FALSE (wide->getBackground().isValid());
              EXPECT_EQ (wide->getBounds(), juce::Rectangle<int> (20, 20, 200, 200));
          } },
        { "hostile-huge-entry", true, [] (LoadedSkin& loaded)
          {
              EXPECT_FALSE (loaded.getRootPanel()->getBackground().isValid());
              auto* include = dynamic_cast<Include*> (loaded.skin->findComponent ("hugeInclude"));
              ASSERT_NE (include, nullptr);
              EXPECT_EQ (include->getIncludedPanel(), nullptr);
          } },
        { "hostile-many-elements", false, {} },
        { "hostile-deep-nesting", false, {} },
        { "hostile-zero-size-strips", true, [] (LoadedSkin& loaded)
          {
              forEachComponent (*loaded.root, [] (juce::Component& c)
              {
                  EXPECT_LE (c.getWidth(), SkinLimits::maxComponentSize) << className (c);
                  EXPECT_LE (c.getHeight(), SkinLimits::maxComponentSize) << className (c);
              });
              // Every picture of the tree can be drawn.
              const auto picture = testing_support::renderComponent (*loaded.root);
              EXPECT_TRUE (picture.isValid());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.layout);
        const auto file = builtSkin (c.layout);
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

        LoadedSkin loaded (file);

        if (! c.expectRoot)
        {
            // Refused whole, or built no further than the limits allow.
            if (loaded.root != nullptr)
            {
                EXPECT_LE (countComponents (*loaded.root), SkinLimits::maxElements + 1);
                EXPECT_LE (treeDepth (*loaded.root), SkinLimits::maxElementDepth + 1);
            }

            continue;
        }

        ASSERT_NE (loaded.getRootPanel(), nullptr) << loaded.skin->getErrorText();
        EXPECT_LE (treeDepth (*loaded.root), 4 * (SkinLimits::maxIncludeNesting + 2));

        if (c.check)
            c.check (loaded);
    }
}

// The builder draws at any scale: the same layout at twice the size gives a tree twice as large.
TEST_F (SkinEndToEnd, ScaledTestSkinDoublesEveryBound)
{
    const auto doubled = builtSkin ("widgets-test@2x");
    ASSERT_TRUE (doubled.existsAsFile()) << doubled.getFullPathName();

    LoadedSkin single (builtSkin ("widgets-test"), &manager);
    LoadedSkin twice (doubled, &manager);
    ASSERT_NE (single.getRootPanel(), nullptr);
    ASSERT_NE (twice.getRootPanel(), nullptr);
    EXPECT_EQ (twice.root->getBounds(), single.root->getBounds() * 2);

    for (auto* name : { "plain", "nested", "lists", "noImage", "include", "includeTwo", "editor", "tree" })
    {
        auto* a = single.skin->findComponent (name);
        auto* b = twice.skin->findComponent (name);
        ASSERT_NE (a, nullptr) << name;
        ASSERT_NE (b, nullptr) << name;
        EXPECT_EQ (b->getBounds(), a->getBounds() * 2) << name;
    }
}
} // namespace
