/*
 * Exercises small widgets by painting them into off-screen images and probing pixels, and by
 * reading back their colours, sizes and parameter writes. Drawables are parsed from inline SVG
 * strings, and render turns a component into an image that the cases sample at chosen points.
 * Where a look-and-feel matters, a case installs it on a parent or on the button itself and takes
 * it off again before the end, because JUCE requires a look-and-feel to outlive its use by
 * components. The separator line case changes a theme shared across the process and therefore puts
 * the light colours back. The parameter case has to pump the message queue before a host change
 * reaches the button.
 */
#include <gtest/gtest.h>

#include "widgets/DefaultLookAndFeel.h"
#include "widgets/SmallComponents.h"
#include "widgets/TextButtonWithIcon.h"

#include "parameters/ParameterKinds.h"

#include "../parameters/MessagePump.h"

#include <cmath>

namespace
{
// Paints the component with its children into a new image of its own size. Give the component a
// size first, because JUCE does not allow images of zero width or height.
juce::Image render (juce::Component& c)
{
    // The image starts out cleared, so alpha 0 in a later check means that nothing was painted
    // there. The software image type makes JUCE's own renderer draw on every platform, rather than
    // a native one.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

// Counts the pixels of the image that are exactly the colour (alpha included).
int pixelsOf (const juce::Image& image, juce::Colour colour)
{
    // The comparison is exact, so edge pixels blended by antialiasing are not counted.
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == colour)
                ++n;
    return n;
}

// A square in black on the left and one in red on the right.
std::unique_ptr<juce::Drawable> twoSquares()
{
    // The first path names no fill, and SVG then fills it with black. At a component size of 40 x
    // 20 the view box maps one to one, so x = 5 lies in the black square and x = 35 in the red
    // one.
    const char svg[] = "<svg viewBox=\"0 0 40 20\"><path d=\"M0 0 H20 V20 H0 Z\"/>"
                       "<path fill=\"#ff0000\" d=\"M20 0 H40 V20 H20 Z\"/></svg>";
    // The array includes the terminating null character, which is not part of the SVG text, hence
    // the minus one.
    return createDrawableFromSvg (svg, (int) sizeof (svg) - 1);
}

// One square that fills its whole view box in SVG's default black, so a probe at the centre of the
// drawn area reads the icon's colour.
std::unique_ptr<juce::Drawable> blackSquare()
{
    const char svg[] = "<svg viewBox=\"0 0 20 20\"><path d=\"M0 0 H20 V20 H0 Z\"/></svg>";
    return createDrawableFromSvg (svg, (int) sizeof (svg) - 1);
}
} // namespace

// ---- Icon ----

TEST (IconTest, RecolouringReplacesTheCurrentColourEachTime)
{
    // Starting in black, the colour the left square already has, means that construction changes
    // nothing visible and the artwork's own red stays distinct.
    Icon icon (twoSquares(), juce::Colour (0xFF000000));
    icon.setSize (40, 20);
    auto image = render (icon);
    EXPECT_EQ (image.getPixelAt (5, 10).getARGB(), 0xFF000000u);   // unchanged by a black start
    EXPECT_EQ (image.getPixelAt (35, 10).getARGB(), 0xFFFF0000u);

    // Red: the black half turns red; the red half already is.
    icon.setIconColour (juce::Colours::red);
    image = render (icon);
    EXPECT_EQ (image.getPixelAt (5, 10), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (35, 10), juce::Colours::red);

    // Then green: everything that is red now turns green, the artwork's own red included.
    icon.setIconColour (juce::Colours::green);
    // The step through red matters: both squares now share the current colour and can no longer be
    // told apart. Going from black straight to green would have left the right square red.
    image = render (icon);
    EXPECT_EQ (image.getPixelAt (5, 10), juce::Colours::green);
    EXPECT_EQ (image.getPixelAt (35, 10), juce::Colours::green);
    EXPECT_EQ (icon.getIconColour(), juce::Colours::green);
}

TEST (IconTest, ConstructedInAColourAndFittedCentred)
{
    // The black artwork is given blue at construction, with no call to setIconColour.
    Icon icon (blackSquare(), juce::Colour (0xFF0000FF));
    icon.setSize (60, 20);
    const auto image = render (icon);
    // A square fitted into 60 x 20 keeps its proportions, centred: x 20 to 40.
    EXPECT_EQ (image.getPixelAt (30, 10).getARGB(), 0xFF0000FFu);
    // The scale is the smaller of 60/20 and 20/20, which is 1, so the square is 20 wide with (60 -
    // 20) / 2 = 20 empty pixels on each side. The probes at x = 10 and x = 50 fall in those
    // margins.
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (50, 10).getAlpha(), 0);
}

TEST (IconTest, NewDrawableTakesTheCurrentColour)
{
    Icon icon (blackSquare(), juce::Colours::red);
    icon.setSize (20, 20);

    // Passing null removes the artwork: no drawable is reported, no child component stays behind
    // and the icon paints no red.
    icon.setDrawable (nullptr);
    EXPECT_EQ (icon.getDrawable(), nullptr);
    EXPECT_EQ (icon.getNumChildComponents(), 0);
    EXPECT_EQ (pixelsOf (render (icon), juce::Colours::red), 0);

    // The test keeps ownership of this drawable and passes only a raw pointer, so it can compare
    // addresses and draw the original again later.
    auto replacement = blackSquare();
    icon.setDrawable (replacement.get());
    ASSERT_NE (icon.getDrawable(), nullptr);
    EXPECT_NE (icon.getDrawable(), replacement.get());   // a copy
    // The replacement was black, so red here shows that setDrawable applies the icon's current
    // colour without another setIconColour call.
    EXPECT_EQ (render (icon).getPixelAt (10, 10), juce::Colours::red);

    // The copy is independent: recolouring the icon leaves the given drawable black.
    icon.setIconColour (juce::Colours::blue);
    juce::Image original (juce::Image::ARGB, 20, 20, true, juce::SoftwareImageType());
    {
        // The given drawable is painted directly, without the icon, and the context is closed
        // before the pixel is read.
        juce::Graphics g (original);
        replacement->drawWithin (g, { 0.0f, 0.0f, 20.0f, 20.0f }, juce::RectanglePlacement::centred, 1.0f);
    }
    EXPECT_EQ (original.getPixelAt (10, 10).getARGB(), 0xFF000000u);
    EXPECT_EQ (render (icon).getPixelAt (10, 10), juce::Colours::blue);
}

TEST (IconTest, NullDrawableIsHarmless)
{
    // With no artwork to recolour, the icon still has to remember the colour it is given.
    Icon icon (nullptr, juce::Colours::red);
    icon.setSize (10, 10);
    icon.setIconColour (juce::Colours::green);
    EXPECT_EQ (icon.getIconColour(), juce::Colours::green);
    EXPECT_EQ (icon.getDrawable(), nullptr);
}

// ---- HorizontalLine ----

TEST (HorizontalLineTest, OnePixelLineInTheSeparatorColour)
{
    // All holders of a SharedResourcePointer of one type share a single object. The line is given
    // no theme of its own, and its colour is checked against this shared one.
    juce::SharedResourcePointer<GlobalGuiTheme> theme;
    for (bool dark : { false, true })
    {
        if (dark)
            theme->setDarkColours();
        else
            theme->setLightColours();

        HorizontalLine line;
        // With a height of 11 the middle row is y = 5. The line covers x = 5 to 94 of the 100
        // pixels, and the probes just outside it, at x = 4 and 95 and at y = 4 and 6, must stay
        // transparent.
        line.setSize (100, 11);
        const auto image = render (line);
        const auto colour = theme->colours[3];
        EXPECT_EQ (image.getPixelAt (5, 5), colour);
        EXPECT_EQ (image.getPixelAt (94, 5), colour);
        EXPECT_EQ (image.getPixelAt (4, 5).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (95, 5).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (50, 4).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (50, 6).getAlpha(), 0);
    }
    // The shared theme can outlive this test if something else holds it, so the dark colours must
    // not be left in it.
    theme->setLightColours();
}

// ---- MultiLineText ----

TEST (MultiLineTextTest, HeightFollowsTheNumberOfLines)
{
    GlobalGuiTheme theme;
    DefaultLookAndFeel laf (&theme);
    juce::Component parent;
    parent.setLookAndFeel (&laf);

    MultiLineText text ("one line");
    text.setBorderSize (juce::BorderSize<int> (2, 4, 3, 4));
    // Only the width of 300 matters here; the height of 1 is to be replaced by the one computed
    // from the text.
    text.setSize (300, 1);
    parent.addAndMakeVisible (text);   // the look-and-feel change sizes it
    // The expected line height comes from the look-and-feel's label font at the height of the
    // label's own font.
    const auto font = laf.getLabelFont (text).withHeight (text.getFont().getHeight());
    const float lineHeight = font.getHeight();

    struct Row { const char* text; int lines; };
    // The three-line row comes before the two-line row, so the height has to shrink as well as
    // grow.
    const Row rows[] = { { "one line", 1 }, { "first\nsecond\nthird", 3 }, { "a\nb", 2 } };
    for (const auto& row : rows)
    {
        text.setText (row.text, juce::dontSendNotification);
        EXPECT_EQ (text.getWidth(), 300) << row.text;
        // The 5 is the top border of 2 plus the bottom border of 3, so three lines need 3 *
        // lineHeight + 5. The tolerance of one pixel allows for rounding to a whole height.
        EXPECT_NEAR (text.getHeight(), row.lines * lineHeight + 5.0f, 1.0f) << row.text;
    }

    // Long text wraps at the width.
    text.setText ("word word word word word word word word word word word word word word", juce::dontSendNotification);
    const int wrapped = text.getHeight();
    // Two wrapped lines plus the 5 pixels of border already exceed this bound, so the exact number
    // of lines, which depends on the font, is left open.
    EXPECT_GT (wrapped, (int) (2 * lineHeight));
    parent.setLookAndFeel (nullptr);
    parent.removeAllChildren();
}

TEST (MultiLineTextTest, PaintsTextFromTheBorderWithDisabledAlpha)
{
    GlobalGuiTheme theme;
    DefaultLookAndFeel laf (&theme);
    juce::Component parent;
    parent.setLookAndFeel (&laf);
    MultiLineText text ("MMMM MMMM");
    // Only the left border is set, so any painted pixel with x below 20 would mean that the text
    // ignores it.
    text.setBorderSize (juce::BorderSize<int> (0, 20, 0, 0));
    text.setColour (juce::Label::textColourId, juce::Colour (0xFF0000FF));
    text.setSize (200, 1);
    parent.addAndMakeVisible (text);

    for (bool enabled : { true, false })
    {
        text.setEnabled (enabled);
        const auto image = render (text);
        // Glyph edges are antialiased, so the strongest alpha in the image stands for the text's
        // alpha; the solid parts of the letters reach it.
        int maxAlpha = 0;
        bool leftOfBorder = false;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                maxAlpha = juce::jmax (maxAlpha, (int) c.getAlpha());
                leftOfBorder = leftOfBorder || (x < 20 && c.getAlpha() > 0);
            }
        // Half of 255 is 127.5, which gives 128 for disabled text, with one step allowed for
        // rounding in the renderer.
        EXPECT_NEAR (maxAlpha, enabled ? 255 : 128, 1);
        EXPECT_FALSE (leftOfBorder);
    }
    parent.setLookAndFeel (nullptr);
    parent.removeAllChildren();
}

// ---- TextEditorEx ----

TEST (TextEditorExTest, FontBorderAndBehaviour)
{
    TextEditorEx editor;
    // Comparing typeface pointers demands the very same shared typeface object, not just one with
    // an equal name.
    EXPECT_EQ (editor.getFont().getTypefacePtr().get(), SharedFonts::getRegularTypeface().get());
    EXPECT_FLOAT_EQ (editor.getFont().getHeight(), 14.0f);
    // The order is top, left, bottom, right. The indents below must be zero because JUCE adds them
    // to the border when it places the text.
    EXPECT_EQ (editor.getBorder(), juce::BorderSize<int> (3, 5, 2, 5));
    EXPECT_EQ (editor.getLeftIndent(), 0);
    EXPECT_EQ (editor.getTopIndent(), 0);
    EXPECT_FALSE (editor.isPopupMenuEnabled());
    EXPECT_FALSE (editor.isMultiLine());
    EXPECT_EQ (editor.getPasswordCharacter(), 0);
    EXPECT_TRUE (editor.getName().isEmpty());

    editor.setText ("some text");
    editor.applyDefaultFont();
    // applyDefaultFont changes the height from the 14 set at construction to 13.6 and keeps the
    // same typeface object.
    EXPECT_FLOAT_EQ (editor.getFont().getHeight(), 13.6f);
    EXPECT_EQ (editor.getFont().getTypefacePtr().get(), SharedFonts::getRegularTypeface().get());
}

TEST (TextEditorExTest, EnablementAndReadOnlyColours)
{
    GlobalGuiTheme theme;
    theme.setDarkColours();
    DefaultLookAndFeel laf (&theme);
    juce::Component parent;
    TextEditorEx editor;
    editor.setText ("abc");
    parent.addAndMakeVisible (editor);
    parent.setLookAndFeel (&laf);   // re-reads the colours

    const auto text = theme.colours[0];
    // An enabled editor shows the theme's text colour at full alpha, whatever alpha the theme
    // entry itself has.
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), text.withAlpha ((juce::uint8) 255));
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), theme.colours[12]);

    // Disabled: half-alpha text; the background follows once the state colour is updated.
    editor.setEnabled (false);
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId).getAlpha(), 128);
    // Disabling has changed only the text colour so far. The background keeps its old value until
    // updateStateColour runs and makes it fully transparent.
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), theme.colours[12]);
    editor.updateStateColour();
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId).getARGB(), 0u);

    // Enabled again: full text alpha at once, the background only after an update.
    editor.setEnabled (true);
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId).getAlpha(), 255);
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId).getARGB(), 0u);
    editor.updateStateColour();
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), theme.colours[12]);

    // Read-only counts like disabled for the background.
    editor.setReadOnly (true);
    // The editor is still enabled at this point, so read-only alone is what clears the background.
    editor.updateStateColour();
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId).getARGB(), 0u);

    // A disabled parent disables the editor's text too.
    editor.setReadOnly (false);
    parent.setEnabled (false);
    // JUCE counts a component as disabled when a parent is disabled, so the alpha drops although
    // setEnabled was not called on the editor itself.
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId).getAlpha(), 128);

    parent.setLookAndFeel (nullptr);
    parent.removeAllChildren();
}

TEST (TextEditorExTest, WorksUnderAForeignLookAndFeel)
{
    // A plain JUCE look-and-feel is not a DefaultLookAndFeel, so the editor cannot count on
    // finding the application's theme behind it.
    juce::LookAndFeel_V4 foreign;
    juce::Component parent;
    TextEditorEx editor;
    parent.addAndMakeVisible (editor);
    parent.setLookAndFeel (&foreign);
    editor.setEnabled (false);
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId).getAlpha(), 128);
    // No colour is checked after this call; it only has to return normally under the foreign
    // look-and-feel.
    editor.updateStateColour();
    parent.setLookAndFeel (nullptr);
    parent.removeAllChildren();
}

// ---- TextButtonWithIcon ----

namespace
{
// The look-and-feel holds a pointer to the theme, so the theme must stay declared first: members
// are destroyed in reverse order.
class IconButtonTest : public ::testing::Test
{
protected:
    GlobalGuiTheme theme;
    DefaultLookAndFeel laf { &theme };
};

// Draws the button's current image on its own, so the button's background cannot mix into the
// colour. The button must have an icon, because the image pointer is used unchecked.
juce::Colour shownColour (TextButtonWithIcon& button)
{
    auto* image = button.getCurrentImage();
    juce::Image out (juce::Image::ARGB, 20, 20, true, juce::SoftwareImageType());
    juce::Graphics g (out);
    image->drawWithin (g, { 0.0f, 0.0f, 20.0f, 20.0f }, juce::RectanglePlacement::centred, 1.0f);
    return out.getPixelAt (10, 10);
}
} // namespace

TEST_F (IconButtonTest, ImagesTakeTheTextColoursPerState)
{
    TextButtonWithIcon button ("Row");
    button.setLookAndFeel (&laf);
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xFF102030));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xFF405060));
    // The temporary drawable dies at the end of this statement, so the button has to keep images
    // of its own.
    button.setIcon (*blackSquare());

    // Indexed by the image constants: even places hold the off colour and odd places the on
    // colour. The last pair, for the disabled images, has alpha 0x80 instead of 0xFF.
    const juce::uint32 expected[] = { 0xFF102030, 0xFF405060, 0xFF102030, 0xFF405060, 0x80102030, 0x80405060 };
    for (int i = 0; i < TextButtonWithIcon::numImages; ++i)
        EXPECT_EQ (button.getImageColour (i).getARGB(), expected[i]) << i;

    struct Row { bool on; bool enabled; int index; };
    const Row rows[] = {
        { false, true, TextButtonWithIcon::normalImage },
        { true, true, TextButtonWithIcon::normalOnImage },
        { false, false, TextButtonWithIcon::disabledImage },
        { true, false, TextButtonWithIcon::disabledOnImage },
    };
    for (const auto& row : rows)
    {
        button.setEnabled (row.enabled);
        button.setToggleState (row.on, juce::dontSendNotification);
        EXPECT_EQ (button.getCurrentImage(), button.getImage (row.index));
        // The button swaps its one visible image when the state changes, so there is a single
        // child in every state.
        EXPECT_EQ (button.getNumChildComponents(), 1);
        const auto shown = shownColour (button);
        const auto want = juce::Colour (expected[row.index]);
        EXPECT_EQ (shown.getAlpha(), want.getAlpha());
        // Pixels are stored premultiplied by alpha, which loses low bits: 0x10 at alpha 0x80 is
        // stored as about 8 and may not read back exactly. Alpha itself has no such loss.
        EXPECT_NEAR (shown.getRed(), want.getRed(), 2);
        EXPECT_NEAR (shown.getGreen(), want.getGreen(), 2);
        EXPECT_NEAR (shown.getBlue(), want.getBlue(), 2);
    }

    // Changing a colour recolours the images from their present colour.
    button.setEnabled (true);
    button.setToggleState (false, juce::dontSendNotification);
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xFFAA0000));
    EXPECT_EQ (shownColour (button).getARGB(), 0xFFAA0000u);

    // A second icon replaces the first without leaving its image behind.
    button.setIcon (*blackSquare());
    EXPECT_EQ (button.getNumChildComponents(), 1);
    EXPECT_EQ (shownColour (button).getARGB(), 0xFFAA0000u);
    button.setLookAndFeel (nullptr);
}

TEST_F (IconButtonTest, IconAreaAndSizeToFit)
{
    TextButtonWithIcon button ("User");
    button.setLookAndFeel (&laf);
    button.setIcon (*blackSquare());
    EXPECT_FALSE (button.getWantsKeyboardFocus());

    struct Row { float iconScale; float textScale; };
    const Row rows[] = { { 0.75f, 0.65f }, { 0.55f, 0.65f }, { 0.5f, 1.0f } };
    for (const auto& row : rows)
    {
        button.iconScale = row.iconScale;
        button.textScale = row.textScale;
        button.setSizeToFit();
        const auto font = laf.getTextButtonFont (button, 20);
        // The parts are text width, two paddings derived from the text scale, the icon side and a
        // fixed 6. For scales 0.55 and 0.65 the parts after the text are 10 + 13 + 11 + 6 = 40,
        // the figure used in the last check.
        const int expected = (int) std::ceil (font.getStringWidthFloat ("User"))
                             + (int) std::ceil (20.0f * row.textScale * 0.75f)
                             + (int) std::ceil (20.0f * row.textScale)
                             + (int) (20.0f * row.iconScale) + 6;
        EXPECT_EQ (button.getWidth(), expected);
        // The button was given no size beforehand, so setSizeToFit sets the height of 20 as well
        // as the width.
        EXPECT_EQ (button.getHeight(), 20);

        const int s = (int) (20.0f * row.iconScale);
        // Integer division sets the margin: a scale of 0.75 gives s = 15, a margin of 5 / 2 = 2,
        // and so an icon at x = 8, y = 2.
        EXPECT_EQ (button.getIconArea(), juce::Rectangle<int> ((20 - s) / 2 + 6, (20 - s) / 2, s, s));
    }

    // The row scales give the text width rounded up plus 40.
    button.iconScale = 0.55f;
    button.textScale = 0.65f;
    button.setSizeToFit();
    EXPECT_EQ (button.getWidth(),
               (int) std::ceil (laf.getTextButtonFont (button, 20).getStringWidthFloat ("User")) + 40);
    button.setLookAndFeel (nullptr);
}

TEST_F (IconButtonTest, ToggleStateFollowsTheParameterAndWritesOnlyRealChanges)
{
    struct WriteCounter : Parameter::Listener
    {
        void parameterChanged (Parameter*) override { ++writes; }
        int writes = 0;
    } counter;

    BoolParameter solo (7, "Solo");
    solo.setBoolValue (true, false);
    // The counter is attached after the initial value is set, so that set is not counted.
    solo.addListener (&counter);

    TextButtonWithIcon button ("Solo");
    button.setIcon (*blackSquare());
    ASSERT_TRUE (button.addParameter (&solo));
    // Adding the parameter brings the button to its current value at once, with no message pump in
    // between.
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (button.getCurrentImage(), button.getImage (TextButtonWithIcon::normalOnImage));

    // The host changes the value: the button follows without writing it back.
    solo.setBoolValue (false, true);
    // The count is taken after the host's own change but before the pump, so a write-back by the
    // button while it follows would show as a difference.
    const int afterHost = counter.writes;
    parameters_test::pumpMessages();
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (counter.writes, afterHost);

    // The user toggles: one write with the new state.
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (solo.getBoolValue());
    // The toggle above used dontSendNotification and still wrote the parameter, so the write does
    // not depend on the button's click notification.
    EXPECT_EQ (counter.writes, afterHost + 1);

    // State changes that are not toggles (enablement, hover) write nothing.
    button.setEnabled (false);
    button.setEnabled (true);
    EXPECT_EQ (counter.writes, afterHost + 1);

    // The button lets go of the parameter, and the parameter of its listener, while all three
    // objects are still alive.
    button.removeAllParameters();
    solo.removeListener (&counter);
}
