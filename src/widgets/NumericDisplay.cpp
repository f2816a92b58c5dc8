/*
 * Shows a number in fixed digit columns that the mouse can drag or wheel. setRange derives the
 * digit counts from the limits, and updateLayout turns them and the font into the component's size
 * and the column edges that getColumnAt tests. setValue clamps, passes a change on to the bound
 * parameter and the listeners when asked to, and has rebuildText compose the string that paint
 * draws. setRange leaves value and text alone, so a setValue has to follow it. Mouse edits wrap
 * their changes in a parameter gesture.
 */
#include "widgets/NumericDisplay.h"

#include "parameters/ParameterKinds.h"
#include "widgets/AttributeReaders.h"
#include "widgets/DefaultLookAndFeel.h"
#include "widgets/Skin.h"
#include "widgets/SkinElementTypes.h"
#include "widgets/TextDisplay.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace
{
const juce::Identifier continuousId { "continous" };   // the skins spell it so
const juce::Identifier minId { "min" };
const juce::Identifier maxId { "max" };

// A number as a stream writes it by default: general notation, six significant digits
// (100 -> "100", 12.5 -> "12.5", 0.5 -> "0.5"), whatever the user's locale.
juce::String generalText (double x, int significantDigits = 6)
{
    std::ostringstream stream;
    // The classic locale writes "." as the decimal point, which setRange searches for and
    // getDoubleValue reads back.
    stream.imbue (std::locale::classic());
    stream.precision (significantDigits);
    stream << x;
    return juce::String (stream.str());
}

// Characters after the first "." of a skin's number text.
int decimalsOfText (const juce::String& text)
{
    // Trailing zeros count: "10.50" gives 2, while "10" and "10." give 0.
    const int point = text.indexOfChar ('.');
    return point < 0 ? 0 : text.length() - point - 1;
}

double finiteOrZero (double x) noexcept
{
    // No digit count can be derived from an infinite or NaN limit, so it becomes 0.
    return std::isfinite (x) ? x : 0.0;
}

int measure (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}

// The plain left button with no Shift: every other press belongs to the editor.
bool isPlainLeftPress (const juce::MouseEvent& e) noexcept
{
    const auto& m = e.mods;
    // isPopupMenu also rules out a Ctrl-click on macOS, which arrives with the left button down.
    return m.isLeftButtonDown() && ! m.isRightButtonDown() && ! m.isMiddleButtonDown() && ! m.isShiftDown()
           && ! m.isPopupMenu();
}

juce::Font defaultDisplayFont()
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain);
}
} // namespace

NumericDisplay::NumericDisplay (const juce::String& name)
    : juce::Component (name),
      font (defaultDisplayFont())
{
    initialiseColours();
    setRange (0.0, 100.0, 0);
    setValue (minimum, false);
}

NumericDisplay::NumericDisplay (const juce::ValueTree& element, Skin& skin)
    : NumericDisplay (readText (element, SkinAttributes::name))
{
    // An element of another type keeps the 0 to 100 range set by the delegated constructor and
    // only gets its container.
    if (element.hasType (SkinElementTypes::NumericDisplay))
    {
        setTopLeftPosition (readPosition (element));
        setFont (readDisplayFont (element, skin, defaultDisplayFont()));
        readDisplayColours (element, *this);
        continuous = readBool (element, continuousId);

        bindFromSkin (element, skin.getParameterManager());

        if (! isBound())
        {
            const auto minText = readText (element, minId);
            const auto maxText = readText (element, maxId);
            // The longer fraction of the two texts sets the decimals: "0" and "10.50" give two.
            setRange (minText.getDoubleValue(), maxText.getDoubleValue(),
                      juce::jmax (decimalsOfText (minText), decimalsOfText (maxText)));
            setValue (minimum, false);
        }
    }

    createContainer (element, *this);
}

NumericDisplay::~NumericDisplay()
{
    stopTimer();

    // A display that goes in the middle of a drag still closes the gesture it opened.
    gesture.end();
}

void NumericDisplay::initialiseColours()
{
    setColour (TextDisplay::textColourId, juce::Colour (0xff000000u));
    setColour (TextDisplay::shadowColourId, juce::Colour (0x00000000u));
    setColour (TextDisplay::backgroundColourId, juce::Colour (0x00000000u));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000u));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000u));
}

//==============================================================================
void NumericDisplay::setRange (double a, double b, int newDecimals)
{
    a = finiteOrZero (a);
    b = finiteOrZero (b);
    minimum = juce::jmin (a, b);
    maximum = juce::jmax (a, b);
    decimals = juce::jlimit (0, maxDecimals, newDecimals);

    const float m = (float) juce::jmax (std::abs (minimum), std::abs (maximum));
    const auto t = generalText ((double) m);

    // A tiny limit comes here too: 0.00001 is written as 1e-05, its whole part is 0 and the count
    // stays at 1.
    if (t.containsAnyOf ("eE"))
    {
        // Exponent notation (a million and more): count the digits of the whole part.
        integerDigits = 1;
        for (double whole = std::floor ((double) m); whole >= 10.0 && integerDigits < maxTotalDigits; whole /= 10.0)
            ++integerDigits;
    }
    else
    {
        const int point = t.indexOfChar ('.');
        integerDigits = point < 0 ? t.length() : point;
    }

    // The whole part gets what the decimals leave of maxTotalDigits. For 0 to 100 with one decimal
    // this makes 3 whole digits, a topExponent of 2 for the hundreds, and 4 digits in all.
    integerDigits = juce::jlimit (1, maxTotalDigits - decimals, integerDigits);
    topExponent = integerDigits - 1;
    totalDigits = integerDigits + decimals;

    // A range reaching below zero has a sign column in front, hence one more "8", so that this
    // text has as many characters as valueText.
    shadowText = juce::String::repeatedString ("8", minimum < 0.0 ? integerDigits + 1 : integerDigits);
    if (decimals > 0)
        shadowText << "." << juce::String::repeatedString ("8", decimals);

    updateLayout();
}

void NumericDisplay::setValue (double x, bool notify)
{
    // NaN fails every comparison and would pass through the clamp below; infinities are caught by
    // it.
    if (std::isnan (x))
        x = minimum;

    const double c = x < minimum ? minimum : juce::jmin (x, maximum);

    if (c != value)
    {
        value = c;

        if (notify)
        {
            if (auto* p = getParameter (0))
                p->setValue ((float) c, true);

            notifyListeners();
        }

        repaint();
    }

    // Needed even when the value is unchanged, because setRange may have altered the columns. The
    // repaint above only marks the area, so drawing happens after the text is rebuilt.
    rebuildText();
}

void NumericDisplay::rebuildText()
{
    // The value becomes a whole number of its last shown digit, rounded half up: 12.5 with one
    // decimal is n = 125. w starts at the weight of the leftmost column, 1000 for 4 digits.
    juce::int64 n = (juce::int64) (std::abs (value) * std::pow (10.0, decimals) + 0.5);
    juce::int64 w = 1;
    for (int i = 1; i < totalDigits; ++i)
        w *= 10;

    valueText = {};
    if (minimum < 0.0)
        valueText << (value < 0.0 ? "-" : " ");

    // Leading zeros become spaces up to the units column, which is shown even when 0. With 3 whole
    // digits and one decimal, 12.5 gives " 12.5" and 0 gives "  0.0". The sign stays in its own
    // column, so -5 in a range of -50 to 50 reads "- 5".
    bool shown = false;
    for (int i = 0; i < totalDigits; ++i)
    {
        const juce::int64 digit = n / w;
        if (digit > 0 || i == integerDigits - 1)
            shown = true;
        if (decimals > 0 && i == integerDigits)
            valueText << ".";
        valueText << ((digit > 0 || shown) ? juce::String (digit) : juce::String (" "));
        n -= digit * w;
        w /= 10;
    }
}

void NumericDisplay::setFont (const juce::Font& newFont)
{
    if (newFont == font)
        return;

    font = newFont;
    updateLayout();
}

void NumericDisplay::updateLayout()
{
    // These edges are x positions shared with getColumnAt. If each character were 8 pixels wide, 0
    // to 100 with one decimal would give signEnd 0, integerEnd 24, pointEnd 32 and a width of 40.
    signEnd = minimum < 0.0 ? measure (font, "-") : 0;
    integerEnd = signEnd + measure (font, juce::String::repeatedString ("9", integerDigits));
    pointEnd = integerEnd + measure (font, ".");

    const int width = decimals > 0 ? pointEnd + measure (font, juce::String::repeatedString ("9", decimals)) : integerEnd;
    const int height = (int) std::ceil (font.getHeight());
    setSize (width, height);
    repaint();
}

//==============================================================================
int NumericDisplay::getColumnAt (int x) const
{
    int k = 0;

    // In continuous mode every position counts as the units column, so a drag moves by 1.
    // Otherwise x picks the digit under it: 10 of 24 pixels over 3 whole digits is 1.25, column 1,
    // the tens. The sign counts as the leftmost digit and the point as the first decimal.
    if (continuous)
        k = topExponent;
    else if (x < signEnd)
        k = 0;
    else if (x < integerEnd)
        k = (int) ((float) (x - signEnd) / (float) (integerEnd - signEnd) * (float) integerDigits);
    else if (x < pointEnd)
        k = integerDigits;
    else if (getWidth() > pointEnd)
        k = (int) ((float) (x - pointEnd) / (float) (getWidth() - pointEnd) * (float) decimals) + integerDigits;
    else
        k = totalDigits - 1;

    return juce::jlimit (0, totalDigits - 1, k);
}

double NumericDisplay::getStepOfColumn (int column) const
{
    // With topExponent 2, column 0 steps by 100, column 2 by 1 and column 3 by 0.1.
    return std::pow (10.0, topExponent - column);
}

double NumericDisplay::getWheelStep() const
{
    return std::pow (10.0, -decimals);
}

double NumericDisplay::roundToShownDigits (double v) const
{
    // Through text, so repeated steps of 0.1 never gather binary fractions.
    if (decimals > 0)
        return juce::String (v, decimals).getDoubleValue();

    // Six significant digits would turn 1234567 into 1234570, so longer whole parts raise the
    // precision.
    return generalText (v, juce::jmax (6, integerDigits)).getDoubleValue();
}

//==============================================================================
void NumericDisplay::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! isPlainLeftPress (e))
        return;

    // Closes a gesture that an earlier press may have left open, before a new one begins and ahead
    // of the first value change.
    gesture.end();
    dragging = true;
    gesture.beginIfIdle (getParameter (0));

    notifyListeners();
    // Start value and step are fixed for the whole drag; mouseDrag works from them and not from
    // the last value, so moving back to the start restores it.
    dragStartValue = value;
    dragStep = getStepOfColumn (getColumnAt (e.getMouseDownX()));
}

void NumericDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || ! isEnabled())
        return;

    const int dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    // Ten pixels make one step, upwards raising the value, and the division drops the remainder:
    // 25 pixels up is -25 / -10 = 2 steps, so 12.5 dragged by its tens becomes 32.5.
    const int steps = dy / -10;
    setValue (roundToShownDigits (steps * dragStep + dragStartValue), true);
}

void NumericDisplay::mouseUp (const juce::MouseEvent&)
{
    // Whatever the modifiers, buttons or enablement now: the press that began the drag
    // opened a gesture, and this release closes it.
    if (! dragging)
        return;

    dragging = false;
    gesture.end();
    notifyListeners();
}

void NumericDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A wheel turn during a drag is ignored, which keeps its own gesture from overlapping the one
    // the drag holds open.
    if (e.mods.isAnyMouseButtonDown() || dragging || wheel.deltaY == 0.0f || ! isEnabled())
        return;

    const double step = getWheelStep();
    const double target = roundToShownDigits (value + (wheel.deltaY > 0.0f ? step : -step));

    auto* p = getParameter (0);
    // Each wheel event is a complete gesture around a single change of the last shown digit.
    if (p != nullptr)
        p->beginChangeGesture();

    setValue (target, true);

    if (p != nullptr)
        p->endChangeGesture();

    notifyListeners();
}

void NumericDisplay::enablementChanged()
{
    repaint();
}

void NumericDisplay::colourChanged()
{
    repaint();
}

void NumericDisplay::blinkToggled()
{
    repaint();
}

void NumericDisplay::paint (juce::Graphics& g)
{
    g.setFont (font);

    const auto bounds = getLocalBounds();

    const auto box = findColour (juce::TextEditor::backgroundColourId);
    if (box.getAlpha() != 0)
        fillRoundedRectangle (g, bounds, 4.0f, withStateAlpha (box, *this));

    const auto outline = findColour (juce::TextEditor::outlineColourId);
    if (outline.getAlpha() != 0)
    {
        g.setColour (withStateAlpha (outline, *this));
        strokeRoundedRectangle (g, bounds, 4.0f, 1.0f);
    }

    // The row of eights uses the same bounds and justification as the value drawn after it, so it
    // lies behind the digits like the unlit segments of a display.
    const auto shadow = findColour (TextDisplay::shadowColourId);
    if (shadow.getAlpha() != 0)
    {
        g.setColour (shadow);
        g.drawText (shadowText, bounds, justification, false);
    }

    g.setColour (findColour (TextDisplay::textColourId));
    g.drawText (valueText, bounds, justification, false);
}

//==============================================================================
bool NumericDisplay::acceptsParameter (Parameter* parameter)
{
    return dynamic_cast<FloatParameter*> (parameter) != nullptr || dynamic_cast<IntParameter*> (parameter) != nullptr;
}

void NumericDisplay::parameterAdded (Parameter* parameter)
{
    if (auto* f = dynamic_cast<FloatParameter*> (parameter))
    {
        // Decimals shown by the parameter's own display format.
        const int format = f->getFormat();
        int d = 0;
        // A format not listed here leaves d at 0, so the value is shown and stepped in whole
        // numbers.
        if (format == Parameter::formatCodeFromString ("decimal_nosign.1") || format == Parameter::formatCodeFromString ("decimal.1"))
            d = 1;
        else if (format == Parameter::formatCodeFromString ("decimal_nosign.2") || format == Parameter::formatCodeFromString ("decimal.2"))
            d = 2;
        else if (format == Parameter::formatCodeFromString ("decimal.3"))
            d = 3;
        setRange (f->getMin(), f->getMax(), d);
    }
    else if (auto* i = dynamic_cast<IntParameter*> (parameter))
    {
        setRange (i->getMin(), i->getMax(), 0);
    }
}

void NumericDisplay::updateFromParameter (Parameter* parameter)
{
    // Without notification, so a value coming from the parameter is not sent back to it.
    if (parameter != nullptr)
        setValue (parameter->getValue(), false);
}
