/*
 * Holds the editable drum pattern, rows of step flags plus timing and level settings, and reads,
 * writes and exports it. The pattern's setters store into atomics and on a change go through
 * markModified, which stars the name and calls onChange. Edits made on a PatternTrack directly, as
 * well as copyFrom and readFromValueTree, announce nothing, so the caller has to notify. Saving
 * and loading pass through a ValueTree in which the length of the accent row's text carries the
 * pattern's length. Older files take a separate XML reader whose result is copied over. MIDI
 * export walks the steps once and turns their flags into timed notes.
 */
#include "sequencer/Pattern.h"
#include "parameters/BoundedXml.h"
#include "parameters/CheckedWriter.h"
#include "sequencer/StepVelocity.h"

#include <cmath>

namespace
{
// Made once: an Identifier made from text takes JUCE's process-wide string pool lock, which the
// host's restoring threads and the message thread's scene reads otherwise fight over per value.
namespace patternIds
{
const juce::Identifier steps ("steps");
const juce::Identifier patternTag ("Pattern");
const juce::Identifier shuffle ("shuffle");
const juce::Identifier rate ("rate");
const juce::Identifier modifier ("modifier");
const juce::Identifier name ("name");
const juce::Identifier dynamicsTag ("Dynamics");
const juce::Identifier normalVelocity ("normalVelocity");
const juce::Identifier accentedVelocity ("accentedVelocity");
const juce::Identifier globalAccentBoost ("globalAccentBoost");
const juce::Identifier flamTag ("Flam");
const juce::Identifier graceDelay ("graceDelay");
const juce::Identifier graceVolume ("graceVolume");
const juce::Identifier subStepTag ("SubStep");
const juce::Identifier startVolume ("startVolume");
const juce::Identifier endVolume ("endVolume");
const juce::Identifier tracksTag ("Tracks");
} // namespace patternIds
} // namespace

namespace PatternRows
{
// The codes double as the tag names of saved rows, so renaming one here without rowFromCode would
// make its row unreadable.
juce::String codeOf (int row)
{
    static const char* const codes[] = { "BD", "SD", "LT", "HT", "CH", "OH", "CY", "GA" };
    if (row >= 0 && row < numRows)
        return codes[row];
    return "--";
}

// Exact, case-sensitive match; -1 for an unknown code, which the readers take as a child to skip.
int rowFromCode (const juce::String& code)
{
    static const char* const codes[] = { "BD", "SD", "LT", "HT", "CH", "OH", "CY" };
    for (int i = 0; i < numInstrumentRows; ++i)
        if (code == codes[i])
            return i;

    // The accent row answers to two codes; writing uses GA, so a row read as AC is saved back as
    // GA.
    if (code == "GA" || code == "AC")
        return globalAccentRow;

    return -1;
}
} // namespace PatternRows

//==============================================================================
PatternTrack::PatternTrack()
{
    // 0 is the empty step: isEmpty tests against it and clearAll writes it.
    for (auto& s : steps)
        s.store (0);
}

// Any index is accepted; outside the array it reads as an empty step. The row's length is not
// consulted, so steps past it can still be read.
int PatternTrack::getStep (int index) const noexcept
{
    if (index < 0 || index >= PatternRows::maxSteps)
        return 0;
    return steps[(size_t) index].load();
}

// An index outside the array is ignored. Nothing is marked or notified here; after an edit the
// owner calls markModified itself.
void PatternTrack::setStep (int index, int value) noexcept
{
    if (index >= 0 && index < PatternRows::maxSteps)
        steps[(size_t) index].exchange (value);
}

// Changes the length alone. Steps past a shorter length stay stored, so lengthening the row again
// brings them back.
void PatternTrack::setLengthDirect (int n) noexcept
{
    length.exchange (juce::jlimit (1, PatternRows::maxSteps, n));
}

void PatternTrack::clearAll() noexcept
{
    for (auto& s : steps)
        s.exchange (0);
}

// Copies the length and steps but not the instrument, so a row keeps its own code when filled from
// another.
void PatternTrack::copyFrom (const PatternTrack& other)
{
    if (&other == this)
        return;

    // The length is read once, so the stored length and the cut-off in the loop below agree even
    // if the source changes meanwhile.
    const int n = juce::jlimit (1, PatternRows::maxSteps, other.getLength());
    length.exchange (n);

    // Steps past the source's length become 0 rather than being copied, so what the source keeps
    // hidden there does not surface when this row is lengthened.
    for (int i = 0; i < PatternRows::maxSteps; ++i)
        steps[(size_t) i].exchange (i < n ? other.getStep (i) : 0);
}

// One character per step. A negative count means the row's own length; a larger count than that
// also writes the steps stored past it, up to maxSteps.
juce::String PatternTrack::toStepText (int count) const
{
    if (count < 0)
        count = getLength();

    count = juce::jmin (count, PatternRows::maxSteps);

    juce::String text;
    text.preallocateBytes ((size_t) count + 1);

    for (int i = 0; i < count; ++i)
        text += juce::String::charToString (StepFlags::toChar (getStep (i)));

    return text;
}

// The text decides the length: 12 characters give 12 steps. An empty text gives length 1 with an
// empty step, and characters past maxSteps are dropped.
void PatternTrack::parseSteps (const juce::String& text)
{
    const int numChars = text.length();
    length.exchange (juce::jlimit (1, PatternRows::maxSteps, numChars));

    int k = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty() && k < PatternRows::maxSteps; ++k)
        steps[(size_t) k].exchange (StepFlags::fromChar (p.getAndAdvance()));

    // The rest of the array is cleared so that no step of the earlier content remains behind the
    // new length.
    for (; k < PatternRows::maxSteps; ++k)
        steps[(size_t) k].exchange (0);
}

// A positive n moves steps later, a negative one earlier, wrapping within the length. With the
// steps a b c d, n = 1 gives d a b c and n = -1 gives b c d a. Steps past the length stay where
// they are.
void PatternTrack::rotate (int n)
{
    const int len = getLength();

    if (n == 0 || len <= 0)
        return;

    // Whole turns drop out: n = -5 on 4 steps is one step earlier, and n = 8 changes nothing.
    const int s = std::abs (n) % len;

    if (s == 0)
        return;

    // The turn needs a copy of the old steps, since writing in place would overwrite values still
    // to be read.
    int old[PatternRows::maxSteps];
    for (int i = 0; i < len; ++i)
        old[i] = getStep (i);

    for (int i = 0; i < len; ++i)
    {
        if (n > 0)
            steps[(size_t) ((i + s) % len)].exchange (old[i]);
        else
            steps[(size_t) i].exchange (old[(i + s) % len]);
    }
}

// The tag is the row's code, so instrument must be set first, as Pattern's constructor does. The
// count is passed on to toStepText.
juce::ValueTree PatternTrack::writeToValueTree (int count) const
{
    juce::ValueTree tree (juce::Identifier (PatternRows::codeOf (instrument)));
    tree.setProperty (patternIds::steps, toStepText (count), nullptr);
    return tree;
}

// A missing steps property reads as empty text and so leaves one empty step.
void PatternTrack::readFromValueTree (const juce::ValueTree& tree)
{
    parseSteps (tree.getProperty (patternIds::steps).toString());
}

//==============================================================================
const juce::String Pattern::defaultName { "- Empty -" };

Pattern::Pattern()
{
    // Each track's instrument must equal its index: track() finds rows by index, while saving
    // names them by instrument.
    for (int i = 0; i < PatternRows::numInstrumentRows; ++i)
        tracks[(size_t) i].instrument = i;

    accentRow.instrument = PatternRows::globalAccentRow;
}

// Any row outside the instrument rows yields the accent row. Loops up to numRows reach it this
// way, and a mistaken row number lands there too instead of failing.
PatternTrack& Pattern::track (int row) noexcept
{
    if (row >= 0 && row < PatternRows::numInstrumentRows)
        return tracks[(size_t) row];
    return accentRow;
}

const PatternTrack& Pattern::track (int row) const noexcept
{
    if (row >= 0 && row < PatternRows::numInstrumentRows)
        return tracks[(size_t) row];
    return accentRow;
}

// Takes over the name, metadata, settings and rows as they are, with any modified mark in the
// name. onChange and the loading flag stay this pattern's own, and no change is announced.
void Pattern::copyFrom (const Pattern& other)
{
    if (&other == this)
        return;

    name = other.name;
    metadata = other.metadata;

    length.exchange (other.length.load());
    shuffle.exchange (other.shuffle.load());
    rate.exchange (other.rate.load());
    modifier.exchange (other.modifier.load());
    normalVelocity.exchange (other.normalVelocity.load());
    accentedVelocity.exchange (other.accentedVelocity.load());
    globalAccentBoost.exchange (other.globalAccentBoost.load());
    graceDelay.exchange (other.graceDelay.load());
    graceVolume.exchange (other.graceVolume.load());
    startVolume.exchange (other.startVolume.load());
    endVolume.exchange (other.endVolume.load());

    for (int row = 0; row < PatternRows::numRows; ++row)
        track (row).copyFrom (other.track (row));
}

// Stores the value and learns the previous one in a single atomic exchange. Callers clamp first,
// so with the shuffle at 100 a request for 150 becomes 100 and counts as no change.
bool Pattern::storeIfChanged (std::atomic<int>& field, int value)
{
    if (field.exchange (value) == value)
        return false;

    markModified();
    return true;
}

// Rate and modifier are stored unclamped; clockRateIndexFor and stepsPerBeatFor have fallbacks for
// values they do not know.
void Pattern::setRate (int v)              { storeIfChanged (rate, v); }
void Pattern::setModifier (int v)          { storeIfChanged (modifier, v); }
void Pattern::setShuffle (int v)           { storeIfChanged (shuffle, juce::jlimit (0, 100, v)); }
void Pattern::setNormalVelocity (int v)    { storeIfChanged (normalVelocity, juce::jlimit (0, 127, v)); }
void Pattern::setAccentedVelocity (int v)  { storeIfChanged (accentedVelocity, juce::jlimit (0, 127, v)); }
void Pattern::setGlobalAccentBoost (int v) { storeIfChanged (globalAccentBoost, juce::jlimit (0, 127, v)); }
void Pattern::setGraceVolume (int v)       { storeIfChanged (graceVolume, juce::jlimit (0, 100, v)); }
void Pattern::setStartVolume (int v)       { storeIfChanged (startVolume, juce::jlimit (0, 100, v)); }
void Pattern::setEndVolume (int v)         { storeIfChanged (endVolume, juce::jlimit (0, 100, v)); }

// Sets the pattern and all its rows to one length and returns whether it changed. Shortening keeps
// the steps behind the new end, so a move from 16 to 8 and back loses nothing in memory, but a
// save in between writes 8.
bool Pattern::setLength (int n)
{
    n = juce::jlimit (1, PatternRows::maxSteps, n);

    if (length.load() == n)
        return false;

    length.exchange (n);
    for (int row = 0; row < PatternRows::numRows; ++row)
        track (row).setLengthDirect (n);

    markModified();
    return true;
}

// Does the work of storeIfChanged in separate steps and tells the caller whether the clamped value
// differed.
bool Pattern::setGraceDelay (int n)
{
    n = juce::jlimit (0, 100, n);

    if (graceDelay.load() == n)
        return false;

    graceDelay.exchange (n);
    markModified();
    return true;
}

// Turns the chosen rows by rotate and marks the pattern once, not once per row. The mark is set
// even if nothing moved, for example with n = 0 or an empty set.
void Pattern::shiftTracks (int n, const juce::SparseSet<int>& rows)
{
    for (int row = 0; row < PatternRows::numRows; ++row)
        if (rows.contains (row))
            track (row).rotate (n);

    markModified();
}

void Pattern::shiftAll (int n)
{
    juce::SparseSet<int> all;
    // The range's end is exclusive, so this covers rows 0 to numRows - 1, accent row included.
    all.addRange ({ 0, PatternRows::numRows });
    shiftTracks (n, all);
}

// Empties the chosen rows but keeps their length; as in shiftTracks there is a single
// notification, even for an empty set.
void Pattern::clearTracks (const juce::SparseSet<int>& rows)
{
    for (int row = 0; row < PatternRows::numRows; ++row)
        if (rows.contains (row))
            track (row).clearAll();

    markModified();
}

// Looks at the steps within each row's length, so one hidden behind a shortened length does not
// count. Any flag counts, even on the accent row alone.
bool Pattern::isEmpty() const
{
    auto rowEmpty = [] (const PatternTrack& t)
    {
        for (int i = 0; i < t.getLength(); ++i)
            if (t.getStep (i) != 0)
                return false;
        return true;
    };

    if (! rowEmpty (accentRow))
        return false;

    for (auto& t : tracks)
        if (! rowEmpty (t))
            return false;

    return true;
}

// Does nothing while loading is set, so a read in progress neither stars the name nor calls out.
void Pattern::markModified()
{
    if (loading.load())
        return;

    // The star is added once, however many edits follow, while the notification below goes out for
    // each edit.
    if (! name.endsWithChar ('*'))
        name << "*";

    notifyChanged();
}

// Calls onChange directly, on the thread that made the change, so the callback has to suit that
// thread and sees the new value already stored.
void Pattern::notifyChanged()
{
    if (! loading.load() && onChange)
        onChange (*this);
}

// Drops one trailing star at most, and cannot tell a star that belongs to the name from the mark.
juce::String Pattern::getNameWithoutModifiedMark() const
{
    return name.endsWithChar ('*') ? name.dropLastCharacters (1) : name;
}

//==============================================================================
juce::String Pattern::rateToText (int r)
{
    switch (r)
    {
        case 0: return "1/64";
        case 1: return "1/32";
        case 2: return "1/16";
        case 3: return "1/8";
        case 4: return "1/4";
        default: return "64/1";
    }
}

// Inverse of rateToText for 0 to 4. Any other text, empty included, reads as 0, so a tree without
// a rate gives 1/64.
int Pattern::rateFromText (const juce::String& text)
{
    if (text == "1/4")  return 4;
    if (text == "1/8")  return 3;
    if (text == "1/16") return 2;
    if (text == "1/32") return 1;
    return 0;
}

juce::String Pattern::modifierToText (int m)
{
    switch (m)
    {
        case 0: return "Full";
        case 1: return "Dotted";
        case 2: return "Triplet";
        default: return {};
    }
}

// Text other than the two names, such as the empty text modifierToText gives for an unknown value,
// reads as 0, Full.
int Pattern::modifierFromText (const juce::String& text)
{
    if (text == "Dotted")  return 1;
    if (text == "Triplet") return 2;
    return 0;
}

// Runs against the clock's order: 0 to 4 become 12 to 8. 1/16 is 2 here and 10 for the clock, the
// index Clock::Rate starts with. Anything else gives index 0, a step of 256 beats, which matches
// the 64/1 of rateToText.
int Pattern::clockRateIndexFor (int r) noexcept
{
    return (r >= 0 && r <= 4) ? 12 - r : 0;
}

// Follows the clock's formula, 2^(index - 8) times the modifier factor. 1/16 Full gives 2^2 = 4
// steps per beat, 1/16 Triplet 4 * 1.5 = 6 and 1/8 Dotted 2 * 2/3 = 1.33. An unknown modifier
// gives 0, which a caller must check before dividing.
double Pattern::stepsPerBeatFor (int r, int m) noexcept
{
    const double value = std::pow (2.0, clockRateIndexFor (r) - 8);
    const double factor = m == 0 ? 1.0 : m == 1 ? 2.0 / 3.0 : m == 2 ? 1.5 : 0.0;
    return value * factor;
}

juce::ValueTree Pattern::writeToValueTree (bool withName) const
{
    juce::ValueTree tree (patternIds::patternTag);
    tree.setProperty (patternIds::shuffle, shuffle.load(), nullptr);
    tree.setProperty (patternIds::rate, rateToText (rate.load()), nullptr);
    tree.setProperty (patternIds::modifier, modifierToText (modifier.load()), nullptr);

    // File saving leaves the name out, since loadFromFile takes it from the file's name.
    if (withName)
        tree.setProperty (patternIds::name, name, nullptr);

    metadata.writeTo (tree);

    juce::ValueTree dynamics (patternIds::dynamicsTag);
    dynamics.setProperty (patternIds::normalVelocity, normalVelocity.load(), nullptr);
    dynamics.setProperty (patternIds::accentedVelocity, accentedVelocity.load(), nullptr);
    dynamics.setProperty (patternIds::globalAccentBoost, globalAccentBoost.load(), nullptr);
    tree.appendChild (dynamics, nullptr);

    juce::ValueTree flam (patternIds::flamTag);
    flam.setProperty (patternIds::graceDelay, graceDelay.load(), nullptr);
    flam.setProperty (patternIds::graceVolume, graceVolume.load(), nullptr);
    tree.appendChild (flam, nullptr);

    juce::ValueTree sub (patternIds::subStepTag);
    sub.setProperty (patternIds::startVolume, startVolume.load(), nullptr);
    sub.setProperty (patternIds::endVolume, endVolume.load(), nullptr);
    tree.appendChild (sub, nullptr);

    juce::ValueTree trackTree (patternIds::tracksTag);
    // Each row is written at the pattern's length, not its own. No property holds the length, so
    // these texts are its record, and readFromValueTree takes it from the accent row.
    const int len = length.load();
    trackTree.appendChild (accentRow.writeToValueTree (len), nullptr);
    for (auto& t : tracks)
        trackTree.appendChild (t.writeToValueTree (len), nullptr);
    tree.appendChild (trackTree, nullptr);

    return tree;
}

// Replaces the settings and steps from the tree. An absent number falls back to the default given
// below, whereas an absent name or metadata field keeps what the pattern had. An empty tree is
// accepted and gives the defaults.
void Pattern::readFromValueTree (const juce::ValueTree& tree)
{
    // Keeps an edit made during the read from starring the name or calling onChange with half the
    // values replaced. Each way out of this method must clear the flag, or the pattern stays
    // silent.
    loading.store (true);

    auto intProp = [] (const juce::ValueTree& t, const juce::Identifier& id, int def, int lo, int hi)
    {
        // A missing child tree has no properties, so a whole absent section yields its defaults.
        // Stored values out of range are clamped.
        return juce::jlimit (lo, hi, t.hasProperty (id) ? (int) t.getProperty (id) : def);
    };

    rate.exchange (rateFromText (tree.getProperty (patternIds::rate).toString()));
    modifier.exchange (modifierFromText (tree.getProperty (patternIds::modifier).toString()));
    shuffle.exchange (intProp (tree, patternIds::shuffle, 0, 0, 100));

    const auto dynamics = tree.getChildWithName (patternIds::dynamicsTag);
    normalVelocity.exchange (intProp (dynamics, patternIds::normalVelocity, 64, 0, 127));
    accentedVelocity.exchange (intProp (dynamics, patternIds::accentedVelocity, 96, 0, 127));
    globalAccentBoost.exchange (intProp (dynamics, patternIds::globalAccentBoost, 32, 0, 127));

    const auto flam = tree.getChildWithName (patternIds::flamTag);
    graceDelay.exchange (intProp (flam, patternIds::graceDelay, 25, 0, 100));
    graceVolume.exchange (intProp (flam, patternIds::graceVolume, 50, 0, 100));

    const auto sub = tree.getChildWithName (patternIds::subStepTag);
    startVolume.exchange (intProp (sub, patternIds::startVolume, 100, 0, 100));
    endVolume.exchange (intProp (sub, patternIds::endVolume, 100, 0, 100));

    if (tree.hasProperty (patternIds::name))
        name = tree.getProperty (patternIds::name).toString();

    metadata.readFrom (tree);

    // Rows are cleared first, so a row the tree lacks ends up empty instead of keeping its old
    // steps.
    for (int row = 0; row < PatternRows::numRows; ++row)
        track (row).clearAll();

    const auto trackTree = tree.getChildWithName (patternIds::tracksTag);
    for (const auto& child : trackTree)
    {
        const int row = PatternRows::rowFromCode (child.getType().toString());
        if (row >= 0)
            track (row).readFromValueTree (child);
    }

    // parseSteps gave each row the length of its own text; the accent row's is the one that
    // counts. If it has 12 characters and the pattern had 16 steps, the pattern and all rows go to
    // 12. Without an accent row in the tree, its earlier length is used.
    const int newLength = juce::jlimit (1, PatternRows::maxSteps, accentRow.getLength());
    if (newLength != length.load())
    {
        length.exchange (newLength);
        for (int row = 0; row < PatternRows::numRows; ++row)
            track (row).setLengthDirect (newLength);
    }

    loading.store (false);
}

// Lines end in CR LF on every platform. An empty text means no XML could be made.
juce::String Pattern::toXmlText (bool withName) const
{
    auto xml = writeToValueTree (withName).createXml();
    if (xml == nullptr)
        return {};

    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 150;
    format.newLineChars = "\r\n";
    return xml->toString (format);
}

bool Pattern::saveToFile (const juce::File& file) const
{
    return CheckedWriter::replaceWithText (file, toXmlText (false));
}

// Accepts both separators on any platform and cuts at the last dot: sets/My.Beat.xml gives
// My.Beat. A name without a dot is kept whole.
juce::String Pattern::nameFromFilePath (const juce::String& fullPath)
{
    const int lastSep = juce::jmax (fullPath.lastIndexOfChar ('\\'), fullPath.lastIndexOfChar ('/'));
    const auto fileName = fullPath.substring (lastSep + 1);
    const int dot = fileName.lastIndexOfChar ('.');
    return dot >= 0 ? fileName.substring (0, dot) : fileName;
}

// A refused file leaves the pattern as it was and the result carries the reason. After a
// successful load no change is announced, so the caller refreshes what depends on the pattern.
juce::Result Pattern::loadFromFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("Pattern file not found: " + file.getFullPathName());

    // The refusal separates a file that cannot be read from one that holds something else, so that
    // each gets its own message.
    auto refusal = BoundedXml::Refusal::none;
    auto xml = BoundedXml::parseFile (file, BoundedXml::maxSettingsBytes, false, &refusal);

    if (refusal == BoundedXml::Refusal::unreadable)
        return juce::Result::fail ("Pattern file cannot be read: " + file.getFullPathName());

    // Anything but a "Pattern" document is refused before the pattern is touched.
    if (xml == nullptr || ! xml->hasTagName ("Pattern"))
        return juce::Result::fail ("Not a pattern file: " + file.getFileName());

    // The extension alone selects the older layout, as both layouts have the same root tag. That
    // route builds a separate pattern and copies it over, so metadata is replaced as well.
    if (file.hasFileExtension (".bvptr"))
    {
        auto legacy = readLegacyXml (*xml, false);
        copyFrom (*legacy);
    }
    else
    {
        readFromValueTree (juce::ValueTree::fromXml (*xml));
    }

    // Set last, because both routes may have changed the name; it also removes a modified mark
    // left from before the load.
    name = nameFromFilePath (file.getFullPathName());
    return juce::Result::ok();
}

// Never returns null. Text that does not parse is read as an empty tree, so it gives the reader's
// defaults, and an empty newName keeps the name that was read. The root tag is not checked here,
// unlike in loadFromFile.
std::unique_ptr<Pattern> Pattern::createFromXmlText (const juce::String& text, const juce::String& newName)
{
    auto p = std::make_unique<Pattern>();

    if (auto xml = BoundedXml::parse (text, BoundedXml::maxSettingsBytes))
        p->readFromValueTree (juce::ValueTree::fromXml (*xml));
    else
        p->readFromValueTree ({});

    if (newName.isNotEmpty())
        p->name = newName;

    return p;
}

// Reads the layout that keeps settings as attributes of the root and steps as the text of each
// row's element. An absent attribute leaves the new pattern's own value, and another root tag
// gives a new pattern unchanged.
std::unique_ptr<Pattern> Pattern::readLegacyXml (const juce::XmlElement& element, bool readName)
{
    auto p = std::make_unique<Pattern>();

    if (! element.hasTagName ("Pattern"))
        return p;

    if (readName && element.hasAttribute ("name"))
        p->name = element.getStringAttribute ("name");

    auto percentOf = [] (const juce::String& text, bool clampUnit)
    {
        float v = text.getFloatValue();
        if (clampUnit)
            v = juce::jlimit (0.0f, 1.0f, v);
        // Turns a fraction into a whole percent, rounding to the nearest: 0.257 becomes 25.7 + 0.5
        // = 26.2 and then 26.
        const float scaled = v * 100.0f + 0.5f;
        return juce::jlimit (0, 100, (int) std::floor (scaled));
    };

    if (element.hasAttribute ("length"))
        p->setLength (element.getIntAttribute ("length"));

    if (element.hasAttribute ("shuffle"))
        p->setShuffle (percentOf (element.getStringAttribute ("shuffle"), true));

    if (element.hasAttribute ("flam"))
        p->setGraceDelay (percentOf (element.getStringAttribute ("flam"), false));

    if (element.hasAttribute ("scale"))
    {
        // The scale is the number of steps per beat, as stepsPerBeatFor confirms: 3 is 1/8 Triplet
        // (2 * 1.5), 4 is 1/16, 6 is 1/16 Triplet (4 * 1.5) and 8 is 1/32. Other values leave the
        // rate alone.
        switch (element.getIntAttribute ("scale"))
        {
            case 3: p->setRate (3); p->setModifier (2); break;
            case 4: p->setRate (2); p->setModifier (0); break;
            case 6: p->setRate (2); p->setModifier (2); break;
            case 8: p->setRate (1); p->setModifier (0); break;
            default: break;
        }
    }

    for (auto* child : element.getChildIterator())
    {
        const int row = PatternRows::rowFromCode (child->getTagName());
        // Every character of the element's text counts as a step, white space included.
        if (row >= 0)
            p->track (row).parseSteps (child->getAllSubText());
    }

    return p;
}

// Takes the file's content, not its path; text that does not parse gives a new pattern, never
// null.
std::unique_ptr<Pattern> Pattern::readLegacyFile (const juce::String& text)
{
    if (auto xml = BoundedXml::parse (text, BoundedXml::maxSettingsBytes))
        return readLegacyXml (*xml, false);

    return std::make_unique<Pattern>();
}

//==============================================================================
juce::String Pattern::getExportFileName() const
{
    // The name must never lead out of the export folder.
    auto base = getNameWithoutModifiedMark()
                    .replaceCharacters ("/\\:", "___")
                    .replace ("..", "_");
    base = juce::File::createLegalFileName (base).trim();

    // A leading dot would hide the file on macOS and Linux. A name of a single dot ends up empty
    // here and becomes Pattern.
    while (base.startsWithChar ('.'))
        base = base.substring (1);

    return base.isEmpty() ? juce::String ("Pattern") : base;
}

// Kind 0 writes the pattern's XML and kind 1 a MIDI file; any other kind writes nothing.
// resultPath is the only sign of success: it stays empty unless the file was written.
void Pattern::exportToFile (juce::String& resultPath, const juce::File& folder, int kind,
                            const int notes[7], const juce::String& patternExtension) const
{
    resultPath.clear();

    const auto base = getExportFileName();

    if (kind == 0)
    {
        // The extension must bring its own dot, since it is appended to the name as it is.
        auto ext = patternExtension.replaceCharacters ("/\\", "__").replace ("..", ".");
        const auto target = folder.getChildFile (base + ext);

        // getChildFile resolves relative parts and accepts absolute paths, so the result is
        // compared with the folder before anything is written.
        if (target.getParentDirectory() != folder)
            return;

        if (CheckedWriter::replaceWithText (target, toXmlText (false)))
            resultPath = target.getFullPathName();
    }
    else if (kind == 1)
    {
        const auto target = folder.getChildFile (base + ".mid");

        if (target.getParentDirectory() != folder)
            return;

        auto midi = buildMidiFile (notes);
        juce::MemoryOutputStream out;

        // The MIDI data is built in memory first, so a failure here leaves an existing target
        // untouched.
        if (! midi.writeTo (out, 1))
            return;

        if (CheckedWriter::replaceWithData (target, out.getData(), out.getDataSize()))
            resultPath = target.getFullPathName();
    }
}

// Times are in ticks, 960 to the quarter note. u is the start of the current step and L its
// length; rows are laid over each other in one track on channel 1.
juce::MidiFile Pattern::buildMidiFile (const int notes[7]) const
{
    juce::MidiMessageSequence seq;

    auto trackName = juce::MidiMessage::textMetaEvent (3, name);
    trackName.setTimeStamp (0.0);
    seq.addEvent (trackName);

    const double s = stepsPerBeatFor (rate.load(), modifier.load());
    // Ticks per step: 1/16 Full has 4 steps per beat, so 960 / 4 = 240. With an unknown modifier
    // the rate is 0 and all times collapse to 0 instead of dividing by it.
    const double q = s > 0.0 ? 960.0 / s : 0.0;
    // 0.36 is the same limit as Clock::defaultMaxShuffle, so the two must change together for the
    // export to match playback.
    const double g = (double) StepVelocity::percent (shuffle.load()) * 0.36 * q;
    const float graceDelayFactor = StepVelocity::percent (graceDelay.load());

    const StepVelocity vel (*this);

    auto addNote = [&seq] (double time, int note, int velocity, double endTime)
    {
        seq.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) StepVelocity::clampForMidi (velocity)), time);
        seq.addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0), endTime);
    };

    double u = 0.0;
    const int len = length.load();

    for (int i = 0; i < len; ++i)
    {
        // Even steps gain what odd steps lose, so a pair keeps its length. With q = 240 and g =
        // 86.4 the steps last 326.4 and 153.6, together 480, and the odd step starts 86.4 late.
        const double L = (i % 2 == 0) ? q + g : q - g;
        const int ga = accentRow.getStep (i);

        for (int r = 0; r < PatternRows::numInstrumentRows; ++r)
        {
            const int v = tracks[(size_t) r].getStep (i);
            // The remainder of a negative number is negative in C++, hence the second round: 130
            // becomes 2 and -1 becomes 127.
            const int n = ((notes[r] % 128) + 128) % 128;
            const int b = vel.base (v, ga);

            // The first matching flag wins, in the order flam, 2, 3, 4 sub-steps, then a plain
            // hit. A flam or sub-step flag sounds even without On.
            if ((v & StepFlags::Flam) != 0)
            {
                const double offset = (double) graceDelayFactor * L;
                seq.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) StepVelocity::clampForMidi (vel.grace (b))), u);
                // The grace note ends where the main hit starts: with a factor of 0.25 and L = 240
                // it lasts from 0 to 60 and the hit from 60 to 240. Its note-off is added before
                // the hit's note-on, and the sequence keeps that order for equal times, so the hit
                // is not cut off.
                seq.addEvent (juce::MidiMessage::noteOff (1, n, (juce::uint8) 0), u + offset);
                addNote (u + offset, n, b, u + L);
            }
            else if ((v & StepFlags::SubSteps2) != 0)
            {
                addNote (u, n, vel.scaled (b, vel.st), u + L / 2);
                addNote (u + L / 2, n, vel.scaled (b, vel.en), u + L);
            }
            else if ((v & StepFlags::SubSteps3) != 0)
            {
                // Equal parts of the step, shuffle included: with L = 240 the hits fall at 0, 80
                // and 160. Levels run from st to en by way of the middle value.
                addNote (u, n, vel.scaled (b, vel.st), u + L / 3);
                addNote (u + L / 3, n, vel.scaled (b, vel.secondOfThree), u + 2 * L / 3);
                addNote (u + 2 * L / 3, n, vel.scaled (b, vel.en), u + L);
            }
            else if ((v & StepFlags::SubSteps4) != 0)
            {
                addNote (u, n, vel.scaled (b, vel.st), u + L / 4);
                addNote (u + L / 4, n, vel.scaled (b, vel.secondOfFour), u + L / 2);
                addNote (u + L / 2, n, vel.scaled (b, vel.thirdOfFour), u + 3 * L / 4);
                addNote (u + 3 * L / 4, n, vel.scaled (b, vel.en), u + L);
            }
            else if ((v & StepFlags::On) != 0)
            {
                addNote (u, n, b, u + L);
            }
        }

        // Added up from the shuffled lengths, so the next step starts exactly where this step's
        // last notes end.
        u += L;
    }

    // Pairs each note-on with its note-off. Where two rows share a note number, it ends the first
    // note before the second one starts.
    seq.updateMatchedPairs();

    juce::MidiFile file;
    // Must equal the 960 used for q, or every time in the file is scaled wrongly.
    file.setTicksPerQuarterNote (960);
    file.addTrack (seq);
    return file;
}
