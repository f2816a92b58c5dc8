/*
 * Works out where a text caption sits around a widget and how much room it takes. The constructor
 * reads placement, offset, text and colour once from the skin element. layoutDecorations combines
 * them with the widget's current size into insets and label bounds, and getInsets returns what the
 * last such run stored, so a layout has to come first and be repeated when the widget's size
 * changes.
 */
#include "widgets/LabelContainer.h"

#include "widgets/AttributeReaders.h"
#include "widgets/GuiUtilities.h"
#include "widgets/SkinLimits.h"

namespace
{
const juce::Identifier justificationAttribute ("justification");
const juce::Identifier offsetAttribute ("offset");
const juce::Identifier labelAttribute ("label");
const juce::Identifier txtColAttribute ("txtCol");

constexpr int above = juce::Justification::centredTop;      // 12
constexpr int below = juce::Justification::centredBottom;   // 20
constexpr int leftOf = juce::Justification::centredLeft;    // 33
constexpr int rightOf = juce::Justification::centredRight;  // 34
} // namespace

LabelContainer::LF::LF()
{
    labelFont = SharedFonts::regular();
    labelFont.setHorizontalScale (0.935f);
    labelFont.setExtraKerningFactor (-0.06f);
    labelFont.setStyleFlags (labelFont.getStyleFlags() | juce::Font::bold);
    labelFont.setHeight (16.0f);
}

LabelContainer::LF::~LF() = default;

juce::Font LabelContainer::LF::getLabelFont (juce::Label&)
{
    return labelFont;
}

//==============================================================================
LabelContainer::LabelContainer (const juce::ValueTree& containerElement, juce::Component& widget)
    : Container (widget)
{
    label.setLookAndFeel (&lf);
    label.setInterceptsMouseClicks (false, false);

    // Without the attribute the caption goes below the widget. A value other than the four
    // placements leaves the label's own justification, and layoutDecorations then gives it no
    // room.
    if (containerElement.hasProperty (justificationAttribute))
        labelPlacement = parseJustification (readText (containerElement, justificationAttribute));

    // The caption's text faces the widget.
    switch (labelPlacement)
    {
        case above: label.setJustificationType (juce::Justification::centredBottom); break;
        case below: label.setJustificationType (juce::Justification::centredTop); break;
        case leftOf: label.setJustificationType (juce::Justification::centredRight); break;
        case rightOf: label.setJustificationType (juce::Justification::centredLeft); break;
        default: break;
    }

    labelOffset = juce::jlimit (-SkinLimits::maxComponentSize, SkinLimits::maxComponentSize,
                                readInt (containerElement, offsetAttribute));

    // A caption of thousands of lines would only make a container of absurd height.
    labelLines = juce::jmin (setCaptionText (label, readText (containerElement, labelAttribute)),
                             SkinLimits::maxComponentSize / lineHeight);

    if (containerElement.hasProperty (txtColAttribute))
        label.setColour (juce::Label::textColourId, parseColour (readText (containerElement, txtColAttribute)));

    // Added hidden, since updateLabelVisibility decides whether it shows; that test reads the
    // label's text, which must be set by now.
    addChildComponent (label);
    updateLabelVisibility();
}

LabelContainer::~LabelContainer()
{
    // The label lets go of lf while both members still exist.
    label.setLookAndFeel (nullptr);
}

juce::BorderSize<int> LabelContainer::getInsets() const
{
    return insets;
}

void LabelContainer::updateLabelVisibility()
{
    label.setVisible (hasLabelText() && areDecorationsEnabled());
}

void LabelContainer::layoutDecorations()
{
    const int w = getWidget().getWidth();
    const int h = getWidget().getHeight();
    const int lh = lineHeight * labelLines;
    const int gap = getLabelGap();
    // A widget narrower than the caption gets equal side margins: 50 wide gives (120 - 50) / 2 =
    // 35 each.
    const int hx = w < captionWidth ? (captionWidth - w) / 2 : 0;
    const int vy = lh > h ? (lh - h) / 2 : 0;

    insets = {};

    const bool placed = labelPlacement == above || labelPlacement == below || labelPlacement == leftOf
                     || labelPlacement == rightOf;

    // The test is on the text, not on visibility, so a caption hidden by updateLabelVisibility
    // keeps its room.
    if (! hasLabelText() || ! placed)
        return;

    // A negative offset pulls the caption over the widget, by at most the widget's own size. One
    // line at offset 0 needs 16 + 4 = 20; offset -30 on a widget 24 high gives 20 - 24 = -4,
    // raised to 0 because insets must not be negative.
    const int vertical = juce::jmax (lh + gap + juce::jmax (labelOffset, -h), 0);
    const int horizontal = juce::jmax (captionWidth + gap + juce::jmax (labelOffset, -w), 0);

    switch (labelPlacement)
    {
        case above: insets = juce::BorderSize<int> (vertical, hx, 0, hx); break;
        case below: insets = juce::BorderSize<int> (0, hx, vertical, hx); break;
        case leftOf: insets = juce::BorderSize<int> (vy, horizontal, vy, 0); break;
        case rightOf: insets = juce::BorderSize<int> (vy, 0, vy, horizontal); break;
        default: break;
    }

    const int totalWidth = w + insets.getLeft() + insets.getRight();
    const int totalHeight = h + insets.getTop() + insets.getBottom();

    // Halving rounds down: a widget 51 wide gets 34 on each side, 119 in all, and jmax still gives
    // the caption 120.
    switch (labelPlacement)
    {
        case above: label.setBounds (0, 0, juce::jmax (totalWidth, captionWidth), lh); break;
        case below: label.setBounds (0, totalHeight - lh - insets.getTop(), juce::jmax (totalWidth, captionWidth), lh); break;
        case leftOf: label.setBounds (0, 0, captionWidth, juce::jmax (lh, totalHeight)); break;
        case rightOf: label.setBounds (totalWidth - insets.getLeft() - captionWidth, 0, captionWidth, juce::jmax (lh, totalHeight)); break;
        default: break;
    }
}
