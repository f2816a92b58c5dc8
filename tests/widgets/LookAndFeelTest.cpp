/*
 * Pins down what the look-and-feel classes and their drawing helpers produce: colours, fonts,
 * sizes, layouts and single pixels. Most drawing tests follow one path: make a blank software
 * image, draw into it through a short-lived Graphics, then probe chosen pixels with anyPixel,
 * isDrawn or near. Fixture tests work on a private theme, while the shared-theme and tooltip tests
 * change process-wide state and put it back at the end. Components that were given the
 * look-and-feel are detached again before a test finishes.
 */
#include <gtest/gtest.h>

#include "widgets/DefaultLookAndFeel.h"
#include "widgets/EmbeddedIcons.h"
#include "widgets/ScaledGUI.h"
#include "widgets/TextButtonWithIcon.h"

#include "support/TestHelpers.h"

#include <cmath>

namespace
{
// The image is cleared on creation, so an untouched pixel has alpha 0 and isDrawn can tell it from
// a painted one. The software image type keeps rendering independent of the platform's native
// image format.
juce::Image blankImage (int w, int h, juce::Colour fill = juce::Colour (0x00000000))
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    if (! fill.isTransparent())
    {
        juce::Graphics g (image);
        g.fillAll (fill);
    }
    return image;
}

// The area is clipped to the image first, so it may reach past the edges. An area wholly outside
// becomes empty and gives false, which means an EXPECT_FALSE on such an area would pass without
// looking at a single pixel.
bool anyPixel (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> test)
{
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
                return true;
    return false;
}

// Looks at alpha alone, so opaque black counts as drawn.
bool isDrawn (juce::Colour c) { return c.getAlpha() != 0; }

// Pixels go through premultiplied storage: colours at partial alpha come back within a step or two.
::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    // The differences are taken as signed ints per channel, so a darker result does not wrap
    // around. One channel beyond the tolerance is enough to fail, and the message then shows both
    // colours in full.
    const int d[] = { actual.getAlpha() - expected.getAlpha(), actual.getRed() - expected.getRed(),
                      actual.getGreen() - expected.getGreen(), actual.getBlue() - expected.getBlue() };
    for (int v : d)
        if (std::abs (v) > tolerance)
            return ::testing::AssertionFailure() << actual.toString() << " is not near " << expected.toString();
    return ::testing::AssertionSuccess();
}

// Each test gets a look-and-feel on a theme of its own, so the process-wide theme stays Light.
class LookAndFeelTest : public ::testing::Test
{
protected:
    // The theme has to be declared before the look-and-feel that holds its address: members are
    // built in this order and destroyed in reverse, so the theme outlives its user.
    GlobalGuiTheme theme;
    DefaultLookAndFeel laf { &theme };
};
} // namespace

// ---- Colours from the theme ----

TEST_F (LookAndFeelTest, ColourIdsFollowTheThemeInLightAndDark)
{
    // An entry of 0 or more is an index into the theme's colour table. An entry of -1 means the
    // colour does not come from the table and must equal the fixed value in both themes.
    struct Row { int id; int entry; juce::uint32 fixed; };
    const Row rows[] = {
        { DefaultLookAndFeel::buttonOutlineColourId, 8, 0 },
        { DefaultLookAndFeel::buttonOutlineOnColourId, 8, 0 },
        { WindowComponent::backgroundColourId, 9, 0 },
        { WindowComponent::frameColourId, 10, 0 },
        { DefaultLookAndFeel::activityButtonIconColourId, 5, 0 },
        { DefaultLookAndFeel::editorTextColourId, 0, 0 },
        { DefaultLookAndFeel::editorBackgroundColourId, 12, 0 },
        { DefaultLookAndFeel::editorReadOnlyBackgroundColourId, -1, 0x00000000 },
        { juce::Label::textColourId, 0, 0 },
        { juce::Label::outlineColourId, -1, 0x00000000 },
        { juce::Label::backgroundColourId, -1, 0x00000000 },
        { juce::TextEditor::backgroundColourId, 12, 0 },
        { juce::TextEditor::textColourId, 0, 0 },
        { juce::TextEditor::outlineColourId, 13, 0 },
        { juce::TextEditor::highlightColourId, 4, 0 },
        { juce::TextEditor::highlightedTextColourId, -1, 0xFF000000 },
        { juce::CaretComponent::caretColourId, 0, 0 },
        { juce::ComboBox::backgroundColourId, 12, 0 },
        { juce::ComboBox::outlineColourId, 13, 0 },
        { DefaultLookAndFeel::checkBoxOutlineColourId, 13, 0 },
        { DefaultLookAndFeel::checkBoxFillColourId, 12, 0 },
        { juce::TextButton::buttonColourId, 7, 0 },
        { juce::TextButton::buttonOnColourId, 4, 0 },
        { juce::TextButton::textColourOnId, 5, 0 },
        { juce::TextButton::textColourOffId, 5, 0 },
        { juce::PopupMenu::backgroundColourId, 9, 0 },
        { juce::PopupMenu::highlightedBackgroundColourId, 4, 0 },
        { juce::PopupMenu::textColourId, 0, 0 },
        { DefaultLookAndFeel::textDisplayTextColourId, 0, 0 },
        { juce::ScrollBar::thumbColourId, 15, 0 },
        { juce::TooltipWindow::backgroundColourId, 0, 0 },
        { juce::TooltipWindow::textColourId, 12, 0 },
        { juce::TooltipWindow::outlineColourId, 13, 0 },
    };

    // The third pass returns to light after dark, which catches a colour that is taken over on the
    // first switch but sticks afterwards.
    for (bool dark : { false, true, false })
    {
        if (dark)
            theme.setDarkColours();
        else
            theme.setLightColours();
        // Choosing the colours changes the theme, and this call announces the change. The lookups
        // below go through the look-and-feel, so they show whether the announcement reached it.
        theme.sendThemeChanged();

        const auto* table = dark ? GlobalGuiTheme::darkColours : GlobalGuiTheme::lightColours;
        for (const auto& row : rows)
        {
            const auto expected = row.entry >= 0 ? table[row.entry] : juce::Colour (row.fixed);
            EXPECT_EQ (laf.findColour (row.id).getARGB(), expected.getARGB())
                << "colour id 0x" << juce::String::toHexString (row.id) << (dark ? " dark" : " light");
        }
    }
}

TEST (LookAndFeelSharedTheme, EveryLookAndFeelOnTheSharedThemeFollowsASwitch)
{
    // SharedResourcePointer hands out one common instance for the process. The three
    // look-and-feels below are built without a theme argument and are expected to follow that same
    // instance.
    juce::SharedResourcePointer<GlobalGuiTheme> shared;
    DefaultLookAndFeel a, b;
    ContentBrowserLAF c;

    shared->setDarkColours();
    shared->sendThemeChanged();
    // The casts give the list a single element type. Without them the differing pointer types
    // would keep the compiler from deducing what the braces hold.
    for (auto* lf : { (DefaultLookAndFeel*) &a, (DefaultLookAndFeel*) &b, (DefaultLookAndFeel*) &c })
        EXPECT_EQ (lf->findColour (juce::Label::textColourId), GlobalGuiTheme::darkColours[0]);

    // Besides testing the way back, this leaves the shared theme on light for whatever runs next
    // in the process.
    shared->setLightColours();
    shared->sendThemeChanged();
    for (auto* lf : { (DefaultLookAndFeel*) &a, (DefaultLookAndFeel*) &b, (DefaultLookAndFeel*) &c })
        EXPECT_EQ (lf->findColour (juce::Label::textColourId), GlobalGuiTheme::lightColours[0]);
}

TEST_F (LookAndFeelTest, MovingToAnotherThemeStopsFollowingTheOldOne)
{
    GlobalGuiTheme other;
    other.setDarkColours();
    // No sendThemeChanged follows, so setTheme itself has to take over the new theme's colours.
    laf.setTheme (&other);
    EXPECT_EQ (laf.findColour (juce::Label::textColourId), GlobalGuiTheme::darkColours[0]);

    // The old theme switching no longer reaches this look-and-feel.
    theme.setLightColours();
    theme.sendThemeChanged();
    EXPECT_EQ (laf.findColour (juce::Label::textColourId), GlobalGuiTheme::darkColours[0]);
}

TEST_F (LookAndFeelTest, FixedDefaultColours)
{
    struct Row { int id; juce::uint32 argb; };
    // These expectations are literal ARGB values and not theme indices, so editing the theme
    // tables does not move them. A change to one of these defaults has to be repeated here.
    const Row rows[] = {
        { juce::DirectoryContentsDisplayComponent::textColourId, 0xFF000000 },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, 0xFFEB6E2A },
        { DefaultLookAndFeel::frameBackgroundColourId, 0x00000000 },
        { DefaultLookAndFeel::frameBorderColourId, 0xFF000000 },
        { DefaultLookAndFeel::frameTextColourId, 0xFFFFFFFF },
        { juce::DrawableButton::backgroundColourId, 0xFFF0F0F0 },
        { juce::DrawableButton::backgroundOnColourId, 0xFFF0F0F0 },
        { juce::DrawableButton::textColourId, 0xFF000000 },
        { DefaultLookAndFeel::pickerSelectionColourId, 0xFFFF8000 },
        { juce::Slider::rotarySliderOutlineColourId, 0xFF000000 },
        { juce::Slider::rotarySliderFillColourId, 0xFF808080 },
    };
    for (const auto& row : rows)
        EXPECT_EQ (laf.findColour (row.id).getARGB(), row.argb) << juce::String::toHexString (row.id);
}

// ---- Fonts ----

TEST_F (LookAndFeelTest, FontsAreTheEmbeddedFacesAtTheirHeights)
{
    juce::TextButton button;
    juce::Label label;
    DialogButtonLF dialogButtons { &theme };
    DialogLabelLF dialogLabels { &theme };
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel (&laf);
    bar.addTab ("One", juce::Colours::grey, 0);
    auto* tab = bar.getTabButton (0);
    // A fatal check, because the tab is dereferenced when the table below is built.
    ASSERT_NE (tab, nullptr);

    // The heights passed in do not show up in the results: a tab depth of 40 and a dialog button
    // height of 60 both give 14.5.
    struct Row { const char* what; juce::Font font; const char* style; float height; };
    const Row rows[] = {
        { "regular", laf.getRegularFont(), "Book", 14.0f },
        { "bold", laf.getBoldFont(), "Bold", 14.0f },
        { "text", laf.getTextFont(), "Book", 14.0f },
        { "window title", laf.getWindowTitleFont(), "Bold", 15.0f },
        { "popup menu", laf.getPopupMenuFont(), "Book", 16.0f },
        { "tab", laf.getTabButtonFont (*tab, 40.0f), "Book", 14.5f },
        { "dialog button", dialogButtons.getTextButtonFont (button, 60), "Book", 14.5f },
        { "dialog label", dialogLabels.getLabelFont (label), "Book", 14.0f },
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ (row.font.getTypefaceName(), "DejaVu Sans") << row.what;
        EXPECT_EQ (row.font.getTypefaceStyle(), row.style) << row.what;
        EXPECT_FLOAT_EQ (row.font.getHeight(), row.height) << row.what;
        // Comparing names would not be enough, since an installed system font could carry the same
        // name and style. Identical typeface pointers prove that the font uses the shared embedded
        // object.
        EXPECT_EQ (row.font.getTypefacePtr().get(),
                   juce::String (row.style) == "Bold" ? SharedFonts::getBoldTypeface().get()
                                                      : SharedFonts::getRegularTypeface().get())
            << row.what << ": an embedded face, not a system one";
    }

    const auto display = laf.getDisplayFont();
    EXPECT_EQ (display.getTypefacePtr().get(), SharedFonts::getDisplayTypeface().get());
    // The name check guards against the display face silently being the same family as the text
    // faces.
    EXPECT_NE (display.getTypefaceName(), "DejaVu Sans");
    // JUCE expects that no component still refers to a look-and-feel when that is destroyed, so
    // the tests clear the link once they are done with it.
    bar.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, FontsWithoutAFaceResolveToTheEmbeddedFaces)
{
    struct Row { juce::Font font; juce::Typeface::Ptr expected; };
    // An unknown or generic family name falls back by style: plain gives the regular face and bold
    // gives the bold one. The display face is the exception, as it can be reached through its own
    // name.
    const Row rows[] = {
        { juce::Font ("Some Face That Is Not Here", 12.0f, juce::Font::plain), SharedFonts::getRegularTypeface() },
        { juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::bold), SharedFonts::getBoldTypeface() },
        { juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain), SharedFonts::getRegularTypeface() },
        { juce::Font (SharedFonts::getDisplayTypeface()->getName(), 12.0f, juce::Font::plain), SharedFonts::getDisplayTypeface() },
    };
    for (const auto& row : rows)
        EXPECT_EQ (laf.getTypefaceForFont (row.font).get(), row.expected.get()) << row.font.getTypefaceName();

    // A bold label font stays on the embedded faces.
    auto styled = SharedFonts::withStyle (20.0f, juce::Font::bold | juce::Font::underlined);
    EXPECT_EQ (styled.getTypefacePtr().get(), SharedFonts::getBoldTypeface().get());
    EXPECT_TRUE (styled.isUnderlined());
    EXPECT_FLOAT_EQ (styled.getHeight(), 20.0f);
}

TEST_F (LookAndFeelTest, TextButtonFontDependsOnTheOutline)
{
    struct Row { int height; bool outline; float expected; };
    // The font is 0.8 of the height, after an outline has taken one pixel from top and bottom.
    // Height 20 gives 0.8 * 20 = 16 without and 0.8 * 18 = 14.4 with an outline. At height 2 the
    // outline leaves nothing, and the result is 0.1 instead of zero.
    const Row rows[] = {
        { 20, false, 16.0f }, { 20, true, 14.4f }, { 30, false, 24.0f }, { 30, true, 22.4f }, { 2, true, 0.1f },
    };
    for (const auto& row : rows)
    {
        juce::TextButton button ("b");
        button.setLookAndFeel (&laf);
        // The theme supplies a visible outline colour by default, so the rows without an outline
        // have to make it transparent, while the others need no setup.
        if (! row.outline)
            button.setColour (DefaultLookAndFeel::buttonOutlineColourId, juce::Colour (0x00000000));
        // The on-state outline colour is not consulted.
        button.setColour (DefaultLookAndFeel::buttonOutlineOnColourId, juce::Colour (0x00000000));
        EXPECT_NEAR (laf.getTextButtonFont (button, row.height).getHeight(), row.expected, 1.0e-4f)
            << row.height << (row.outline ? " with outline" : " without outline");
        button.setLookAndFeel (nullptr);
    }

    juce::TextButton button ("Hello");
    button.setLookAndFeel (&laf);
    const auto font = laf.getTextButtonFont (button, 24);
    // The text width is rounded up before the button height is added as padding, so a fractional
    // width does not cut off the last glyph.
    EXPECT_EQ (laf.getTextButtonWidthToFitText (button, 24),
               (int) std::ceil (font.getStringWidthFloat ("Hello")) + 24);
    button.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, LabelFontHeightFromHeightBorderAndOutline)
{
    struct Row { int height; bool outline; juce::BorderSize<int> border; float expected; };
    // The height lost is the larger of two amounts, not their sum: the top and bottom border
    // together, or 2 for a visible outline. With border 3 + 2 and an outline, 20 - 5 = 15 and 0.8
    // * 15 = 12. Left and right borders of 5 have no effect.
    const Row rows[] = {
        { 20, false, juce::BorderSize<int> (0), 16.0f },
        { 20, true, juce::BorderSize<int> (0), 14.4f },
        { 20, true, juce::BorderSize<int> (1, 5, 0, 5), 14.4f },   // 2 > 1 + 0
        { 20, false, juce::BorderSize<int> (3, 0, 2, 0), 12.0f },  // 5 > 0
        { 20, true, juce::BorderSize<int> (3, 0, 2, 0), 12.0f },   // 5 > 2
    };
    for (const auto& row : rows)
    {
        juce::Label label;
        label.setLookAndFeel (&laf);
        label.setSize (100, row.height);
        label.setBorderSize (row.border);
        // The label outline is transparent by default, so here the outlined rows are the ones that
        // need a colour, the opposite of the text button test.
        if (row.outline)
            label.setColour (juce::Label::outlineColourId, juce::Colours::red);
        EXPECT_NEAR (laf.getLabelFont (label).getHeight(), row.expected, 1.0e-4f);
        label.setLookAndFeel (nullptr);
    }
}

// ---- Popup menus ----

TEST_F (LookAndFeelTest, IdealPopupMenuItemSizes)
{
    const auto text = juce::String ("Reload");
    // Text widths are measured with the same font the method should pick, since they depend on the
    // typeface. Only the padding and the heights are literal.
    const auto width16 = std::ceil (laf.getPopupMenuFont().getStringWidthFloat (text));
    const auto width18 = std::ceil (laf.getPopupMenuFont().withHeight (18.0f / 1.3f).getStringWidthFloat (text));
    const auto width30 = std::ceil (laf.getPopupMenuFont().getStringWidthFloat (text));

    struct Row { bool separator; int standard; int width; int height; };
    // Padding is 2.5 times the item height: 60 for 24, 45 for 18 and 75 for 30. A standard height
    // of 0 means that none is given, and the item then takes 24. Separators have a fixed width of
    // 50 and take half the standard height, 15 for 30, or 11 when there is none.
    const Row rows[] = {
        { true, 0, 50, 11 },
        { true, 30, 50, 15 },
        { false, 0, (int) (width16 + 60.0f), 24 },
        { false, 18, (int) (width18 + 45.0f), 18 },   // font shrinks to 18 / 1.3
        { false, 30, (int) (width30 + 75.0f), 30 },   // 16 fits into 30 / 1.3
    };
    for (const auto& row : rows)
    {
        // Starting from -1 exposes an output that the method leaves unset, as -1 matches no row.
        int w = -1, h = -1;
        laf.getIdealPopupMenuItemSize (text, row.separator, row.standard, w, h);
        EXPECT_EQ (w, row.width) << row.separator << " " << row.standard;
        EXPECT_EQ (h, row.height) << row.separator << " " << row.standard;
    }
}

TEST_F (LookAndFeelTest, PopupMenuBackgroundKeepsAOnePixelBlackFrameAndSeparatorsSitFiveDown)
{
    auto image = blankImage (40, 30);
    {
        juce::Graphics g (image);
        laf.drawPopupMenuBackground (g, 40, 30);
    }
    EXPECT_EQ (image.getPixelAt (0, 10).getARGB(), 0xFF000000u);
    // Column 1 already shows the background, so the frame is exactly one pixel wide on the left.
    // The pixel in row 29 checks that it also runs along the bottom edge.
    EXPECT_EQ (image.getPixelAt (1, 10), theme.colours[9]);
    EXPECT_EQ (image.getPixelAt (20, 29).getARGB(), 0xFF000000u);

    auto sep = blankImage (40, 11);
    {
        juce::Graphics g (sep);
        laf.drawPopupMenuItem (g, { 0, 0, 40, 11 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }
    // The line is one row high and keeps 5 pixels free at both ends. In a 40 wide item it covers
    // columns 5 to 34, so the probes sit on either side of each end.
    EXPECT_EQ (sep.getPixelAt (20, 5), theme.colours[3]);
    EXPECT_FALSE (isDrawn (sep.getPixelAt (20, 4)));
    EXPECT_FALSE (isDrawn (sep.getPixelAt (4, 5)));
    EXPECT_TRUE (isDrawn (sep.getPixelAt (5, 5)));
    EXPECT_TRUE (isDrawn (sep.getPixelAt (34, 5)));
    EXPECT_FALSE (isDrawn (sep.getPixelAt (35, 5)));
}

// ---- Buttons ----

TEST_F (LookAndFeelTest, ButtonBackgroundTakesTheStateAlphaAndDarkensWhenDown)
{
    const juce::Colour base (0xFF4080C0);
    struct Row { juce::Colour background; bool enabled; bool down; juce::uint8 alpha; juce::Colour rgb; bool filled; };
    // The state alpha replaces the colour's own alpha instead of scaling it: 0x40 becomes 255 when
    // enabled, and a disabled button gets 128. A fully transparent background is the exception and
    // stays empty, because otherwise it would turn into a solid fill.
    const Row rows[] = {
        { base.withAlpha ((juce::uint8) 0x40), true, false, 255, base, true },
        { base, true, true, 255, base.darker (0.15f), true },
        { base, true, false, 255, base, true },   // hovering changes nothing
        { base, false, false, 128, base, true },
        { base.withAlpha ((juce::uint8) 0), true, false, 0, base, false },
        { base.withAlpha ((juce::uint8) 0), false, false, 0, base, false },
    };
    for (const auto& row : rows)
    {
        juce::Component parent;
        juce::TextButton button ("b");
        parent.addAndMakeVisible (button);
        button.setLookAndFeel (&laf);
        button.setSize (60, 24);
        button.setColour (DefaultLookAndFeel::buttonOutlineColourId, juce::Colours::red);
        // Disabling the parent leaves the button's own flag alone. JUCE's isEnabled also asks the
        // parents, so the drawing code must use that and not a flag of its own.
        parent.setEnabled (row.enabled);   // the state alpha follows the parents too

        auto image = blankImage (60, 24);
        {
            juce::Graphics g (image);
            // The highlighted argument is true for all rows, so the plain base colour in the
            // enabled, unpressed rows shows that hovering has no effect.
            laf.drawButtonBackground (g, button, row.background, true, row.down);
        }
        const auto centre = image.getPixelAt (30, 12);
        if (row.filled)
            EXPECT_TRUE (near (centre, row.rgb.withAlpha (row.alpha)));
        else
            EXPECT_FALSE (isDrawn (centre));

        // The outline is always drawn, one pixel inside the bounds.
        if (! row.filled)
        {
            EXPECT_TRUE (near (image.getPixelAt (0, 12), juce::Colours::red.withAlpha ((juce::uint8) (row.enabled ? 255 : 128))));
            EXPECT_FALSE (isDrawn (image.getPixelAt (1, 12)));
        }
        button.setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeelTest, DisabledToggleButtonDrawsAtHalfAlpha)
{
    // Theme colours with their own alpha: the state alpha replaces it.
    theme.colours[3] = juce::Colour (0x40FF0000);
    theme.colours[12] = juce::Colour (0x2000FF00);
    theme.colours[0] = juce::Colour (0x100000FF);

    for (bool enabled : { true, false })
    {
        juce::ToggleButton button;
        button.setLookAndFeel (&laf);
        button.setSize (100, 20);
        button.setToggleState (true, juce::dontSendNotification);
        button.setEnabled (enabled);

        auto image = blankImage (100, 20);
        {
            juce::Graphics g (image);
            laf.drawToggleButton (g, button, false, false);
        }
        // Box: s = 16, x = 10, y = 2; dot in its middle, fill between dot and ring.
        const auto dot = image.getPixelAt (18, 10);
        const auto fill = image.getPixelAt (12, 10);
        // Each layer at 128 when disabled: the dot over the fill composes to 192.
        EXPECT_EQ (dot.getAlpha(), enabled ? 255 : 192);
        // The dot is blue and the fill green. At half alpha some green shines through, so the test
        // compares the two channels and does not expect a pure colour.
        EXPECT_GT (dot.getBlue(), dot.getGreen());
        EXPECT_TRUE (near (fill, juce::Colour (0xFF00FF00).withAlpha ((juce::uint8) (enabled ? 255 : 128))));
        EXPECT_FALSE (isDrawn (image.getPixelAt (5, 10)));
        button.setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeelTest, ButtonTextColourByToggleAndEnablement)
{
    juce::TextButton button ("b");
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xFF112233));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0x80445566));

    struct Row { bool on; bool enabled; juce::uint32 expected; };
    // Disabling sets the alpha to 0x80 and does not multiply it. The last row shows this: a colour
    // already at 0x80 stays there, where halving would have given 0x40.
    const Row rows[] = {
        { false, true, 0xFF112233 }, { true, true, 0x80445566 },
        { false, false, 0x80112233 }, { true, false, 0x80445566 },
    };
    for (const auto& row : rows)
    {
        button.setToggleState (row.on, juce::dontSendNotification);
        button.setEnabled (row.enabled);
        EXPECT_EQ (getButtonTextColour (button).getARGB(), row.expected);
    }
}

TEST (LookAndFeelHelpers, AccentButtonColours)
{
    GlobalGuiTheme theme;
    theme.setDarkColours();
    juce::TextButton button;
    // The helper gets the theme as an argument and sets colours on the button itself, so neither a
    // look-and-feel nor a change message is needed. Both toggle states get white text.
    setAccentButtonColours (button, theme);
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), GlobalGuiTheme::darkColours[6]);
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId).getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId).getARGB(), 0xFFFFFFFFu);
}

// ---- Labels and text editors ----

TEST_F (LookAndFeelTest, LabelBeingEditedDrawsOnlyBackgroundAndOutline)
{
    for (bool editing : { false, true })
    {
        juce::Label label ({}, "MMMMMMMM");
        label.setLookAndFeel (&laf);
        label.setSize (120, 30);
        // Text and outline have strong, different colours, so a probe can tell which of the two
        // was painted.
        label.setColour (juce::Label::textColourId, juce::Colour (0xFF0000FF));
        label.setColour (juce::Label::outlineColourId, juce::Colour (0xFFFF0000));
        label.setEditable (true);
        if (editing)
            label.showEditor();
        // Fatal, because showEditor may fail to open an editor, and the drawing checks would then
        // test the wrong state.
        ASSERT_EQ (label.isBeingEdited(), editing);

        auto image = blankImage (120, 30);
        {
            juce::Graphics g (image);
            laf.drawLabel (g, label);
        }
        // The area starts two pixels in to keep clear of the outline. Blue found there can only be
        // the label's text, which has to vanish while the editor shows its own copy.
        EXPECT_EQ (anyPixel (image, { 2, 2, 116, 26 }, [] (juce::Colour c) { return c.getBlue() > 128; }), ! editing);
        EXPECT_EQ (image.getPixelAt (0, 15).getRed(), 255);
        // Closes the editor and discards its contents before the label loses its look-and-feel.
        // For the pass without an editor there is nothing to close.
        label.hideEditor (true);
        label.setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeelTest, TextEditorBackgroundAndOutlineSkipTransparentColours)
{
    struct Row { juce::Colour background; juce::Colour outline; bool enabled; };
    // The rows cover both colours visible, no background, and no outline. The first background has
    // alpha 0x80 and is still expected at 255, since the enabled state sets the alpha, as it does
    // for buttons.
    const Row rows[] = {
        { juce::Colour (0x80FFFFFF), juce::Colour (0xFF0000FF), true },
        { juce::Colour (0x00FFFFFF), juce::Colour (0xFF0000FF), true },
        { juce::Colour (0xFFFFFFFF), juce::Colour (0x000000FF), false },
    };
    for (const auto& row : rows)
    {
        juce::TextEditor editor;
        editor.setSize (80, 24);
        editor.setColour (juce::TextEditor::backgroundColourId, row.background);
        editor.setColour (juce::TextEditor::outlineColourId, row.outline);
        editor.setEnabled (row.enabled);

        auto image = blankImage (80, 24);
        {
            juce::Graphics g (image);
            laf.fillTextEditorBackground (g, 10, 10, editor);   // the editor's own size counts
            laf.drawTextEditorOutline (g, 10, 10, editor);
        }
        const juce::uint8 alpha = row.enabled ? 255 : 128;
        // Column 70 lies far outside the 10 by 10 passed in, so paint found here proves that the
        // editor's own width was used.
        const auto centre = image.getPixelAt (70, 12);
        EXPECT_EQ (centre.getAlpha(), row.background.isTransparent() ? 0 : alpha);
        const auto edge = image.getPixelAt (0, 12);
        if (row.outline.isTransparent())
            EXPECT_TRUE (near (edge, row.background.withAlpha (alpha)));   // the background shows through
        else
            EXPECT_EQ (edge, row.outline.withAlpha (alpha));
    }
}

TEST_F (LookAndFeelTest, ComboBoxTextAndArrowPlacement)
{
    juce::ComboBox box;
    box.setLookAndFeel (&laf);
    box.setSize (200, 30);
    juce::Label label;
    laf.positionComboBoxText (box, label);
    // The order is top, left, bottom, right. The 36 on the right ends the text at 200 - 36 = 164,
    // well before the arrow, which starts at 177.
    EXPECT_EQ (label.getBorderSize(), juce::BorderSize<int> (3, 6, 2, 36));
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (0, 0, 200, 30));

    // White makes the dark arrow stand out whatever the theme's own background colour is.
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::white);
    auto image = blankImage (200, 30);
    {
        juce::Graphics g (image);
        laf.drawComboBox (g, 200, 30, false, 0, 0, 0, 0, box);
    }
    // The arrow fills a square of side 16 at the right end, nothing of it left of that.
    auto dark = [] (juce::Colour c) { return c.getAlpha() == 255 && c.getBrightness() < 0.2f; };
    // The square leaves 7 pixels free above, below and to the right: (30 - 16) / 2 = 7 and 200 -
    // 16 - 7 = 177.
    EXPECT_TRUE (anyPixel (image, { 177, 7, 16, 16 }, dark));
    EXPECT_FALSE (anyPixel (image, { 10, 5, 160, 20 }, dark));
    box.setLookAndFeel (nullptr);
}

// ---- Helpers ----

TEST (LookAndFeelHelpers, SvgLoaderAcceptsOnlySvgDocuments)
{
    struct Row { juce::String text; bool valid; };
    // The root tag is matched without regard to case. Other root elements, plain text, truncated
    // markup and empty input are refused, and so is a document with a DOCTYPE that declares
    // entities, even though its root is svg.
    const Row rows[] = {
        { "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><path d=\"M0 0 H10 V10 Z\"/></svg>", true },
        { "<SVG viewBox=\"0 0 10 10\"><path d=\"M0 0 H10 V10 Z\"/></SVG>", true },
        { "<html><body/></html>", false },
        { "this is not xml at all", false },
        { "<svg><path d=\"M0 0 H10\"></svg", false },
        { "<!DOCTYPE svg [<!ENTITY a \"aaaa\">]><svg>&a;</svg>", false },
        { "", false },
    };
    for (const auto& row : rows)
    {
        // The string has to stay in a variable, because the pointer passed on the next line refers
        // to its bytes.
        const auto utf8 = row.text.toStdString();
        EXPECT_EQ (createDrawableFromSvg (utf8.c_str(), (int) utf8.size()) != nullptr, row.valid) << row.text;
    }
    // Bad arguments give a null result: a null pointer even when the length is positive, and a
    // negative length even when the text is valid.
    EXPECT_EQ (createDrawableFromSvg (nullptr, 10), nullptr);
    const char* svg = "<svg/>";
    EXPECT_EQ (createDrawableFromSvg (svg, -1), nullptr);
    // Only the given number of bytes is read.
    EXPECT_EQ (createDrawableFromSvg ("<svg/>trailing garbage", 6) != nullptr, true);
}

TEST (LookAndFeelHelpers, EveryEmbeddedIconParsesAndDrawsInBlackOnly)
{
    using Id = EmbeddedIcons::Id;
    for (auto id : { Id::folder, Id::document, Id::comboArrow, Id::closeCross, Id::goUpArrow, Id::triangleLeft,
                     Id::triangleRight, Id::enumDisplayPlaceholder, Id::imgAnimPlaceholder,
                     Id::imgButtonPlaceholder, Id::imgKnobPlaceholder, Id::imgMixerPlaceholder,
                     Id::imgSliderPlaceholder, Id::imgSwitchPlaceholder, Id::includePlaceholder })
    {
        auto icon = EmbeddedIcons::create (id);
        // Fatal, as the icon is dereferenced right after. The id is printed as a number since the
        // loop gives no other hint of which icon failed.
        ASSERT_NE (icon, nullptr) << (int) id;

        auto image = blankImage (64, 64);
        {
            juce::Graphics g (image);
            icon->drawWithin (g, { 0.0f, 0.0f, 64.0f, 64.0f }, juce::RectanglePlacement::centred, 1.0f);
        }
        // At least one fully opaque pixel is required, so an icon that parses but paints nothing,
        // or only a faint edge, fails here.
        EXPECT_TRUE (anyPixel (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() == 255; }))
            << (int) id;
        // Black can be compared exactly even on smoothed edges: its channels stay 0 at any alpha,
        // so premultiplied storage adds no rounding error.
        EXPECT_FALSE (anyPixel (image, image.getBounds(),
                                [] (juce::Colour c) { return c.getAlpha() > 0 && (c.getRed() | c.getGreen() | c.getBlue()) != 0; }))
            << (int) id << " has a colour other than black";

        // Recolouring black recolours the whole icon.
        icon->replaceColour (juce::Colours::black, juce::Colours::red);
        // A fresh image is needed, because black left over from the first drawing could show under
        // the red one's smoothed edges.
        auto red = blankImage (64, 64);
        {
            juce::Graphics g (red);
            icon->drawWithin (g, { 0.0f, 0.0f, 64.0f, 64.0f }, juce::RectanglePlacement::centred, 1.0f);
        }
        // A drawn pixel without any red is black that was not replaced, for example a shape whose
        // fill is not exactly the colour being searched for.
        EXPECT_FALSE (anyPixel (red, red.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 0 && c.getRed() == 0; }))
            << (int) id;
    }
}

TEST (LookAndFeelHelpers, TagShapesRoundTheirCorners)
{
    // Corners: top left, top right, bottom left, bottom right; true when rounded (pixel empty).
    struct Row { int code; bool tl, tr, bl, br; };
    // Code 1 rounds the left corners, 2 the right ones and 16 the bottom ones. Codes 0 and 4 both
    // round the top.
    const Row rows[] = {
        { 1, true, false, true, false },
        { 2, false, true, false, true },
        { 16, false, false, true, true },
        { 0, true, true, false, false },
        { 4, true, true, false, false },
    };
    for (const auto& row : rows)
    {
        auto image = blankImage (40, 20);
        {
            juce::Graphics g (image);
            fillTagShape (g, { 0.0f, 0.0f, 40.0f, 20.0f }, row.code, juce::Colours::black);
        }
        EXPECT_EQ (! isDrawn (image.getPixelAt (0, 0)), row.tl) << row.code;
        EXPECT_EQ (! isDrawn (image.getPixelAt (39, 0)), row.tr) << row.code;
        EXPECT_EQ (! isDrawn (image.getPixelAt (0, 19)), row.bl) << row.code;
        EXPECT_EQ (! isDrawn (image.getPixelAt (39, 19)), row.br) << row.code;
        // An empty image would pass as rounded at each corner, so the middle has to be checked as
        // well.
        EXPECT_TRUE (isDrawn (image.getPixelAt (20, 10)));
    }
}

TEST (LookAndFeelHelpers, StrokedRoundedRectangleLiesInsideItsArea)
{
    // Odd widths matter here. A line is centred on its path, so for a thickness of 1 the path has
    // to run half a pixel inside the area to fill column 5 completely.
    for (float thickness : { 1.0f, 2.0f, 3.0f })
    {
        auto image = blankImage (40, 30);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::black);
            strokeRoundedRectangle (g, { 5, 5, 30, 20 }, 4.0f, thickness);
        }
        // The area covers columns 5 to 34 and rows 5 to 24. These four strips surround it, and
        // paint in one of them means that the stroke spills over the edge.
        EXPECT_FALSE (anyPixel (image, { 0, 0, 40, 5 }, isDrawn)) << thickness;
        EXPECT_FALSE (anyPixel (image, { 0, 25, 40, 5 }, isDrawn)) << thickness;
        EXPECT_FALSE (anyPixel (image, { 0, 0, 5, 30 }, isDrawn)) << thickness;
        EXPECT_FALSE (anyPixel (image, { 35, 0, 5, 30 }, isDrawn)) << thickness;
        const int t = (int) thickness;
        // Row 15 is clear of the rounded corners. With thickness 3, column 7 must be fully opaque
        // and column 8 empty, so the stroke is neither blurred nor too wide.
        EXPECT_EQ (image.getPixelAt (5 + t - 1, 15).getAlpha(), 255) << thickness;
        EXPECT_FALSE (isDrawn (image.getPixelAt (5 + t, 15))) << thickness;
    }
}

// ---- Sliders ----

TEST (DefaultSliderLAFTest, ThumbRectangles)
{
    using S = juce::Slider;
    using Rects = std::vector<juce::Rectangle<int>>;
    struct Row { S::SliderStyle style; float pos, minPos, maxPos; Rects expected; };
    // A single thumb is centred: 50 - 4 = 46 for a width of 8. With two values the lower thumb
    // covers columns 13 to 20 and so ends at its position 20, while the upper one starts at its
    // position 70. Vertical sliders get no rectangle.
    const Row rows[] = {
        { S::LinearHorizontal, 50.0f, 0.0f, 0.0f, Rects { { 46, 2, 8, 20 } } },
        { S::LinearHorizontal, 50.9f, 0.0f, 0.0f, Rects { { 46, 2, 8, 20 } } },   // truncated
        { S::TwoValueHorizontal, 0.0f, 20.0f, 70.0f, Rects { { 13, 2, 8, 20 }, { 70, 2, 8, 20 } } },
        { S::LinearVertical, 50.0f, 0.0f, 0.0f, Rects {} },
    };
    for (const auto& row : rows)
    {
        const auto thumbs = DefaultSliderLAF::getThumbRectangles (2, 20, row.pos, row.minPos, row.maxPos, row.style, 10);
        // The result is copied into a vector so that the whole list is compared, including its
        // length. An extra or a missing thumb fails too.
        EXPECT_EQ (Rects (thumbs.begin(), thumbs.end()), row.expected) << (int) row.style;
    }

    // A smaller radius makes a narrower thumb; a larger one is capped at 8.
    EXPECT_EQ (DefaultSliderLAF::getThumbRectangles (0, 10, 50.0f, 0, 0, S::LinearHorizontal, 4)[0],
               juce::Rectangle<int> (48, 0, 4, 10));
    EXPECT_EQ (DefaultSliderLAF::getThumbRectangles (0, 10, 50.0f, 0, 0, S::LinearHorizontal, 30)[0],
               juce::Rectangle<int> (46, 0, 8, 10));
}

TEST (DefaultSliderLAFTest, TrackIsASixPixelBarAndTextBoxIsBoldOnlyForBars)
{
    DefaultSliderLAF laf;
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::TextBoxBelow);
    // This radius is larger than the thumb that gets drawn, whose width is capped at 8 as the
    // previous test shows. The two numbers do not have to agree.
    EXPECT_EQ (laf.getSliderThumbRadius (slider), 10);

    auto image = blankImage (100, 41);
    {
        juce::Graphics g (image);
        // The bar lies horizontally and spans the full width, although the style passed in is
        // vertical. The y offset of 1 makes sure that the position is worked out from y and not
        // from the height alone.
        laf.drawLinearSliderBackground (g, 0, 1, 100, 40, 0, 0, 0, juce::Slider::LinearVertical, slider);
    }
    // y + height / 2 - 3 = 18, six rows.
    EXPECT_FALSE (isDrawn (image.getPixelAt (50, 17)));
    EXPECT_EQ (image.getPixelAt (0, 18).getARGB(), 0xFF808080u);
    EXPECT_EQ (image.getPixelAt (99, 23).getARGB(), 0xFF808080u);
    EXPECT_FALSE (isDrawn (image.getPixelAt (50, 24)));

    struct Row { juce::Slider::SliderStyle style; bool bold; };
    const Row rows[] = { { juce::Slider::LinearBar, true }, { juce::Slider::Rotary, false },
                         { juce::Slider::LinearHorizontal, false } };
    for (const auto& row : rows)
    {
        juce::Slider s (row.style, juce::Slider::TextBoxBelow);
        // createSliderTextBox gives the new label to its caller, so the pointer takes ownership
        // here.
        std::unique_ptr<juce::Label> box (laf.createSliderTextBox (s));
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getFont().isBold(), row.bold) << (int) row.style;
    }
}

TEST (DefaultSliderLAFTest, ThumbIsDrawnInTheButtonColour)
{
    DefaultSliderLAF laf;
    // The colour is set on the look-and-feel and a conflicting one on the slider, so a lookup
    // through the slider would show up as red.
    laf.setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF3060C0));
    juce::Slider slider;
    slider.setColour (juce::TextButton::buttonColourId, juce::Colours::red);   // not the slider's
    auto image = blankImage (100, 20);
    {
        juce::Graphics g (image);
        laf.drawLinearSliderThumb (g, 0, 0, 100, 20, 50.0f, 0, 0, juce::Slider::LinearHorizontal, slider);
    }
    const auto middle = image.getPixelAt (50, 10);
    // Comparing channels leaves room for shading on the thumb while still telling the blue from
    // the slider's red.
    EXPECT_GT (middle.getBlue(), middle.getRed());
    // The thumb covers columns 46 to 53. Columns 44 and 55 must be empty, and the columns directly
    // beside the thumb are left unchecked.
    EXPECT_FALSE (isDrawn (image.getPixelAt (44, 10)));
    EXPECT_FALSE (isDrawn (image.getPixelAt (55, 10)));
}

// ---- Other widgets ----

TEST_F (LookAndFeelTest, ArrowPathsAreTurnedCopies)
{
    // The arrows are turns about (6.5, 6.5), the middle of a 13 by 13 square. A half turn keeps x
    // at 1.75 and moves y from 1.6 to 13 - 1.6 - 9.4 = 2.0. Quarter turns swap width and height.
    EXPECT_EQ (laf.upArrow.getBounds(), juce::Rectangle<float> (1.75f, 1.6f, 9.5f, 9.4f));
    EXPECT_EQ (laf.downArrow.getBounds(), juce::Rectangle<float> (1.75f, 2.0f, 9.5f, 9.4f));
    EXPECT_EQ (laf.leftArrow.getBounds(), juce::Rectangle<float> (1.6f, 1.75f, 9.4f, 9.5f));
    EXPECT_EQ (laf.rightArrow.getBounds(), juce::Rectangle<float> (2.0f, 1.75f, 9.4f, 9.5f));

    // The tip points the right way: the tip column or row holds the extreme point.
    EXPECT_TRUE (laf.upArrow.contains (6.5f, 2.5f));
    EXPECT_TRUE (laf.downArrow.contains (6.5f, 10.5f));
    EXPECT_TRUE (laf.leftArrow.contains (2.5f, 6.5f));
    EXPECT_TRUE (laf.rightArrow.contains (10.5f, 6.5f));
}

TEST_F (LookAndFeelTest, ScrollBarButtonsAndThumb)
{
    juce::ScrollBar bar (true);
    // Directions 0 to 3 each draw an arrow. The values 4 and -1 lie just outside that range and
    // must leave the image empty.
    for (int direction : { 0, 1, 2, 3, 4, -1 })
    {
        auto image = blankImage (13, 13);
        {
            juce::Graphics g (image);
            laf.drawScrollbarButton (g, bar, 13, 13, direction, true, false, true);
        }
        EXPECT_EQ (anyPixel (image, image.getBounds(), isDrawn), direction >= 0 && direction <= 3) << direction;
        if (direction == 0)
            EXPECT_EQ (image.getPixelAt (6, 6).getARGB(), 0xFF000000u);   // pressed: black
    }
    EXPECT_EQ (laf.getDefaultScrollbarWidth(), 10);
    EXPECT_EQ (laf.getScrollbarButtonSize (bar), 12);
    EXPECT_FALSE (laf.areScrollbarButtonsVisible());

    struct Row { bool enabled; bool down; juce::Colour expected; };
    // Being pressed turns the thumb black, but a disabled bar ignores that and shows its normal
    // colour at half alpha.
    const Row rows[] = {
        { true, false, theme.colours[15] },
        { true, true, juce::Colour (0xFF000000) },
        { false, true, theme.colours[15].withAlpha (0.5f) },
    };
    for (const auto& row : rows)
    {
        juce::ScrollBar sb (true);
        sb.setLookAndFeel (&laf);
        sb.setEnabled (row.enabled);
        auto image = blankImage (10, 100);
        {
            juce::Graphics g (image);
            // The thumb starts at 20 and is 40 long, so row 40 is inside it and row 15 lies before
            // it. With an inset of 3 in a width of 10, column 5 is covered and column 2 is not.
            laf.drawScrollbar (g, sb, 0, 0, 10, 100, true, 20, 40, true, row.down);
        }
        EXPECT_TRUE (near (image.getPixelAt (5, 40), row.expected));
        EXPECT_FALSE (isDrawn (image.getPixelAt (2, 40)));   // inset by 3
        EXPECT_FALSE (isDrawn (image.getPixelAt (5, 15)));
        sb.setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeelTest, TickShapeIsAWideCheckMark)
{
    // The path comes in units of its own, more than 400 wide, so whoever draws it has to scale it
    // to the space available.
    const auto tick = laf.getTickShape (10.0f);
    const auto bounds = tick.getBounds();
    EXPECT_GT (bounds.getWidth(), 400.0f);
    EXPECT_LT (bounds.getWidth(), 500.0f);
    EXPECT_EQ (laf.getTickShape (100.0f).getBounds(), bounds);   // the height is not used
}

TEST_F (LookAndFeelTest, DisabledImageButtonIsDrawnAtFortyTwoPercent)
{
    auto picture = blankImage (10, 10, juce::Colours::white);
    juce::ImageButton button;
    button.setSize (10, 10);
    for (bool enabled : { true, false })
    {
        button.setEnabled (enabled);
        // White drawn over opaque black turns opacity into brightness, so the red channel reads it
        // directly: 0.42 * 255 is about 107. The opacity argument is 1, and the reduction comes
        // from the disabled state.
        auto image = blankImage (10, 10, juce::Colours::black);
        {
            juce::Graphics g (image);
            laf.drawImageButton (g, &picture, 0, 0, 10, 10, juce::Colour(), 1.0f, button);
        }
        EXPECT_NEAR (image.getPixelAt (5, 5).getRed(), enabled ? 255 : juce::roundToInt (0.42 * 255), 2);
    }
}

TEST_F (LookAndFeelTest, ProgressBarsAndLevelMetersDrawNothing)
{
    // The progress bar keeps a reference to this variable, so it is declared first and outlives
    // the bar.
    double progress = 0.5;
    juce::ProgressBar bar (progress);
    auto image = blankImage (50, 20);
    {
        juce::Graphics g (image);
        laf.drawProgressBar (g, bar, 50, 20, 0.5, "50%");
        laf.drawLevelMeter (g, 50, 20, 0.8f);
    }
    EXPECT_FALSE (anyPixel (image, image.getBounds(), isDrawn));
}

TEST_F (LookAndFeelTest, CornerResizerColoursFollowTheMouse)
{
    for (bool active : { false, true })
    {
        auto image = blankImage (20, 20);
        {
            juce::Graphics g (image);
            laf.drawCornerResizer (g, 20, 20, active, false);
        }
        // The grip is in the lower right half: (14, 14) lies on it and (3, 3) does not. The
        // dragging flag stays false in both passes, so the colour change comes from the mouse
        // being over it.
        EXPECT_EQ (image.getPixelAt (14, 14).getARGB(), active ? 0xFFCCFF52u : 0xFF808080u);
        EXPECT_FALSE (isDrawn (image.getPixelAt (3, 3)));
    }
}

TEST_F (LookAndFeelTest, DocumentWindowPlacesOnlyTheCloseButton)
{
    // The last argument keeps the window off the desktop, so no native window is opened.
    juce::DocumentWindow window ("W", juce::Colours::grey, 0, false);
    juce::TextButton minimise, maximise, close;
    minimise.setBounds (1, 2, 20, 20);
    maximise.setBounds (3, 4, 20, 20);
    close.setBounds (5, 6, 24, 18);
    // The last argument asks for buttons on the left, yet the close button is expected at the
    // right end, so the flag is not followed. It lands at x = 300 - 24 - 1 = 275 and y = 6 + 3 =
    // 9, with its size kept.
    laf.positionDocumentWindowButtons (window, 0, 0, 300, 30, &minimise, &maximise, &close, true);
    EXPECT_EQ (close.getBounds(), juce::Rectangle<int> (300 - 24 - 1, (30 - 18) / 2 + 3, 24, 18));
    EXPECT_EQ (minimise.getBounds(), juce::Rectangle<int> (1, 2, 20, 20));
    EXPECT_EQ (maximise.getBounds(), juce::Rectangle<int> (3, 4, 20, 20));
    laf.positionDocumentWindowButtons (window, 0, 0, 300, 30, nullptr, nullptr, nullptr, false);   // no buttons

    auto image = blankImage (300, 30);
    {
        juce::Graphics g (image);
        laf.drawDocumentWindowTitleBar (window, g, 300, 30, 10, 200, nullptr, false);
    }
    // The outermost corner pixel has the bar's colour, so the fill reaches the edge without a
    // border or a rounded corner.
    EXPECT_EQ (image.getPixelAt (299, 0).getARGB(), 0xFFCBCBCBu);
}

// Tooltips read the process-wide GUI scale; the fixture restores it.
class TooltipTest : public LookAndFeelTest
{
protected:
    // GoogleTest runs this after a failed expectation too, so one failing tooltip test does not
    // pass its scale on to later tests.
    void TearDown() override { ScaledGUI::getInstance()->setScale (1.0f); }
};

TEST_F (TooltipTest, BoundsAtScaleOneAndTwo)
{
    const juce::String text ("A tooltip text");
    const juce::Rectangle<int> parent (0, 0, 1000, 800);

    struct Row { float scale; juce::Point<int> pointer; int dx; int dy; };
    // A positive dx means the left edge is that far right of the pointer, a negative one that the
    // right edge is that far left of it. dy gives the top edge. The parent's centre is (500, 400),
    // and the offsets grow with the scale.
    const Row rows[] = {
        { 1.0f, { 100, 100 }, 10, 6 },    // left and above the centre: right of and below the pointer
        { 1.0f, { 900, 100 }, -10, 6 },   // right of the centre: left of the pointer (minus the width)
        { 1.0f, { 100, 700 }, 10, -12 },  // below the centre: 12 above the pointer
        { 2.0f, { 100, 100 }, 20, 12 },
        { 2.0f, { 900, 700 }, -20, -24 },
    };
    for (const auto& row : rows)
    {
        ScaledGUI::getInstance()->setScale (row.scale);
        // Width and height are rebuilt from the scale, with each part cut to an int separately. At
        // scale 2 the base is 40, the font height 32, the padding 28 and the total height 40 + 8 =
        // 48.
        const int base = (int) (20.0f * row.scale);
        const int textWidth = (int) std::ceil (SharedFonts::regular (0.8f * (float) base).getStringWidthFloat (text));
        const int w = textWidth + (int) (14.0f * row.scale);
        const int h = base + (int) (4.0f * row.scale);

        const auto r = laf.getTooltipBounds (text, row.pointer, parent);
        EXPECT_EQ (r.getWidth(), w) << row.scale;
        EXPECT_EQ (r.getHeight(), h) << row.scale;
        EXPECT_EQ (r.getX(), row.dx > 0 ? row.pointer.x + row.dx : row.pointer.x + row.dx - w);
        EXPECT_EQ (r.getY(), row.pointer.y + row.dy);
    }

    // At scale 1: height 24 (base 20 + 4).
    ScaledGUI::getInstance()->setScale (1.0f);
    EXPECT_EQ (laf.getTooltipBounds (text, { 10, 10 }, parent).getHeight(), 24);
    // Kept within the parent area.
    EXPECT_TRUE (parent.contains (laf.getTooltipBounds (text, { 999, 799 }, parent)));
    EXPECT_TRUE (parent.contains (laf.getTooltipBounds (text, { 0, 0 }, parent)));
}

TEST_F (TooltipTest, AnEditorsOwnScaleIsNotTheProcessWideOne)
{
    // The scales are declared before the look-and-feels that receive their addresses, so they are
    // destroyed later.
    ScaledGUI small, large;
    small.setScale (1.0f);
    large.setScale (2.0f);
    DefaultLookAndFeel first (&theme), second (&theme);
    first.setInstanceScale (&small);
    second.setInstanceScale (&large);
    // The shared scale differs from both own scales. If one were ignored, the height would come
    // out as 36 instead of 24 or 48.
    ScaledGUI::getInstance()->setScale (1.5f);

    const juce::Rectangle<int> parent (0, 0, 1000, 800);
    EXPECT_EQ (first.getTooltipBounds ("tip", { 10, 10 }, parent).getHeight(), 24);
    EXPECT_EQ (second.getTooltipBounds ("tip", { 10, 10 }, parent).getHeight(), 48);
    EXPECT_EQ (laf.getTooltipBounds ("tip", { 10, 10 }, parent).getHeight(), 30 + 6);   // no editor: process-wide
}

TEST_F (TooltipTest, OutlineThicknessFollowsTheScale)
{
    for (float scale : { 1.0f, 2.0f })
    {
        ScaledGUI::getInstance()->setScale (scale);
        auto image = blankImage (100, 48);
        {
            juce::Graphics g (image);
            laf.drawTooltip (g, {}, 100, 48);
        }
        const auto outline = theme.colours[13];
        const auto fill = theme.colours[0];
        // The probes run inwards from the left edge at half height. At scale 1 the outline covers
        // column 0, at scale 2 columns 0 and 1, and column 2 is fill in both cases.
        EXPECT_EQ (image.getPixelAt (0, 24), outline);
        EXPECT_EQ (image.getPixelAt (1, 24), scale > 1.0f ? outline : fill);
        EXPECT_EQ (image.getPixelAt (2, 24), fill);
    }
}

TEST_F (LookAndFeelTest, TabButtonsWidthShapeAndText)
{
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel (&laf);
    bar.setSize (300, 30);
    bar.addTab ("Front", juce::Colour (0xFF6080A0), 0);
    bar.addTab ("Back", juce::Colour (0xFF6080A0), 1);
    bar.setCurrentTabIndex (0);
    auto* front = bar.getTabButton (0);
    auto* back = bar.getTabButton (1);

    const auto font = laf.getTabButtonFont (*back, 30.0f);
    // Here the text width is cut down to an int before the tab depth of 30 is added, unlike the
    // text button, which rounds it up.
    EXPECT_EQ (laf.getTabButtonBestWidth (*back, 30), (int) font.getStringWidthFloat ("Back") + 30);

    for (auto* tab : { front, back })
    {
        auto image = blankImage (tab->getWidth(), tab->getHeight());
        {
            juce::Graphics g (image);
            juce::Path shape;
            laf.createTabButtonShape (*tab, shape, false, false);
            laf.fillTabButtonShape (*tab, g, shape, false, false);
        }
        const auto area = tab->getActiveArea();
        const auto middle = image.getPixelAt (area.getWidth() / 2, area.getHeight() / 2);
        const bool isFront = tab == front;
        // The current tab keeps its own colour and the others are darkened, so the two are told
        // apart although both were added with the same colour.
        EXPECT_EQ (middle, isFront ? juce::Colour (0xFF6080A0) : juce::Colour (0xFF6080A0).darker (0.2f));
        const auto bottom = image.getPixelAt (area.getX() + area.getWidth() / 2, area.getHeight() - 1);
        // The tab at the back has a line along its bottom row. The front tab must not have it, so
        // that it joins the page below.
        EXPECT_EQ (bottom == theme.colours[0], ! isFront);
        EXPECT_FALSE (isDrawn (image.getPixelAt (0, 0)));   // rounded top corner
    }
    bar.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, FileBrowserRowShowsSizeAndDateOnlyWhenWide)
{
    // The thread is not started, so nothing is scanned. The list only has to exist for the colour
    // lookup, and thread, contents and list are declared in the order in which each needs the one
    // before.
    juce::TimeSliceThread thread ("scan");
    juce::DirectoryContentsList contents (nullptr, thread);
    juce::FileListComponent list (contents);
    list.setLookAndFeel (&laf);   // colours are looked up on the list

    struct Row { int width; bool directory; bool columns; };
    // The limit is exclusive: size and date appear from 451 on and not at 450. A folder has no
    // such columns even at 800.
    const Row rows[] = { { 451, false, true }, { 450, false, false }, { 800, true, false } };
    for (const auto& row : rows)
    {
        auto image = blankImage (row.width, 24);
        {
            juce::Graphics g (image);
            laf.drawFileBrowserRow (g, row.width, 24, juce::File(), "a", nullptr, "1234 KB", "2024-01-01",
                                    row.directory, false, 0, list);
        }
        const int sizeX = juce::roundToInt (row.width * 0.7f);
        // The one-letter file name stays far to the left, so paint beyond 70 percent of the width
        // can only come from the size and date columns. For a width of 451 the area starts at 316.
        EXPECT_EQ (anyPixel (image, { sizeX, 0, row.width - sizeX, 24 }, isDrawn), row.columns) << row.width;
        // The icon always: the folder or the document drawing.
        EXPECT_TRUE (anyPixel (image, { 2, 2, 28, 20 }, isDrawn)) << row.width;
    }

    // A selected row is filled with the highlight colour.
    auto image = blankImage (300, 24);
    {
        juce::Graphics g (image);
        laf.drawFileBrowserRow (g, 300, 24, juce::File(), "a", nullptr, {}, {}, false, true, 0, list);
    }
    // The last pixel of the row is probed, which shows that the highlight fills the whole row and
    // is not just behind the text.
    EXPECT_EQ (image.getPixelAt (299, 23).getARGB(), 0xFFEB6E2Au);

    // The list's own colour wins over the look-and-feel's.
    list.setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, juce::Colour (0xFF00FF00));
    {
        juce::Graphics g (image);
        laf.drawFileBrowserRow (g, 300, 24, juce::File(), "a", nullptr, {}, {}, false, true, 0, list);
    }
    // Drawing over the earlier picture does no harm, as an opaque fill replaces each pixel it
    // covers.
    EXPECT_EQ (image.getPixelAt (299, 23).getARGB(), 0xFF00FF00u);
    list.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, FileBrowserLayoutAndGoUpButton)
{
    testing_support::TempFolder folder;
    std::unique_ptr<juce::Button> upButton (laf.createFileBrowserGoUpButton());
    // The factory method returns a plain Button, and the cast is needed to reach the icon. The
    // pointer above owns the button.
    auto* withIcon = dynamic_cast<TextButtonWithIcon*> (upButton.get());
    ASSERT_NE (withIcon, nullptr);
    EXPECT_NE (withIcon->getImage (TextButtonWithIcon::normalImage), nullptr);
    EXPECT_FALSE (withIcon->getWantsKeyboardFocus());
    EXPECT_TRUE (withIcon->getName().isEmpty());

    struct Row { bool preview; juce::Rectangle<int> pathBox, upArea, listArea, previewArea; };
    // The button is 50 wide with a gap of 6, so the path box gets 600 - 56 = 544. A preview takes
    // a third, 200 at x = 400, and leaves 600 - 200 - 4 = 396 for the rest: 396 - 56 = 340. The
    // list starts at 22 + 4 = 26, while the preview uses the full height.
    const Row rows[] = {
        { false, { 0, 0, 544, 22 }, { 550, 0, 50, 22 }, { 0, 26, 600, 374 }, {} },
        { true, { 0, 0, 340, 22 }, { 346, 0, 50, 22 }, { 0, 26, 396, 374 }, { 400, 0, 200, 400 } },
    };
    for (const auto& row : rows)
    {
        juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                            folder.get(), nullptr, nullptr);
        browser.setSize (600, 400);
        juce::ComboBox pathBox;
        juce::TextButton up;
        juce::TextEditor name;
        // These odd bounds serve as a marker: if the layout placed the file name box, they would
        // change.
        name.setBounds (1, 2, 3, 4);
        juce::TimeSliceThread thread ("scan");
        juce::DirectoryContentsList contents (nullptr, thread);
        juce::FileListComponent list (contents);
        // FilePreviewComponent is abstract, so this empty subclass is the least that can be laid
        // out.
        struct Preview : juce::FilePreviewComponent { void selectedFileChanged (const juce::File&) override {} } preview;

        laf.layoutFileBrowserComponent (browser, &list, row.preview ? &preview : nullptr, &pathBox, &name, &up);
        EXPECT_EQ (pathBox.getBounds(), row.pathBox);
        EXPECT_EQ (up.getBounds(), row.upArea);
        EXPECT_EQ (list.getBounds(), row.listArea);
        EXPECT_EQ (name.getBounds(), juce::Rectangle<int> (1, 2, 3, 4));   // not positioned
        if (row.preview)
            EXPECT_EQ (preview.getBounds(), row.previewArea);

        // Each of these parts is optional, and the layout has to cope when none is given.
        laf.layoutFileBrowserComponent (browser, nullptr, nullptr, nullptr, nullptr, nullptr);   // nothing to place
    }
}

TEST_F (LookAndFeelTest, HardLabelDrawsWithinItsBorder)
{
    HardLabel label ({}, "Text");
    label.setLookAndFeel (&laf);
    label.setSize (80, 20);
    label.setBorderSize (juce::BorderSize<int> (0, 10, 0, 0));
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    label.setJustificationType (juce::Justification::centredLeft);

    // The label is drawn through its own paint routine here, not through a direct call on the
    // look-and-feel as in most of the tests above.
    auto snapshot = label.createComponentSnapshot (label.getLocalBounds(), false, 1.0f);
    EXPECT_TRUE (anyPixel (snapshot, { 10, 0, 30, 20 }, isDrawn));
    // The text starts at the left border of 10. Column 9 is left out, so a smoothed glyph edge
    // there does not fail the test.
    EXPECT_FALSE (anyPixel (snapshot, { 0, 0, 9, 20 }, isDrawn));
    label.setLookAndFeel (nullptr);
}
