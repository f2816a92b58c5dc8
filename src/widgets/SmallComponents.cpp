/*
 * Small components that keep their size or colours in step with changing state. The wrapping label
 * measures itself again when its text, look-and-feel or parent changes. The icon remembers which
 * colour its drawable currently carries, because recolouring works by replacing that exact colour.
 * The text field derives its text and background colours from the enabled and read-only states,
 * and derives them again when the look-and-feel changes.
 */
#include "widgets/SmallComponents.h"
#include "widgets/DefaultLookAndFeel.h"
#include "widgets/GuiUtilities.h"

#include <cmath>

namespace
{
// A colour looked up through the component; the fallback id where neither the component nor
// its look-and-feel knows the id (a look-and-feel that is not the toolkit's).
juce::Colour lookUp (const juce::Component& c, int colourId, int fallbackId)
{
    // Checked first because JUCE's look-and-feel answers an id it doesn't know with black instead
    // of reporting it missing.
    if (c.isColourSpecified (colourId) || c.getLookAndFeel().isColourSpecified (colourId))
        return c.findColour (colourId);
    return c.findColour (fallbackId);
}
} // namespace

// ---- MultiLineText ----

MultiLineText::MultiLineText (const juce::String& text)
    : juce::Label ({}, text)
{
}

void MultiLineText::sizeToText()
{
    getLabelTextHeight (*this, 0);
}

void MultiLineText::lookAndFeelChanged()
{
    juce::Label::lookAndFeelChanged();
    // The look-and-feel supplies the typeface and border used in paint, so a height measured under
    // the previous one may no longer fit.
    sizeToText();
}

void MultiLineText::textWasChanged()
{
    sizeToText();
}

void MultiLineText::parentHierarchyChanged()
{
    juce::Label::parentHierarchyChanged();
    sizeToText();
}

void MultiLineText::paint (juce::Graphics& g)
{
    const auto bg = findColour (juce::Label::backgroundColourId);
    if (bg.getAlpha() != 0)
        fillRoundedRectangle (g, getLocalBounds(), 4.0f, withStateAlpha (bg, *this));

    const auto outline = findColour (juce::Label::outlineColourId);
    if (outline.getAlpha() != 0)
    {
        g.setColour (withStateAlpha (outline, *this));
        strokeRoundedRectangle (g, getLocalBounds(), 4.0f, 1.0f);
    }

    // The open editor shows the text itself; drawing it here as well would double it.
    if (isBeingEdited())
        return;

    auto& lf = getLookAndFeel();
    // Typeface and style come from the look-and-feel, the height from the label: a label set to 20
    // keeps 20 whatever height getLabelFont returns.
    const auto font = lf.getLabelFont (*this).withHeight (getFont().getHeight());
    const auto border = lf.getLabelBorderSize (*this);
    g.setColour (withDisabledTextAlpha (findColour (juce::Label::textColourId), *this));
    g.setFont (font);
    // The y argument is the baseline of the first line, not its top. With an ascent of 11.2 and a
    // top border of 1, it is 12.2, rounded up to 13.
    g.drawMultiLineText (getText(), border.getLeft(),
                         (int) std::ceil (font.getAscent() + (float) border.getTop()),
                         getWidth() - border.getLeft() - border.getRight(),
                         getJustificationType());
}

// ---- HorizontalLine ----

void HorizontalLine::paint (juce::Graphics& g)
{
    drawHorizontalSeparator (g, getLocalBounds(), insets, GlobalGuiTheme::forComponent (this, *theme).colours[3]);
}

// ---- Icon ----

Icon::Icon (std::unique_ptr<juce::Drawable> d, juce::Colour colour)
    : drawable (std::move (d))
{
    // iconColour still holds its black initial value here, the colour the drawable is expected to
    // arrive in.
    if (colour != iconColour)
    {
        if (drawable != nullptr)
            drawable->replaceColour (iconColour, colour);
        iconColour = colour;
        repaint();
    }
    if (drawable != nullptr)
        addAndMakeVisible (drawable.get());
}

Icon::~Icon()
{
    drawable.reset();
}

void Icon::setIconColour (juce::Colour colour)
{
    if (colour == iconColour)
        return;
    if (drawable != nullptr)
        drawable->replaceColour (iconColour, colour);
    // Remembered even without a drawable, so that one set later takes this colour.
    iconColour = colour;
    repaint();
}

void Icon::setDrawable (const juce::Drawable* newDrawable)
{
    if (newDrawable == nullptr)
    {
        // Deleting the drawable also removes it from this component's children. iconColour stays
        // as it is for the next drawable.
        drawable.reset();
        return;
    }

    // The new copy is expected in black, so the wanted colour is put aside and iconColour restarts
    // at black until the replacement below has been made.
    const auto colour = iconColour;
    iconColour = juce::Colour (0xFF000000);
    // The copy is made before the assignment deletes the old drawable, so passing the icon's own
    // current drawable works.
    drawable = newDrawable->createCopy();
    if (drawable == nullptr)
        return;

    if (colour != juce::Colour (0xFF000000))
    {
        drawable->replaceColour (juce::Colour (0xFF000000), colour);
        iconColour = colour;
        repaint();
    }
    addAndMakeVisible (drawable.get());
    // Adding a child doesn't trigger a resize, so the new drawable is fitted to the present bounds
    // here.
    resized();
}

void Icon::resized()
{
    if (drawable != nullptr && getWidth() > 0 && getHeight() > 0)
        drawable->setTransformToFit (getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}

// ---- TextEditorEx ----

TextEditorEx::TextEditorEx()
    : juce::TextEditor ({}, 0)
{
    setPopupMenuEnabled (false);
    setSelectAllWhenFocused (true);
    const auto font = SharedFonts::regular();
    setFont (font);
    applyFontToAllText (font, true);
    // The order is top, left, bottom, right: one pixel more above the text than below.
    setBorder (juce::BorderSize<int> (3, 5, 2, 5));
    resized();
    setIndents (0, 0);
}

void TextEditorEx::applyDefaultFont()
{
    applyFontToAllText (getFont().withHeight (13.6f), true);
}

void TextEditorEx::enablementChanged()
{
    // withAlpha replaces the colour's own alpha rather than scaling it: a theme colour with alpha
    // 200 becomes 255 when enabled and 128 when disabled.
    const auto colour = lookUp (*this, DefaultLookAndFeel::editorTextColourId, juce::TextEditor::textColourId)
                            .withAlpha ((juce::uint8) (isEnabled() ? 255 : 128));
    applyColourToAllText (colour, true);
    juce::TextEditor::enablementChanged();
}

void TextEditorEx::lookAndFeelChanged()
{
    juce::TextEditor::lookAndFeelChanged();
    // The text colour is stored with the text, so it must be applied again although the enabled
    // state hasn't changed; the call after it does the same for the background.
    enablementChanged();
    updateStateColour();
}

void TextEditorEx::updateStateColour()
{
    // A disabled field takes the read-only background too, but only disabling dims the text.
    const bool readOnly = isReadOnly() || ! isEnabled();
    const auto colour = readOnly
                            ? lookUp (*this, DefaultLookAndFeel::editorReadOnlyBackgroundColourId,
                                      juce::TextEditor::backgroundColourId)
                            : lookUp (*this, DefaultLookAndFeel::editorBackgroundColourId,
                                      juce::TextEditor::backgroundColourId);
    setColour (juce::TextEditor::backgroundColourId, colour);
}
