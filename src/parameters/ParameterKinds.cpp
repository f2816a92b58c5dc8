/*
 * Implements the concrete value kinds behind the Parameter interface: bounded integers, item
 * choices, notes, on/off values, free text and bounded reals. Each setter turns its input (a real
 * value, a 0 to 1 position, an integer, a boolean, a text or another parameter) into the kind's
 * own stored form and hands it to that kind's store or setString. That last step compares old with
 * new and calls notifyValueChanged only on a real change, so setting the same value again is
 * silent. The numeric and on/off kinds keep their values in atomics, while the text kind uses a
 * reader-writer lock.
 */
#include "parameters/ParameterKinds.h"
#include "parameters/NoteNames.h"

#include <cmath>
#include <limits>

namespace
{
float clamp01 (float n) noexcept
{
    if (! (n >= 0.0f)) // also not-a-number
        return 0.0f;
    return n > 1.0f ? 1.0f : n;
}
} // namespace

//==============================================================================
IntParameter::IntParameter (int idx, const juce::String& n, int mn, int mx, int v)
    : Parameter (idx, n), minValue (mn), maxValue (mx), value (0)
{
    // clampInt reads the bounds, so the value starts at 0 and is set once they are in place.
    // Writing to the atomic directly sends no notification.
    value.store (clampInt (v));
}

// An atomic cannot be copied, so the number is loaded and stored anew. It needs no clamping
// because the bounds come from the same object.
IntParameter::IntParameter (const IntParameter& other, int idx, const juce::String& n)
    : Parameter (other, idx, n), minValue (other.minValue), maxValue (other.maxValue), value (other.value.load())
{
}

Parameter* IntParameter::clone (int idx, const juce::String& n) const { return new IntParameter (*this, idx, n); }

int IntParameter::clampInt (int i) const noexcept
{
    if (i < minValue)
        return minValue;
    if (i > maxValue)
        return maxValue;
    return i;
}

// Maps 0 to 1 onto the range and rounds to the nearest step. In 0 to 127, 0.5 gives floor (63.5 +
// 0.5) = 64, and 1.0 gives exactly 127.
int IntParameter::normalisedToInt (float n) const noexcept
{
    const double c = (double) clamp01 (n);
    // The subtraction is done in double because the full int range spans 4294967295, which an int
    // cannot hold.
    const double v = (double) minValue + std::floor (((double) maxValue - (double) minValue) * c + 0.5);
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), v);
}

bool IntParameter::store (int v, bool notify)
{
    // The exchange swaps the number and fetches the old one in a single atomic step. When two
    // threads store the same new number, only the first sees a change and notifies.
    if (value.exchange (v) == v)
        return false;
    if (notify)
        notifyValueChanged();
    return true;
}

int IntParameter::leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    juce::int64 result = 0;
    while (p.isDigit())
    {
        result = result * 10 + (juce::int64) (*p - '0');
        // Stops at 2147483648, one past the largest int, so long digit runs cannot overflow the
        // 64-bit sum. The extra one lets "-2147483648" come out exact after negation; without a
        // sign the final limit brings it down to 2147483647.
        if (result > (juce::int64) std::numeric_limits<int>::max() + 1)
            result = (juce::int64) std::numeric_limits<int>::max() + 1;
        ++p;
    }

    if (negative)
        result = -result;
    // Text without leading digits ends here as 0, and " -12abc" as -12.
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), result);
}

float IntParameter::getValue() const { return (float) value.load(); }

float IntParameter::getNormalisedValue() const
{
    // A range of one value has no width to divide by, so its position is defined as 0.
    if (maxValue == minValue)
        return 0.0f;
    return (float) ((double) value.load() - minValue) / (float) ((double) maxValue - minValue);
}

int IntParameter::getIntValue() const { return value.load(); }
// Only the minimum reads as off: in a range of 1 to 4, 1 is false and 2 to 4 are true.
// setBoolValue matches this by writing the maximum or the minimum.
bool IntParameter::getBoolValue() const { return value.load() != minValue; }
juce::String IntParameter::getText() const { return juce::String (value.load()); }
juce::var IntParameter::toVar() const { return juce::var (value.load()); }

void IntParameter::setValue (float x, bool notify)
{
    int i = minValue;
    if (! std::isnan (x))
    {
        // Drops the fraction, so 2.9 becomes 2 and -2.9 becomes -2. The bounds are compared in
        // double before the cast, since casting a number outside the int range is undefined. A NaN
        // skips this block and leaves the minimum.
        const double t = std::trunc ((double) x);
        i = t < (double) minValue ? minValue : (t > (double) maxValue ? maxValue : (int) t);
    }
    store (clampInt (i), notify);
}

void IntParameter::setNormalisedValue (float n, bool notify) { store (clampInt (normalisedToInt (n)), notify); }
void IntParameter::setIntValue (int i, bool notify) { store (clampInt (i), notify); }
void IntParameter::setBoolValue (bool b, bool notify) { store (b ? maxValue : minValue, notify); }
// Text without a number counts as 0 and is then clamped, so "abc" in a range of 1 to 8 sets 1.
void IntParameter::setText (const juce::String& text, bool notify) { store (clampInt (leadingInteger (text)), notify); }
void IntParameter::setValueFrom (const Parameter& source, bool notify) { store (clampInt (source.getIntValue()), notify); }

//==============================================================================
EnumParameter::EnumParameter (int idx, const juce::String& n, const juce::String& itemsTextIn, const juce::String& defaultText)
    : IntParameter (idx, n, 0, 1, 0)
{
    // The items must be set before the default is looked up, because they decide both the
    // positions and the upper bound used below.
    setItems (itemsTextIn);

    // The lookup is case-sensitive. A text that is no item is read as a 0 to 1 position: with
    // three items, "0.5" gives floor (2 * 0.5 + 0.5) = 1, the second item.
    const int position = items.indexOf (defaultText, false);
    if (position >= 0)
        setIntValue (position, true);
    else
        setNormalisedValue ((float) defaultText.getDoubleValue(), true);
}

EnumParameter::EnumParameter (const EnumParameter& other, int idx, const juce::String& n)
    : IntParameter (other, idx, n), items (other.items), itemsText (other.itemsText)
{
}

Parameter* EnumParameter::clone (int idx, const juce::String& n) const { return new EnumParameter (*this, idx, n); }

juce::String EnumParameter::getText() const
{
    // Without items the range keeps its former upper bound, so a stored value may have no item;
    // the check then yields an empty text.
    const int v = value.load();
    return juce::isPositiveAndBelow (v, items.size()) ? items[v] : juce::String();
}

// Tries an exact item first, then a 0 to 1 position, not an item number. If "2" is no item, it is
// clamped to 1.0 and selects the last one.
void EnumParameter::setText (const juce::String& text, bool notify)
{
    const int position = items.indexOf (text, false);
    if (position >= 0)
        setIntValue (position, notify);
    else
        setNormalisedValue ((float) text.getDoubleValue(), notify);
}

void EnumParameter::setItems (const juce::String& newText)
{
    if (newText == itemsText)
        return;

    itemsText = newText;
    items.clear();

    if (newText.isNotEmpty())
    {
        // Cuts the text at each ";" and keeps empty pieces, so "A;B;" gives "A", "B" and an empty
        // third item. The piece after the last separator is added just before the loop ends.
        int start = 0;
        for (;;)
        {
            const int sep = newText.indexOfChar (start, ';');
            if (sep < 0)
            {
                items.add (newText.substring (start));
                break;
            }
            items.add (newText.substring (start, sep));
            start = sep + 1;
        }
    }

    if (maxValue >= 0 && minValue != 0)
    {
        minValue = 0;
        store (clampInt (value.load()), true);
    }

    // An empty list makes last -1, which fails the first test and leaves the range as it was.
    const int last = items.size() - 1;
    if (last >= minValue && last != maxValue)
    {
        // The bound must change before clampInt reads it. Going from five items to two turns a
        // stored 4 into 1 and notifies; a value still in range stays and is silent.
        maxValue = last;
        store (clampInt (value.load()), true);
    }
}

//==============================================================================
NoteParameter::NoteParameter (int idx, const juce::String& n, int v) : IntParameter (idx, n, 0, 127, v) {}

NoteParameter::NoteParameter (const NoteParameter& other, int idx, const juce::String& n) : IntParameter (other, idx, n) {}

Parameter* NoteParameter::clone (int idx, const juce::String& n) const { return new NoteParameter (*this, idx, n); }

juce::String NoteParameter::getText() const { return NoteNames::noteNumberToName (value.load()); }

// A negative parser result means the text is no note. It is then read as a 0 to 1 position, where
// 0.5 would give note 64.
void NoteParameter::setText (const juce::String& text, bool notify)
{
    const int note = NoteNames::parseNoteName (text);
    if (note >= 0)
        setIntValue (note, notify);
    else
        setNormalisedValue ((float) text.getDoubleValue(), notify);
}

//==============================================================================
BoolParameter::BoolParameter (int idx, const juce::String& n) : Parameter (idx, n) {}

BoolParameter::BoolParameter (const BoolParameter& other, int idx, const juce::String& n)
    : Parameter (other, idx, n), value (other.value.load())
{
}

Parameter* BoolParameter::clone (int idx, const juce::String& n) const { return new BoolParameter (*this, idx, n); }

// Keeps the stored number at exactly 0 or 1, which the getters rely on when they compare with 1.
void BoolParameter::store (bool b, bool notify)
{
    const int v = b ? 1 : 0;
    if (value.exchange (v) != v && notify)
        notifyValueChanged();
}

float BoolParameter::getValue() const { return value.load() == 1 ? 1.0f : 0.0f; }
float BoolParameter::getNormalisedValue() const { return getValue(); }
int BoolParameter::getIntValue() const { return value.load(); }
bool BoolParameter::getBoolValue() const { return value.load() == 1; }
juce::String BoolParameter::getText() const { return getBoolValue() ? "true" : "false"; }
juce::var BoolParameter::toVar() const { return juce::var (getBoolValue()); }

// NaN compares unequal to 0 and would read as on, hence the separate test. Other non-zero numbers,
// negative ones included, are on.
void BoolParameter::setValue (float x, bool notify) { store (! std::isnan (x) && x != 0.0f, notify); }
void BoolParameter::setNormalisedValue (float n, bool notify) { store (clamp01 (n) >= 0.5f, notify); }
void BoolParameter::setIntValue (int i, bool notify) { store (i != 0, notify); }
void BoolParameter::setBoolValue (bool b, bool notify) { store (b, notify); }
void BoolParameter::setValueFrom (const Parameter& source, bool notify) { store (source.getBoolValue(), notify); }

// Matches exact lower-case words only and leaves result untouched when nothing matches, so a
// caller must check the return value first.
bool BoolParameter::parsePlainKeyword (const juce::String& text, bool& result) const
{
    if (text == "true" || text == "1" || text == "on" || text == "yes")
    {
        result = true;
        return true;
    }
    if (text == "false" || text == "0" || text == "off" || text == "no")
    {
        result = false;
        return true;
    }
    return false;
}

bool BoolParameter::parseKeyword (const juce::String& text, bool& result) const { return parsePlainKeyword (text, result); }

// parseKeyword is virtual, so each kind's own words are tried here. Other text counts as a number
// with a threshold of 0.5: "0.7" is on, while "True" holds no number, reads as 0 and is off in
// this base kind.
void BoolParameter::setText (const juce::String& text, bool notify)
{
    bool b = false;
    if (parseKeyword (text, b))
        store (b, notify);
    else
        setNormalisedValue ((float) text.getDoubleValue(), notify);
}

//==============================================================================
StateParameter::StateParameter (int idx, const juce::String& n, const juce::String& valueText) : BoolParameter (idx, n)
{
    // Runs in this constructor's body rather than the base's, so the call to parseKeyword already
    // reaches the override below.
    setText (valueText, false);
}

StateParameter::StateParameter (const StateParameter& other, int idx, const juce::String& n) : BoolParameter (other, idx, n) {}

Parameter* StateParameter::clone (int idx, const juce::String& n) const { return new StateParameter (*this, idx, n); }

juce::String StateParameter::getText() const { return getBoolValue() ? "On" : "Off"; }

// Ignores letter case for its own two words only; "ON" works here, but the shared words still need
// lower case.
bool StateParameter::parseKeyword (const juce::String& text, bool& result) const
{
    if (text.equalsIgnoreCase ("on"))
    {
        result = true;
        return true;
    }
    if (text.equalsIgnoreCase ("off"))
    {
        result = false;
        return true;
    }
    return parsePlainKeyword (text, result);
}

//==============================================================================
LogicParameter::LogicParameter (int idx, const juce::String& n) : BoolParameter (idx, n) {}
LogicParameter::LogicParameter (const LogicParameter& other, int idx, const juce::String& n) : BoolParameter (other, idx, n) {}
Parameter* LogicParameter::clone (int idx, const juce::String& n) const { return new LogicParameter (*this, idx, n); }
juce::String LogicParameter::getText() const { return getBoolValue() ? "1" : "0"; }

bool LogicParameter::parseKeyword (const juce::String& text, bool& result) const
{
    if (text == "1" || text == "0")
    {
        result = text == "1";
        return true;
    }
    return parsePlainKeyword (text, result);
}

//==============================================================================
AnswerParameter::AnswerParameter (int idx, const juce::String& n) : BoolParameter (idx, n) {}
AnswerParameter::AnswerParameter (const AnswerParameter& other, int idx, const juce::String& n) : BoolParameter (other, idx, n) {}
Parameter* AnswerParameter::clone (int idx, const juce::String& n) const { return new AnswerParameter (*this, idx, n); }
juce::String AnswerParameter::getText() const { return getBoolValue() ? "yes" : "no"; }

bool AnswerParameter::parseKeyword (const juce::String& text, bool& result) const
{
    if (text == "yes" || text == "no")
    {
        result = text == "yes";
        return true;
    }
    return parsePlainKeyword (text, result);
}

//==============================================================================
StringParameter::StringParameter (int idx, const juce::String& n, const juce::String& t) : Parameter (idx, n), text (t) {}

// Reads through getText so that the source's lock is held while its text is copied.
StringParameter::StringParameter (const StringParameter& other, int idx, const juce::String& n)
    : Parameter (other, idx, n), text (other.getText())
{
}

Parameter* StringParameter::clone (int idx, const juce::String& n) const { return new StringParameter (*this, idx, n); }

juce::String StringParameter::getText() const
{
    const juce::ScopedReadLock sl (textLock);
    return text;
}

float StringParameter::getValue() const { return (float) getText().getDoubleValue(); }
float StringParameter::getNormalisedValue() const { return clamp01 (getValue()); }
// Takes only the leading digits, so "3.5" gives 3 although getValue gives 3.5.
int StringParameter::getIntValue() const { return IntParameter::leadingInteger (getText()); }
// A text reads as on when its leading integer is not 0, as the boolean kinds do.
bool StringParameter::getBoolValue() const { return getIntValue() != 0; }
juce::var StringParameter::toVar() const { return juce::var (getText()); }

void StringParameter::setString (const juce::String& newText, bool notify)
{
    {
        // A read lock is enough to compare, so setting the same text again does not shut out other
        // readers.
        const juce::ScopedReadLock sl (textLock);
        if (newText == text)
            return;
    }
    {
        // The copy is made before the write lock is taken, leaving only a swap inside it. The lock
        // is declared last and released first, so the old text, now in copy, is freed outside it.
        juce::String copy (newText);
        const juce::ScopedWriteLock sl (textLock);
        text.swapWith (copy);
    }
    // Both locks are released by now, so code reached by the notification can read or set the
    // text.
    if (notify)
        notifyValueChanged();
}

void StringParameter::setValue (float x, bool notify) { setString (juce::String (x), notify); }
void StringParameter::setNormalisedValue (float n, bool notify) { setString (juce::String (n), notify); }
void StringParameter::setIntValue (int i, bool notify) { setString (juce::String (i), notify); }
void StringParameter::setBoolValue (bool b, bool notify) { setString (b ? "true" : "false", notify); }
void StringParameter::setText (const juce::String& t, bool notify) { setString (t, notify); }
void StringParameter::setValueFrom (const Parameter& source, bool notify) { setString (source.getText(), notify); }

//==============================================================================
FloatParameter::FloatParameter (int idx, const juce::String& n, float a, float b, float v)
    : Parameter (idx, n), minValue (juce::jmin (a, b)), maxValue (juce::jmax (a, b)), value (0.0f), normalised (0.0f)
{
    // The bounds may arrive in either order and are sorted by the initialisers above, so clamping
    // works from here on.
    const float c = clampValue (v);
    value.store (c);
    // Computed linearly, because a virtual call made here would not reach a derived curve. For 0
    // to 10 and a value of 2.5 this gives 0.25; equal bounds give 0.
    normalised.store (maxValue > minValue ? clamp01 ((c - minValue) / (maxValue - minValue)) : 0.0f);
}

FloatParameter::FloatParameter (const FloatParameter& other, int idx, const juce::String& n)
    : Parameter (other, idx, n),
      minValue (other.minValue),
      maxValue (other.maxValue),
      value (other.value.load()),
      normalised (other.normalised.load())
{
}

Parameter* FloatParameter::clone (int idx, const juce::String& n) const { return new FloatParameter (*this, idx, n); }

float FloatParameter::clampNormalised (float n) noexcept { return clamp01 (n); }

// A NaN fails ordinary comparisons, so it is tested by name and becomes the minimum.
float FloatParameter::clampValue (float v) const noexcept
{
    if (std::isnan (v) || v < minValue)
        return minValue;
    return v > maxValue ? maxValue : v;
}

void FloatParameter::initialiseNormalisedFromCurve() { normalised.store (clamp01 (valueToNormalised (value.load()))); }

float FloatParameter::normalisedToValue (float n) const { return minValue + n * (maxValue - minValue); }

float FloatParameter::valueToNormalised (float v) const
{
    if (maxValue <= minValue)
        return 0.0f;
    return (v - minValue) / (maxValue - minValue);
}

void FloatParameter::store (float v, float n, bool notify)
{
    // The value alone decides whether something changed. If it is the same, the stored position
    // stays as it was too.
    if (value.exchange (v) == v)
        return;
    normalised.store (n);
    if (notify)
        notifyValueChanged();
}

float FloatParameter::getValue() const { return value.load(); }
float FloatParameter::getNormalisedValue() const { return normalised.load(); }
// The cast drops the fraction, so 2.9 reads as 2.
int FloatParameter::getIntValue() const { return (int) value.load(); }
bool FloatParameter::getBoolValue() const { return normalised.load() >= 0.5f; }
juce::String FloatParameter::getText() const { return juce::String (value.load()); }
juce::var FloatParameter::toVar() const { return juce::var ((double) value.load()); }

void FloatParameter::setValue (float x, bool notify)
{
    const float v = clampValue (x);
    // The position is clamped as well, since valueToNormalised does not limit its own result and a
    // derived curve may overshoot slightly.
    store (v, clamp01 (valueToNormalised (v)), notify);
}

void FloatParameter::setNormalisedValue (float n, bool notify)
{
    // The requested position is stored as given instead of being derived back from the value,
    // which avoids rounding drift through the curve.
    const float c = clamp01 (n);
    store (clampValue (normalisedToValue (c)), c, notify);
}

void FloatParameter::setIntValue (int i, bool notify) { setValue ((float) i, notify); }

void FloatParameter::setBoolValue (bool b, bool notify)
{
    if (b)
        store (maxValue, 1.0f, notify);
    else
        store (minValue, 0.0f, notify);
}

void FloatParameter::setText (const juce::String& text, bool notify) { setValue ((float) text.getDoubleValue(), notify); }
// Copies the real value, not the position: 5 from a 0 to 10 source becomes 5 in a 0 to 100 target,
// at position 0.05.
void FloatParameter::setValueFrom (const Parameter& source, bool notify) { setValue (source.getValue(), notify); }
