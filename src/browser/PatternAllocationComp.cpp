/*
 * Builds a fixed column of rows, each a slot label beside a pattern name, from the pairs given to
 * the constructor. The rows are made and stacked once there, and the total height is set from
 * their number, while the width is left at 0 for the owner to set. From then on resized only
 * stretches the rows sideways, keeping each row's top and height.
 */
#include "browser/PatternAllocationComp.h"
#include "browser/BrowserWidgets.h"
#include "widgets/DefaultLookAndFeel.h"

PatternAllocationComp::Item::Item (const juce::String& slot, const juce::String& patternName)
    : slotLabel ({}, slot), nameLabel ({}, patternName)
{
    for (auto* label : { &slotLabel, &nameLabel })
    {
        label->setColour (juce::Label::textColourId, browserThemeColour (this, *theme, 0));
        label->setBorderSize ({ 0, 5, 0, 5 });
        addAndMakeVisible (label);
    }

    slotLabel.setJustificationType (juce::Justification::centredRight);
    setSize (100, 20);
}

PatternAllocationComp::Item::~Item() = default;

void PatternAllocationComp::Item::resized()
{
    const int h = getHeight();
    slotLabel.setBounds (juce::Rectangle<int> (40, 17).withCentre ({ 20, h / 2 }));
    // In a row 100 wide this gives 59, centred on 70, so the name starts at 41, just right of the
    // divider drawn at 40.
    const int nameWidth = juce::jmax (0, getWidth() - 41);
    nameLabel.setBounds (juce::Rectangle<int> (nameWidth, 17).withCentre ({ 41 + nameWidth / 2, h / 2 }));
    repaint();
}

void PatternAllocationComp::Item::paint (juce::Graphics& g)
{
    fillTagShape (g, { 0.0f, 0.0f, 40.0f, 20.0f }, 1, browserThemeColour (this, *theme, 21));
    g.setColour (browserThemeColour (this, *theme, 3));
    strokeRoundedRectangle (g, getLocalBounds(), 4.0f, 1.0f);
    g.drawLine (40.0f, 0.0f, 40.0f, (float) getHeight(), 1.0f);
}

PatternAllocationComp::PatternAllocationComp (const juce::Array<std::pair<juce::String, juce::String>>& pairs)
{
    setName ("Patterns");
    int y = 0;

    for (const auto& [slot, patternName] : pairs)
    {
        auto* item = items.add (new Item (slot, patternName));
        item->setBounds (0, y, 100, rowHeight);
        addAndMakeVisible (item);
        y += rowStep;
    }

    // Three pairs give a height of 69.
    setSize (0, rowStep * pairs.size());
}

PatternAllocationComp::~PatternAllocationComp() = default;

void PatternAllocationComp::resized()
{
    for (auto* item : items)
        item->setBounds (0, item->getY(), getWidth(), item->getHeight());
}
