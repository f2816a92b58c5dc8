/*
 * Checks a NumericDisplay from outside: the text, width, columns and steps it derives from a
 * range, and how mouse, wheel and host changes reach its parameter. One fixture holds a set of
 * parameters and a skin and builds displays from small XML elements, so most tests are tables of
 * cases run against fresh displays. Layout tests query the display directly, while mouse tests put
 * it in a window, send synthetic input and check the parameter's value or the begin, write and end
 * events kept by a recorder. Parameters outlive the displays inside a test, so the mouse tables
 * set the start value again before attaching the recorder.
 */
#include <gtest/gtest.h>

#include "widgets/NumericDisplay.h"

#include "DisplayTestSupport.h"

using namespace controls_test;
using namespace display_test;

namespace
{
// Parameters of the kinds and formats the display reads its range from.
struct NumericParameters
{
    NumericParameters()
    {
        auto* tenths = new FloatParameter (1, "Tenths", 0.0f, 500.0f, 250.0f);
        tenths->setFormat (Parameter::formatCodeFromString ("decimal.1"));
        manager.addParameter (tenths);

        auto* hundredths = new FloatParameter (2, "Hundredths", -1.0f, 1.0f, 0.5f);
        hundredths->setFormat (Parameter::formatCodeFromString ("decimal.2"));
        manager.addParameter (hundredths);

        // No format is set on purpose: the range test expects zero decimals from such a parameter,
        // so 40 shows as " 40".
        auto* plain = new FloatParameter (3, "Plain", 0.0f, 100.0f, 40.0f);
        manager.addParameter (plain);

        manager.addParameter (new IntParameter (4, "Steps", 1, 16, 3));
        // Three choices give the range 0 to 2, hence one digit and no decimals, and the first
        // choice shows as "0".
        manager.addParameter (new EnumParameter (5, "Shape", "Sine;Square;Saw", "Sine"));
        // The string and bool parameters exist to be refused: a display that names one stays
        // unbound and takes its range from the skin attributes.
        manager.addParameter (new StringParameter (6, "Label", "x"));
        manager.addParameter (new BoolParameter (7, "Gate"));
    }

    // The lookup result is dereferenced at once, so the name must be one added in the constructor.
    Parameter& get (const juce::String& name) { return *manager.getParameterByName (name); }

    ParameterManager manager;
};

// GoogleTest builds a new fixture for each test, so parameter values do not carry over between
// tests, only between the cases inside one.
class NumericDisplayTest : public ::testing::Test
{
protected:
    // The attributes and children are pasted into the XML as they stand, so they must already be
    // well formed. The font height of 20 is fixed here because textWidth and the height check rely
    // on it.
    std::unique_ptr<NumericDisplay> make (const juce::String& attributes, const juce::String& children = {})
    {
        return std::make_unique<NumericDisplay> (
            element ("<NumericDisplay name=\"n\" " + attributes + "><font name=\"Display.ttf\" height=\"20\"/>" + children + "</NumericDisplay>"),
            skin);
    }

    // Must stay declared before the skin, which is given a pointer to this manager: members are
    // built in declaration order and destroyed in reverse.
    NumericParameters params;
    FontSkin skin { &params.manager };
};

// Rounds up to whole pixels for one piece of text. Expected widths add the sign, integer, point
// and decimal parts after rounding each, which can come out wider than rounding the whole text
// once.
int textWidth (const juce::String& text)
{
    return (int) std::ceil (embeddedFont (20.0f).getStringWidthFloat (text));
}

TEST_F (NumericDisplayTest, ColumnsFollowTheRangeAndDecimals)
{
    struct Case
    {
        double a, b;
        int decimals;
        double value;
        const char* shown;
        const char* shadow;
        int width;
    };
    // A negative end reserves a sign column, and the integer digits are padded with spaces. For
    // -12 .. 12 with one decimal, -3.25 becomes "-", " 3", ".3", since the half rounds away from
    // zero; 7 leaves the sign blank and gives "  7.0". The shadow puts an 8 in the sign column
    // too, hence "888.8" for two integer digits.
    const Case cases[] = {
        { 0, 100, 0, 5, "  5", "888", textWidth ("999") },
        { 0, 100, 0, 0, "  0", "888", textWidth ("999") },
        { 0, 100, 0, 100, "100", "888", textWidth ("999") },
        { 100, 0, 0, 250, "100", "888", textWidth ("999") },   // clamped; ends in either order
        { -12, 12, 1, -3.25, "- 3.3", "888.8", textWidth ("-") + textWidth ("99") + textWidth (".") + textWidth ("9") },
        { -12, 12, 1, 12, " 12.0", "888.8", textWidth ("-") + textWidth ("99") + textWidth (".") + textWidth ("9") },
        { -12, 12, 1, 7, "  7.0", "888.8", textWidth ("-") + textWidth ("99") + textWidth (".") + textWidth ("9") },
        { -12, 12, 1, -40, "-12.0", "888.8", textWidth ("-") + textWidth ("99") + textWidth (".") + textWidth ("9") },
        { 0, 0.5, 2, 0.05, "0.05", "8.88", textWidth ("9") + textWidth (".") + textWidth ("99") },
        { 1, 16, 0, 9, " 9", "88", textWidth ("99") },
        // Beyond a million the digits are counted, not read from exponent notation.
        { 0, 2500000, 0, 1234567, "1234567", "8888888", textWidth ("9999999") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.a) + " .. " + juce::String (c.b) + " / " + juce::String (c.decimals) + " at " + juce::String (c.value));
        auto display = make ("x=\"4\" y=\"6\"");
        // The range goes in before the value because the value is clamped to it: -40 in -12 .. 12
        // shows as "-12.0".
        display->setRange (c.a, c.b, c.decimals);
        display->setValue (c.value, false);
        EXPECT_EQ (display->getValueText(), juce::String (c.shown));
        EXPECT_EQ (display->getShadowText(), juce::String (c.shadow));
        EXPECT_EQ (display->getWidth(), c.width);
        EXPECT_EQ (display->getHeight(), 20);
        EXPECT_EQ (display->getPosition(), juce::Point<int> (4, 6));
    }
}

TEST_F (NumericDisplayTest, RangeComesFromTheParameterOrTheSkin)
{
    struct Case
    {
        const char* attributes;
        bool bound;
        double minimum, maximum;
        int decimals;
        const char* shown;
    };
    // Unbound displays take their decimals from how min and max are written, using the longer
    // fraction: "2.50" gives two although the value is 2.5, and "-1.5" with "3" gives one. They
    // start at the minimum, not at zero, so -1.5 .. 3 shows "-1.5". The last row passes only while
    // maxDecimals is 6, matching the six zeros shown.
    const Case cases[] = {
        { R"(param="Tenths")", true, 0, 500, 1, "250.0" },
        { R"(param="Hundredths")", true, -1, 1, 2, " 0.50" },
        { R"(param="Plain")", true, 0, 100, 0, " 40" },
        { R"(param="Steps")", true, 1, 16, 0, " 3" },
        { R"(param="Shape")", true, 0, 2, 0, "0" },   // an enum is an integer parameter
        { R"(min="0" max="2.50")", false, 0, 2.5, 2, "0.00" },
        { R"(min="-1.5" max="3")", false, -1.5, 3, 1, "-1.5" },
        { "", false, 0, 0, 0, "0" },
        // Kinds it does not take fall back to the skin's range.
        { R"(param="Label" min="0" max="9")", false, 0, 9, 0, "0" },
        { R"(param="Gate")", false, 0, 0, 0, "0" },
        { R"(param="Missing" min="5" max="10.0")", false, 5, 10, 1, " 5.0" },
        // Hostile numbers stay bounded.
        { R"(min="0" max="1.00000000000000000000001")", false, 0, 1, NumericDisplay::maxDecimals, "0.000000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        auto display = make (c.attributes);
        EXPECT_EQ (display->isBound(), c.bound);
        EXPECT_DOUBLE_EQ (display->getMinimum(), c.minimum);
        EXPECT_DOUBLE_EQ (display->getMaximum(), c.maximum);
        EXPECT_EQ (display->getDecimals(), c.decimals);
        EXPECT_EQ (display->getValueText(), juce::String (c.shown));
    }

    // Without a font child: the default monospaced face at 13.
    NumericDisplay plain (element (R"(<NumericDisplay min="0" max="9"/>)"), skin);
    EXPECT_EQ (plain.getFont().getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_FLOAT_EQ (plain.getFont().getHeight(), 13.0f);
    EXPECT_FALSE (plain.isContinuous());
    EXPECT_TRUE (make (R"(continous="1")")->isContinuous());
}

TEST_F (NumericDisplayTest, PressPositionChoosesTheColumnAndItsStep)
{
    auto display = make (R"(param="Tenths")");   // 0 .. 500, one decimal: "888.8"
    const int signEnd = display->getSignEnd(), integerEnd = display->getIntegerEnd(), pointEnd = display->getPointEnd();
    ASSERT_EQ (signEnd, 0);
    // Width of one integer column, for a range with three integer digits. The division may drop a
    // pixel or two, which is harmless because the cases below press near the middle of a column.
    const int digit = (integerEnd - signEnd) / 3;

    struct Case
    {
        int x;
        int column;
        double step;
    };
    // Columns count from the left across the point, and with three integer digits the step is ten
    // to the power of 2 minus the column: 100, 10, 1, then 0.1 for column 3.
    const Case cases[] = {
        { 0, 0, 100.0 },
        { digit + digit / 2, 1, 10.0 },
        { 2 * digit + digit / 2, 2, 1.0 },
        { integerEnd, 3, 0.1 },                       // on the point: the first decimal
        { pointEnd, 3, 0.1 },
        { display->getWidth() - 1, 3, 0.1 },
        { display->getWidth() + 50, 3, 0.1 },         // never past the last column
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        EXPECT_EQ (display->getColumnAt (c.x), c.column);
        EXPECT_NEAR (display->getStepOfColumn (display->getColumnAt (c.x)), c.step, 1e-12);
    }

    // With a sign column, presses on the sign step the leftmost digit.
    auto signed_ = make (R"(min="-12" max="12.5")");
    // The range needs two integer digits, so column 0 is the tens digit and the sign has no column
    // number of its own.
    ASSERT_GT (signed_->getSignEnd(), 0);
    EXPECT_EQ (signed_->getColumnAt (0), 0);
    EXPECT_NEAR (signed_->getStepOfColumn (0), 10.0, 1e-12);

    // "continous": every press steps the units column.
    auto continuous = make (R"(param="Tenths" continous="true")");
    // Positions measured on the first display are valid here because both show the same parameter
    // and so share one layout. Column 2 is the last of the three integer digits.
    for (int x : { 0, integerEnd, display->getWidth() - 1 })
        EXPECT_EQ (continuous->getColumnAt (x), 2);

    // The wheel steps the last shown decimal.
    EXPECT_NEAR (make (R"(param="Steps")")->getWheelStep(), 1.0, 1e-12);
    EXPECT_NEAR (make (R"(param="Tenths")")->getWheelStep(), 0.1, 1e-12);
    EXPECT_NEAR (make (R"(param="Hundredths")")->getWheelStep(), 0.01, 1e-12);
}

TEST_F (NumericDisplayTest, HostChangesShowWithoutWritingBack)
{
    auto display = make (R"(param="Tenths")");
    auto& tenths = params.get ("Tenths");
    ParameterRecorder recorder (tenths);
    ControllerListenerCount listener;
    display->addListener (&listener);

    tenths.setValue (123.46f, true);
    deliver (tenths);
    EXPECT_EQ (display->getValueText(), "123.5");
    // The one write is the test's own setValue, so any higher count would mean the display echoed
    // the host's change back.
    EXPECT_EQ (recorder.writes, 1);
    EXPECT_EQ (recorder.begins, 0);
    EXPECT_EQ (listener.calls, 0);

    // Its own changes write once and tell the controller's listeners.
    recorder.clear();
    display->setValue (77.0, true);
    EXPECT_FLOAT_EQ (tenths.getValue(), 77.0f);
    EXPECT_EQ (recorder.writes, 1);
    EXPECT_EQ (listener.calls, 1);

    // The value already shown writes nothing.
    display->setValue (77.0, true);
    // Both counts keep their values from the first call, which shows that repeating 77 neither
    // writes nor notifies.
    EXPECT_EQ (recorder.writes, 1);
    EXPECT_EQ (listener.calls, 1);
}

//==============================================================================
class NumericDisplayMouseTest : public NumericDisplayTest
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so the tests below can open
        // windows without checking again.
        if (! hasDisplay())
            GTEST_SKIP() << "needs a display";
    }

    // The x of the middle of a column.
    static float columnCentre (const NumericDisplay& d, int column)
    {
        // Integer columns share the space between the sign and the point equally: column 1 of
        // three is centred one and a half column widths after the sign.
        if (column < d.getIntegerDigits())
        {
            const float w = (float) (d.getIntegerEnd() - d.getSignEnd()) / (float) d.getIntegerDigits();
            return (float) d.getSignEnd() + w * ((float) column + 0.5f);
        }
        // Decimal columns are counted on from the integer ones, so with three integer digits
        // column 3 is the first decimal. The division needs a display that has decimals; the cases
        // for "Steps" therefore use integer columns only.
        const float w = (float) (d.getWidth() - d.getPointEnd()) / (float) d.getDecimals();
        return (float) d.getPointEnd() + w * ((float) (column - d.getIntegerDigits()) + 0.5f);
    }
};

TEST_F (NumericDisplayMouseTest, DraggingAColumnStepsItOncePerTenPixels)
{
    struct Case
    {
        const char* attributes;
        int column;   // -1: on the point
        float dy;
        float expected;
    };
    // Negative dy is upwards and raises the value. Steps are whole tens of pixels cut towards
    // zero: 25 pixels up on the tens column is two steps, 250 to 270. On the hundreds column 100
    // pixels would add 1000, so the result stops at 500. In continuous mode a press on column 0
    // still steps units, giving 252.
    const Case cases[] = {
        { R"(param="Tenths")", 1, -25.0f, 270.0f },    // two steps of 10
        { R"(param="Tenths")", 1, -9.0f, 250.0f },     // less than one step
        { R"(param="Tenths")", 1, 15.0f, 240.0f },
        { R"(param="Tenths")", 2, -30.0f, 253.0f },
        { R"(param="Tenths")", 3, -20.0f, 250.2f },
        { R"(param="Tenths")", -1, -10.0f, 250.1f },
        { R"(param="Tenths")", 0, -100.0f, 500.0f },   // never past the maximum
        { R"(param="Tenths")", 0, 100.0f, 0.0f },
        { R"(param="Tenths" continous="1")", 0, -20.0f, 252.0f },
        { R"(param="Steps")", 1, -20.0f, 5.0f },
        { R"(param="Steps")", 0, -10.0f, 13.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.attributes) + " column " + juce::String (c.column) + " dy " + juce::String (c.dy));
        auto& p = juce::String (c.attributes).contains ("Steps") ? params.get ("Steps") : params.get ("Tenths");
        p.setValue (p.getName() == "Steps" ? 3.0f : 250.0f, false);

        auto display = make (c.attributes);
        ControllerListenerCount listener;
        display->addListener (&listener);
        ParameterRecorder recorder (p);

        // Declared after the display it refers to, so it is destroyed first.
        PeerWindow window (*display);
        ASSERT_TRUE (window.isReady());

        const float x = c.column < 0 ? (float) display->getIntegerEnd() + 0.5f : columnCentre (*display, c.column);
        const float y = (float) display->getHeight() / 2.0f;
        // The halfway stop proves that steps follow the whole distance from the press. For 30
        // pixels, counting each 15 pixel move alone would give two steps, but the expected 253
        // needs three.
        window.touch ({ x, y }, { { x, y + c.dy / 2.0f }, { x, y + c.dy } });

        EXPECT_NEAR (p.getValue(), c.expected, 1e-4);
        // Holds for the 9 pixel drag as well: a press opens a gesture and the release closes it
        // even when the value never changes.
        EXPECT_EQ (recorder.begins, 1);
        EXPECT_EQ (recorder.ends, 1);
        EXPECT_EQ (recorder.events[0], "begin");
        EXPECT_EQ (recorder.events[recorder.events.size() - 1], "end");
        EXPECT_FALSE (display->isDragging());
        EXPECT_FALSE (display->isGestureOpen());
        EXPECT_GE (listener.calls, 2);   // press and release at least
    }
}

TEST_F (NumericDisplayMouseTest, WheelStepsTheLastShownDecimalInOneGesture)
{
    struct Case
    {
        const char* name;
        float start;
        float delta;
        float expected;
    };
    const Case cases[] = {
        { "Tenths", 250.0f, 1.0f, 250.1f },
        { "Tenths", 250.0f, -1.0f, 249.9f },
        { "Tenths", 500.0f, 1.0f, 500.0f },
        { "Hundredths", 0.5f, 1.0f, 0.51f },
        { "Hundredths", -1.0f, -1.0f, -1.0f },
        { "Steps", 3.0f, 1.0f, 4.0f },
        { "Steps", 3.0f, -1.0f, 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " " + juce::String (c.start) + " " + juce::String (c.delta));
        auto& p = params.get (c.name);
        p.setValue (c.start, false);
        auto display = make (juce::String ("param=\"") + c.name + "\"");
        ParameterRecorder recorder (p);

        PeerWindow window (*display);
        ASSERT_TRUE (window.isReady());
        // The pointer is over the left edge, yet the step is still the last decimal: 250 goes to
        // 250.1, not 350.
        window.wheel ({ 2.0f, 2.0f }, c.delta);

        EXPECT_NEAR (p.getValue(), c.expected, 1e-5);
        // At a limit the value cannot move, so a gesture without any write is accepted as well.
        EXPECT_TRUE (recorder.isOneGestureAroundWrites() || (recorder.writes == 0 && recorder.begins == 1 && recorder.ends == 1));
    }
}

TEST_F (NumericDisplayMouseTest, ShiftRightAndDisabledAreLeftToTheEditor)
{
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto right = juce::ModifierKeys::rightButtonModifier;
    const auto middle = juce::ModifierKeys::middleButtonModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;

    struct Case
    {
        const char* what;
        juce::ModifierKeys keys;
        juce::ModifierKeys button;
        bool enabled;
    };
    const Case cases[] = {
        { "shift drag", shift, left, true },
        { "right drag", {}, right, true },
        { "middle drag", {}, middle, true },
        { "disabled drag", {}, left, false },
    };

    auto& p = params.get ("Tenths");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        p.setValue (250.0f, false);
        auto display = make (R"(param="Tenths")");
        display->setEnabled (c.enabled);
        ParameterRecorder recorder (p);
        ControllerListenerCount listener;
        display->addListener (&listener);

        PeerWindow window (*display);
        ASSERT_TRUE (window.isReady());
        // Taken as a normal drag, 45 pixels up on the hundreds column would make four steps and
        // end at 500, so an unchanged 250 shows the input was ignored.
        window.touch ({ 2.0f, 5.0f }, { { 2.0f, -40.0f } }, c.keys, c.button);
        EXPECT_FLOAT_EQ (p.getValue(), 250.0f);
        // An empty list also rules out a gesture that opens and closes without writing.
        EXPECT_EQ (recorder.events, juce::StringArray());
        EXPECT_EQ (listener.calls, 0);

        // A disabled display ignores the wheel too.
        if (! c.enabled)
        {
            window.wheel ({ 2.0f, 5.0f }, 1.0f);
            EXPECT_FLOAT_EQ (p.getValue(), 250.0f);
            EXPECT_EQ (recorder.events, juce::StringArray());
        }
    }
}

TEST_F (NumericDisplayMouseTest, AReleaseWithShiftOrAnotherButtonEndsTheGestureOfThePress)
{
    auto& p = params.get ("Tenths");
    struct Case
    {
        const char* what;
        bool switchButton;   // the right button joins before the release
        juce::ModifierKeys releaseKeys;
    };
    const Case cases[] = {
        { "shift release", false, juce::ModifierKeys::shiftModifier },
        { "button change", true, {} },
        { "plain release", false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        p.setValue (250.0f, false);
        auto display = make (R"(param="Tenths")");
        ParameterRecorder recorder (p);

        PeerWindow window (*display);
        ASSERT_TRUE (window.isReady());
        // Column 2 is the units digit, so the 20 pixels dragged below make two steps and every
        // case ends at 252.
        const float x = columnCentre (*display, 2);
        window.move ({ x, 10.0f });
        window.press ({ x, 10.0f });
        window.drag ({ x, -10.0f });
        // Repeats the same position with another button, so only the button changes: the value
        // must stay and no second gesture may begin.
        if (c.switchButton)
            window.drag ({ x, -10.0f }, {}, juce::ModifierKeys::rightButtonModifier);
        // Shift keeps a press from starting a drag, but here it arrives only with the release,
        // which must still close the gesture already open.
        window.release ({ x, -10.0f }, c.releaseKeys);
        window.pause();

        EXPECT_NEAR (p.getValue(), 252.0f, 1e-4);
        EXPECT_EQ (recorder.begins, 1);
        EXPECT_EQ (recorder.ends, 1);
        EXPECT_FALSE (display->isGestureOpen());
    }
}

TEST_F (NumericDisplayMouseTest, ADisplayDestroyedMidDragClosesItsGesture)
{
    auto& p = params.get ("Tenths");
    // Lives outside the inner block so that it can still record the end event sent while the
    // display is being destroyed.
    ParameterRecorder recorder (p);
    {
        auto display = make (R"(param="Tenths")");
        PeerWindow window (*display);
        ASSERT_TRUE (window.isReady());
        window.move ({ 2.0f, 5.0f });
        window.press ({ 2.0f, 5.0f });
        // The gesture is open straight after the press, before any movement.
        EXPECT_TRUE (display->isGestureOpen());
        // This is a static value that outlives the window. The press above gets no release, so the
        // state is cleared by hand to keep a held button from reaching later tests.
        juce::ModifierKeys::currentModifiers = {};
    }
    EXPECT_EQ (recorder.begins, 1);
    EXPECT_EQ (recorder.ends, 1);
}
} // namespace
