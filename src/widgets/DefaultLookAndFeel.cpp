/*
 * Draws JUCE's standard widgets as flat rounded rectangles, with colours taken from a theme and
 * text set in the shared typefaces. The constructor registers the object as a listener of its
 * theme, and globalGuiThemeChanged copies the theme's colours into colour ids again. Most draw
 * methods look a colour up by id on the widget, so a colour set on one widget wins over the theme,
 * while a few read the theme directly. Text sizes follow the widget's height through virtual font
 * methods used for both measuring and drawing, so a subclass can change a size by overriding one
 * method. SVG text goes through a locked, bounded cache that hands out copies.
 */
#include "widgets/DefaultLookAndFeel.h"
#include "widgets/EmbeddedIcons.h"
#include "widgets/UncoveredAreaRepaint.h"

#include "content/ContentFiles.h"
#include "parameters/SharedIdentifiers.h"

#include <juce_audio_utils/juce_audio_utils.h>


#include <map>
#include <mutex>
#include <string>

#include <cmath>

// ---- Fonts ----

// The process-wide typefaces made once from the embedded font files.
juce::Typeface::Ptr SharedFonts::getRegularTypeface() { return SharedIdentifiers::regularTypeface(); }
juce::Typeface::Ptr SharedFonts::getBoldTypeface() { return SharedIdentifiers::boldTypeface(); }
juce::Typeface::Ptr SharedFonts::getDisplayTypeface() { return SharedIdentifiers::makerTypeface(); }

namespace
{
juce::Font fontOf (juce::Typeface::Ptr face, float height)
{
    juce::Font f (face);
    f.setHeight (height);
    return f;
}

// Compares by family name and style rather than by pointer, so a font that was built separately
// still matches. A null face matches nothing.
bool sameFace (const juce::Font& font, const juce::Typeface::Ptr& face)
{
    return face != nullptr && font.getTypefaceName() == face->getName()
           && font.getTypefaceStyle() == face->getStyle();
}

// Applies a label's style flags to a look-and-feel font, staying on the embedded faces.
juce::Font applyStyleFlags (juce::Font font, int flags)
{
    if (flags == juce::Font::plain)
        return font;

    // Bold on the regular face switches to the separate bold face at the same height. Another face
    // that is not bold yet, such as the display face, only gets JUCE's bold style flag added.
    if ((flags & juce::Font::bold) != 0 && sameFace (font, SharedFonts::getRegularTypeface()))
        font = SharedFonts::bold (font.getHeight());
    else if ((flags & juce::Font::bold) != 0 && ! font.isBold())
        font = font.withStyle (font.getStyleFlags() | juce::Font::bold);

    // Underline comes last because the bold step may have replaced the font with a new one that
    // carries no underline. An italic flag is ignored here.
    if ((flags & juce::Font::underlined) != 0)
        font.setUnderline (true);

    return font;
}
} // namespace

juce::Font SharedFonts::regular (float height) { return fontOf (getRegularTypeface(), height); }
juce::Font SharedFonts::bold (float height) { return fontOf (getBoldTypeface(), height); }
juce::Font SharedFonts::display (float height) { return fontOf (getDisplayTypeface(), height); }

juce::Font SharedFonts::withStyle (float height, int styleFlags)
{
    auto f = (styleFlags & juce::Font::bold) != 0 ? bold (height) : regular (height);
    if ((styleFlags & juce::Font::underlined) != 0)
        f.setUnderline (true);
    return f;
}

// ---- Helpers ----

namespace
{
std::unique_ptr<juce::Drawable> parseSvg (const char* text, int numBytes)
{
    // DTDs are refused, so entity expansion cannot blow up.
    auto xml = ContentFiles::parseXml (juce::String::fromUTF8 (text, numBytes));
    // Text that does not parse and XML with another root both give null. The root's name is
    // compared without regard to case.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("svg"))
        return {};

    return juce::Drawable::createFromSVG (*xml);
}

// The same few icons are asked for by every editor and browser a window builds; parsing each
// again cost tens of milliseconds per window. Parsed once, copied after: a bounded number of
// small texts, kept until JUCE shuts down (the drawables are components).
class ParsedSvgs : private juce::DeletedAtShutdown
{
public:
    // Resets JUCE's static instance pointer, which would otherwise still point at the deleted
    // object.
    ~ParsedSvgs() override { clearSingletonInstance(); }

    // Returns a drawable the caller owns, or null when the text is not an SVG. The whole text is
    // the key, so equal texts at different addresses share one entry.
    std::unique_ptr<juce::Drawable> create (const char* text, int numBytes)
    {
        constexpr int maxCachedBytes = 64 * 1024;
        constexpr size_t maxCached = 256;

        // Texts above 65536 bytes are parsed on each call, and neither take the lock nor get
        // copied into a key.
        if (numBytes > maxCachedBytes)
            return parseSvg (text, numBytes);

        const std::string key (text, (size_t) numBytes);
        // Held until return, so it covers the lookup, the parse, the insertion and the copying of
        // the stored drawable. Two threads asking for the same new text therefore parse it once.
        const std::lock_guard<std::mutex> lock (mutex);
        auto found = parsed.find (key);

        if (found == parsed.end())
        {
            auto drawable = parseSvg (text, numBytes);

            // With 256 entries stored, a new text is parsed and handed straight to the caller.
            // Nothing is evicted, so texts that are already stored keep being served from the map.
            if (parsed.size() >= maxCached)
                return drawable;

            // A failed parse is stored too, as null, so the same bad text is not parsed again.
            found = parsed.emplace (key, std::move (drawable)).first;
        }

        // The map keeps its own drawable and the caller gets a copy, because a drawable is a
        // component that can have only one parent and may be changed by its user.
        return found->second != nullptr ? found->second->createCopy() : nullptr;
    }

    // The false argument lets getInstance create a new object after an earlier one was deleted.
    JUCE_DECLARE_SINGLETON (ParsedSvgs, false)

private:
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<juce::Drawable>> parsed;
};

JUCE_IMPLEMENT_SINGLETON (ParsedSvgs)
} // namespace

std::unique_ptr<juce::Drawable> createDrawableFromSvg (const char* text, int numBytes)
{
    // The length must be positive before it reaches the cache, where it is cast to size_t: a
    // negative value would turn into a huge one.
    if (text == nullptr || numBytes <= 0)
        return {};

    return ParsedSvgs::getInstance()->create (text, numBytes);
}

void fillRoundedRectangle (juce::Graphics& g, juce::Rectangle<int> area, float cornerSize, juce::Colour colour)
{
    g.setColour (colour);
    juce::Path p;
    p.addRoundedRectangle (area.toFloat(), cornerSize);
    g.fillPath (p);
}

void strokeRoundedRectangle (juce::Graphics& g, juce::Rectangle<int> area, float cornerSize, float lineThickness)
{
    const float t = lineThickness;
    const juce::Rectangle<float> r ((float) area.getX() + t * 0.5f, (float) area.getY() + t * 0.5f,
                                    juce::jmax (0.0f, (float) area.getWidth() - t),
                                    juce::jmax (0.0f, (float) area.getHeight() - t));
    juce::Path p;
    p.addRoundedRectangle (r, juce::jmax (0.0f, cornerSize - t * 0.5f));
    g.strokePath (p, juce::PathStrokeType (t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Path createTagShape (juce::Rectangle<float> area, int shapeCode)
{
    juce::Path p;
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // The four flags of addRoundedRectangle stand for top left, top right, bottom left and bottom
    // right.
    switch (shapeCode)
    {
        case 1:  p.addRoundedRectangle (x, y, w, h, 4.0f, 4.0f, true, false, true, false); break;
        case 2:  p.addRoundedRectangle (x, y, w, h, 4.0f, 4.0f, false, true, false, true); break;
        case 16: p.addRoundedRectangle (x, y, w, h, 4.0f, 4.0f, false, false, true, true); break;
        default:
            // The radii are limited to half the side here, so a tag 6 wide gets a horizontal
            // radius of 3 instead of 4.
            p.addRoundedRectangle (x, y, w, h, juce::jmin (4.0f, w * 0.5f), juce::jmin (4.0f, h * 0.5f),
                                   true, true, false, false);
            break;
    }
    return p;
}

void fillTagShape (juce::Graphics& g, juce::Rectangle<float> area, int shapeCode, juce::Colour colour)
{
    g.setColour (colour);
    g.fillPath (createTagShape (area, shapeCode));
}

// The colour's own alpha is discarded, so a fully transparent black would come out as solid black
// on an enabled component. Callers that treat a transparent colour as "do not draw" must test for
// that before calling this.
juce::Colour withStateAlpha (juce::Colour colour, const juce::Component& component)
{
    return colour.withAlpha ((juce::uint8) (component.isEnabled() ? 255 : 128));
}

juce::Colour withDisabledTextAlpha (juce::Colour colour, const juce::Component& component)
{
    if (component.isEnabled())
        return colour;
    // Scales the existing alpha, unlike withStateAlpha: 255 becomes 128, 128 becomes 64, and a
    // transparent text colour stays transparent.
    return colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (colour.getAlpha() * 0.5)));
}

juce::Colour getButtonTextColour (juce::Button& button)
{
    auto c = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                        : juce::TextButton::textColourOffId);
    if (! button.isEnabled())
        c = c.withAlpha ((juce::uint8) 128);
    return c;
}

// The final false turns ellipses off, so a caption that is too long is cut at the area's edge
// without dots.
void drawButtonCaption (juce::Graphics& g, juce::Button& button, juce::Rectangle<int> area,
                        const juce::Font& font, juce::Justification justification)
{
    g.setColour (getButtonTextColour (button));
    g.setFont (font);
    g.drawText (button.getButtonText(), area.toFloat(), justification, false);
}

void drawButtonOutline (juce::Graphics& g, juce::Button& button)
{
    auto c = button.findColour (button.getToggleState() ? DefaultLookAndFeel::buttonOutlineOnColourId
                                                        : DefaultLookAndFeel::buttonOutlineColourId);
    // Tested before withStateAlpha, which would make a transparent outline visible.
    if (c.isTransparent())
        return;
    g.setColour (withStateAlpha (c, button));
    strokeRoundedRectangle (g, button.getLocalBounds(), 4.0f, 1.0f);
}

// Only the area's width is read. The line's position comes from the insets alone, so the graphics
// origin must be the row's top left corner. With a width of 200 and insets of 5 the line is 190
// wide and 1 high, at 5, 5.
void drawHorizontalSeparator (juce::Graphics& g, juce::Rectangle<int> area, juce::BorderSize<int> insets,
                              juce::Colour colour)
{
    g.setColour (colour);
    g.fillRect (insets.getLeft(), insets.getTop(),
                area.getWidth() - insets.getLeft() - insets.getRight(), 1);
}

// These colours are set on the component itself, so they win over the look-and-feel's. They are
// copies, so after a theme change the caller has to call this again. The background for the
// toggled-on state is not set here and still comes from the look-and-feel.
void setAccentButtonColours (juce::Component& component, GlobalGuiTheme& theme)
{
    component.setColour (juce::TextButton::buttonColourId, theme.colours[6]);
    component.setColour (juce::TextButton::textColourOnId, juce::Colour (0xFFFFFFFF));
    component.setColour (juce::TextButton::textColourOffId, juce::Colour (0xFFFFFFFF));
}

// ---- DefaultLookAndFeel ----

DefaultLookAndFeel::DefaultLookAndFeel (GlobalGuiTheme* instanceTheme)
{
    folderIcon = EmbeddedIcons::create (EmbeddedIcons::Id::folder);
    documentIcon = EmbeddedIcons::create (EmbeddedIcons::Id::document);
    theme = instanceTheme != nullptr ? instanceTheme : &sharedTheme.get();
    comboArrowIcon = EmbeddedIcons::create (EmbeddedIcons::Id::comboArrow);

    // Paired with the removal in the destructor and in setTheme, since the theme can outlive this
    // object.
    theme->listeners.add (this);

    // Fitted text is never squeezed horizontally, anywhere in the process.
    juce::Font::setDefaultMinimumHorizontalScaleFactor (1.0f);

    // The colours from here to the picker's are fixed. updateColoursFromTheme does not touch these
    // ids, so a theme change leaves them as they are.
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, juce::Colour (0xFF000000));
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, juce::Colour (0xFFEB6E2A));
    setColour (frameBackgroundColourId, juce::Colour (0x00000000));
    setColour (frameBorderColourId, juce::Colour (0xFF000000));
    setColour (frameTextColourId, juce::Colour (0xFFFFFFFF));
    setColour (juce::DrawableButton::backgroundColourId, juce::Colour (0xFFF0F0F0));
    setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0xFFF0F0F0));
    setColour (juce::DrawableButton::textColourId, juce::Colour (0xFF000000));
    setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, juce::Colour (0xFFFFA35F));
    setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, juce::Colour (0xFFFF6C00));
    setColour (pickerSelectionColourId, juce::Colour (0xFFFF8000));

    buildArrows();
    // A virtual call made in a constructor runs this class's version. A subclass that overrides
    // updateColoursFromTheme must call its own version from its own constructor.
    updateColoursFromTheme();
}

DefaultLookAndFeel::~DefaultLookAndFeel()
{
    // The reference is weak and reads as null once the theme has been destroyed, in which case
    // there is nothing to unregister from.
    if (theme != nullptr)
        theme->listeners.remove (this);
    comboArrowIcon.reset();
}

void DefaultLookAndFeel::setTheme (GlobalGuiTheme* instanceTheme)
{
    auto* newTheme = instanceTheme != nullptr ? instanceTheme : &sharedTheme.get();
    // Nothing to do when the theme stays the same. If the old theme has died, theme reads as null
    // here, so the switch goes ahead even when the shared theme is asked for.
    if (newTheme == theme.get())
        return;
    // Leaves the old theme before the pointer is overwritten, or the old theme would go on
    // notifying this object and the destructor could no longer unregister from it.
    if (theme != nullptr)
        theme->listeners.remove (this);
    theme = newTheme;
    theme->listeners.add (this);
    updateColoursFromTheme();
}

// The up arrow is drawn in a 13 x 13 box, symmetric about x = 6.5, with its tip at 6.5, 1.6. The
// others are turns of it within the same box: the tip lands at 6.5, 11.4 for down, 1.6, 6.5 for
// left and 11.4, 6.5 for right. Changing the box size means changing each 13 in the transforms as
// well.
void DefaultLookAndFeel::buildArrows()
{
    upArrow.clear();
    upArrow.startNewSubPath (4.0f, 11.0f);
    upArrow.lineTo (4.0f, 8.0f);
    upArrow.lineTo (1.75f, 8.0f);
    upArrow.lineTo (6.5f, 1.6f);
    upArrow.lineTo (11.25f, 8.0f);
    upArrow.lineTo (9.0f, 8.0f);
    upArrow.lineTo (9.0f, 11.0f);
    upArrow.lineTo (4.0f, 11.0f);

    downArrow = upArrow;
    downArrow.applyTransform (juce::AffineTransform (-1.0f, 0.0f, 13.0f, 0.0f, -1.0f, 13.0f));
    leftArrow = upArrow;
    leftArrow.applyTransform (juce::AffineTransform (0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 13.0f));
    rightArrow = upArrow;
    rightArrow.applyTransform (juce::AffineTransform (0.0f, -1.0f, 13.0f, 1.0f, 0.0f, 0.0f));
}

void DefaultLookAndFeel::globalGuiThemeChanged()
{
    updateColoursFromTheme();
}

// Runs at construction, on a switch of theme and whenever the theme reports a change. Colours are
// copied, so a new theme value shows only after this has run again.
void DefaultLookAndFeel::updateColoursFromTheme()
{
    const auto& c = getTheme().colours;
    // The draw methods skip a background or outline that is transparent, so labels are drawn as
    // bare text unless a label sets its own colours.
    const juce::Colour clear (0x00000000);

    setColour (buttonOutlineColourId, c[8]);
    setColour (buttonOutlineOnColourId, c[8]);
    setColour (WindowComponent::backgroundColourId, c[9]);
    setColour (WindowComponent::frameColourId, c[10]);
    setColour (activityButtonIconColourId, c[5]);
    setColour (editorTextColourId, c[0]);
    setColour (editorBackgroundColourId, c[12]);
    setColour (editorReadOnlyBackgroundColourId, clear);
    setColour (juce::Label::textColourId, c[0]);
    setColour (juce::Label::outlineColourId, clear);
    setColour (juce::Label::backgroundColourId, clear);
    setColour (juce::TextEditor::backgroundColourId, c[12]);
    setColour (juce::TextEditor::textColourId, c[0]);
    setColour (juce::TextEditor::outlineColourId, c[13]);
    setColour (juce::TextEditor::highlightColourId, c[4]);
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xFF000000));
    setColour (juce::CaretComponent::caretColourId, c[0]);
    setColour (juce::ComboBox::backgroundColourId, c[12]);
    setColour (juce::ComboBox::outlineColourId, c[13]);
    setColour (checkBoxOutlineColourId, c[13]);
    setColour (checkBoxFillColourId, c[12]);
    setColour (juce::TextButton::buttonColourId, c[7]);
    setColour (juce::TextButton::buttonOnColourId, c[4]);
    setColour (juce::TextButton::textColourOnId, c[5]);
    setColour (juce::TextButton::textColourOffId, c[5]);
    setColour (juce::PopupMenu::backgroundColourId, c[9]);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, c[4]);
    setColour (juce::PopupMenu::textColourId, c[0]);
    setColour (textDisplayTextColourId, c[0]);
    setColour (juce::ScrollBar::thumbColourId, c[15]);
    setColour (juce::TooltipWindow::backgroundColourId, c[0]);
    setColour (juce::TooltipWindow::textColourId, c[12]);
    setColour (juce::TooltipWindow::outlineColourId, c[13]);
}

juce::Font DefaultLookAndFeel::getRegularFont() { return SharedFonts::regular(); }
juce::Font DefaultLookAndFeel::getBoldFont() { return SharedFonts::bold(); }
juce::Font DefaultLookAndFeel::getTextFont() { return SharedFonts::regular(); }
juce::Font DefaultLookAndFeel::getDisplayFont() { return SharedFonts::display(); }
float DefaultLookAndFeel::getButtonFontHeightRatio() { return 0.8f; }
float DefaultLookAndFeel::getButtonPaddingRatio() { return 0.5f; }

// The display face is recognised by name first, so a bold flag does not swap it for the bold text
// face. A font with another family name ends up on the regular or bold face.
juce::Typeface::Ptr DefaultLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    auto display = SharedFonts::getDisplayTypeface();
    if (display != nullptr && font.getTypefaceName() == display->getName())
        return display;
    return font.isBold() ? SharedFonts::getBoldTypeface() : SharedFonts::getRegularTypeface();
}

// ---- Buttons ----

void DefaultLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                               const juce::Colour& backgroundColour,
                                               bool, bool shouldDrawButtonAsDown)
{
    // A transparent background must be skipped here, as withStateAlpha would turn it opaque. The
    // outline is drawn either way.
    if (backgroundColour.getAlpha() != 0)
    {
        auto c = shouldDrawButtonAsDown ? backgroundColour.darker (0.15f) : backgroundColour;
        fillRoundedRectangle (g, button.getLocalBounds(), 4.0f, withStateAlpha (c, button));
    }
    drawButtonOutline (g, button);
}

// Leaves 2 pixels for the outline, one at the top and one at the bottom, when there is one. A
// button 30 high gets text 22.4 high with an outline and 24 without.
juce::Font DefaultLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    const int o = button.findColour (buttonOutlineColourId).isTransparent() ? 0 : 2;
    return getRegularFont().withHeight (getButtonFontHeightRatio() * (float) (buttonHeight - o));
}

int DefaultLookAndFeel::getTextButtonWidthToFitText (juce::TextButton& button, int buttonHeight)
{
    // Measures with the same virtual font that drawButtonText uses. The text width is rounded up
    // so that its last fraction of a pixel fits, and the padding is half the height on each side:
    // a button 30 high adds 30 to the width.
    auto font = getTextButtonFont (button, buttonHeight);
    return (int) std::ceil (font.getStringWidthFloat (button.getButtonText()))
           + (int) (getButtonPaddingRatio() * (float) buttonHeight * 2.0f);
}

void DefaultLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int w = button.getWidth(), h = button.getHeight();
    auto font = getTextButtonFont (button, h);
    const int pad = (int) (getButtonPaddingRatio() * (float) h);
    drawButtonCaption (g, button, { pad, 0, juce::jmax (0, w - 2 * pad), juce::jmax (0, h) }, font,
                       juce::Justification::centred);
}

void DefaultLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // For a height of 20 the circle is 16 across, at x = 10 and y = 2. The caption starts at 24 +
    // 10 = 34, which leaves 8 pixels after the circle, and in a button 100 wide it ends at 90.
    const float h = (float) button.getHeight();
    const float s = 0.8f * h;
    const float y = (h - s) * 0.5f;
    const float x = getButtonPaddingRatio() * h;
    const auto alpha = (juce::uint8) (button.isEnabled() ? 255 : 128);
    const auto& c = getTheme().colours;

    // The ring is drawn before the disc, so the disc covers the inner half of the 1 pixel line.
    g.setColour (c[3].withAlpha (alpha));
    g.drawEllipse (x, y, s, s, 1.0f);
    g.setColour (c[12].withAlpha (alpha));
    g.fillEllipse (x, y, s, s);
    if (button.getToggleState())
    {
        g.setColour (c[0].withAlpha (alpha));
        // The dot is half the circle's diameter and inset by a quarter, which centres it.
        g.fillEllipse (x + s / 4.0f, y + s / 4.0f, s / 2.0f, s / 2.0f);
    }

    auto font = getRegularFont().withHeight (h * getButtonFontHeightRatio());
    const int b = (int) (1.5f * s);
    const int pad = (int) (getButtonPaddingRatio() * h);
    const int ih = button.getHeight();
    drawButtonCaption (g, button,
                       { b + pad, 0, juce::jmax (0, juce::jmax (0, button.getWidth() - b) - 2 * pad), juce::jmax (0, ih) },
                       font, juce::Justification::centredLeft);
}

void DefaultLookAndFeel::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button,
                                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Goes through drawButtonBackground, so these buttons share the pressed shade, the disabled
    // alpha and the outline of text buttons.
    auto c = button.findColour (button.getToggleState() ? juce::DrawableButton::backgroundOnColourId
                                                        : juce::DrawableButton::backgroundColourId);
    drawButtonBackground (g, button, c, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

// ---- Text editors ----

void DefaultLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    auto c = editor.findColour (juce::TextEditor::backgroundColourId);
    if (c.isTransparent())
        return;
    fillRoundedRectangle (g, editor.getLocalBounds(), 4.0f, withStateAlpha (c, editor));
}

void DefaultLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    auto c = editor.findColour (juce::TextEditor::outlineColourId);
    if (c.isTransparent())
        return;
    g.setColour (withStateAlpha (c, editor));
    strokeRoundedRectangle (g, editor.getLocalBounds(), 4.0f, 1.0f);
}

// ---- Labels ----

juce::Font DefaultLookAndFeel::getLabelFont (juce::Label& label)
{
    // Takes the larger of the outline's 2 pixels and the label's vertical borders, not their sum.
    // A label 24 high with borders of 3 and 2 gets text of 0.8 * 19 = 15.2.
    const int o = label.findColour (juce::Label::outlineColourId).isTransparent() ? 0 : 2;
    const auto border = label.getBorderSize();
    const int used = juce::jmax (o, border.getTop() + border.getBottom());
    return getRegularFont().withHeight (0.8f * (float) (label.getHeight() - used));
}

void DefaultLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    auto bg = label.findColour (juce::Label::backgroundColourId);
    if (! bg.isTransparent())
        fillRoundedRectangle (g, label.getLocalBounds(), 4.0f, withStateAlpha (bg, label));

    // During editing the label's text editor shows the text, so drawing it here as well would
    // double it. Background and outline are still painted.
    if (! label.isBeingEdited())
    {
        // Only the style flags of the label's own font are used; its height and typeface give way
        // to getLabelFont.
        auto font = applyStyleFlags (getLabelFont (label), label.getFont().getStyleFlags());
        g.setColour (withDisabledTextAlpha (label.findColour (juce::Label::textColourId), label));
        g.setFont (font);
        auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // Allows as many whole lines as fit, and at least one. With the default font a label
        // usually gets one line, but with a fixed height of 14 an inner area 40 high gets two.
        const int maxLines = juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));
        g.drawFittedText (label.getText(), area, label.getJustificationType(), maxLines,
                          label.getMinimumHorizontalScale());
    }

    auto outline = label.findColour (juce::Label::outlineColourId);
    if (! outline.isTransparent())
    {
        g.setColour (withStateAlpha (outline, label));
        strokeRoundedRectangle (g, label.getLocalBounds(), 4.0f, 1.0f);
    }
}

// Draws one line of text cut at the borders, with no background, no outline, no style flags and no
// fitting.
void DefaultLookAndFeel::drawHardLabel (juce::Graphics& g, juce::Label& label)
{
    g.setFont (getLabelFont (label));
    g.setColour (withDisabledTextAlpha (label.findColour (juce::Label::textColourId), label));
    const auto b = label.getBorderSize();
    g.drawText (label.getText(),
                b.getLeft(), b.getTop(),
                label.getWidth() - b.getLeft() - b.getRight(),
                label.getHeight() - b.getTop() - b.getBottom(),
                label.getJustificationType(), false);
}

// ---- Combo boxes ----

void DefaultLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                       juce::ComboBox& box)
{
    auto bg = box.findColour (juce::ComboBox::backgroundColourId);
    if (! bg.isTransparent())
        fillRoundedRectangle (g, box.getLocalBounds(), 4.0f, withStateAlpha (bg, box));

    auto outline = box.findColour (juce::ComboBox::outlineColourId);
    if (! outline.isTransparent())
    {
        g.setColour (withStateAlpha (outline, box));
        strokeRoundedRectangle (g, box.getLocalBounds(), 4.0f, 1.0f);
    }

    if (comboArrowIcon != nullptr)
    {
        // The arrow sits in a square at the right end, as wide as the box is high, with a margin
        // of 7. A 120 x 24 box gives a 10 x 10 arrow at 103, 7. Boxes less than 14 high leave it
        // no room, and its size stops at zero.
        const int side = width - height;
        const juce::Rectangle<float> area ((float) (side + 7), 7.0f,
                                           (float) juce::jmax (0, juce::jmax (0, box.getWidth() - side) - 14),
                                           (float) juce::jmax (0, box.getHeight() - 14));
        comboArrowIcon->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
    }
}

void DefaultLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The right border is the box's height plus 6, which keeps the text clear of the arrow's
    // square. The 3 and 2 at top and bottom also reduce the text size, because getLabelFont
    // subtracts them.
    const juce::BorderSize<int> border (3, 6, 2, box.getHeight() + 6);
    // The border is set and the label repainted only when the border has changed, so repeated
    // layouts at the same height cost no extra repaint.
    if (label.getBorderSize() != border)
    {
        label.setBorderSize (border);
        label.repaint();
    }
    label.setBounds (0, 0, box.getWidth(), box.getHeight());
}

// ---- Popup menus ----

void DefaultLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colour (0xFF000000));
    // The frame is 2 pixels thick, but the fill below starts 1 pixel in and covers its inner half,
    // so a 1 pixel black border remains.
    g.drawRect (0, 0, width, height, 2);
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRect (1, 1, juce::jmax (0, width - 2), juce::jmax (0, height - 2));
}

void DefaultLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                            bool hasSubMenu, const juce::String& text,
                                            const juce::String& shortcutKeyText,
                                            const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        drawHorizontalSeparator (g, area, juce::BorderSize<int> (5), getTheme().colours[3]);
        return;
    }
    // Other items are drawn by JUCE's V2 style, called by name so that versions in the classes
    // between are bypassed.
    juce::LookAndFeel_V2::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                             text, shortcutKeyText, icon, textColour);
}

juce::Font DefaultLookAndFeel::getPopupMenuFont()
{
    return getRegularFont().withHeight (16.0f);
}

void DefaultLookAndFeel::preparePopupMenuWindow (juce::Component& menuWindow)
{
    DefaultSliderLAF::preparePopupMenuWindow (menuWindow);
    UncoveredAreaRepaint::followWindow (menuWindow);
}

void DefaultLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                    int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // A separator takes half the standard row height when one is given, so 24 gives 12.
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : SharedIdentifiers::popupSeparatorHeight;
        return;
    }

    auto font = getPopupMenuFont();
    // Shrinks the font to fit low rows: a standard height of 16 limits the text to about 12.3,
    // while at 24 the limit is about 18.5 and the menu font's 16 stays.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : 24;
    // The extra 2.5 row heights leave room beside the text: text 80 wide in a row 24 high asks for
    // 140.
    idealWidth = (int) (std::ceil (font.getStringWidthFloat (text)) + 2.5f * (float) idealHeight);
}

juce::Font DefaultLookAndFeel::getWindowTitleFont()
{
    return getBoldFont().withHeight (15.0f);
}

// ---- Subclasses ----

juce::Font DialogButtonLF::getTextButtonFont (juce::TextButton&, int)
{
    // Measuring and drawing of text buttons both call this method, so the width to fit follows the
    // fixed size too. The padding still depends on the button's height.
    return getRegularFont().withHeight (14.5f);
}

juce::Font DialogLabelLF::getLabelFont (juce::Label&)
{
    // Used by drawLabel and drawHardLabel alike. As the size no longer grows with the label, a
    // taller label can hold several lines in drawLabel.
    return getRegularFont().withHeight (14.0f);
}
