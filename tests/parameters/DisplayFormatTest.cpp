/*
 * Pins down the text a parameter displays for a given value, format and unit. The show helper
 * builds a short-lived parameter, turns the format name into a numeric code and returns the
 * display text, which the table test compares row by row. The other tests set codes directly,
 * covering formats that work from the position within the range and code 0, which falls back to a
 * formatter or to plain text plus unit.
 */
#include <gtest/gtest.h>

#include "parameters/CommonFloatParameters.h"

namespace
{
// The default limits are wider than every value in the table, so clamping plays no part in the
// expected texts.
juce::String show (float value, const char* format, const char* unit, float min = -100000.0f, float max = 100000.0f)
{
    FloatParameter p (1, "P", min, max, value);
    p.setFormat (Parameter::formatCodeFromString (format));
    p.setUnit (unit);
    return p.getDisplayText();
}

struct FixedFormatter : ParameterFormatter
{
    juce::String formatText (const Parameter*) override { return "custom"; }
};
} // namespace

TEST (DisplayFormats, FormatStringsMapToCodes)
{
    EXPECT_EQ (Parameter::formatCodeFromString ("integer"), 1);
    EXPECT_EQ (Parameter::formatCodeFromString ("decimal.1-inf"), 8);
    EXPECT_EQ (Parameter::formatCodeFromString ("decimalOrKilo.1"), 12);
    EXPECT_EQ (Parameter::formatCodeFromString ("significantPlaces.3"), 15);
    EXPECT_EQ (Parameter::formatCodeFromString ("panning"), 18);
    EXPECT_EQ (Parameter::formatCodeFromString ("nanosMillisShort"), 20);
    // Names match by exact case, and an unmatched name yields 0 instead of an error.
    EXPECT_EQ (Parameter::formatCodeFromString ("Integer"), 0);
    EXPECT_EQ (Parameter::formatCodeFromString (""), 0);
}

TEST (DisplayFormats, TableOfCases)
{
    struct Case
    {
        float value;
        const char* format;
        const char* unit;
        const char* expected;
    };
    // Surplus digits are cut, not rounded: 42.7 gives 42, and 19999.5 at three places gives 19.9k.
    // The signed decimal formats put a plus on positive values even when the digits shown are zero
    // (0.4 gives +0), but -0.4 loses its minus. Kilo scaling starts at 1000, so 999.9 stays 999.
    // decimalOrKilo drops a trailing zero (10kHz), while significantPlaces keeps it (22.0kHz).
    const Case cases[] = {
        { 42.7f, "integer", "%", "42%" },
        { 3.14159f, "decimal_nosign.1", "ms", "3.1ms" },
        { 3.14159f, "decimal_nosign.2", "ms", "3.14ms" },
        { 0.4f, "decimal", "dB", "+0dB" },
        { -0.4f, "decimal", "dB", "0dB" },
        { 0.0f, "decimal", "dB", "0dB" },
        { 0.0f, "decimal.1", "dB", "0dB" },
        { 0.04f, "decimal.1", "dB", "+0.0dB" },
        { -3.25f, "decimal.2", "ms", "-3.25ms" },
        { 1.5f, "decimal.3", "", "+1.500" },
        { -6.07f, "decimal.1-inf", "dB", "-6.0dB" },
        { 0.05f, "decimal.1-inf", "dB", "0dB" },
        { 999.0f, "decimalOrKilo.1", "Hz", "999Hz" },
        { 1000.0f, "decimalOrKilo.1", "Hz", "1kHz" },
        { 12345.0f, "decimalOrKilo.1", "Hz", "12.3kHz" },
        { 10000.0f, "decimalOrKilo.1", "Hz", "10kHz" },
        { 12345.0f, "decimalOrKilo.2", "Hz", "12.34kHz" },
        { 1500.0f, "decimalOrKilo", "Hz", "1.5kHz" },
        { 999.9f, "decimalOrKilo", "Hz", "999Hz" },
        { 2.0f, "significantPlaces.3", "Hz", "2.00Hz" },
        { 12.34f, "significantPlaces.3", "Hz", "12.3Hz" },
        { 123.456f, "significantPlaces.3", "Hz", "123Hz" },
        { 1234.5f, "significantPlaces.3", "Hz", "1.23kHz" },
        { 22000.0f, "significantPlaces.3", "Hz", "22.0kHz" },
        { 19999.5f, "significantPlaces.3", "Hz", "19.9kHz" },
        { 1.0f, "significantPlaces.2", "ms", "1.0ms" },
        { 12.5f, "significantPlaces.2", "ms", "12ms" },
        { 123.5f, "significantPlaces.2", "ms", "123ms" },
        { 1234.0f, "significantPlaces.2", "ms", "1.2kms" },
        { 12.5f, "significantPlaces.4", "", "12.50" },
        { 1234.5f, "significantPlaces.4", "", "1234" },
        { 0.0015f, "nanosMillis", "s", "1.50 milli s" },
        { 0.25f, "nanosMillis", "s", "250 milli s" },
        { 2.5f, "nanosMillis", "s", "2.50 s" },
        { 0.0015f, "nanosMillisShort", "s", "1.50 ms" },
        { 0.0000025f, "nanosMillis", "s", "2.50 micro s" },
        { 0.00000002f, "nanosMillis", "s", "20.0 nano s" },
    };

    // All rows share one assertion, so the value and format are streamed to identify the row that
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ (show (c.value, c.format, c.unit), c.expected) << c.value << " " << c.format;
}

TEST (DisplayFormats, NormalisedFormats)
{
    FloatParameter fx (1, "FX", 0.0f, 100.0f, 50.0f);
    fx.setFormat (17);
    fx.setUnit ("% (Dry/Wet)");
    EXPECT_EQ (fx.getDisplayText(), "50/50% (Dry/Wet)");
    fx.setUnit ("(Dry / Wet)");
    fx.setValue (100.0f, false);
    EXPECT_EQ (fx.getDisplayText(), "0/100(Dry / Wet)");

    FloatParameter pan (2, "Pan", -100.0f, 100.0f, 0.0f);
    pan.setFormat (18);
    pan.setUnit ("L;R");
    EXPECT_EQ (pan.getDisplayText(), "L 100% / 100% R");
    // Only the side turned away from fades: position 0.25 is halfway from the left end to the
    // centre, so the right shows 0.25 / 0.5 = 50%.
    pan.setNormalisedValue (0.25f, false);
    EXPECT_EQ (pan.getDisplayText(), "L 100% / 50% R");
    pan.setNormalisedValue (1.0f, false);
    EXPECT_EQ (pan.getDisplayText(), "L 0% / 100% R");
    // A semicolon splits the unit into left and right labels. Without one the whole unit goes left
    // and the right label is empty, leaving the trailing space.
    pan.setUnit ("Side");
    EXPECT_EQ (pan.getDisplayText(), "Side 0% / 100% ");

    CommonFloatParameters::OutputVolume volume (3, "Vol", 0.0f);
    volume.setFormat (8);
    volume.setUnit ("dB");
    EXPECT_EQ (volume.getDisplayText(), "0dB");
    // The bottom of the range is shown as -inf. without the unit.
    volume.setNormalisedValue (0.0f, false);
    EXPECT_EQ (volume.getDisplayText(), "-inf.");
}

TEST (DisplayFormats, CodeZeroUsesFormatterOrTextAndUnit)
{
    EnumParameter e (1, "Mode", "Shelf;Cut", "Cut");
    e.setUnit (" mode");
    EXPECT_EQ (e.getDisplayText(), "Cut mode");
    FixedFormatter formatter;
    // A formatter supplies the whole text, so the unit is not appended to it.
    e.setFormatter (&formatter);
    EXPECT_EQ (e.getDisplayText(), "custom");
    // An unknown non-zero code gives empty text even though a formatter is still set.
    e.setFormat (99);
    EXPECT_EQ (e.getDisplayText(), "");

    IntParameter i (2, "Count", 0, 100, 7);
    i.setFormat (1);
    i.setUnit ("%");
    EXPECT_EQ (i.getDisplayText(), "7%");
}
