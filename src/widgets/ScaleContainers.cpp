/*
 * Lays out and paints the scales drawn around a widget: straight ones along one edge and round
 * ones about a dial. The constructors read the skin's attributes once, and layout and painting
 * then work from the stored members. Each layoutDecorations starts in the widget's own
 * coordinates, where parts to the left or above are negative, then shifts them into container
 * coordinates and keeps the overhang as the insets. Painting and the tick getters use the areas
 * stored by that pass, so layout has to run first, and again when the widget's size changes. The
 * caption is a child label placed by the same pass; ticks and value texts are drawn directly.
 */
#include "widgets/ScaleContainers.h"

#include "widgets/AttributeReaders.h"
#include "widgets/GuiUtilities.h"
#include "widgets/SkinLimits.h"

#include <cmath>

namespace
{
const juce::Identifier scaleAttribute ("scale");
const juce::Identifier valuesAttribute ("values");
const juce::Identifier txtColAttribute ("txtCol");
const juce::Identifier positionAttribute ("position");
const juce::Identifier paddingAttribute ("padding");
const juce::Identifier bkgInsetAttribute ("bkgInset");
const juce::Identifier bkgColAttribute ("bkgCol");
const juce::Identifier bkgStateAttribute ("bkgState");
const juce::Identifier labelAttribute ("label");
const juce::Identifier minAttribute ("min");
const juce::Identifier midAttribute ("mid");
const juce::Identifier maxAttribute ("max");
const juce::Identifier angleAttribute ("angle");

// Compared as whole values: a combined justification such as left plus top matches none of them,
// and then no strip is placed or drawn.
constexpr int positionLeft = juce::Justification::left;
constexpr int positionRight = juce::Justification::right;
constexpr int positionTop = juce::Justification::top;
constexpr int positionBottom = juce::Justification::bottom;

// The linear scale lets a long caption widen its box up to this width; the circular scale never
// makes the box narrower than it.
constexpr int captionWidth = 120;
constexpr float degreesToRadians = 0.017453294f;

// Every character one tick, a hyphen a major one; only the first 32 characters count.
int readTickPattern (const juce::String& pattern, std::array<bool, 32>& major)
{
    int count = 0;
    // getAndAdvance in the body moves the pointer, and the size test runs before each write, so a
    // longer pattern cannot run past the array. An empty pattern gives 0 ticks.
    for (auto p = pattern.getCharPointer(); ! p.isEmpty() && count < (int) major.size(); ++count)
        major[(size_t) count] = p.getAndAdvance() == '-';
    return count;
}

// Skin numbers that size areas stay within what a component may be.
int limited (int v) noexcept
{
    return juce::jlimit (-SkinLimits::maxComponentSize, SkinLimits::maxComponentSize, v);
}

void readFour (const juce::ValueTree& element, const juce::Identifier& attribute, int (&out)[4])
{
    // The order is top, left, bottom, right. Negative numbers are kept within the limit, so a
    // padding or inset can also pull outwards.
    const auto values = parseBorderSize (readText (element, attribute));
    for (int i = 0; i < 4; ++i)
        out[i] = limited (values[i]);
}

int truncated (float v) noexcept
{
    // jlimit would let NaN through, and casting a float outside the range of int is undefined, so
    // both are handled before the cast. Fractions drop towards zero: 12.7 gives 12, -0.5 gives 0.
    if (std::isnan (v))
        return 0;
    return (int) juce::jlimit (-1.0e9f, 1.0e9f, v);
}

int rounded (float v) noexcept
{
    return juce::roundToInt (juce::jlimit (-1.0e9f, 1.0e9f, std::isnan (v) ? 0.0f : v));
}

// The fonts of the values: the embedded face, so that what a scale measures and draws never
// depends on the fonts a machine has.
juce::Font makeValueFont()
{
    return SharedFonts::regular (14.0f);
}
} // namespace

//==============================================================================
LinearScaleContainer::LinearScaleContainer (const juce::ValueTree& element, juce::Component& widget)
    : Container (widget), valueFont (makeValueFont())
{
    numTicks = readTickPattern (readText (element, scaleAttribute), tickIsMajor);
    // A single major tick is enough to make the whole strip 12 pixels deep instead of 9.
    for (int i = 0; i < numTicks; ++i)
        hasMajorTicks = hasMajorTicks || tickIsMajor[(size_t) i];

    if (element.hasProperty (valuesAttribute))
    {
        values = juce::StringArray::fromTokens (readText (element, valuesAttribute), ";", {});
        // Cut before measuring, so that dropped texts cannot widen the column. A shorter list is
        // left as it is.
        values.removeRange (maxValues, values.size());
        for (const auto& v : values)
            maxValueWidth = juce::jmax (maxValueWidth, valueFont.getStringWidthFloat (v));
    }

    if (element.hasProperty (txtColAttribute))
        textColour = parseColour (readText (element, txtColAttribute));

    if (element.hasProperty (positionAttribute))
        position = parseJustification (readText (element, positionAttribute));

    readFour (element, paddingAttribute, padding);
    readFour (element, bkgInsetAttribute, backgroundInset);

    if (element.hasProperty (bkgColAttribute))
        backgroundColour = parseColour (readText (element, bkgColAttribute));

    backgroundVisible = readBool (element, bkgStateAttribute);

    label.setLookAndFeel (&lf);
    label.setInterceptsMouseClicks (false, false);
    // The line count is capped so that the caption's height, lines times font height, stays
    // bounded whatever the skin holds. The measured text width is used later to choose the width
    // of the caption's box.
    labelLines = juce::jmin (setCaptionTextMeasured (label, readText (element, labelAttribute), lf.labelFont, labelTextWidth),
                             SkinLimits::maxComponentSize / LabelContainer::lineHeight);
    label.setColour (juce::Label::textColourId, textColour);
    label.setJustificationType (juce::Justification::centred);
    // Added without being made visible: whether it shows is decided by updateLabelVisibility,
    // which needs both a text and enabled decorations.
    addChildComponent (label);
    updateLabelVisibility();
}

LinearScaleContainer::~LinearScaleContainer()
{
    // The label only refers to lf, so the link is cut while both members still exist.
    label.setLookAndFeel (nullptr);
}

juce::BorderSize<int> LinearScaleContainer::getInsets() const
{
    return insets;
}

void LinearScaleContainer::updateLabelVisibility()
{
    label.setVisible (hasLabelText() && areDecorationsEnabled());
}

float LinearScaleContainer::getLabelHeight() const
{
    return (float) labelLines * lf.labelFont.getHeight();
}

juce::Colour LinearScaleContainer::getBackgroundFill() const
{
    if (backgroundColour.getAlpha() != 0)
        return backgroundColour;

    // Moves each channel a third of the way to 255 and drops the fraction: 100 gives 255 - 155 *
    // 2/3 = 151.67, so 151. The alpha stays that of the text.
    const auto lighten = [] (juce::uint8 c) { return (juce::uint8) (int) (255.0f - (255.0f - (float) c) * 0.6666667f); };
    return juce::Colour (lighten (textColour.getRed()), lighten (textColour.getGreen()), lighten (textColour.getBlue()),
                         textColour.getAlpha());
}

// Example with the scale on the left of a widget 100 wide, a major tick, values 20 wide and a
// right padding of 4: the ticks start at x = -4 - 12 = -16 and the values at -16 - 1 - 20 = -37.
// Everything then moves right by 37, which becomes the left inset, and the right inset is 137 -
// 100 - 37 = 0.
void LinearScaleContainer::layoutDecorations()
{
    const float w = (float) getWidget().getWidth();
    const float h = (float) getWidget().getHeight();
    const int n = numTicks;
    const int v = values.size();
    const float t = hasMajorTicks ? 12.0f : 9.0f;
    const float mw = maxValueWidth;
    const float fh = valueFont.getHeight();
    const float pTop = (float) padding[0], pLeft = (float) padding[1], pBottom = (float) padding[2], pRight = (float) padding[3];

    insets = {};
    tickArea = {};
    valuesArea = {};

    if (n > 0 || v > 0)
    {
        bool placed = true;

        switch (position)
        {
            // The padding on the side facing the widget is the gap to it, so a strip on the left
            // uses the right padding. The two paddings across that direction shorten the strip at
            // its ends.
            case positionLeft: tickArea = { -pRight - t, pTop, t, h - (pTop + pBottom) }; break;
            case positionRight: tickArea = { w + pLeft, pTop, t, h - (pTop + pBottom) }; break;
            case positionTop: tickArea = { pLeft, -pBottom - t, w - (pLeft + pRight), t }; break;
            case positionBottom: tickArea = { pLeft, h + pTop, w - (pLeft + pRight), t }; break;
            default: placed = false; break;
        }

        if (placed && v > 0)
        {
            const auto tx = tickArea.getX(), ty = tickArea.getY(), tw = tickArea.getWidth(), th = tickArea.getHeight();
            const bool ticks = n > 0;

            switch (position)
            {
                case positionLeft:
                    // With ticks, the values stand one pixel beyond them. Without ticks they take
                    // over the strip's place and keep to its edge nearest the widget, so no empty
                    // band is left between.
                    valuesArea = ticks ? juce::Rectangle<float> (tx - 1.0f - mw, ty, mw, th)
                                       : juce::Rectangle<float> (tx + tw - mw - 1.0f, ty, juce::jmax (mw + 1.0f, 0.0f), th);
                    break;
                case positionRight:
                    valuesArea = ticks ? juce::Rectangle<float> (tx + tw + 1.0f, ty, mw, th)
                                       : juce::Rectangle<float> (tx, ty, juce::jmax (mw, 0.0f), th);
                    break;
                case positionTop:
                    valuesArea = ticks ? juce::Rectangle<float> (tx, ty - 1.0f - fh, tw, fh)
                                       : juce::Rectangle<float> (tx, ty + th - fh, tw, juce::jmax (fh, 0.0f));
                    break;
                case positionBottom:
                    valuesArea = ticks ? juce::Rectangle<float> (tx, ty + th + 1.0f, tw, fh)
                                       : juce::Rectangle<float> (tx, ty, tw, juce::jmax (fh, 0.0f));
                    break;
                default: break;
            }
        }
    }

    const juce::Rectangle<float> widgetBox (0.0f, 0.0f, w, h);
    // The values lie beyond the ticks, so the box around widget and values takes in the ticks as
    // well.
    const auto outer = widgetBox.getUnion (v > 0 ? valuesArea : tickArea);

    const float lh = getLabelHeight();
    // At least as wide as the scale and widget together; a longer text widens it only up to
    // captionWidth. With an outer width of 80, a text of 100 gives 100 and one of 300 gives 120.
    const float lw = juce::jmax (outer.getWidth(), juce::jmin (labelTextWidth, (float) captionWidth));
    // x is still in widget coordinates, but y counts from the top of the outer box and so already
    // fits the container. That is why the shift further down moves x and only keeps y from being
    // negative.
    labelArea = { outer.getX() + outer.getWidth() / 2.0f - lw / 2.0f, outer.getHeight() + 1.0f, lw, lh };

    // The padding on the strip's far side, away from the widget, pushes the caption further down.
    switch (position)
    {
        case positionLeft: labelArea.setY (labelArea.getY() + pLeft); break;
        case positionRight: labelArea.setY (labelArea.getY() + pRight); break;
        case positionTop: labelArea.setY (labelArea.getY() + pTop); break;
        case positionBottom: labelArea.setY (labelArea.getY() + pBottom); break;
        default: break;
    }

    // The 0 stands for the widget's own corner, so dx and dy are never positive and the shift goes
    // only right and down.
    const float dx = juce::jmin (labelArea.getX(), tickArea.getX(), valuesArea.getX(), 0.0f);
    const float dy = juce::jmin (labelArea.getY(), tickArea.getY(), valuesArea.getY(), 0.0f);
    tickArea.translate (-dx, -dy);
    valuesArea.translate (-dx, -dy);
    labelArea.setX (labelArea.getX() - dx);
    labelArea.setY (juce::jmax (labelArea.getY(), 0.0f));

    const float ox = -dx, oy = -dy;
    juce::Rectangle<float> full (ox, oy, w, h);
    const auto chosen = v > 0 ? valuesArea : tickArea;
    // A widget without any size adds nothing to the union, so the strip alone is the starting box
    // then.
    if (! chosen.isEmpty())
        full = (w > 0.0f && h > 0.0f) ? full.getUnion (chosen) : chosen;
    full = full.getUnion (labelArea);

    // The shift is the top and left inset; bottom and right are what the full size leaves after
    // that inset and the widget.
    insets = juce::BorderSize<int> (truncated (oy), truncated (ox), truncated (full.getHeight() - h - oy),
                                    truncated (full.getWidth() - w - ox));

    label.setBounds (rounded (labelArea.getX()), rounded (labelArea.getY()), rounded (labelArea.getWidth()),
                     rounded (labelArea.getHeight()));
}

void LinearScaleContainer::paintDecorations (juce::Graphics& g)
{
    const auto widgetBounds = getWidget().getBounds();

    if (backgroundVisible)
    {
        // Filled first, so that ticks and texts lie on top. Positive insets shrink the plate,
        // negative ones let it reach past the widget.
        g.setColour (getBackgroundFill());
        g.fillRect (widgetBounds.getX() + backgroundInset[1], widgetBounds.getY() + backgroundInset[0],
                    widgetBounds.getWidth() - backgroundInset[1] - backgroundInset[3],
                    widgetBounds.getHeight() - backgroundInset[0] - backgroundInset[2]);
    }

    const bool horizontalStrip = position == positionTop || position == positionBottom;
    const bool verticalStrip = position == positionLeft || position == positionRight;
    if (! horizontalStrip && ! verticalStrip)
        return;

    g.setColour (textColour);
    g.setFont (valueFont);

    const int n = numTicks;
    const int v = values.size();
    const int count = juce::jmax (n, v);
    const float fh = valueFont.getHeight();
    const float length = horizontalStrip ? tickArea.getWidth() : tickArea.getHeight();
    // Ticks and texts share one step, so text i stands at tick i: 11 ticks over 200 pixels are 20
    // apart, and the sixth text stands at 100. A single entry gets step 0 and stays at the start,
    // which also avoids dividing by zero.
    const float step = count > 1 ? length / (float) (count - 1) : 0.0f;
    float e = horizontalStrip ? tickArea.getX() : tickArea.getY();

    for (int i = 0; i < count; ++i, e += step)
    {
        if (i < n)
        {
            const bool major = tickIsMajor[(size_t) i];
            const float len = major ? 12.0f : 9.0f;
            // Above and left of the widget the strip's near edge is its end, so a 9 pixel tick in
            // a 12 pixel strip moves by 3 to line up there with the major ones.
            const float o = (! major && hasMajorTicks) ? 3.0f : 0.0f;

            switch (position)
            {
                case positionBottom: g.fillRect (juce::Rectangle<float> (e - 1.0f, tickArea.getY(), 2.0f, len)); break;
                case positionTop: g.fillRect (juce::Rectangle<float> (e - 1.0f, tickArea.getY() + o, 2.0f, len)); break;
                case positionRight: g.fillRect (juce::Rectangle<float> (tickArea.getX(), e - 1.0f, len, 2.0f)); break;
                case positionLeft: g.fillRect (juce::Rectangle<float> (tickArea.getX() + o, e - 1.0f, len, 2.0f)); break;
                default: break;
            }
        }

        if (i < v)
        {
            juce::Rectangle<float> area;
            juce::Justification justification = juce::Justification::centred;

            switch (position)
            {
                case positionBottom:
                    // The box is 60 wide and centred on the tick whatever the text's width; a
                    // longer text is shortened with an ellipsis.
                    area = { e - 30.0f, valuesArea.getY(), 60.0f, juce::jmax (fh, 0.0f) };
                    justification = juce::Justification::centredTop;
                    break;
                case positionTop:
                    area = { e - 30.0f, valuesArea.getY(), 60.0f, juce::jmax (fh, 0.0f) };
                    justification = juce::Justification::centred;
                    break;
                case positionRight:
                    area = { valuesArea.getX(), e - fh / 2.0f, maxValueWidth, fh };
                    justification = juce::Justification::centredLeft;
                    break;
                case positionLeft:
                    area = { valuesArea.getX(), e - fh / 2.0f, maxValueWidth, fh };
                    justification = juce::Justification::centredRight;
                    break;
                default: break;
            }

            g.drawText (values[i], area, justification, true);
        }
    }
}

//==============================================================================
CircularScaleContainer::CircularScaleContainer (const juce::ValueTree& element, juce::Component& widget)
    : Container (widget), valueFont (makeValueFont())
{
    minText = readText (element, minAttribute);
    midText = readText (element, midAttribute);
    maxText = readText (element, maxAttribute);

    if (element.hasProperty (txtColAttribute))
        textColour = parseColour (readText (element, txtColAttribute));

    // Without the attribute there are 11 ticks, of which the first, sixth and eleventh are major.
    numTicks = readTickPattern (element.hasProperty (scaleAttribute) ? readText (element, scaleAttribute)
                                                                     : juce::String ("-....-....-"),
                                tickIsMajor);

    if (element.hasProperty (angleAttribute))
    {
        const auto angle = readText (element, angleAttribute).getFloatValue();
        // NaN is tested first because jlimit would pass it on. The limits keep the arc between
        // nothing and a full turn; a missing attribute leaves -150.
        startAngle = std::isnan (angle) ? 0.0f : juce::jlimit (-180.0f, 0.0f, angle);
    }

    label.setLookAndFeel (&lf);
    label.setInterceptsMouseClicks (false, false);
    labelLines = juce::jmin (setCaptionText (label, readText (element, labelAttribute)),
                             SkinLimits::maxComponentSize / LabelContainer::lineHeight);
    label.setColour (juce::Label::textColourId, textColour);
    label.setJustificationType (juce::Justification::centred);
    addChildComponent (label);
    updateLabelVisibility();
}

CircularScaleContainer::~CircularScaleContainer()
{
    label.setLookAndFeel (nullptr);
}

juce::BorderSize<int> CircularScaleContainer::getInsets() const
{
    return insets;
}

void CircularScaleContainer::updateLabelVisibility()
{
    label.setVisible (hasLabelText() && areDecorationsEnabled());
}

float CircularScaleContainer::getTickAngle (int i) const
{
    // One tick sits at the start angle (no steps to divide the arc into).
    const float step = numTicks > 1 ? std::abs (2.0f * startAngle) / (float) (numTicks - 1) : 0.0f;
    // With a start of -150 and 11 ticks the step is 300 / 10 = 30 degrees, so tick 5 points
    // straight up and tick 10 stands at 150.
    return startAngle + (float) i * step;
}

juce::Point<float> CircularScaleContainer::getTickEnd (int i) const
{
    // Ends 8 pixels outside the dial's rim. Angle 0 is up and y grows downwards, hence sine for x
    // and minus cosine for y. Both centre and dialDiameter come from the last layout.
    const float radius = dialDiameter / 2.0f + 8.0f;
    const float t = getTickAngle (i) * degreesToRadians;
    return { centre.x + radius * std::sin (t), centre.y - radius * std::cos (t) };
}

void CircularScaleContainer::layoutDecorations()
{
    const float w = (float) getWidget().getWidth();
    const float h = (float) getWidget().getHeight();
    const float fh = valueFont.getHeight();

    // The dial is the largest square at the widget's top-left corner, so in a wide widget its
    // centre is not the widget's.
    dialDiameter = juce::jmin (w, h);
    const float r = dialDiameter / 2.0f;
    centre = { r, r };
    const float s = juce::jmax (dialDiameter + 16.0f, 0.0f);
    const float radius = dialDiameter / 2.0f + 8.0f;

    midArea = {};
    if (midText.isNotEmpty())
    {
        const float mwd = juce::jmax (s, 60.0f);
        // Centred over the dial, with its bottom at -8, where an upright tick ends: a font height
        // of 14 gives y = -24 and a height of 16.
        midArea = { s / 2.0f - 8.0f - mwd / 2.0f, -9.0f - fh / 2.0f - (fh + 2.0f) / 2.0f, mwd, fh + 2.0f };
    }

    minArea = {};
    maxArea = {};
    if (minText.isNotEmpty() || maxText.isNotEmpty())
    {
        // Sine and cosine of 30 degrees: the boxes sit beside the points 150 degrees either way
        // from the top, whatever startAngle is. Both are reserved even if only one text is set,
        // which keeps the layout symmetric about the dial.
        const float a = radius * 0.5f;
        const float c = radius * 0.8660254f;
        minArea = { r - a - 62.0f, r + c - 5.0f, 60.0f, fh };
        maxArea = { r + a + 2.0f, r + c - 5.0f, 60.0f, fh };
    }

    const auto u = midArea.getUnion ({ -8.0f, -8.0f, s, s }).getUnion (minArea).getUnion (maxArea);

    labelArea = {};
    if (hasLabelText())
        labelArea = { u.getX(), u.getBottom() + 2.0f, u.getWidth(), (float) labelLines * lf.labelFont.getHeight() };

    // This also runs without a caption; the height is then 0, and a union ignores an empty
    // rectangle, so the 120 pixels reserve no room.
    if (labelArea.getWidth() < (float) captionWidth)
    {
        labelArea.setX (labelArea.getX() - ((float) captionWidth - labelArea.getWidth()) / 2.0f);
        labelArea.setWidth ((float) captionWidth);
        labelArea.setHeight (juce::jmax (labelArea.getHeight(), 0.0f));
    }

    // The widget itself stays inside: a dial narrower than its widget (not square) would
    // otherwise leave a container that cuts the widget off.
    const auto f = u.getUnion (labelArea).getUnion ({ 0.0f, 0.0f, w, h });
    // Each inset is how far the box reaches past the widget. A 60 by 60 dial with ticks alone has
    // a box from -8 to 68, so 8 on every side.
    insets = juce::BorderSize<int> (truncated (-f.getY()), truncated (-f.getX()), truncated (f.getBottom() - h),
                                    truncated (f.getRight() - w));

    const juce::Point<float> shift (-f.getX(), -f.getY());
    midArea.translate (shift.x, shift.y);
    minArea.translate (shift.x, shift.y);
    maxArea.translate (shift.x, shift.y);
    labelArea.translate (shift.x, shift.y);
    // getTickEnd works from the centre, so it has to move along with the areas or the ticks would
    // be painted off the dial.
    centre += shift;

    label.setBounds (rounded (labelArea.getX()), rounded (labelArea.getY()), rounded (labelArea.getWidth()),
                     rounded (labelArea.getHeight()));
}

void CircularScaleContainer::paintDecorations (juce::Graphics& g)
{
    g.setColour (textColour);

    for (int i = 0; i < numTicks; ++i)
    {
        const auto end = getTickEnd (i);
        // The line starts at the centre, not at the rim; only its last 8 pixels lie outside the
        // dial.
        g.drawLine (centre.x, centre.y, end.x, end.y, tickIsMajor[(size_t) i] ? 3.0f : 1.2f);
    }

    g.setFont (valueFont);

    if (midText.isNotEmpty())
        g.drawText (midText, midArea, juce::Justification::centred, false);
    // Each end text is aligned towards the arc, so short texts stay close to it instead of
    // floating in their 60 pixel boxes.
    if (minText.isNotEmpty())
        g.drawText (minText, minArea, juce::Justification::centredRight, false);
    if (maxText.isNotEmpty())
        g.drawText (maxText, maxArea, juce::Justification::centredLeft, false);
}
