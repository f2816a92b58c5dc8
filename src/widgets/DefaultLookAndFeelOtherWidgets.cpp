// The default look-and-feel's drawing of the less common JUCE widgets: scroll bars, tabs,
// tooltips, image buttons, document windows, corner resizers and the file browser.

#include "parameters/SharedIdentifiers.h"
#include "widgets/DefaultLookAndFeel.h"
#include "widgets/EmbeddedIcons.h"
#include "widgets/ScaledGUI.h"
#include "widgets/TextButtonWithIcon.h"

#include <cmath>

// ---- Scroll bars ----

void DefaultLookAndFeel::drawScrollbarButton (juce::Graphics& g, juce::ScrollBar& scrollbar, int, int,
                                              int buttonDirection, bool, bool, bool shouldDrawButtonAsDown)
{
    // The direction counts clockwise from up: 0 up, 1 right, 2 down, 3 left. Another value returns
    // before anything is drawn, so the pointer is set whenever fillPath dereferences it.
    const juce::Path* arrow = nullptr;
    switch (buttonDirection)
    {
        case 0: arrow = &upArrow; break;
        case 1: arrow = &rightArrow; break;
        case 2: arrow = &downArrow; break;
        case 3: arrow = &leftArrow; break;
        default: return;
    }

    // Disabled is tested first, so a disabled bar shows the faded thumb colour even if the button
    // is reported as down.
    juce::Colour c;
    if (! scrollbar.isEnabled())
        c = findColour (juce::ScrollBar::thumbColourId).withAlpha (0.5f);
    else if (shouldDrawButtonAsDown)
        c = juce::Colour (0xFF000000);
    else
        c = findColour (juce::ScrollBar::thumbColourId);

    g.setColour (c);
    // The path is filled without a transform, so the arrow must already be laid out in the
    // button's own coordinates.
    g.fillPath (*arrow);
}

void DefaultLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y,
                                        int width, int height, bool isScrollbarVertical,
                                        int thumbStartPosition, int thumbSize, bool, bool isMouseDown)
{
    const auto background = findColour (juce::ScrollBar::backgroundColourId);
    // A fully transparent background skips the fill, leaving whatever is behind the bar visible.
    if (! background.isTransparent())
    {
        g.setColour (background);
        g.fillRect (x, y, width, height);
    }

    // Asked of the scroll bar with inheritance on, so a colour set on the bar or on a parent
    // component wins over the one set on this look-and-feel.
    auto thumb = scrollbar.findColour (juce::ScrollBar::thumbColourId, true);
    if (! scrollbar.isEnabled())
        thumb = thumb.withAlpha (0.5f);
    else if (isMouseDown)
        thumb = juce::Colour (0xFF000000);

    // thumbStartPosition and thumbSize run along the bar, while the fixed inset of 3 on both sides
    // thins the thumb across it. At the default width of 10 the thumb is 10 - 6 = 4 pixels thick.
    const auto area = isScrollbarVertical
                          ? juce::Rectangle<int> (x + 3, thumbStartPosition, width - 6, thumbSize)
                          : juce::Rectangle<int> (thumbStartPosition, y + 3, thumbSize, height - 6);
    fillRoundedRectangle (g, area, 1.5f, thumb);
}

// Keep this above 6: drawScrollbar takes 3 pixels off each side of the thumb, and nothing would be
// left to draw.
int DefaultLookAndFeel::getDefaultScrollbarWidth() { return 10; }

// Changing this does not resize the arrows, because drawScrollbarButton fills them unscaled.
int DefaultLookAndFeel::getScrollbarButtonSize (juce::ScrollBar&) { return 12; }

// ---- Tick and image buttons ----

juce::Path DefaultLookAndFeel::getTickShape (float)
{
    // The requested height is ignored. The path comes back in the units of the SVG path text, so
    // the caller has to scale it to the box it is drawn in.
    return juce::Drawable::parseSVGPath (SharedIdentifiers::checkMarkPath());
}

void DefaultLookAndFeel::drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY,
                                          int imageW, int imageH, const juce::Colour& overlayColour,
                                          float imageOpacity, juce::ImageButton& button)
{
    // JUCE dims a disabled image to 0.3; lift that to a readable 0.42.
    if (! button.isEnabled())
        imageOpacity *= 1.4f;
    // The base class applies its own factor of 0.3 to a disabled button, so the lift has to happen
    // before this call: an opacity of 1.0 goes in as 1.4 and ends at 0.42.
    juce::LookAndFeel_V2::drawImageButton (g, image, imageX, imageY, imageW, imageH, overlayColour,
                                           imageOpacity, button);
}

// ---- File browser ----

const juce::Drawable* DefaultLookAndFeel::getDefaultFolderImage() { return folderIcon.get(); }

// Lends the pointer only. The look-and-feel keeps ownership, so the caller must not delete it or
// use it after the look-and-feel is gone.
const juce::Drawable* DefaultLookAndFeel::getDefaultDocumentFileImage() { return documentIcon.get(); }

void DefaultLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&,
                                             const juce::String& filename, juce::Image* icon,
                                             const juce::String& fileSizeDescription,
                                             const juce::String& fileTimeDescription, bool isDirectory,
                                             bool isItemSelected, int,
                                             juce::DirectoryContentsDisplayComponent& list)
{
    // The display interface is not itself a Component, so the cast finds out whether this list is
    // also one. If it is, its own colours are used; if not, lookUp falls back to the
    // look-and-feel's.
    auto* listComponent = dynamic_cast<juce::Component*> (&list);
    auto lookUp = [&] (int colourId)
    {
        return listComponent != nullptr ? listComponent->findColour (colourId) : findColour (colourId);
    };

    auto font = getRegularFont();

    if (isItemSelected)
    {
        g.setColour (lookUp (juce::DirectoryContentsDisplayComponent::highlightColourId));
        g.fillRect (0, 0, width, height);
    }

    // JUCE draws images at the context's current opacity. Setting an opaque colour here keeps a
    // translucent highlight colour from fading the icon.
    g.setColour (juce::Colour (0xFF000000));
    // The icon column covers x from 2 to 30, and the file name starts at 32. The jmax keeps the
    // height from going negative in rows under 4 pixels high.
    const juce::Rectangle<int> iconArea (2, 2, 28, juce::jmax (0, height - 4));
    const juce::RectanglePlacement placement (juce::RectanglePlacement::centred
                                              | juce::RectanglePlacement::onlyReduceInSize);
    // A valid icon supplied for the file comes first, then the folder or document drawing, and
    // with neither the column stays blank. The placement only shrinks, so small icons keep their
    // size and are centred.
    if (icon != nullptr && icon->isValid())
        g.drawImageWithin (*icon, iconArea.getX(), iconArea.getY(), iconArea.getWidth(), iconArea.getHeight(),
                           placement, false);
    else if (auto* d = isDirectory ? folderIcon.get() : documentIcon.get())
        d->drawWithin (g, iconArea.toFloat(), placement, 1.0f);

    g.setColour (lookUp (juce::DirectoryContentsDisplayComponent::textColourId));
    g.setFont (font.withHeight ((float) height * 0.7f));

    // Directories, and rows up to and including 450 pixels wide, give the name all the space after
    // the icon. Size and time are drawn only for files in wider rows.
    if (width <= 450 || isDirectory)
    {
        g.drawFittedText (filename, 32, 0, width - 32, height, juce::Justification::centredLeft, 1);
        return;
    }

    // Columns start at 70% and 80% of the row. At width 600, sizeX is 420 and dateX is 480, so the
    // name gets 388 pixels, the size 52 and the time 112, the last two ending 8 pixels short of
    // their column's right edge.
    const int sizeX = juce::roundToInt ((float) width * 0.7f);
    const int dateX = juce::roundToInt ((float) width * 0.8f);
    g.drawFittedText (filename, 32, 0, sizeX - 32, height, juce::Justification::centredLeft, 1);

    g.setFont (font.withHeight ((float) height * 0.5f));
    g.setColour (juce::Colour (0xFF555555));
    g.drawFittedText (fileSizeDescription, sizeX, 0, dateX - sizeX - 8, height, juce::Justification::centredRight, 1);
    g.drawFittedText (fileTimeDescription, dateX, 0, width - dateX - 8, height, juce::Justification::centredRight, 1);
}

// The caller takes ownership of the returned button. If the icon cannot be created, the button is
// still returned, just without one.
juce::Button* DefaultLookAndFeel::createFileBrowserGoUpButton()
{
    auto* button = new TextButtonWithIcon();
    if (auto icon = EmbeddedIcons::create (EmbeddedIcons::Id::goUpArrow))
        button->setIcon (*icon);
    button->setWantsKeyboardFocus (false);
    return button;
}

// Works from the right edge inwards: w starts as the browser's width and is cut down by the
// preview, so everything placed afterwards fits in what remains. At 600 by 400 with a preview, the
// preview gets x 400 to 600 and w becomes 396; the path box is then 340 wide, the button starts at
// 346 and the list is 396 by 374.
void DefaultLookAndFeel::layoutFileBrowserComponent (juce::FileBrowserComponent& browser,
                                                     juce::DirectoryContentsDisplayComponent* list,
                                                     juce::FilePreviewComponent* preview,
                                                     juce::ComboBox* currentPathBox, juce::TextEditor*,
                                                     juce::Button* goUpButton)
{
    int w = browser.getWidth();
    const int h = browser.getHeight();

    if (preview != nullptr)
    {
        preview->setBounds (w - w / 3, 0, w / 3, h);
        // Must follow setBounds above, which still needs the full width. The 4 pixels are the gap
        // between list and preview.
        w = w - w / 3 - 4;
    }

    if (currentPathBox != nullptr)
        currentPathBox->setBounds (0, 0, w - 56, 22);
    if (goUpButton != nullptr)
        goUpButton->setBounds (w - 50, 0, 50, 22);
    // Casting a null list gives null, so this one test covers both a missing list and one that is
    // not a component.
    if (auto* listComponent = dynamic_cast<juce::Component*> (list))
        listComponent->setBounds (0, 26, w, h - 26);
}

// ---- Resizers and document windows ----

void DefaultLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    const bool active = isMouseOver || isMouseDragging;
    juce::Path triangle;
    // The right angle sits in the bottom right corner. For a 16 by 16 resizer the points are (4,
    // 13), (13, 4) and (13, 13).
    triangle.addTriangle (4.0f, (float) h - 3.0f, (float) w - 3.0f, 4.0f, (float) w - 3.0f, (float) h - 3.0f);

    g.setColour (active ? juce::Colour (0xFF000000) : juce::Colour (0xFF808080));
    g.strokePath (triangle, juce::PathStrokeType (1.0f));
    // Filling after stroking covers the inner half of the outline, so only its outer half pixel
    // stays visible. When idle both use the same grey and the outline disappears into the fill.
    g.setColour (active ? juce::Colour (0xFFCCFF52) : juce::Colour (0xFF808080));
    g.fillPath (triangle);
}

void DefaultLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                     int titleSpaceX, int, const juce::Image*, bool)
{
    g.setColour (juce::Colour (0xFFCBCBCB));
    g.fillRect (0, 0, w, h);
    // The embedded face, so the bar reads the same on every machine.
    g.setFont (getRegularFont().withHeight ((float) h * 0.65f));
    g.setColour (juce::Colour (0xFF000000));
    // The text may run from titleSpaceX to the right end of the bar and is shortened with an
    // ellipsis there. The window icon passed in is not drawn.
    g.drawText (window.getName(), titleSpaceX, 0, w - titleSpaceX, h, juce::Justification::centredLeft, true);
}

void DefaultLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int, int, int titleBarW,
                                                        int titleBarH, juce::Button*, juce::Button*,
                                                        juce::Button* closeButton, bool)
{
    // Only the close button is moved, and it keeps its size. In a bar 400 wide and 26 high, a 16
    // by 16 button lands at x 383 and y 5 + 3 = 8.
    if (closeButton != nullptr)
        closeButton->setTopLeftPosition (titleBarW - closeButton->getWidth() - 1,
                                         (titleBarH - closeButton->getHeight()) / 2 + 3);
}

// ---- Tooltips ----

float DefaultLookAndFeel::getGuiScale() const
{
    // A scale attached to this instance wins over the shared one, so tooltips can follow the scale
    // of their own interface.
    return instanceScale != nullptr ? instanceScale->getScale() : ScaledGUI::getInstance()->getScale();
}

// Sizes the tooltip that drawTooltip later paints, so the two must keep the same proportions. At
// scale 1 a text 100 pixels wide gives base 20, a font height of 16 and a box of 114 by 24.
juce::Rectangle<int> DefaultLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
{
    const float s = getGuiScale();
    const int base = (int) (20.0f * s);
    const auto font = getRegularFont().withHeight (0.8f * (float) base);
    // Rounded up so that the box is not narrower than the text.
    const int textWidth = (int) std::ceil (font.getStringWidthFloat (tipText));

    const int w = textWidth + (int) (14.0f * s);
    const int h = base + (int) (4.0f * s);

    // Past the middle of the parent area the tooltip opens to the left of the pointer, otherwise
    // to the right. With a parent 800 by 600 at the origin, the pointer at (700, 500) and a 114 by
    // 24 box, x is 576 and y is 488.
    const int x = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2
                      ? screenPos.x - (int) (10.0f * s) - w
                      : screenPos.x + (int) (10.0f * s);
    const int y = screenPos.y > parentArea.getY() + parentArea.getHeight() / 2
                      ? screenPos.y - 2 * (int) (6.0f * s)
                      : screenPos.y + (int) (6.0f * s);

    // Moves the box back inside the parent area, and shrinks it if it is larger than that area.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void DefaultLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const float s = getGuiScale();
    // The fill is inset by one pixel on each side and the outline is drawn over it at full size.
    // The jmax calls keep a tiny window from giving a negative size.
    fillRoundedRectangle (g, { 1, 1, juce::jmax (0, width - 2), juce::jmax (0, height - 2) }, 4.0f * s,
                          findColour (juce::TooltipWindow::backgroundColourId));
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    strokeRoundedRectangle (g, { 0, 0, width, height }, 4.0f * s, s);

    // Subtracting the same truncated margin that getTooltipBounds added recovers its base height,
    // so the text is drawn at the size it was measured: 24 - 4 = 20 gives 16 at scale 1.
    g.setFont (getRegularFont().withHeight (0.8f * (float) (height - (int) (4.0f * s))));
    g.setColour (findColour (juce::TooltipWindow::textColourId));
    g.drawText (text, 0, 0, width, height, juce::Justification::centred, false);
}

// ---- Tabs ----

juce::Font DefaultLookAndFeel::getTabButtonFont (juce::TabBarButton&, float)
{
    // The size is fixed, which is why getTabButtonBestWidth and drawTabButtonText agree on the
    // font although they pass different heights.
    return getRegularFont().withHeight (14.5f);
}

int DefaultLookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    // Padding grows with the depth of the tab bar: a ratio of 0.25 at depth 30 would add 15
    // pixels, shared by both sides because the text is centred.
    return (int) getTabButtonFont (button, (float) tabDepth).getStringWidthFloat (button.getButtonText())
           + (int) (getButtonPaddingRatio() * (float) tabDepth * 2.0f);
}

void DefaultLookAndFeel::createTabButtonShape (juce::TabBarButton& button, juce::Path& path, bool, bool)
{
    const auto area = button.getActiveArea();
    // The four flags round the two top corners and leave the bottom ones square, so the tab stands
    // flat on its lower edge.
    path.addRoundedRectangle (0.0f, 0.0f, (float) area.getWidth(), (float) area.getHeight(), 4.0f, 4.0f,
                              true, true, false, false);
}

void DefaultLookAndFeel::fillTabButtonShape (juce::TabBarButton& button, juce::Graphics& g, const juce::Path& path,
                                             bool, bool)
{
    const auto tabColour = button.getTabBackgroundColour();
    const bool isFront = button.getToggleState();

    g.setColour (isFront ? tabColour : tabColour.darker (0.2f));
    g.fillPath (path);

    // Tabs behind the front one get a one-pixel line along the bottom, drawn after the fill so
    // that it stays visible. The front tab has none and so runs on into the content below.
    if (! isFront)
    {
        const auto area = button.getActiveArea();
        g.setColour (getTheme().colours[0]);
        g.fillRect (area.getX(), area.getHeight() - 1, area.getWidth(), 1);
    }
}

void DefaultLookAndFeel::drawTabButtonText (juce::TabBarButton& button, juce::Graphics& g, bool, bool)
{
    const auto area = button.getTextArea();
    g.setFont (getTabButtonFont (button, (float) area.getHeight()));
    g.setColour (getTheme().colours[0]);
    // Has to come after setColour, which would replace the reduced opacity.
    if (! button.isEnabled())
        g.setOpacity (0.5f);
    g.drawText (button.getButtonText(), area, juce::Justification::centred, false);
}

// Builds the shape first because the fill needs it, and draws the text last so that the fill does
// not cover it.
void DefaultLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver,
                                        bool isMouseDown)
{
    juce::Path shape;
    createTabButtonShape (button, shape, isMouseOver, isMouseDown);
    fillTabButtonShape (button, g, shape, isMouseOver, isMouseDown);
    drawTabButtonText (button, g, isMouseOver, isMouseDown);
}

// ---- Turned off ----

void DefaultLookAndFeel::drawProgressBar (juce::Graphics&, juce::ProgressBar&, int, int, double, const juce::String&) {}

// The empty bodies replace JUCE's own drawing, so level meters and progress bars painted through
// this look-and-feel show nothing.
void DefaultLookAndFeel::drawLevelMeter (juce::Graphics&, int, int, float) {}
