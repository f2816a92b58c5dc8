/*
 * Builds the about window: the emblem on the left, and on the right a pane with the product's logo
 * or drawn name, a web link, version and notice lines, a close button and, if asked for, scrolling
 * credits. The window's resized gives the emblem a strip 0.9 times the height wide and the pane
 * the rest. Visibility drives the credits: showing the window rewinds them and starts their timer,
 * hiding it stops the timer. The close button and Escape hide the window rather than delete it.
 */
#include "editor/AboutWindow.h"

#include "widgets/DefaultLookAndFeel.h"

#include <cstring>

namespace
{
// The group's scale about (500, 500) brings the outer rectangle's edges from 40 and 960 to 500 -/+
// 460 * 0.8478, about 110 and 890.
const char* const logoSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1000 1000\">"
    // The window maps the drawing's bounds onto a square 1.1 times its height and shows 0.9
    // times the height of it: an invisible frame makes the bounds the whole box, and the
    // emblem keeps inside 110..890 of it, so no edge of the emblem is cut.
    "<rect x=\"0\" y=\"0\" width=\"1000\" height=\"1000\" fill=\"#1c222e\" fill-opacity=\"0\"/>"
    "<g transform=\"translate(500 500) scale(0.8478) translate(-500 -500)\">"
    "<rect x=\"40\" y=\"40\" width=\"920\" height=\"920\" rx=\"210\" fill=\"#1c222e\"/>"
    "<circle cx=\"500\" cy=\"500\" r=\"300\" fill=\"#262e3d\"/>"
    "<circle cx=\"500.0\" cy=\"120.0\" r=\"34\" fill=\"#f25e0d\"/>"
    "<circle cx=\"645.4\" cy=\"148.9\" r=\"24\" fill=\"#5b6475\"/>"
    "<circle cx=\"768.7\" cy=\"231.3\" r=\"24\" fill=\"#5b6475\"/>"
    "<circle cx=\"851.1\" cy=\"354.6\" r=\"24\" fill=\"#5b6475\"/>"
    "<circle cx=\"880.0\" cy=\"500.0\" r=\"34\" fill=\"#f25e0d\"/>"
    "<circle cx=\"851.1\" cy=\"645.4\" r=\"24\" fill=\"#5b6475\"/>"
    "<circle cx=\"768.7\" cy=\"768.7\" r=\"24\" fill=\"#5b6475\"/>"
    "<circle cx=\"645.4\" cy=\"851.1\" r=\"24\" fill=\"#5b6475\"/>"
    "<circle cx=\"500.0\" cy=\"880.0\" r=\"34\" fill=\"#f25e0d\"/>"
    "<circle cx=\"354.6\" cy=\"851.1\" r=\"24\" fill=\"#5b6475\"/>"
    "<circle cx=\"231.3\" cy=\"768.7\" r=\"24\" fill=\"#5b6475\"/>"
    "<circle cx=\"148.9\" cy=\"645.4\" r=\"24\" fill=\"#5b6475\"/>"
    "<circle cx=\"120.0\" cy=\"500.0\" r=\"34\" fill=\"#f25e0d\"/>"
    "<circle cx=\"148.9\" cy=\"354.6\" r=\"24\" fill=\"#5b6475\"/>"
    "<circle cx=\"231.3\" cy=\"231.3\" r=\"24\" fill=\"#5b6475\"/>"
    "<circle cx=\"354.6\" cy=\"148.9\" r=\"24\" fill=\"#5b6475\"/>"
    "<path fill=\"#f4f1ea\" fill-rule=\"evenodd\" d=\"M370 290H545A105 105 0 0 1 600 485A115 115 0 0 1 560 710H370ZM440 350H530A50 50 0 0 1 530 450H440ZM440 510H545A70 70 0 0 1 545 650H440Z\"/>"
    "<rect x=\"610\" y=\"640\" width=\"70\" height=\"70\" rx=\"14\" fill=\"#f25e0d\"/>"
    "</g>"
    "</svg>";

// Milliseconds between credit ticks; at one pixel a tick the text climbs about 20 pixels a second.
constexpr int creditsInterval = 50;
} // namespace

//==============================================================================
CreditsText::CreditsText (const juce::String& creditsText)
{
    text.setText (creditsText, juce::dontSendNotification);
    text.setColour (juce::Label::backgroundColourId, juce::Colour (0xFF000000));
    text.setColour (juce::Label::textColourId, juce::Colour (0xFFFFFFFF));
    text.setFont (SharedFonts::regular (13.0f));
    text.setJustificationType (juce::Justification::centredTop);
    // The label lets clicks through, so they land on this component and its mouseDown can tell the
    // listeners.
    text.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (text);

    // The count of text lines sets the label's height in resized; empty text gives a label of no
    // height.
    lineCount = creditsText.isEmpty() ? 0 : juce::StringArray::fromLines (creditsText).size();
}

CreditsText::~CreditsText()
{
    // Stopped while the label still exists, so no tick can move it during destruction.
    stopTimer();
}

void CreditsText::resized()
{
    // Also puts the text back at its start, 5 pixels below the visible area, so a resize in
    // mid-scroll begins the run again.
    text.setBounds (0, getHeight() + 5, getWidth(), juce::jmax (0, (int) ((float) lineCount * text.getFont().getHeight())));
}

void CreditsText::restart()
{
    // Rewinds the position only; startDelay is left as it is, so a wrap-around goes on without a
    // new pause.
    text.setTopLeftPosition (0, getHeight() + 5);
}

void CreditsText::mouseDown (const juce::MouseEvent&)
{
    // Counting down means that a listener removing itself during its call makes the loop skip none
    // of the others.
    for (int i = clickListeners.size(); --i >= 0;)
        if (auto* l = clickListeners[i])
            l->creditsClicked (*this);
}

void CreditsText::timerCallback()
{
    // While the delay lasts, a tick only counts it down and the text stays put.
    if (startDelay > 0)
    {
        --startDelay;
        return;
    }

    text.setTopLeftPosition (0, text.getY() - 1);

    // The text wraps once it has wholly left the top. With a height of 200 and a text of 130, it
    // runs from y = 205 to y = -131, which takes 336 ticks or about 17 seconds.
    if (text.getBottom() < 0)
        restart();
}

//==============================================================================
AboutWindow::InfoPane::ExtraInfo::ExtraInfo (BasePlugin& engine)
    // Given at construction: assigning a URL later copies an empty block through a null pointer.
    : webLink (engine.getWebPage(), juce::URL (engine.getWebPage()))
{
    // The false keeps the font at its given size instead of fitting it to the button's height.
    webLink.setFont (SharedFonts::bold (16.0f), false, juce::Justification::centred);
    webLink.setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xFFFFFFFF));
    // A HyperlinkButton takes its URL as the tooltip when constructed; this clears it.
    webLink.setTooltip ({});
    webLink.setWantsKeyboardFocus (false);
    addAndMakeVisible (webLink);

    versionLine.setText (makeVersionLine (engine), juce::dontSendNotification);
    versionLine.setFont (SharedFonts::regular (16.0f));
    versionLine.setJustificationType (juce::Justification::centred);
    versionLine.setColour (juce::Label::textColourId, juce::Colour (0xFFFFFFFF));
    versionLine.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (versionLine);

    // The sign is written as its two UTF-8 bytes, and a plain char pointer is taken as ASCII by
    // juce::String, hence the explicit CharPointer_UTF8.
    noticeLine.setText (juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 ")) + engine.getYear()
                            + " K48 Group. All rights reserved.",
                        juce::dontSendNotification);
    noticeLine.setFont (SharedFonts::regular (16.0f));
    noticeLine.setJustificationType (juce::Justification::centred);
    noticeLine.setColour (juce::Label::textColourId, juce::Colour (0xFFD3D3D3));
    noticeLine.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (noticeLine);
}

void AboutWindow::InfoPane::ExtraInfo::resized()
{
    // The rows span 0 to 15, 20 to 40 and 40 to 60, which uses up the 60 pixels that
    // InfoPane::resized gives this component; a taller row needs a change there too.
    const int w = getWidth();
    webLink.setBounds (0, 0, w, 15);
    versionLine.setBounds (0, webLink.getBottom() + 5, w, 20);
    noticeLine.setBounds (0, versionLine.getBottom(), w, 20);
}

AboutWindow::InfoPane::InfoPane (BasePlugin& engine, const juce::Drawable* logoToShow)
    : aboutLogo (logoToShow != nullptr ? logoToShow->createCopy() : nullptr),
      extraInfo (engine),
      productName (engine.getProductName())
{
    if (aboutLogo != nullptr)
    {
        // The pane works on its own copy of the drawable, so parenting and transforming it leave
        // the caller's untouched.
        aboutLogo->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*aboutLogo);
    }
    addAndMakeVisible (extraInfo);

    closeButton.setTooltip ("Close");
    closeButton.setWantsKeyboardFocus (false);
    closeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (closeButton);
}

void AboutWindow::CloseButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isDown)
{
    // The inset and the stroke follow the button's width: at 20 pixels the cross keeps 4 from each
    // edge and is 1.6 thick. The stroke never gets thinner than one pixel.
    const auto area = getLocalBounds().toFloat().reduced ((float) getWidth() * 0.2f);
    juce::Path cross;
    cross.startNewSubPath (area.getTopLeft());
    cross.lineTo (area.getBottomRight());
    cross.startNewSubPath (area.getTopRight());
    cross.lineTo (area.getBottomLeft());
    g.setColour (isMouseOver || isDown ? juce::Colour (0xFFFFFFFF) : juce::Colour (0xFFD3D3D3));
    g.strokePath (cross, juce::PathStrokeType (juce::jmax (1.0f, (float) getWidth() * 0.08f), juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded));
}

juce::Rectangle<float> AboutWindow::InfoPane::getLogoArea() const
{
    // Shared by resized, which fits the logo here, and paint, which draws the name here. A pane of
    // 400 by 320 gives x 40, y 44.8, width 320 and height 128.
    const auto h = (float) getHeight(), w = (float) getWidth();
    return { w * 0.1f, h * 0.14f, w * 0.8f, h * 0.4f };
}

void AboutWindow::InfoPane::resized()
{
    // The editor's logo (or the product name) in the upper half, the lines at the bottom.
    const int w = getWidth(), h = getHeight();
    // Leaves 20 pixels free below the lines: at a height of 320 they take 240 to 300. A pane lower
    // than 80 pixels pins them to the top.
    extraInfo.setBounds (0, juce::jmax (0, h - 80), w, 60);

    // 20 pixels at the design height of 320, 12 at least; as far from the corner as it is wide.
    const int side = juce::jmax (12, juce::roundToInt ((float) h * 20.0f / 320.0f));
    closeButton.setBounds (w - 2 * side, side, side, side);

    // An empty area offers no size to scale to, so the logo then keeps its earlier transform.
    if (aboutLogo != nullptr && ! getLogoArea().isEmpty())
        aboutLogo->setTransformToFit (getLogoArea(), juce::RectanglePlacement::centred);
}

void AboutWindow::InfoPane::paint (juce::Graphics& g)
{
    // Taking 18% off the top and the bottom leaves room for the accent bar below the name: of a
    // height of 128 the name gets about 82, with 23 free beneath it.
    if (aboutLogo == nullptr)
        drawWordmark (g, productName, getLogoArea().reduced (0.0f, getLogoArea().getHeight() * 0.18f));
}

void AboutWindow::drawWordmark (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> area)
{
    if (area.isEmpty() || name.isEmpty())
        return;

    // The name is laid out once at size 100 and then scaled as an outline, so that size does not
    // decide how large it appears. The fit keeps its proportions.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (SharedFonts::display (100.0f), name, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    // A name without visible glyphs, such as one of spaces, yields no outline to scale.
    if (path.isEmpty())
        return;

    const auto transform = path.getTransformToScaleToFit (area, true, juce::Justification::centred);
    g.setColour (juce::Colour (0xFFF4F1EA));
    g.fillPath (path, transform);

    // A short accent bar under the name, in the emblem's lit-step colour.
    const auto bounds = path.getBounds().transformedBy (transform);
    // Placed from the scaled outline's bounds, so the bar follows the name's real left edge and
    // width. For an area 82 high it starts about 6.6 below the glyphs and is 4.9 thick, ending
    // within the 23 that paint left free.
    g.setColour (juce::Colour (0xFFF25E0D));
    g.fillRoundedRectangle (bounds.getX(), bounds.getBottom() + area.getHeight() * 0.08f,
                            bounds.getWidth() * 0.25f, juce::jmax (2.0f, area.getHeight() * 0.06f), 2.0f);
}

//==============================================================================
AboutWindow::AboutWindow (BasePlugin& e, const Options& options)
    : engine (e),
      logo (createDrawableFromSvg (logoSvg, (int) std::strlen (logoSvg))),
      infoPane (e, options.aboutLogo),
      credits (options.creditsText),
      creditsShown (options.showCredits)
{
    if (logo != nullptr)
    {
        logo->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*logo);
    }
    setWantsKeyboardFocus (true);
    // The pane itself ignores the mouse but its children receive it, which keeps the button and
    // the link usable; extraInfo is set the same way below.
    infoPane.setInterceptsMouseClicks (false, true);
    infoPane.closeButton.addListener (this);
    infoPane.extraInfo.setInterceptsMouseClicks (false, true);
    buildLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (infoPane);

    // Builds from a branch other than master carry their version details in a yellow-on-black
    // label.
    if (engine.getBranch() != "master")
    {
        buildLabel.setJustificationType (juce::Justification::centredLeft);
        buildLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0xFF000000));
        buildLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFFFFF00));
        buildLabel.setText (engine.getVersionInfoText(), juce::dontSendNotification);
        addAndMakeVisible (buildLabel);
        buildLabel.toFront (false);
    }

    if (creditsShown)
        addAndMakeVisible (credits);
}

AboutWindow::~AboutWindow()
{
    credits.stopTimer();
}

const char* AboutWindow::getLogoSvg() noexcept
{
    // The text has static storage: it stays valid for the whole run and the caller must not free
    // it.
    return logoSvg;
}

juce::String AboutWindow::makeVersionLine (const BasePlugin& engine)
{
    return "Version " + engine.getVersion() + " - " + "Linux" + " " + engine.getArchitecture() + " "
         + engine.getWrapperTypeName() + " ";
}

void AboutWindow::resized()
{
    const int w = getWidth(), h = getHeight();
    // Truncated to whole pixels; a height of 320 gives the emblem 288 and the pane the remaining
    // width.
    const int logoArea = (int) (0.9 * h);

    if (logo != nullptr)
    {
        const float s = 1.1f * (float) h;
        if (s > 0.0f)
        {
            const auto b = logo->getDrawableBounds();
            juce::AffineTransform t;
            // Each axis is scaled on its own so that the drawing's bounds become a square of side
            // s. At a height of 320, s is 352, and a drawing 1000 wide is scaled by 0.352 and
            // shifted by 16. Bounds without width or height would divide by zero, so the transform
            // then stays the identity.
            if (b.getWidth() > 0.0f && b.getHeight() > 0.0f)
            {
                const float sx = s / b.getWidth(), sy = s / b.getHeight();
                t = juce::AffineTransform::scale (sx, sy)
                        .translated ((s - (float) h) / 2.0f - sx * b.getX(), (s - (float) h) / 2.0f - sy * b.getY());
            }
            logo->setTransform (t);
        }

        // Set after the transform, as the position is to hold for the scaled emblem; at a height
        // of 320 the centre is (144, 160).
        logo->setCentrePosition (logoArea / 2, h / 2);
        buildLabel.setSize (juce::roundToInt (s), buildLabel.getHeight());
    }
    else
    {
        buildLabel.setSize (w, buildLabel.getHeight());
    }

    // The calls above choose only the width and pass the old height through; the height is fixed
    // here for both cases.
    buildLabel.setSize (buildLabel.getWidth(), 20);
    infoPane.setBounds (logoArea, 0, w - logoArea, h);

    // The credits end 90 pixels above the bottom, 10 clear of the link and text lines, which begin
    // at h - 80.
    if (creditsShown)
        credits.setBounds (logoArea, 0, w - logoArea, juce::jmax (0, h - 90));

    repaint();
}

void AboutWindow::paint (juce::Graphics& g)
{
    const int id = 0;
    // A colour set on this window wins over the look-and-feel's.
    g.fillAll (isColourSpecified (id) ? findColour (id) : getLookAndFeel().findColour (id));
}

void AboutWindow::buttonClicked (juce::Button* button)
{
    // Hiding leads to visibilityChanged, which also stops the credits.
    if (button == &infoPane.closeButton)
        setVisible (false);
}

bool AboutWindow::keyPressed (const juce::KeyPress& key)
{
    // Returning false leaves other keys to be handled elsewhere; Escape is reported as used.
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;

    setVisible (false);
    return true;
}

void AboutWindow::visibilityChanged()
{
    if (! creditsShown)
        return;

    if (isVisible())
    {
        // Fifty ticks of 50 ms hold the text still for about 2.5 seconds. Delay and position are
        // set before the timer starts, so each showing begins from the same state.
        credits.startDelay = 50;
        credits.restart();
        credits.startTimer (creditsInterval);
    }
    else
    {
        credits.stopTimer();
    }
}
