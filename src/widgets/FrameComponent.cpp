/*
 * Paints a panel with an optional background, a border whose four sides have their own thickness,
 * and a header text set inside one of them. The border asked for is kept in `border`, while
 * updateBorderForHeader() derives `margins` from it, with the header's side widened where needed.
 * paint() works from `margins` alone, so code that changes the border, the header or its position
 * must call updateBorderForHeader() afterwards.
 */
#include "widgets/FrameComponent.h"
#include "widgets/AttributeReaders.h"
#include "widgets/SkinLimits.h"

namespace
{
const juce::Identifier headerAttribute { "header" };
const juce::Identifier headerPositionAttribute { "hdrPos" };
const juce::Identifier headerJustificationAttribute { "hdrJust" };
const juce::Identifier borderAttribute { "border" };
const juce::Identifier backgroundColourAttribute { "bkgCol" };
const juce::Identifier borderColourAttribute { "borderCol" };
const juce::Identifier textColourAttribute { "textCol" };

// A border from a skin is a thickness: never negative, never beyond a component's size.
int skinThickness (int value) noexcept
{
    return juce::jlimit (0, SkinLimits::maxComponentSize, value);
}
} // namespace

FrameComponent::FrameComponent (const juce::ValueTree& element)
{
    setName (element.getProperty ("name").toString());

    // An attribute that is absent leaves the member's default, or the inherited colour, in place.
    if (element.hasProperty (headerAttribute))
        header = element.getProperty (headerAttribute).toString();
    if (element.hasProperty (headerPositionAttribute))
        headerPosition = parseJustification (element.getProperty (headerPositionAttribute).toString());
    if (element.hasProperty (headerJustificationAttribute))
        headerJustification = parseJustification (element.getProperty (headerJustificationAttribute).toString());
    if (element.hasProperty (borderAttribute))
    {
        const auto b = parseBorderSize (element.getProperty (borderAttribute).toString());
        // BorderSize takes top, left, bottom, right, so the four parsed numbers are read in that
        // order.
        border = { skinThickness (b[0]), skinThickness (b[1]), skinThickness (b[2]), skinThickness (b[3]) };
    }
    if (element.hasProperty (backgroundColourAttribute))
        setColour (backgroundColourId, parseColour (element.getProperty (backgroundColourAttribute).toString()));
    if (element.hasProperty (borderColourAttribute))
        setColour (borderColourId, parseColour (element.getProperty (borderColourAttribute).toString()));
    if (element.hasProperty (textColourAttribute))
        setColour (textColourId, parseColour (element.getProperty (textColourAttribute).toString()));

    // The members above were assigned directly and not through the setters, so the margins are
    // derived once here.
    updateBorderForHeader();
}

bool FrameComponent::hasHeader() const { return header.isNotEmpty(); }
int FrameComponent::getMinimumHeaderSize() const { return 20; }
int FrameComponent::getHeaderTextInset() const { return 4; }

void FrameComponent::setHeader (const juce::String& text)
{
    if (text != header)
    {
        header = text;
        repaint();
    }
    // repaint() only queues the painting, so the margins set here are in place before paint()
    // runs.
    updateBorderForHeader();
}

void FrameComponent::setHeaderPosition (int justificationFlags)
{
    if (justificationFlags != headerPosition)
    {
        headerPosition = justificationFlags;
        repaint();
    }
    updateBorderForHeader();
}

void FrameComponent::setHeaderJustification (int justificationFlags)
{
    if (justificationFlags != headerJustification)
    {
        headerJustification = justificationFlags;
        repaint();
    }
    updateBorderForHeader();
}

void FrameComponent::setBorder (juce::BorderSize<int> newBorder)
{
    if (newBorder != border)
    {
        // Stores the thickness as asked for; the margins may end up wider on the header's side.
        border = newBorder;
        repaint();
    }
    updateBorderForHeader();
}

void FrameComponent::setFillBackground (bool shouldFill)
{
    if (shouldFill != fillBackground)
    {
        fillBackground = shouldFill;
        repaint();
    }
}

void FrameComponent::updateBorderForHeader()
{
    // Starts again from the plain border, so that a side widened for an earlier header shrinks
    // back when the header moves or is cleared.
    margins = border;
    if (! hasHeader())
        return;

    const auto m = getMinimumHeaderSize();
    // Matches single flags exactly; a combination such as top and left together widens nothing,
    // and paint() draws no header for it. With a border of 2 all round and a header at the top,
    // the top margin becomes 20 and the others stay 2.
    switch (headerPosition)
    {
        case juce::Justification::left:   margins.setLeft (juce::jmax (margins.getLeft(), m)); break;
        case juce::Justification::right:  margins.setRight (juce::jmax (margins.getRight(), m)); break;
        case juce::Justification::top:    margins.setTop (juce::jmax (margins.getTop(), m)); break;
        case juce::Justification::bottom: margins.setBottom (juce::jmax (margins.getBottom(), m)); break;
        default: break;
    }
}

void FrameComponent::paint (juce::Graphics& g)
{
    const auto W = getWidth(), H = getHeight();
    const auto T = margins.getTop(), L = margins.getLeft(), B = margins.getBottom(), R = margins.getRight();

    if (fillBackground)
    {
        const auto background = findColour (backgroundColourId);
        if (! background.isTransparent())
            g.fillAll (background);
    }

    if (T + L + B + R != 0)
    {
        g.setColour (findColour (borderColourId));
        g.fillRect (0, 0, W, T);
        g.fillRect (0, 0, L, H);
        g.fillRect (0, H - B, W, B);
        g.fillRect (W - R, 0, R, H);
    }

    if (header.isEmpty())
        return;

    // The thickness of the band holding the header, which sets the text size.
    int side = 0;
    switch (headerPosition)
    {
        case juce::Justification::left:   side = L; break;
        case juce::Justification::right:  side = R; break;
        case juce::Justification::top:    side = T; break;
        case juce::Justification::bottom: side = B; break;
        default: return;
    }

    g.setColour (findColour (textColourId));
    const auto inset = getHeaderTextInset();
    // The text takes 80% of the band and d centres it: a band of 20 gives size 16, h 16 and d 2,
    // leaving 2 pixels on either side.
    const auto size = 0.8f * (float) side;
    const auto h = (int) std::ceil (size);
    const auto d = (int) (0.125f * size);
    g.setFont (g.getCurrentFont().withHeight (size).boldened());
    const juce::Justification justification (headerJustification);

    if (headerPosition == juce::Justification::top || headerPosition == juce::Justification::bottom)
    {
        // The side bands leave no width between them for text.
        if (W <= L + R)
            return;
        const auto y = headerPosition == juce::Justification::top ? d : H - B + d;
        // Keeps clear of the side bands and at least the inset from the edges: with W = 200 and
        // sides of 2, the text starts at 4 and is 200 - 8 = 192 wide.
        g.drawText (header, juce::jmax (inset, L), y, W - juce::jmax (2 * inset, L + R), h, justification, true);
        return;
    }

    if (H <= T + B)
        return;

    // Rotated a quarter turn anticlockwise the text reads upwards with its top facing left;
    // in the rotated space x runs up the side (negated) and y across the band.
    const auto start = H - juce::jmax (inset, B);
    // With H = 100 and top and bottom margins of 2, start is 96 and end is 4, so the text has 92
    // pixels of length.
    const auto end = juce::jmax (inset, T);
    // Places the text within its band as d does for a horizontal header; for the right side with W
    // = 200 and R = 20 that is 182.
    const auto bandOffset = headerPosition == juce::Justification::left ? d : W - R + d;

    // Restores the context on leaving, so the rotation does not affect later drawing.
    juce::Graphics::ScopedSaveState state (g);
    // The rotation maps (x, y) to (y, -x): a text starting at (-96, 2) appears at (2, 96) and runs
    // up to y = 4.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi));
    g.drawText (header, -start, bandOffset, start - end, h, justification, true);
}
