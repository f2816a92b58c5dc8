/*
 * Checks how a text display is built from an XML element and a skin, what it paints, and how it
 * follows a parameter and sets its tooltip. Most tests put their cases in a table, build a new
 * display for each row and compare its getters or its rendered pixels, with SCOPED_TRACE naming
 * the row that fails. The displays take their skin from the fixture, which also supplies the
 * parameters that the binding test looks up by name. A host change to a bound parameter has to be
 * delivered before the display shows it.
 */
#include <gtest/gtest.h>

#include "widgets/TextDisplay.h"

#include "DisplayTestSupport.h"

using namespace controls_test;
using namespace display_test;

namespace
{
// The skin is built with the address of the parameter manager, so params must stay declared before
// skin.
class TextDisplayTest : public ::testing::Test
{
protected:
    ControlParameters params;
    FontSkin skin { &params.manager };
};

// A display that shows whole texts as tooltips when they do not fit, as the preset name does.
struct TruncatingDisplay : TextDisplay
{
    using TextDisplay::TextDisplay;
    // Opens the inherited switch to the tests. Set it before calling setText, which is where the
    // tooltip is decided.
    void setTruncationTooltip (bool b) { tooltipWhenTruncated = b; }
};

TEST_F (TextDisplayTest, BuildsFromItsElement)
{
    const auto yen = TextDisplay::getDefaultShadow();
    ASSERT_EQ (yen.length(), 200);
    // The default shadow is a run of 200 characters, and 0xa5 is the code point of the yen sign.
    EXPECT_EQ (yen[0], (juce::juce_wchar) 0xa5);

    struct Case
    {
        const char* xml;
        juce::Rectangle<int> bounds;
        juce::String placeholder;
        juce::String shadow;
        int justification;
    };
    // A zero width or height discards both: w="80" h="0" gives 150 x 30, not 80 x 30. A missing
    // shadow attribute gives the default text, while an empty one gives no shadow. The last column
    // holds JUCE flags: 33 is left (1) plus vertically centred (32), 36 is horizontally centred
    // (4) plus 32, and "right" is a bare 2 with no vertical flag.
    const Case cases[] = {
        { R"(<TextDisplay name="a" x="7" y="9"/>)", { 7, 9, 150, 30 }, {}, yen, 33 },
        { R"(<TextDisplay name="b" x="7" y="9" w="0" h="20"/>)", { 7, 9, 150, 30 }, {}, yen, 33 },
        { R"(<TextDisplay name="c" x="7" y="9" w="80" h="0"/>)", { 7, 9, 150, 30 }, {}, yen, 33 },
        { R"(<TextDisplay name="d" x="1" y="2" w="80" h="20" placeholder="none" shadow="~~~"/>)", { 1, 2, 80, 20 }, "none", "~~~", 33 },
        { R"(<TextDisplay name="e" w="80" h="20" shadow="" justification="centred"/>)", { 0, 0, 80, 20 }, {}, {}, 36 },
        { R"(<TextDisplay name="f" w="80" h="20" justification="right"/>)", { 0, 0, 80, 20 }, {}, yen, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        TextDisplay display (element (c.xml), skin);
        EXPECT_EQ (display.getBounds(), c.bounds);
        EXPECT_EQ (display.getPlaceholder(), c.placeholder);
        EXPECT_EQ (display.getShadow(), c.shadow);
        EXPECT_EQ (display.getJustification().getFlags(), c.justification);
        // The placeholder is kept apart from the text, so getText stays empty even for the row
        // that has one.
        EXPECT_EQ (display.getText(), juce::String());
        EXPECT_FALSE (display.isBound());
    }
}

TEST_F (TextDisplayTest, FontComesFromTheSkinOrStaysTheDefault)
{
    struct Case
    {
        const char* xml;
        juce::String typefaceName;
        float height;
        float kerning;
    };
    const auto embedded = embeddedFont (13.0f).getTypefaceName();
    const auto platformDefault = juce::Font().getTypefaceName();
    // Without a font element the face is Tahoma at 13. With one, each unusable or missing
    // attribute falls back separately: no height or a height of -4 gives 13, no kerning gives 0,
    // and a missing name gives the platform's face.
    const Case cases[] = {
        { R"(<TextDisplay w="9" h="9"/>)", "Tahoma", 13.0f, 0.0f },
        { R"(<TextDisplay w="9" h="9"><font name="Display.ttf" height="20" kerning="0.25"/></TextDisplay>)", embedded, 20.0f, 0.25f },
        { R"(<TextDisplay w="9" h="9"><font name="Display.ttf"/></TextDisplay>)", embedded, 13.0f, 0.0f },
        // An entry the skin lacks gives the platform's default face, not "Tahoma".
        { R"(<TextDisplay w="9" h="9"><font name="Nothing.ttf" height="17"/></TextDisplay>)", platformDefault, 17.0f, 0.0f },
        { R"(<TextDisplay w="9" h="9"><font height="-4"/></TextDisplay>)", platformDefault, 13.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        TextDisplay display (element (c.xml), skin);
        EXPECT_EQ (display.getFont().getTypefaceName(), c.typefaceName);
        EXPECT_FLOAT_EQ (display.getFont().getHeight(), c.height);
        EXPECT_FLOAT_EQ (display.getFont().getExtraKerningFactor(), c.kerning);
    }
}

TEST_F (TextDisplayTest, ColoursComeFromTheSkin)
{
    TextDisplay plain (element (R"(<TextDisplay w="9" h="9"/>)"), skin);
    // Without colour attributes the background and shadow are fully transparent and the text is
    // opaque black.
    EXPECT_EQ (plain.findColour (TextDisplay::backgroundColourId), juce::Colour (0x00000000u));
    EXPECT_EQ (plain.findColour (TextDisplay::textColourId), juce::Colour (0xff000000u));
    EXPECT_EQ (plain.findColour (TextDisplay::shadowColourId), juce::Colour (0x00000000u));

    TextDisplay coloured (element (R"(<TextDisplay w="9" h="9" txtCol="ff112233" bkgCol="80445566" shdCol="ff778899"/>)"), skin);
    EXPECT_EQ (coloured.findColour (TextDisplay::textColourId), juce::Colour (0xff112233u));
    // The attribute is read as alpha, red, green, blue, so 80445566 is a background of about half
    // opacity.
    EXPECT_EQ (coloured.findColour (TextDisplay::backgroundColourId), juce::Colour (0x80445566u));
    EXPECT_EQ (coloured.findColour (TextDisplay::shadowColourId), juce::Colour (0xff778899u));
}

TEST_F (TextDisplayTest, PaintsBackgroundShadowAndPlaceholderOnlyWhenTheyShow)
{
    // Three pure colours, one for each layer, let a single pixel tell whether the box, the shadow
    // or the text was drawn.
    const juce::Colour red (0xffff0000u), green (0xff00ff00u), blue (0xff0000ffu);

    struct Case
    {
        const char* xml;
        juce::String text;
        bool blank;       // nothing drawn at all
        bool background;  // the box colour at the centre of an empty display
        bool shadowDrawn;
        bool textDrawn;
    };
    // The first row has shadow text but no shdCol, so the transparent default colour leaves the
    // image blank. In the fourth the display text is empty, so the placeholder appears, in the
    // text colour.
    const Case cases[] = {
        { R"(<TextDisplay w="60" h="20" shadow="WWW"/>)", {}, true, false, false, false },
        { R"(<TextDisplay w="60" h="20" shadow="" bkgCol="ff0000ff"/>)", {}, false, true, false, false },
        { R"(<TextDisplay w="60" h="20" shadow="WWWW" shdCol="ff00ff00"/>)", {}, false, false, true, false },
        { R"(<TextDisplay w="60" h="20" shadow="" placeholder="WWWW" txtCol="ffff0000"/>)", {}, false, false, false, true },
        { R"(<TextDisplay w="60" h="20" shadow="" placeholder="" txtCol="ffff0000"/>)", "WWWW", false, false, false, true },
        // A fully transparent text colour is still used (and draws nothing visible).
        { R"(<TextDisplay w="60" h="20" shadow="" txtCol="00ff0000"/>)", "WWWW", true, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        TextDisplay display (element (c.xml), skin);
        display.setText (c.text);
        const auto image = render (display);
        EXPECT_EQ (isBlank (image), c.blank);
        // The image is 60 x 20, so this is its centre. The row that expects blue there has neither
        // text nor shadow to cover it.
        EXPECT_EQ (image.getPixelAt (30, 10) == blue, c.background);
        EXPECT_EQ (hasPixel (image, green), c.shadowDrawn);
        EXPECT_EQ (hasPixel (image, red), c.textDrawn);
    }
}

TEST_F (TextDisplayTest, ShowsTheBoundParameterAndNeverWritesIt)
{
    auto& level = params.get ("Level");
    level.setUnit (" dB");
    level.setFormat (Parameter::formatCodeFromString ("decimal.1"));
    // Unit, format and value are set before the display exists, so its first text has to come from
    // the parameter as it stands.
    level.setValue (0.25f, false);

    TextDisplay display (element (R"(<TextDisplay w="90" h="20" param="Level"/>)"), skin);
    ASSERT_TRUE (display.isBound());
    EXPECT_EQ (display.getText(), level.getDisplayText());
    EXPECT_TRUE (display.getText().endsWith (" dB"));

    ParameterRecorder recorder (level);
    ControllerListenerCount listener;
    display.addListener (&listener);

    // The host moves it: shown once the asynchronous notice arrives, nothing written back.
    level.setValue (0.75f, true);
    deliver (level);
    EXPECT_EQ (display.getText(), level.getDisplayText());
    // The one recorded write is the host's own setValue; a write-back by the display would make it
    // two. The display starts no gesture and does not call its own listener either.
    EXPECT_EQ (recorder.writes, 1);
    EXPECT_EQ (recorder.begins, 0);
    EXPECT_EQ (listener.calls, 0);

    // Every parameter kind is taken.
    for (auto* name : { "Steps", "Shape", "Gate", "Label" })
    {
        SCOPED_TRACE (name);
        // These elements have no size, so the displays take the default one; only the binding and
        // the text matter here.
        TextDisplay other (element (juce::String ("<TextDisplay param=\"") + name + "\"/>"), skin);
        EXPECT_TRUE (other.isBound());
        EXPECT_EQ (other.getText(), params.get (name).getDisplayText());
    }
}

TEST_F (TextDisplayTest, TooltipCarriesTheTextOnlyWhenItIsWiderThanTheArea)
{
    const juce::String name ("A rather long preset name");
    // This is the face that the displays below load as Display.ttf, at the default height of 13,
    // so the width measured here is the width they work with.
    const auto font = embeddedFont (13.0f);
    const int needed = (int) std::ceil (font.getStringWidthFloat (name));

    struct Case
    {
        int width;
        bool truncating;
        bool tooltip;
    };
    const Case cases[] = {
        { needed, true, false },       // exactly as wide as the text rounded up: it fits
        { needed + 20, true, false },
        { needed - 1, true, true },
        { 10, true, true },
        { 10, false, false },          // a plain text display never sets tooltips
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        TruncatingDisplay display (element (R"(<TextDisplay w="10" h="20"><font name="Display.ttf"/></TextDisplay>)"), skin);
        // The switch, the width and then the text: setText compares the text with the width at
        // that moment, so the other two must be in place first.
        display.setTruncationTooltip (c.truncating);
        display.setSize (c.width, 20);
        display.setText (name);
        EXPECT_EQ (display.getTooltip().isNotEmpty(), c.tooltip);
        if (c.tooltip)
            EXPECT_EQ (display.getTooltip(), name);
    }

    // Only setText re-evaluates it: the text already shown leaves it alone.
    TruncatingDisplay display (element (R"(<TextDisplay w="10" h="20"><font name="Display.ttf"/></TextDisplay>)"), skin);
    display.setTruncationTooltip (true);
    display.setText (name);
    ASSERT_EQ (display.getTooltip(), name);
    display.setSize (needed + 50, 20);
    // The area is now 50 pixels wider than the text needs, yet the tooltip stays, because setting
    // an unchanged text does nothing.
    display.setText (name);
    EXPECT_EQ (display.getTooltip(), name);
    display.setText ("x");
    // A new text that fits clears the old tooltip rather than leaving the long name behind.
    EXPECT_EQ (display.getTooltip(), juce::String());
}
} // namespace
