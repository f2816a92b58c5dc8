/*
 * Checks the skin's component factory and then the plain creators behind some of its tags. The
 * factory tests build XML through a skin without a package and look at the class, the name
 * registration, the order of creation and the limits on elements and nesting. RecordingSkin notes
 * each component that reaches the creation hook, so a test can tell what was built and in which
 * order. The PlainCreators tests call the creator functions directly, without a skin, and compare
 * the finished components with the attributes they were given.
 */
#include "SkinTestSupport.h"
#include "widgets/Include.h"
#include "widgets/Panel.h"
#include "widgets/PlainCreators.h"
#include "widgets/SkinLimits.h"

using skin_test::element;

namespace
{
// A skin with no package that records the factory's hook calls.
class RecordingSkin : public PackageSkin
{
public:
    RecordingSkin() : PackageSkin (juce::File(), nullptr) {}
    // Keeps the pointers in the order of creation without owning them, so they are valid only
    // while the test holds the built components.
    void componentCreated (juce::Component* c) override { created.push_back (c); }
    std::vector<juce::Component*> created;
};

// Takes ownership of the raw pointer from the factory. When nothing is built the result is an
// empty unique_ptr, which the tests compare with nullptr.
std::unique_ptr<juce::Component> build (Skin& skin, const juce::String& xml)
{
    return std::unique_ptr<juce::Component> (skin.createComponent (element (xml)));
}
} // namespace

TEST (SkinFactory, BuildsTheClassOfEachType)
{
    struct Case
    {
        const char* xml;
        std::function<bool (juce::Component*)> isExpectedClass;
    };

    // TableListBox derives from ListBox, so the ListBox row also has to rule out a table; a
    // ListBox cast alone would accept both.
    const Case cases[] {
        { "<Panel name=\"n\" w=\"10\" h=\"10\"/>", [] (auto* c) { return dynamic_cast<Panel*> (c) != nullptr; } },
        { "<Include name=\"n\" source=\"none\"/>", [] (auto* c) { return dynamic_cast<Include*> (c) != nullptr; } },
        { "<ComboBox name=\"n\"/>", [] (auto* c) { return dynamic_cast<juce::ComboBox*> (c) != nullptr; } },
        { "<Label name=\"n\"/>", [] (auto* c) { return dynamic_cast<juce::Label*> (c) != nullptr; } },
        { "<ListBox name=\"n\"/>", [] (auto* c) { return dynamic_cast<juce::ListBox*> (c) != nullptr && dynamic_cast<juce::TableListBox*> (c) == nullptr; } },
        { "<Table name=\"n\"/>", [] (auto* c) { return dynamic_cast<juce::TableListBox*> (c) != nullptr; } },
        { "<TextButton name=\"n\"/>", [] (auto* c) { return dynamic_cast<juce::TextButton*> (c) != nullptr; } },
        { "<TextEditor name=\"n\"/>", [] (auto* c) { return dynamic_cast<juce::TextEditor*> (c) != nullptr; } },
        { "<TreeView name=\"n\"/>", [] (auto* c) { return dynamic_cast<juce::TreeView*> (c) != nullptr; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        // A new skin for each row: every element is named "n", and in a shared skin the first
        // would keep the name and the later lookups would fail.
        RecordingSkin skin;
        const auto component = build (skin, c.xml);

        ASSERT_NE (component, nullptr);
        EXPECT_TRUE (c.isExpectedClass (component.get()));
        EXPECT_EQ (skin.findComponent ("n"), component.get());
        EXPECT_EQ (component->getComponentID(), "n");
        // Exactly one hook call, for the component itself. The Include row counts one too, because
        // its source names no description here and adds no content.
        EXPECT_EQ (skin.created, std::vector<juce::Component*> { component.get() });
    }
}

// Types outside the table (tags compare exactly) and invalid elements build and register
// nothing and never reach the hook.
TEST (SkinFactory, UnknownTypesBuildNothing)
{
    // The label and PANEL rows differ from known tags only in case. PluginEditor is the root
    // element of a description, yet the factory does not build it as a component.
    for (const auto* xml : { "<Slider name=\"n\"/>", "<label name=\"n\"/>", "<PANEL name=\"n\"/>", "<PluginEditor name=\"n\"/>" })
    {
        SCOPED_TRACE (xml);
        RecordingSkin skin;
        EXPECT_EQ (build (skin, xml), nullptr);
        EXPECT_EQ (skin.findComponent ("n"), nullptr);
        EXPECT_TRUE (skin.created.empty());
    }

    RecordingSkin skin;
    EXPECT_EQ (skin.createComponent ({}), nullptr);
    EXPECT_TRUE (skin.created.empty());
}

// The first component built under a name keeps it; later ones are built, shown and hooked,
// but carry no ID and cannot be found by the name.
TEST (SkinFactory, DuplicateNamesKeepTheFirst)
{
    RecordingSkin skin;
    const auto first = build (skin, "<Label name=\"dup\" text=\"1\"/>");
    const auto second = build (skin, "<TextButton name=\"dup\"/>");

    ASSERT_NE (second, nullptr);
    EXPECT_EQ (skin.findComponent ("dup"), first.get());
    EXPECT_EQ (first->getComponentID(), "dup");
    EXPECT_TRUE (second->getComponentID().isEmpty());
    // The name is still set on the second component; what it loses to the first is the ID and the
    // lookup.
    EXPECT_EQ (second->getName(), "dup");
    EXPECT_EQ (skin.created, (std::vector<juce::Component*> { first.get(), second.get() }));
}

// An empty name is a key like any other.
TEST (SkinFactory, FirstUnnamedComponentTakesTheEmptyName)
{
    RecordingSkin skin;
    const auto first = build (skin, "<Label/>");
    const auto second = build (skin, "<Label/>");

    EXPECT_EQ (skin.findComponent (""), first.get());
    // A component without a name is not filed under its tag instead.
    EXPECT_EQ (skin.findComponent ("Label"), nullptr);
}

// Children are registered before the panel that holds them, so a child owns a name that its
// panel shares; within a panel the earlier element wins.
TEST (SkinFactory, ChildrenRegisterBeforeTheirPanel)
{
    RecordingSkin skin;
    const auto panel = build (skin, "<Panel name=\"same\" w=\"100\" h=\"100\"><controls>"
                                    "<Label name=\"same\" text=\"child\"/>"
                                    "<Label name=\"twin\" text=\"earlier\"/>"
                                    "<Label name=\"twin\" text=\"later\"/>"
                                    "</controls></Panel>");
    ASSERT_NE (panel, nullptr);

    auto* child = dynamic_cast<juce::Label*> (skin.findComponent ("same"));
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (child->getText(), "child");
    // The child took "same" before the panel was registered, so the panel gets no ID.
    EXPECT_TRUE (panel->getComponentID().isEmpty());

    auto* twin = dynamic_cast<juce::Label*> (skin.findComponent ("twin"));
    ASSERT_NE (twin, nullptr);
    EXPECT_EQ (twin->getText(), "earlier");

    ASSERT_EQ (skin.created.size(), 4u);
    // Three labels and then the panel: the hook sees a panel only after its children.
    EXPECT_EQ (skin.created.back(), panel.get());
}

// The build stops at the element budget and at the nesting limit; what was built is kept.
TEST (SkinFactory, BuildBudgets)
{
    {
        RecordingSkin skin;
        // ValueTree objects are handles to shared nodes, so labels added to controls after it has
        // been attached still appear under the panel.
        juce::ValueTree panel ("Panel"), controls ("controls");
        panel.appendChild (controls, nullptr);

        for (int i = 0; i < SkinLimits::maxElements + 10; ++i)
            controls.appendChild (juce::ValueTree ("Label"), nullptr);

        std::unique_ptr<juce::Component> built (skin.createComponent (panel));
        auto* p = dynamic_cast<Panel*> (built.get());
        ASSERT_NE (p, nullptr);
        // The panel itself uses up one element of the budget, which leaves one less for its
        // labels.
        EXPECT_EQ (p->getNumChildrenBuilt(), SkinLimits::maxElements - 1);
        // The budget belongs to the skin and not to a single call: once it is spent, even a lone
        // label is refused.
        EXPECT_EQ (skin.createComponent (element ("<Label/>")), nullptr);
    }
    {
        RecordingSkin skin;
        // current starts as a second handle to the root node and moves down one level per pass, so
        // root ends up holding the whole chain.
        juce::ValueTree root ("Panel"), current = root;

        for (int i = 0; i < SkinLimits::maxBuildDepth + 50; ++i)
        {
            juce::ValueTree controls ("controls"), child ("Panel");
            controls.appendChild (child, nullptr);
            current.appendChild (controls, nullptr);
            current = child;
        }

        std::unique_ptr<juce::Component> built (skin.createComponent (root));
        ASSERT_NE (built, nullptr);
        // Every level holds a single panel, so the number of components equals the depth reached,
        // with the root as the first level.
        EXPECT_EQ (skin.getNumComponentsBuilt(), SkinLimits::maxBuildDepth);
    }
}

// Includes cannot run away: the same description is never entered twice, and nesting stops
// at the limit.
TEST (SkinFactory, DescriptionNesting)
{
    PackageSkin skin (juce::File(), nullptr);

    EXPECT_TRUE (skin.enterDescription ("a.k48gui"));
    // The refused entry is not counted: the single leaveDescription() below is enough to empty the
    // list.
    EXPECT_FALSE (skin.enterDescription ("a.k48gui"));
    skin.leaveDescription ("a.k48gui");
    EXPECT_TRUE (skin.getDescriptionsBeingBuilt().isEmpty());

    int entered = 0;
    // Every name is new, so the nesting limit and not the check for repeats ends the loop. The
    // bound of 100 only keeps the test from running forever if no limit applied.
    while (skin.enterDescription ("d" + juce::String (entered) + ".k48gui") && entered < 100)
        ++entered;

    // The outermost description takes a place as well, hence one more than the number of nested
    // includes.
    EXPECT_EQ (entered, SkinLimits::maxIncludeNesting + 1);
}

// Position first with the component's own size, then the size; numbers from the skin are
// bounded.
TEST (PlainCreators, NameAndBounds)
{
    struct Case
    {
        const char* attributes;
        juce::Rectangle<int> bounds;
    };

    // Numbers are read from the front of the text: " 12px" gives 12, "40.9" is cut to 40 and "abc"
    // gives 0. A negative size becomes 0 and a huge one stops at maxComponentSize, while positions
    // may be negative and are held within maxCoordinate on both sides.
    const Case cases[] {
        { "x=\"5\" y=\"7\" w=\"100\" h=\"20\"", { 5, 7, 100, 20 } },
        { "", { 0, 0, 0, 0 } },
        { "x=\" 12px\" y=\"-3\" w=\"40.9\" h=\"abc\"", { 12, -3, 40, 0 } },
        { "w=\"-50\" h=\"99999999999999\"", { 0, 0, 0, SkinLimits::maxComponentSize } },
        { "x=\"-99999999999\" y=\"99999999999\"", { -SkinLimits::maxCoordinate, SkinLimits::maxCoordinate, 0, 0 } },
    };

    using Creator = std::unique_ptr<juce::Component> (*) (const juce::ValueTree&);
    // One function pointer type covers the creators, so each of them runs through the same table
    // of bounds.
    const std::pair<const char*, Creator> creators[] {
        { "ComboBox", createComboBox }, { "Label", createLabel }, { "ListBox", createListBox }, { "Table", createTableListBox },
        { "TextButton", createTextButton }, { "TextEditor", createTextEditor }, { "TreeView", createTreeView },
    };

    for (const auto& [type, create] : creators)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (type) + " " + c.attributes);
            const auto component = create (element ("<" + juce::String (type) + " name=\"thing\" " + c.attributes + "/>"));
            ASSERT_NE (component, nullptr);
            EXPECT_EQ (component->getName(), "thing");
            EXPECT_EQ (component->getBounds(), c.bounds);
            EXPECT_TRUE (component->getComponentID().isEmpty());   // only the factory sets it
        }
}

TEST (PlainCreators, Label)
{
    struct Case
    {
        const char* attributes;
        int justification;
        juce::uint32 textColour;   // 0: not set
        bool bold, italic, underlined;
    };

    // An untouched label supplies the expected default, so the test follows the library instead of
    // repeating its value.
    const juce::Label plain;
    const int defaultJustification = plain.getJustificationType().getFlags();

    // The numbers are JUCE justification flags: 36 is 4 + 32, centred both ways, and 9 is 1 + 8,
    // top left. An empty justification gives 9, while leaving the attribute out keeps the label's
    // default. For the font flags "1", "true" and "yes" switch on, "0" and "no" do not.
    const Case cases[] {
        { "", defaultJustification, 0, false, false, false },
        { "justification=\"centred\"", 36, 0, false, false, false },
        { "justification=\"Left\"", 9, 0, false, false, false },
        { "justification=\"\"", 9, 0, false, false, false },
        { "txtCol=\"ff102030\"", defaultJustification, 0xff102030, false, false, false },
        { "txtCol=\"102030\"", defaultJustification, 0x00102030, false, false, false },   // six digits: transparent
        { "bold=\"1\" italic=\"true\" underline=\"yes\"", defaultJustification, 0, true, true, true },
        { "bold=\"0\" italic=\"no\"", defaultJustification, 0, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        const auto component = createLabel (element ("<Label text=\"Hello\" " + juce::String (c.attributes) + "/>"));
        // A cast to a reference throws std::bad_cast on the wrong class, so no null check is
        // needed before use.
        auto& label = dynamic_cast<juce::Label&> (*component);

        EXPECT_EQ (label.getText(), "Hello");
        EXPECT_EQ (label.getJustificationType().getFlags(), c.justification);
        // Without txtCol no colour is set on the label, which leaves the choice to the look and
        // feel.
        EXPECT_EQ (label.isColourSpecified (juce::Label::textColourId), c.textColour != 0);
        if (c.textColour != 0)
            EXPECT_EQ (label.findColour (juce::Label::textColourId).getARGB(), c.textColour);
        EXPECT_EQ (label.getFont().isBold(), c.bold);
        EXPECT_EQ (label.getFont().isItalic(), c.italic);
        EXPECT_EQ (label.getFont().isUnderlined(), c.underlined);
    }

    // The leading # is skipped and the first of the four bytes is alpha, so 80 makes the red half
    // transparent.
    const auto withBackground = createLabel (element ("<Label bkgCol=\"#80ff0000\"/>"));
    EXPECT_EQ (withBackground->findColour (juce::Label::backgroundColourId).getARGB(), 0x80ff0000u);
}

TEST (PlainCreators, TextButton)
{
    const auto plain = createTextButton (element ("<TextButton text=\"Go\"/>"));
    auto& a = dynamic_cast<juce::TextButton&> (*plain);
    EXPECT_EQ (a.getButtonText(), "Go");
    EXPECT_FALSE (a.getClickingTogglesState());
    // JUCE buttons want keyboard focus by default, so the false here comes from the creator.
    EXPECT_FALSE (a.getWantsKeyboardFocus());

    const auto toggling = createTextButton (element ("<TextButton toggleState=\"1\" keyboardFocus=\"true\"/>"));
    auto& b = dynamic_cast<juce::TextButton&> (*toggling);
    EXPECT_TRUE (b.getClickingTogglesState());
    EXPECT_TRUE (b.getWantsKeyboardFocus());
}

TEST (PlainCreators, TextEditor)
{
    struct Case
    {
        const char* attributes;
        bool readOnly, multiline, caretVisible, greyBackground;
    };

    // Read-only alone decides the caret and the grey background, and multiline alone decides the
    // line handling; the last row shows that the two do not disturb each other.
    const Case cases[] {
        { "", false, false, true, false },
        { "readOnly=\"1\"", true, false, false, true },
        { "multiline=\"1\"", false, true, true, false },
        { "readOnly=\"1\" multiline=\"1\"", true, true, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        const auto component = createTextEditor (element ("<TextEditor text=\"abc\" " + juce::String (c.attributes) + "/>"));
        auto& editor = dynamic_cast<juce::TextEditor&> (*component);

        EXPECT_EQ (editor.getText(), "abc");
        EXPECT_EQ (editor.isReadOnly(), c.readOnly);
        EXPECT_EQ (editor.isMultiLine(), c.multiline);
        // In a multiline editor the return key has to start a new line, otherwise a user could not
        // type one.
        EXPECT_EQ (editor.getReturnKeyStartsNewLine(), c.multiline);
        EXPECT_EQ (editor.isCaretVisible(), c.caretVisible);
        // An editable field gets no background colour of its own and keeps that of the look and
        // feel.
        EXPECT_EQ (editor.isColourSpecified (juce::TextEditor::backgroundColourId), c.greyBackground);
        if (c.greyBackground)
            EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId).getARGB(), 0xffd3d3d3u);
        EXPECT_EQ (editor.getPasswordCharacter(), 0);
        EXPECT_TRUE (editor.getTextToShowWhenEmpty().isEmpty());
    }

    const auto placeholder = createTextEditor (element ("<TextEditor placeholder=\"Type here\"/>"));
    EXPECT_EQ (dynamic_cast<juce::TextEditor&> (*placeholder).getTextToShowWhenEmpty(), "Type here");

    struct Restriction
    {
        const char* attributes;
        const char* typed;
        const char* kept;
    };

    // Characters are filtered before the length is cut: "xabab" loses the x and then keeps "ab",
    // where cutting first would leave only "a". A negative length means no limit.
    const Restriction restrictions[] {
        { "", "hello 123", "hello 123" },
        { "inputLen=\"3\"", "hello", "hel" },
        { "inputChars=\"0123456789\"", "a1b2c3", "123" },
        { "inputLen=\"2\" inputChars=\"ab\"", "xabab", "ab" },
        { "inputLen=\"-4\"", "hello", "hello" },
    };

    for (const auto& r : restrictions)
    {
        SCOPED_TRACE (r.attributes);
        const auto component = createTextEditor (element ("<TextEditor " + juce::String (r.attributes) + "/>"));
        auto& editor = dynamic_cast<juce::TextEditor&> (*component);
        // Text inserted at the caret passes through the input restrictions, as typing does.
        editor.insertTextAtCaret (r.typed);
        EXPECT_EQ (editor.getText(), r.kept);
    }
}

// The creators supply no model and no root item, so these components have nothing to show until
// other code sets one. The tree's white background is the one thing set here beyond name and
// bounds.
TEST (PlainCreators, ModelessListsAndWhiteTree)
{
    const auto list = createListBox (element ("<ListBox/>"));
    EXPECT_EQ (dynamic_cast<juce::ListBox&> (*list).getModel(), nullptr);

    const auto table = createTableListBox (element ("<Table/>"));
    EXPECT_EQ (dynamic_cast<juce::TableListBox&> (*table).getModel(), nullptr);

    const auto tree = createTreeView (element ("<TreeView/>"));
    EXPECT_EQ (tree->findColour (juce::TreeView::backgroundColourId).getARGB(), 0xffffffffu);
    EXPECT_EQ (dynamic_cast<juce::TreeView&> (*tree).getRootItem(), nullptr);
}
