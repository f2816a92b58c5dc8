/*
 * Keeps the attributes that the parameter kinds share, tells listeners about value changes and
 * gestures, and makes the display text. Synchronous listeners are called at once on the calling
 * thread; asynchronous ones are served through pending flags that handleAsyncUpdate turns into
 * calls. postAsync chooses the way there: the juce message queue, or the hub when one is set and
 * the caller is off the message thread. Because these are flags and not queued events, several
 * changes before a delivery merge into one call.
 */
#include "parameters/Parameter.h"

#include <cmath>

//==============================================================================
bool Parameter::ListenerArray::add (Listener* l)
{
    // Refusing null lets walk dereference every entry, and refusing duplicates means one call per
    // listener and event.
    if (l == nullptr || listeners.contains (l))
        return false;
    listeners.add (l);
    return true;
}

bool Parameter::ListenerArray::remove (Listener* l)
{
    const int i = listeners.indexOf (l);
    if (i < 0)
        return false;
    listeners.remove (i);
    return true;
}

//==============================================================================
Parameter::Parameter() = default;

Parameter::Parameter (int idx, const juce::String& n) : name (n), index (idx) {}

// The copy gets the attributes under its own index and name, but no listeners, pending flags or
// hub; the hub has to be set again. The formatter is shared by pointer and must outlive both
// parameters.
Parameter::Parameter (const Parameter& other, int idx, const juce::String& n)
    : name (n),
      unit (other.unit),
      formatter (other.formatter),
      index (idx),
      automatable (other.automatable),
      meta (other.meta),
      affectLatency (other.affectLatency),
      format (other.format)
{
}

Parameter::~Parameter()
{
    // An update still queued must not reach the listener lists once they are destroyed.
    cancelPendingUpdate();
}

// Unlike the copying constructor, this takes over the name and index too. Listeners stay as they
// are and are not told.
void Parameter::copyAttributesFrom (const Parameter& other)
{
    name = other.name;
    unit = other.unit;
    formatter = other.formatter;
    index = other.index;
    automatable = other.automatable;
    meta = other.meta;
    affectLatency = other.affectLatency;
    format = other.format;
}

void Parameter::addListener (Listener* l) { syncListeners.add (l); }
void Parameter::removeListener (Listener* l) { syncListeners.remove (l); }
void Parameter::addAsyncListener (Listener* l) { asyncListeners.add (l); }
void Parameter::removeAsyncListener (Listener* l) { asyncListeners.remove (l); }

void Parameter::postAsync()
{
    // Posting a message locks the message queue and may allocate; off the message thread
    // the owning manager's hub picks the flags up instead.
    if (auto* h = hub.load())
    {
        if (! h->isMessageThread())
        {
            // The flag goes up before the hub is told, so a hub that reacts at once finds it set.
            offThreadPending.store (1);
            h->markPending();
            return;
        }
    }

    triggerAsyncUpdate();
}

bool Parameter::deliverOffThreadNotifications()
{
    // Testing and clearing in one step, ahead of the delivery, means a change flagged during it
    // raises the flag again and is served by the next call.
    if (offThreadPending.exchange (0) == 0)
        return false;

    handleAsyncUpdate();
    return true;
}

void Parameter::notifyValueChanged()
{
    // These run on whichever thread made the change, so a listener here must not block if that can
    // be the audio thread.
    syncListeners.walk ([this] (Listener& l) { l.parameterChanged (this); });

    if (! asyncListeners.isEmpty())
    {
        // Set before posting, since a delivery that finds the flag clear calls nobody.
        pendingValueChange.store (1);
        postAsync();
    }
}

void Parameter::beginChangeGesture()
{
    // The exchange lets one begin through per gesture: begin, begin, end gives one gestureBegan
    // and one gestureEnded, and a further end is ignored.
    if (gestureActive.exchange (1) == 1)
        return;

    syncListeners.walk ([this] (Listener& l) { l.gestureBegan (this); });
    pendingGestureBegin.store (1);
    postAsync();
}

void Parameter::endChangeGesture()
{
    if (gestureActive.exchange (0) != 1)
        return;

    syncListeners.walk ([this] (Listener& l) { l.gestureEnded (this); });
    pendingGestureEnd.store (1);
    postAsync();
}

// The order is fixed as value, begin, end, whatever order they were raised in. Each flag is
// cleared before its walk, so a change made by a listener is kept for another delivery.
void Parameter::handleAsyncUpdate()
{
    if (pendingValueChange.exchange (0) == 1)
        asyncListeners.walk ([this] (Listener& l) { l.parameterChanged (this); });

    if (pendingGestureBegin.exchange (0) == 1)
        asyncListeners.walk ([this] (Listener& l) { l.gestureBegan (this); });

    if (pendingGestureEnd.exchange (0) == 1)
        asyncListeners.walk ([this] (Listener& l) { l.gestureEnded (this); });
}

//==============================================================================
namespace
{
// The position plus one is the format code that getDisplayText switches on, so reordering the list
// changes the meaning of codes. Code 0 stays free for the formatter.
const char* const formatNames[] = { "integer",         "decimal_nosign.1",    "decimal_nosign.2",    "decimal",
                                    "decimal.1",       "decimal.2",           "decimal.3",           "decimal.1-inf",
                                    "decimalKilo.1",   "decimalKilo.2",       "decimalOrKilo",       "decimalOrKilo.1",
                                    "decimalOrKilo.2", "significantPlaces.2", "significantPlaces.3", "significantPlaces.4",
                                    "crossfade",       "panning",             "nanosMillis",         "nanosMillisShort" };

juce::String fixed (double x, int decimals) { return juce::String (x, decimals); }

bool hasFraction (float k) { return k != std::floor (k); }

// A minus sign comes with the number, so only the plus is added. An exact zero gets neither sign
// nor decimals.
juce::String signedFixed (float v, int decimals, const juce::String& unit)
{
    if (v == 0.0f)
        return "0" + unit;
    if (v > 0.0f)
        return "+" + fixed (v, decimals) + unit;
    return fixed (v, decimals) + unit;
}

// The integer division drops the last digit: 1239 becomes 123 and then 1.23, so the third decimal
// is cut, not rounded.
float kiloOf (int i) { return (float) (i / 10) * 0.01f; }

// Works on the printed text: p, the position of the point, tells how many characters stand before
// it and so whether to shift to thousands. Digits are cut from that text: at three places
// 12345.678 gives "12.3k", 1234.5 gives "1.23k" and 12.345 gives "12.3".
juce::String significantPlaces (float v, int decimals, const juce::String& unit)
{
    const juce::String s = fixed (v, decimals);
    const int p = s.indexOfChar ('.');
    juce::String text;

    if (p > 5 || p < 0)
    {
        // Beyond the range of any parameter: whole thousands.
        text = juce::String ((juce::int64) (v / 1000.0f)) + "k";
    }
    else if (p == 5)
    {
        text = s.substring (0, 2) + "." + s.substring (2, decimals == 4 ? 4 : 3) + "k";
    }
    else if (p == 4 && decimals < 4)
    {
        text = s.substring (0, 1) + "." + s.substring (1, decimals == 2 ? 2 : 3) + "k";
    }
    else if (p == decimals)
    {
        // The digits before the point already fill the places. Stopping here avoids a bare point
        // at the end: 123.456 at three places gives "123".
        text = s.substring (0, decimals);
    }
    else if (p == 3 && decimals == 2)
    {
        text = s.substring (0, 3);
    }
    else
    {
        text = s.substring (0, decimals + 1);
    }

    return text + unit;
}

// The unit holds both side labels, split by a semicolon. Each side stays at 100% until the centre
// is passed: "L;R" at n = 0.25 gives "L 100% / 50% R".
juce::String panningText (float n, const juce::String& unit)
{
    const int sep = unit.indexOfChar (';');
    const juce::String left = sep < 0 ? unit : unit.substring (0, sep);
    const juce::String right = sep < 0 ? juce::String() : unit.substring (sep + 1);
    const int leftLevel = (int) (juce::jmin (2.0f - 2.0f * n, 1.0f) * 100.0f);
    const int rightLevel = (int) (juce::jmin (2.0f * n, 1.0f) * 100.0f);
    return left + " " + juce::String (leftLevel) + "% / " + juce::String (rightLevel) + "% " + right;
}

juce::String timeText (float value, bool shortPrefixes, const juce::String& unit)
{
    const double v = (double) value;
    // With the value in seconds, x counts tenths of a nanosecond, so the limits below lie at one
    // microsecond, one millisecond and one second. 0.0025 gives x = 2.5e7 and reads "2.50 milli "
    // plus the unit.
    const double x = v * 1.0e10;
    double number = v;
    juce::String prefix;

    if (x < 1.0e4)
    {
        number = x * 0.1;
        prefix = shortPrefixes ? " n" : " nano ";
    }
    else if (x < 1.0e7)
    {
        number = x * 1.0e-4;
        prefix = shortPrefixes ? juce::String (" ") + juce::String::charToString ((juce::juce_wchar) 0xb5) : " micro ";
    }
    else if (x < 1.0e10)
    {
        number = x * 1.0e-7;
        prefix = shortPrefixes ? " m" : " milli ";
    }
    else
    {
        number = v;
        prefix = " ";
    }

    juce::String numberText;
    // Keeps about three digits: 250.7 is cut to "250", while 25.07 and 2.507 are rounded to "25.1"
    // and "2.51".
    if (number > 100.0)
        numberText = juce::String ((juce::int64) number);
    else if (number > 10.0)
        numberText = juce::String (number, 1);
    else
        numberText = juce::String (number, 2);

    return numberText + prefix + unit;
}
} // namespace

int Parameter::formatCodeFromString (const juce::String& text)
{
    for (int i = 0; i < (int) std::size (formatNames); ++i)
        if (text == formatNames[i])
            return i + 1;
    return 0;
}

juce::String Parameter::getDisplayText() const
{
    const float v = getValue();
    const float n = getNormalisedValue();
    const int i = getIntValue();

    switch (format)
    {
        case 0:
            // A formatter's text is returned as it is; only the fallback below appends the unit.
            if (formatter != nullptr)
                return formatter->formatText (this);
            return getText() + unit;
        case 1: return juce::String (i) + unit;
        case 2: return fixed (v, 1) + unit;
        case 3: return fixed (v, 2) + unit;
        case 4:
            if (v == 0.0f)
                return "0" + unit;
            return (v > 0.0f ? "+" : "") + juce::String (i) + unit;
        case 5: return signedFixed (v, 1, unit);
        case 6: return signedFixed (v, 2, unit);
        case 7: return signedFixed (v, 3, unit);
        case 8:
        {
            // Tests the normalised position, so the bottom of the range reads as infinite whatever
            // value it stands for, and without a unit.
            if (n < 1.0e-8f)
                return "-inf.";
            // Cut toward zero before formatting: -6.29 shows "-6.2", and 0.04 becomes a plain "0".
            const float w = (float) std::trunc (v * 10.0f) * 0.1f;
            return signedFixed (w, 1, unit);
        }
        case 9:
        case 10:
        {
            // These codes show thousands without adding a "k": 4400 gives "4.4" and the unit, so
            // the unit has to express the scale.
            const float k = kiloOf (i);
            if (hasFraction (k))
                return fixed (k, format == 9 ? 1 : 2) + unit;
            return juce::String (k) + unit;
        }
        case 11:
            if (v >= 1000.0f)
                return juce::String (v * 0.001f) + "k" + unit;
            return juce::String ((int) v) + unit;
        case 12:
        case 13:
        {
            // Small values stay whole numbers; from 1000 on, 1500 gives "1.5k" with code 12 and
            // "1.50k" with code 13.
            if (i < 1000)
                return juce::String (i) + unit;
            const float k = kiloOf (i);
            const juce::String number = hasFraction (k) ? fixed (k, format == 12 ? 1 : 2) : juce::String (k);
            return number + "k" + unit;
        }
        case 14: return significantPlaces (v, 2, unit);
        case 15: return significantPlaces (v, 3, unit);
        case 16: return significantPlaces (v, 4, unit);
        case 17:
        {
            // Both numbers come from one truncated integer, so they add up to 100: n = 0.256 gives
            // "75/25".
            const int a = (int) (n * 100.0f);
            return juce::String (100 - a) + "/" + juce::String (a) + unit;
        }
        case 18: return panningText (n, unit);
        case 19: return timeText (v, false, unit);
        case 20: return timeText (v, true, unit);
        default: break;
    }

    // setFormat takes any integer; codes outside 0 to 20 end here with an empty text.
    return {};
}
