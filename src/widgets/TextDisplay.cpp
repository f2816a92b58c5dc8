/*
 * Shows one line of text whose look comes from a skin element. The constructor for an element
 * starts from the plain defaults, replaces what the element gives, and binds the parameter last.
 * After that a parameter update passes its display text to setText(), which repaints and refreshes
 * the tooltip when the text differs. Painting and the tooltip's width check share one text area,
 * so both follow a subclass that changes it. The font and colour readers are free functions that
 * other components can use too.
 */
#include "widgets/TextDisplay.h"

#include "widgets/AttributeReaders.h"
#include "widgets/DefaultLookAndFeel.h"
#include "widgets/Skin.h"
#include "widgets/SkinElementTypes.h"

#include <cmath>

namespace
{
const juce::Identifier shadowId { "shadow" };
const juce::Identifier heightId { "height" };
const juce::Identifier kerningId { "kerning" };
const juce::Identifier shdColId { "shdCol" };

constexpr int defaultWidth = 150;
constexpr int defaultHeight = 30;
} // namespace

juce::Font readDisplayFont (const juce::ValueTree& element, Skin& skin, const juce::Font& fallback)
{
    const auto child = element.getChildWithName (SkinAttributes::font);
    if (! child.isValid())
        return fallback;

    const auto name = child.hasProperty (SkinAttributes::name) ? readText (child, SkinAttributes::name)
                                                               : juce::String ("Tahoma");
    auto font = skin.getTypeface (name);

    double height = child.hasProperty (heightId) ? child.getProperty (heightId).toString().getDoubleValue() : 13.0;
    // A skin number: keep it a size a text can have (JUCE limits it further).
    if (! std::isfinite (height) || height <= 0.0)
        height = 13.0;
    font.setHeight ((float) juce::jmin (height, 10000.0));

    if (child.hasProperty (kerningId))
    {
        // Without the attribute the typeface keeps its own kerning. A value that is not finite
        // counts as none.
        const float kerning = child.getProperty (kerningId).toString().getFloatValue();
        font.setExtraKerningFactor (std::isfinite (kerning) ? kerning : 0.0f);
    }

    return font;
}

void readDisplayColours (const juce::ValueTree& element, juce::Component& component)
{
    const std::pair<const juce::Identifier*, int> colours[] = {
        { &SkinAttributes::txtCol, TextDisplay::textColourId },
        { &SkinAttributes::bkgCol, TextDisplay::backgroundColourId },
        { &shdColId, TextDisplay::shadowColourId },
    };

    for (const auto& [attribute, colourId] : colours)
        if (element.hasProperty (*attribute))
            component.setColour (colourId, juce::Colour ((juce::uint32) readText (element, *attribute).getHexValue32()));
}

//==============================================================================
TextDisplay::TextDisplay (const juce::String& name)
    : juce::Component (name),
      font ("Tahoma", 13.0f, juce::Font::plain)
{
    initialiseColours();
}

// The plain constructor runs first, so whatever the element leaves out keeps its default.
TextDisplay::TextDisplay (const juce::ValueTree& element, Skin& skin)
    : TextDisplay (readText (element, SkinAttributes::name))
{
    const auto position = readPosition (element);
    setBounds (position.x, position.y, 0, 0);

    const auto size = readSizeWH (element);
    // One unusable side discards both: 200 by 0 becomes 150 by 30, not 200 by 30.
    if (size.x < 1 || size.y < 1)
        setSize (defaultWidth, defaultHeight);
    else
        setSize (size.x, size.y);

    const auto newPlaceholder = readText (element, SkinAttributes::placeholder);
    if (newPlaceholder != placeholder)
    {
        placeholder = newPlaceholder;
        if (text.isEmpty())
            repaint();
    }

    // An attribute that is present but empty means no shadow text. The default stands in only when
    // the attribute is absent.
    shadow = element.hasProperty (shadowId) ? readText (element, shadowId) : getDefaultShadow();

    if (element.hasProperty (SkinAttributes::justification))
    {
        const juce::Justification j (parseJustification (readText (element, SkinAttributes::justification)));
        if (j != justification)
        {
            justification = j;
            repaint();
        }
    }

    // The current font is the fallback, so an element without a font child changes nothing here.
    const auto newFont = readDisplayFont (element, skin, font);
    if (newFont != font)
    {
        font = newFont;
        repaint();
    }

    readDisplayColours (element, *this);

    bindFromSkin (element, skin.getParameterManager());
    createContainer (element, *this);
}

TextDisplay::~TextDisplay() = default;

void TextDisplay::initialiseColours()
{
    // Colours set on the component itself win over those of the look and feel, so findColour() has
    // an answer under any of them. Alpha 0 makes paint() skip the background and the shadow until
    // a skin gives them a colour.
    setColour (backgroundColourId, juce::Colour (0x00000000u));
    setColour (textColourId, juce::Colour (0xff000000u));
    setColour (shadowColourId, juce::Colour (0x00000000u));
}

juce::String TextDisplay::getDefaultShadow()
{
    // The sign is built from its character code, so it does not depend on the encoding of the
    // source.
    return juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) 0xa5), 200);
}

//==============================================================================
void TextDisplay::paint (juce::Graphics& g)
{
    const auto background = findColour (backgroundColourId);
    if (background.getAlpha() != 0)
        fillRoundedRectangle (g, getLocalBounds(), 3.5f, background);

    const auto area = getTextArea();
    g.setFont (font);

    const auto shadowColour = findColour (shadowColourId);
    if (shadowColour.getAlpha() != 0)
    {
        g.setColour (shadowColour);
        // Drawn before the text, in the same area and justification, so the text lies over it. The
        // last argument turns off the ellipsis for text that is too long.
        g.drawText (shadow, area, justification, false);
    }

    g.setColour (findColour (textColourId));
    g.drawText (text.isNotEmpty() ? text : placeholder, area, justification, false);
}

void TextDisplay::colourChanged()
{
    repaint();
}

// In the component's own coordinates, hence the origin at 0, 0.
juce::Rectangle<float> TextDisplay::getTextArea() const
{
    return { 0.0f, 0.0f, (float) getWidth(), (float) getHeight() };
}

//==============================================================================
bool TextDisplay::acceptsParameter (Parameter*)
{
    return true;
}

void TextDisplay::updateFromParameter (Parameter* parameter)
{
    // With no parameter the last text stays.
    if (parameter != nullptr)
        setText (parameter->getDisplayText());
}

void TextDisplay::setText (const juce::String& newText)
{
    // Parameter updates may repeat the same text. Leaving here saves the repaint and the measuring
    // of the text.
    if (newText == text)
        return;

    text = newText;
    repaint();
    updateTooltip();
}

void TextDisplay::updateTooltip()
{
    if (! tooltipWhenTruncated)
        return;

    const float available = getTextArea().getWidth();
    const float needed = std::ceil (font.getStringWidthFloat (text));
    // The width is rounded up before comparing: in an area 150 wide, a text of 149.5 gets no
    // tooltip and one of 150.2 does. An empty string clears an earlier tooltip, and the
    // placeholder is not measured.
    setTooltip (needed > available ? text : juce::String());
}
