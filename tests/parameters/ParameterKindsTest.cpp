/*
 * Pins down how the parameter kinds turn floats, integers, booleans, texts and normalised values
 * into their own stored value. Input is converted first and then brought into range, so
 * out-of-range numbers, NaN and unreadable text still end in a valid value. The second argument of
 * the setters says whether listeners are told, and most checks pass false because they look at the
 * conversion alone. Where notification is the point, a counting listener shows that a call follows
 * a real change of the stored value. Cloning and copying between kinds build on the same
 * conversions.
 */
#include <gtest/gtest.h>

#include "parameters/ParameterKinds.h"

#include <cmath>
#include <limits>

namespace
{
// Counts synchronous change calls. A listener is registered by address, so it has to stay alive
// while the parameter can still notify it.
struct CountingListener : Parameter::Listener
{
    void parameterChanged (Parameter*) override { ++changes; }
    int changes = 0;
};
} // namespace

// A plain value is truncated (99.9 gives 99), but a normalised one is rounded: 0.125 over 0 to 4
// is 0.5, which becomes 1. Text is read as far as its leading number goes, so 42abc gives 42, and
// text without one gives 0. Clamping comes afterwards: 1234 ends at 100.
TEST (IntParameterKind, SettersTruncateRoundAndClamp)
{
    IntParameter p (1, "I", 0, 100, 50);
    p.setValue (-0.7f, false);
    EXPECT_EQ (p.getIntValue(), 0);
    p.setValue (99.9f, false);
    EXPECT_EQ (p.getIntValue(), 99);
    p.setValue (std::numeric_limits<float>::quiet_NaN(), false);
    EXPECT_EQ (p.getIntValue(), 0);
    p.setText ("42abc", false);
    EXPECT_EQ (p.getIntValue(), 42);
    p.setText ("abc", false);
    EXPECT_EQ (p.getIntValue(), 0);
    p.setText ("  -7", false);
    EXPECT_EQ (p.getIntValue(), 0);
    p.setText ("01234", false);
    EXPECT_EQ (p.getIntValue(), 100);
    p.setBoolValue (false, false);
    EXPECT_EQ (p.getIntValue(), 0);
    // True selects the maximum and false the minimum, not 1 and 0.
    p.setBoolValue (true, false);
    EXPECT_EQ (p.getIntValue(), 100);

    IntParameter r (2, "R", 1, 5, 1);
    // 1 + 0.5 * (5 - 1) = 3.
    r.setNormalisedValue (0.5f, false);
    EXPECT_EQ (r.getIntValue(), 3);
    EXPECT_TRUE (r.getBoolValue());
    r.setNormalisedValue (std::numeric_limits<float>::quiet_NaN(), false);
    // NaN falls to the minimum, which is 1 here and not 0.
    EXPECT_EQ (r.getIntValue(), 1);
    EXPECT_FALSE (r.getBoolValue());

    IntParameter q (3, "Q", 0, 4, 0);
    q.setNormalisedValue (0.125f, false);
    EXPECT_EQ (q.getIntValue(), 1);
    // The normalised value comes from the stored integer, 1 / 4, so the 0.125 that was set does
    // not read back.
    EXPECT_FLOAT_EQ (q.getNormalisedValue(), 0.25f);
    EXPECT_EQ (q.getText(), "1");
}

// The span from the smallest to the largest int does not fit in an int, so scaling and clamping
// must be done in a wider type. Text and floats beyond the int range have to be clamped before
// they are converted to int.
TEST (IntParameterKind, FullIntRangeDoesNotOverflow)
{
    IntParameter p (1, "Wide", std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0);
    p.setNormalisedValue (1.0f, false);
    EXPECT_EQ (p.getIntValue(), std::numeric_limits<int>::max());
    p.setText ("99999999999999", false);
    EXPECT_EQ (p.getIntValue(), std::numeric_limits<int>::max());
    p.setValue (-1.0e12f, false);
    EXPECT_EQ (p.getIntValue(), std::numeric_limits<int>::min());
}

// Text is first matched against the items, case included. Without a match it is read as a
// normalised number: "1" means the last item, not item 1, and "0.5" gives 0.5 * 3 = 1.5, rounded
// to 2. "high" matches nothing and holds no number, so it becomes item 0.
TEST (EnumParameterKind, TextsAndDefaults)
{
    EnumParameter p (1, "Quality", "Draft;Normal;High;Ultra", "Normal");
    EXPECT_EQ (p.getIntValue(), 1);
    p.setText ("High", false);
    EXPECT_EQ (p.getIntValue(), 2);
    p.setText ("high", false);
    EXPECT_EQ (p.getIntValue(), 0);
    p.setText ("1", false);
    EXPECT_EQ (p.getIntValue(), 3);
    p.setText ("0.5", false);
    EXPECT_EQ (p.getIntValue(), 2);
    EXPECT_EQ (p.getText(), "High");

    // The default text follows the same path: an unknown word gives the first item, and "1" gives
    // the last.
    EnumParameter mode (2, "Mode", "Volume;Flam;Substep", "Dynamics");
    EXPECT_EQ (mode.getIntValue(), 0);
    EXPECT_EQ (mode.getText(), "Volume");

    EnumParameter last (3, "Last", "A;B;C", "1");
    EXPECT_EQ (last.getText(), "C");
}

TEST (EnumParameterKind, SetItemsSplitsKeepsEmptyPiecesAndClampsWithNotification)
{
    EnumParameter p (1, "E", "a;b;c;d", "d");
    CountingListener listener;
    p.addListener (&listener);
    p.setItems ("x;y");
    EXPECT_EQ (p.getMax(), 1);
    EXPECT_EQ (p.getIntValue(), 1);
    // The value was 3 and the new list ends at 1, so shrinking the list changes the value, and
    // listeners hear of it once.
    EXPECT_EQ (listener.changes, 1);

    p.setItems ("a;;b;");
    // Each semicolon separates two pieces, even at the end, so three of them give four items.
    EXPECT_EQ (p.getItems().size(), 4);
    EXPECT_EQ (p.getItems()[1], "");
    EXPECT_EQ (p.getItems()[3], "");

    EnumParameter none (2, "None", "", "");
    // An empty list text means no items at all, not one empty item, and getText must cope with
    // having nothing to look up.
    EXPECT_EQ (none.getItems().size(), 0);
    EXPECT_EQ (none.getText(), "");
}

// The four kinds agree on the lower-case words and on numbers, where 0.7 is true and 0.2 false.
// They part at "On": the state kind takes it, the others want exact lower case.
TEST (BoolParameterKinds, TextDialects)
{
    struct Case
    {
        const char* text;
        bool plain, state, logic, answer;
    };
    const Case cases[] = {
        { "true", true, true, true, true },   { "false", false, false, false, false },
        { "On", false, true, false, false },  { "OFF", false, false, false, false },
        { "on", true, true, true, true },     { "yes", true, true, true, true },
        { "0.7", true, true, true, true },    { "", false, false, false, false },
        { "0.2", false, false, false, false }, { "1", true, true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        BoolParameter b (1, "B");
        // Starts switched on, so the rows that expect false need a real change from this kind.
        StateParameter s (2, "S", "on");
        LogicParameter l (3, "L");
        AnswerParameter a (4, "A");
        b.setText (c.text, false);
        s.setText (c.text, false);
        l.setText (c.text, false);
        a.setText (c.text, false);
        EXPECT_EQ (b.getBoolValue(), c.plain);
        EXPECT_EQ (s.getBoolValue(), c.state);
        EXPECT_EQ (l.getBoolValue(), c.logic);
        EXPECT_EQ (a.getBoolValue(), c.answer);
    }

    // Whatever the spelling of the default, the text read back is the kind's own: On or Off here,
    // 0 for the logic kind, yes for the answer kind.
    StateParameter s (2, "S", "ON");
    EXPECT_EQ (s.getText(), "On");
    s.setBoolValue (false, false);
    EXPECT_EQ (s.getText(), "Off");
    LogicParameter l (3, "L");
    EXPECT_EQ (l.getText(), "0");
    AnswerParameter a (4, "A");
    a.setValue (2.0f, false);
    EXPECT_EQ (a.getText(), "yes");
    BoolParameter b (1, "B");
    b.setValue (std::numeric_limits<float>::quiet_NaN(), false);
    EXPECT_EQ (b.getText(), "false");
}

// The comparison is case-sensitive, so KIT counts as a change from Kit. Numeric reads parse the
// leading number of the text, and the normalised read is clamped: 12.5 comes out as 1.0.
TEST (StringParameterKind, NotifiesOnlyOnRealChange)
{
    StringParameter p (1, "Name", "Kit");
    CountingListener listener;
    p.addListener (&listener);
    p.setText ("Kit", true);
    EXPECT_EQ (listener.changes, 0);
    p.setText ("KIT", true);
    EXPECT_EQ (listener.changes, 1);
    p.setText ("12.5 apples", true);
    EXPECT_FLOAT_EQ (p.getValue(), 12.5f);
    EXPECT_EQ (p.getIntValue(), 12);
    EXPECT_FLOAT_EQ (p.getNormalisedValue(), 1.0f);
    p.setBoolValue (true, true);
    EXPECT_EQ (p.getText(), "true");
    p.setIntValue (7, true);
    EXPECT_EQ (p.getText(), "7");
}

TEST (FloatParameterKind, ClampsStoresBothAndNotifiesOnChangeOnly)
{
    FloatParameter p (1, "Gain", -48.0f, 0.0f, -12.0f);
    CountingListener listener;
    p.addListener (&listener);

    p.setValue (5.0f, true);
    EXPECT_EQ (p.getValue(), 0.0f);
    EXPECT_EQ (p.getNormalisedValue(), 1.0f);
    EXPECT_EQ (listener.changes, 1);
    // The 5.0 before this was already stored as 0.0, so setting 0.0 changes nothing and stays
    // silent.
    p.setValue (0.0f, true);
    EXPECT_EQ (listener.changes, 1);

    p.setText ("-6 dB", true);
    EXPECT_EQ (p.getValue(), -6.0f);
    p.setBoolValue (true, false);
    EXPECT_EQ (p.getValue(), 0.0f);
    EXPECT_EQ (p.getNormalisedValue(), 1.0f);
    p.setBoolValue (false, false);
    EXPECT_EQ (p.getValue(), -48.0f);
    EXPECT_EQ (p.getNormalisedValue(), 0.0f);

    p.setValue (-10.0f, false);
    // -10 lies at 38 / 48, about 0.79 of the range, and counts as true.
    EXPECT_TRUE (p.getBoolValue());
    p.setValue (std::numeric_limits<float>::quiet_NaN(), false);
    EXPECT_EQ (p.getValue(), -48.0f);

    FloatParameter q (2, "Q", 0.0f, 10.0f, -2.9f);
    q.setValue (-2.9f, false);
    EXPECT_EQ (q.getValue(), 0.0f);
    FloatParameter neg (3, "Neg", -10.0f, 10.0f, -2.9f);
    // The integer read truncates towards zero; rounding down would give -3.
    EXPECT_EQ (neg.getIntValue(), -2);

    // Bounds given the wrong way round are put in order, so 30 lies at 0.3 of the range.
    FloatParameter swapped (4, "S", 100.0f, 0.0f, 30.0f);
    EXPECT_EQ (swapped.getMin(), 0.0f);
    EXPECT_EQ (swapped.getMax(), 100.0f);
    EXPECT_FLOAT_EQ (swapped.getNormalisedValue(), 0.3f);
}

// clone hands back a raw pointer that the caller owns, hence the unique_ptr around each result.
// The casts check that the copy keeps its concrete class: a copy of another kind would convert
// text and numbers differently.
TEST (ParameterClone, CopiesClassRangeValueAndAttributesButNoListeners)
{
    FloatParameter p (1, "Gain", -48.0f, 0.0f, -12.0f);
    p.setUnit ("dB");
    p.setFormat (5);
    p.setAutomatable (true);
    CountingListener listener;
    p.addListener (&listener);

    std::unique_ptr<Parameter> c (p.clone (1001, "BD Gain"));
    EXPECT_EQ (c->getIndex(), 1001);
    EXPECT_EQ (c->getName(), "BD Gain");
    EXPECT_EQ (c->getUnit(), "dB");
    EXPECT_EQ (c->getFormat(), 5);
    EXPECT_TRUE (c->isAutomatable());
    EXPECT_EQ (c->getValue(), -12.0f);
    EXPECT_EQ (c->getNumListeners(), 0);
    EXPECT_NE (dynamic_cast<FloatParameter*> (c.get()), nullptr);

    EnumParameter e (2, "E", "a;b;c", "b");
    std::unique_ptr<Parameter> ec (e.clone (3, "E2"));
    EXPECT_EQ (ec->getText(), "b");
    EXPECT_NE (dynamic_cast<EnumParameter*> (ec.get()), nullptr);

    StateParameter s (4, "S", "on");
    std::unique_ptr<Parameter> sc (s.clone (5, "S2"));
    EXPECT_NE (dynamic_cast<StateParameter*> (sc.get()), nullptr);
    EXPECT_EQ (sc->getText(), "On");
}

// The target's rules decide, not the source's: 7.6 is cut to the integer's maximum of 5, the
// string takes the float's displayed text, and the float then reads the 5 back.
TEST (ParameterKinds, SetValueFromCopiesInOwnTerms)
{
    FloatParameter f (1, "F", 0.0f, 10.0f, 7.6f);
    IntParameter i (2, "I", 0, 5, 0);
    BoolParameter b (3, "B");
    StringParameter s (4, "S");
    i.setValueFrom (f, false);
    EXPECT_EQ (i.getIntValue(), 5);
    b.setValueFrom (f, false);
    EXPECT_TRUE (b.getBoolValue());
    s.setValueFrom (f, false);
    EXPECT_EQ (s.getText(), f.getText());
    f.setValueFrom (i, false);
    EXPECT_EQ (f.getValue(), 5.0f);
}
