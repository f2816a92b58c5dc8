#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A box with an optional background fill, a border of its own thickness per side and an
// optional header text in a band on one side. Panels derive from it, and the "Frame"
// decoration puts one around a single widget.
class FrameComponent : public juce::Component
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x1001f00,
        borderColourId = 0x1001f01,
        textColourId = 0x1001f02
    };

    // Reads the frame attributes of a "Panel" element or of a "Frame" "Container" element.
    explicit FrameComponent (const juce::ValueTree& element);
    ~FrameComponent() override = default;

    virtual bool hasHeader() const;
    virtual int getMinimumHeaderSize() const;
    virtual int getHeaderTextInset() const;

    void paint (juce::Graphics&) override;

    void setHeader (const juce::String& text);
    void setHeaderPosition (int justificationFlags);
    void setHeaderJustification (int justificationFlags);
    void setBorder (juce::BorderSize<int> newBorder);
    void updateBorderForHeader();

    juce::BorderSize<int> getMargins() const noexcept { return margins; }
    juce::BorderSize<int> getBorder() const noexcept { return border; }
    const juce::String& getHeader() const noexcept { return header; }
    int getHeaderPosition() const noexcept { return headerPosition; }
    int getHeaderJustification() const noexcept { return headerJustification; }
    bool isFillingBackground() const noexcept { return fillBackground; }

protected:
    // Panels with a background image switch the fill off.
    void setFillBackground (bool shouldFill);

private:
    juce::BorderSize<int> margins;
    juce::BorderSize<int> border;
    juce::String header;
    int headerPosition = juce::Justification::top;
    int headerJustification = juce::Justification::left;
    bool fillBackground = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrameComponent)
};
