/*
 * Builds the component for one element of a GUI description. A table pairs each known type with
 * either a widget class, constructed from the element and the skin, or a creator function that
 * sees the element alone. createComponent finds the row, checks the skin's two build budgets,
 * builds, then registers the result and reports it through componentCreated. Panels and includes
 * re-enter it for their children, so both counters live in the skin and span the whole recursion.
 */
#include "widgets/Skin.h"
#include "widgets/EnumDisplay.h"
#include "widgets/ImgAnim.h"
#include "widgets/ImgButton.h"
#include "widgets/ImgKeyboard.h"
#include "widgets/ImgKnob.h"
#include "widgets/ImgMixer.h"
#include "widgets/ImgSlider.h"
#include "widgets/ImgSwitch.h"
#include "widgets/Include.h"
#include "widgets/NumericDisplay.h"
#include "widgets/Panel.h"
#include "widgets/PlainCreators.h"
#include "widgets/PresetNameDisplay.h"
#include "widgets/RoomVisualizer.h"
#include "widgets/SkinElementTypes.h"
#include "widgets/SkinLimits.h"
#include "widgets/TextDisplay.h"

namespace
{
// Widget classes built with the element and the skin.
using ElementBuilder = juce::Component* (*) (const juce::ValueTree&, Skin&);
// Plain components built from the element alone.
using ElementCreator = std::unique_ptr<juce::Component> (*) (const juce::ValueTree&);

template <typename WidgetClass>
juce::Component* build (const juce::ValueTree& element, Skin& skin)
{
    return new WidgetClass (element, skin);
}

struct ElementRow
{
    // Held by reference, so it must name an identifier that outlives the table; a temporary would
    // dangle.
    const juce::Identifier& type;
    ElementBuilder builder;   // first group
    ElementCreator creator;   // second group
};

// The element types in the order they are tested. A row without a builder or creator is a
// type whose class is not in this library yet: it builds nothing, like an unknown type.
const std::vector<ElementRow>& elementRows()
{
    namespace T = SkinElementTypes;

    static const std::vector<ElementRow> rows {
        { T::Panel, build<Panel>, nullptr },
        { T::EnumDisplay, build<EnumDisplay>, nullptr },
        { T::ImgAnim, build<ImgAnim>, nullptr },
        { T::ImgButton, build<ImgButton>, nullptr },
        { T::ImgKeyboard, build<ImgKeyboard>, nullptr },
        { T::ImgKnob, build<ImgKnob>, nullptr },
        { T::ImgMixer, build<ImgMixer>, nullptr },
        { T::ImgPictureDisplay, build<ImgPictureDisplay>, nullptr },
        { T::ImgSwitch, build<ImgSwitch>, nullptr },
        { T::ImgSlider, build<ImgSlider>, nullptr },
        { T::NumericDisplay, build<NumericDisplay>, nullptr },
        { T::PresetNameDisplay, build<PresetNameDisplay>, nullptr },
        { T::TextDisplay, build<TextDisplay>, nullptr },
        { T::Include, build<Include>, nullptr },
        { T::RoomVisualizer, build<RoomVisualizer>, nullptr },

        { T::CheckBox, nullptr, createCheckBox },
        { T::ColourEditor, nullptr, createColourEditor },
        { T::ComboBox, nullptr, createComboBox },
        { T::Label, nullptr, createLabel },
        { T::ListBox, nullptr, createListBox },
        { T::Table, nullptr, createTableListBox },
        { T::TextButton, nullptr, createTextButton },
        { T::TextEditor, nullptr, createTextEditor },
        { T::TreeView, nullptr, createTreeView },
    };

    return rows;
}

const ElementRow* findRow (const juce::Identifier& type)
{
    for (const auto& row : elementRows())
        if (row.type == type)
            return &row;

    return nullptr;
}

// Lowers the depth again on whichever path leaves the scope, an exception included, so a failed
// build can't use up depth for its siblings.
struct DepthScope
{
    explicit DepthScope (int& d) : depth (d) { ++depth; }
    ~DepthScope() { --depth; }
    int& depth;
};
} // namespace

juce::Component* Skin::createComponent (const juce::ValueTree& element)
{
    if (! element.isValid())
        return nullptr;

    const auto* row = findRow (element.getType());

    if (row == nullptr || (row->builder == nullptr && row->creator == nullptr))
        return nullptr;

    // A skin that nests or repeats (through includes) beyond any real GUI builds no more.
    if (numComponentsBuilt >= SkinLimits::maxElements || buildDepth >= SkinLimits::maxBuildDepth)
        return nullptr;

    // Counted before building, so nested calls already see it, and an element that ends up null
    // still uses budget. A panel with three labels costs 4; once the count reaches 20000, nothing
    // more is built until loadGuiDescription resets it.
    ++numComponentsBuilt;
    const DepthScope scope (buildDepth);

    juce::Component* component = row->builder != nullptr ? row->builder (element, *this)
                                                         : row->creator (element).release();

    if (component == nullptr)
        return nullptr;

    // Runs after the builder returns, so components built inside this one are already registered
    // and win if they share its name. An element without a name registers under the empty string,
    // which likewise goes to the first component that claims it.
    registerComponent (element.getProperty (SkinAttributes::name).toString(), component);
    // Reported even when registration refused the name as a duplicate.
    componentCreated (component);
    return component;
}
