/*
 * Turns skin elements into ready-made JUCE components, one creator function for each kind. A
 * creator constructs the component with the element's name, gives it its position and size,
 * applies the attributes that kind supports, and passes sole ownership to the caller. Geometry
 * goes through one shared helper, except for the colour editor, which is only moved. No state is
 * kept between calls, so creators can be called in whatever order the elements come.
 */
#include "widgets/PlainCreators.h"
#include "widgets/AttributeReaders.h"
#include "widgets/CheckBox.h"
#include "widgets/ColourEditor.h"
#include "widgets/SkinElementTypes.h"

namespace
{
namespace A = SkinAttributes;

// Position first, keeping the component's own size, then the size at that position.
void placeAndSize (juce::Component& c, const juce::ValueTree& element)
{
    const auto position = readPosition (element);
    // Passing the current width and height back makes this a pure move; a change of size comes
    // only from setSize below.
    c.setBounds (position.x, position.y, c.getWidth(), c.getHeight());
    const auto size = readSizeWH (element);
    c.setSize (size.x, size.y);
}

juce::String nameOf (const juce::ValueTree& element)
{
    return readText (element, A::name);
}
} // namespace

std::unique_ptr<juce::Component> createCheckBox (const juce::ValueTree& element)
{
    auto box = std::make_unique<CheckBox> (nameOf (element));
    placeAndSize (*box, element);
    box->setButtonText (readText (element, A::text));
    return box;
}

// The colour editor keeps its own size: only its position is read.
std::unique_ptr<juce::Component> createColourEditor (const juce::ValueTree& element)
{
    auto editor = std::make_unique<ColourEditor> (nameOf (element));
    const auto position = readPosition (element);
    editor->setBounds (position.x, position.y, editor->getWidth(), editor->getHeight());
    return editor;
}

std::unique_ptr<juce::Component> createComboBox (const juce::ValueTree& element)
{
    // Only name and bounds are set: the box is returned without items, which the caller has to
    // add.
    auto box = std::make_unique<juce::ComboBox> (nameOf (element));
    placeAndSize (*box, element);
    return box;
}

std::unique_ptr<juce::Component> createLabel (const juce::ValueTree& element)
{
    auto label = std::make_unique<juce::Label> (nameOf (element), readText (element, A::text));
    placeAndSize (*label, element);

    // Without the attribute the label keeps its default justification, and the parser is not
    // called at all.
    if (element.hasProperty (A::justification))
    {
        const int flags = parseJustification (readText (element, A::justification));
        if (flags != label->getJustificationType().getFlags())
            label->setJustificationType (juce::Justification (flags));
    }

    // Colours are set only when given, since setColour on the component overrides the
    // look-and-feel's colour. A label without these attributes keeps following its look-and-feel.
    if (element.hasProperty (A::txtCol))
        label->setColour (juce::Label::textColourId, parseColour (readText (element, A::txtCol)));

    if (element.hasProperty (A::bkgCol))
        label->setColour (juce::Label::backgroundColourId, parseColour (readText (element, A::bkgCol)));

    // Always applied: a missing attribute clears the style even where the default font has it.
    auto font = label->getFont();
    font.setBold (readBool (element, A::bold));
    font.setUnderline (readBool (element, A::underline));
    font.setItalic (readBool (element, A::italic));
    // The style was changed on a local copy of the font, so it reaches the label only through this
    // call.
    label->setFont (font);

    return label;
}

std::unique_ptr<juce::Component> createListBox (const juce::ValueTree& element)
{
    // There is no model yet, so the list shows no rows until setModel is called.
    auto list = std::make_unique<juce::ListBox> (nameOf (element), nullptr);
    placeAndSize (*list, element);
    return list;
}

std::unique_ptr<juce::Component> createTableListBox (const juce::ValueTree& element)
{
    // Besides a model, the table still needs columns added to its header before it can show cells.
    auto table = std::make_unique<juce::TableListBox> (nameOf (element), nullptr);
    placeAndSize (*table, element);
    return table;
}

std::unique_ptr<juce::Component> createTextButton (const juce::ValueTree& element)
{
    auto button = std::make_unique<juce::TextButton> (nameOf (element));
    placeAndSize (*button, element);
    // The constructor used the component's name as the caption, so the text is set separately
    // here.
    button->setButtonText (readText (element, A::text));
    button->setClickingTogglesState (readBool (element, A::toggleState));
    button->setWantsKeyboardFocus (readBool (element, A::keyboardFocus));
    return button;
}

std::unique_ptr<juce::Component> createTextEditor (const juce::ValueTree& element)
{
    // A password character of 0 shows typed text as it is.
    auto editor = std::make_unique<juce::TextEditor> (nameOf (element), 0);
    placeAndSize (*editor, element);

    // The false argument suppresses the change notification for this initial text.
    editor->setText (readText (element, A::text), false);
    editor->setTextToShowWhenEmpty (readText (element, A::placeholder), juce::Colour (0xff808080));

    if (readBool (element, A::readOnly))
    {
        // Read-only still allows selecting and copying; hiding the caret and using a light grey
        // background show that typing has no effect.
        editor->setReadOnly (true);
        editor->setCaretVisible (false);
        editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xffd3d3d3));
    }

    if (readBool (element, A::multiline))
    {
        // The second argument turns word wrap off, so long lines run past the edge instead of
        // breaking.
        editor->setMultiLine (true, false);
        // Return then inserts a line break instead of being reported to listeners as a return key
        // press.
        editor->setReturnKeyStartsNewLine (true);
    }

    // A negative length is raised to 0, which JUCE takes as no limit: -5 becomes 0, while 20 stays
    // 20.
    editor->setInputRestrictions (juce::jmax (0, readInt (element, A::inputLen)), readText (element, A::inputChars));
    editor->setSelectAllWhenFocused (readBool (element, A::selectAll));
    return editor;
}

std::unique_ptr<juce::Component> createTreeView (const juce::ValueTree& element)
{
    auto tree = std::make_unique<juce::TreeView> (nameOf (element));
    placeAndSize (*tree, element);
    // Opaque white, set on the component itself, so it wins over the look-and-feel's colour. The
    // tree has no root item yet and stays empty until one is set.
    tree->setColour (juce::TreeView::backgroundColourId, juce::Colour (0xffffffff));
    return tree;
}
