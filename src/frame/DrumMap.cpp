/*
 * Holds which instrument each MIDI note plays, plus a derived table with the lowest note of each
 * instrument. Resetting, assigning and restoring take the same path: write the note table, let
 * fillUnassigned repair it and rebuild the derived table, then notify. Files go through a value
 * tree in both directions, and the dialogs end in the same load and save methods that take a file.
 */
#include "frame/DrumMap.h"
#include "parameters/BoundedXml.h"
#include "parameters/CheckedWriter.h"
#include "frame/DrumMachine.h"
#include "parameters/SharedIdentifiers.h"
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
int clampNote (int note) noexcept { return juce::jlimit (0, DrumMap::numNotes - 1, note); }
bool isInstrument (int i) noexcept { return i >= 0 && i < BRUMVELT::numInstruments; }
} // namespace

// In both tables -1 stands for "none". The map stays empty until defaults are set or a tree is
// restored.
DrumMap::DrumMap (Owner& o) : owner (o)
{
    for (auto& e : noteTable) e.store (-1);
    defaultTable.fill (-1);
    for (auto& f : firstNotes) f.store (-1);
    for (auto& s : noteSeen) s.store (0);
}

// Defined here because the header only forward-declares juce::FileChooser, and deleting the
// unique_ptr's object needs the complete type.
DrumMap::~DrumMap() = default;

std::vector<std::pair<int, int>> DrumMap::factoryAssignments()
{
    return { { 35, 0 }, { 36, 0 }, { 38, 1 }, { 40, 1 }, { 41, 2 }, { 43, 2 }, { 48, 3 }, { 50, 3 },
             { 42, 4 }, { 44, 4 }, { 46, 5 }, { 49, 6 }, { 51, 6 }, { 51, 6 }, { 52, 6 }, { 59, 6 } };
}

// Out-of-range notes are clamped, so 130 reads the entry of 127. Returns -1 for a note without an
// instrument.
int DrumMap::getInstrumentForNote (int note) const noexcept
{
    return noteTable[(size_t) clampNote (note)].load (std::memory_order_relaxed);
}

// Reads what fillUnassigned last worked out. An invalid index is not clamped but gives -1, as does
// an instrument without notes.
int DrumMap::getFirstNote (int instrument) const noexcept
{
    if (! isInstrument (instrument))
        return -1;

    return firstNotes[(size_t) instrument].load (std::memory_order_relaxed);
}

void DrumMap::notify()
{
    notifier.triggerAsyncUpdate();
}

// Pairs are laid over the existing defaults: notes not named keep theirs, and the last pair for a
// note wins. The result replaces the live assignments at once.
void DrumMap::setDefaultAssignments (const std::vector<std::pair<int, int>>& pairs)
{
    for (auto& [note, instrument] : pairs)
        if (isInstrument (instrument))
            defaultTable[(size_t) clampNote (note)] = instrument;

    resetToDefault();
}

void DrumMap::resetToDefault()
{
    for (size_t i = 0; i < noteTable.size(); ++i)
        noteTable[i].exchange (defaultTable[i]);

    fillUnassigned();
    notify();
}

// Works as a toggle for the selected instrument: a note it doesn't hold is taken over, even from
// another instrument, and one it holds is released.
void DrumMap::assignNote (int note, bool fromGui)
{
    const int instrument = owner.getSelectedDrumMapInstrument();

    if (! isInstrument (instrument))
        return;

    note = clampNote (note);
    int newValue = instrument;
    bool audition = true;

    if (noteTable[(size_t) note].load() == instrument)
    {
        int count = 0;
        for (auto& e : noteTable)
            count += e.load() == instrument ? 1 : 0;

        // The last note is never released. With instrument 0 on 35 and 36, choosing 36 clears it;
        // choosing 35 afterwards counts 1, so 35 stays and can be auditioned.
        if (count >= 2)
        {
            newValue = -1;
            audition = false;
        }
    }

    noteTable[(size_t) note].exchange (newValue);
    // Taking the note may have left its previous instrument with none, so this must follow the
    // write.
    fillUnassigned();
    notify();

    if (audition && fromGui)
        owner.requestPadTrigger (instrument);
}

// Must run after every change to noteTable, since getFirstNote relies on the second pass. The
// first pass gives instruments without notes a free key, lower indices choosing first.
void DrumMap::fillUnassigned()
{
    for (int i = 0; i < BRUMVELT::numInstruments; ++i)
    {
        int count = 0;
        for (auto& e : noteTable)
            count += e.load() == i ? 1 : 0;

        if (count > 0)
            continue;

        const int first = owner.getDrumMapFirstNote();
        const int keys = owner.getNumDrumMapKeys();

        // The search stays within the visible keys and the table: first 120 with 16 keys tries 120
        // to 127. If no key is free, the instrument stays without a note.
        for (int k = juce::jmax (0, first); k < first + keys && k < numNotes; ++k)
        {
            if (noteTable[(size_t) k].load() == -1)
            {
                noteTable[(size_t) k].exchange (i);
                break;
            }
        }
    }

    for (int i = 0; i < BRUMVELT::numInstruments; ++i)
    {
        int lowest = -1;

        for (int n = 0; n < numNotes; ++n)
        {
            if (noteTable[(size_t) n].load() == i)
            {
                lowest = n;
                break;
            }
        }

        // An instrument left without any note must not keep pointing at a note it lost.
        firstNotes[(size_t) i].exchange (lowest);
    }
}

juce::ValueTree DrumMap::createTree() const
{
    juce::ValueTree tree (SharedIdentifiers::drumMapType());
    tree.setProperty ("application", owner.getPluginName(), nullptr);

    for (int n = 0; n < numNotes; ++n)
    {
        const int instrument = noteTable[(size_t) n].load();

        // Unassigned notes are left out; restoreFromTree clears the table first, so they come back
        // as -1.
        if (instrument == -1)
            continue;

        juce::ValueTree assign ("assign");
        assign.setProperty ("midiNote", n, nullptr);
        assign.setProperty ("instrument", DrumMachine::getInstrumentCode (instrument), nullptr);
        tree.appendChild (assign, nullptr);
    }

    return tree;
}

void DrumMap::restoreFromTree (const juce::ValueTree& tree)
{
    // A tree of another type leaves the current map untouched.
    if (! tree.isValid() || ! tree.hasType (SharedIdentifiers::drumMapType()))
        return;

    for (auto& e : noteTable)
        e.exchange (-1);

    for (const auto& child : tree)
    {
        if (! child.hasType ("assign"))
            continue;

        const int note = child.hasProperty ("midiNote") ? (int) child.getProperty ("midiNote")
                                                        : (int) child.getProperty ("midiKey", 0);
        const int instrument = DrumMachine::getInstrumentIndexFromCode (child.getProperty ("instrument").toString());

        // Bad entries are skipped, not clamped: a note of 200 would otherwise overwrite 127. For a
        // repeated note the last entry wins.
        if (note >= 0 && note < numNotes && isInstrument (instrument))
            noteTable[(size_t) note].exchange (instrument);
    }

    fillUnassigned();
    notify();
}

juce::String DrumMap::getFileExtension() const
{
    return "." + owner.getProductShortCode().toLowerCase() + "drmap";
}

juce::String DrumMap::getLoadWildcard() const
{
    return "*" + SharedIdentifiers::drumMapExtension() + ";*" + getFileExtension();
}

bool DrumMap::loadFile (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    if (! file.hasFileExtension (SharedIdentifiers::drumMapExtension()) && ! file.hasFileExtension (getFileExtension()))
        return false;

    auto xml = BoundedXml::parseFile (file, BoundedXml::maxSettingsBytes);

    if (xml == nullptr)
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);

    // Checked here too because restoreFromTree returns nothing, and the caller needs false for a
    // file that holds no drum map.
    if (! tree.isValid() || ! tree.hasType (SharedIdentifiers::drumMapType()))
        return false;

    restoreFromTree (tree);
    return true;
}

bool DrumMap::saveFile (const juce::File& chosen, juce::String* whyNot) const
{
    if (chosen == juce::File())
        return false;

    // A name typed without extension would not be offered by the load dialog again.
    auto file = chosen.getFileExtension().isEmpty() ? chosen.withFileExtension (SharedIdentifiers::drumMapExtension())
                                                    : chosen;

    auto xml = createTree().createXml();

    if (xml == nullptr)
        return false;

    if (CheckedWriter::replaceWithText (file, xml->toString(), whyNot))
        return true;

    // whyNot goes in as the writer's reason and comes out as the full message.
    if (whyNot != nullptr)
        *whyNot = CheckedWriter::describeFailure (file, *whyNot);

    return false;
}

void DrumMap::showSaveDialog (std::function<void (const juce::String&)> onFailure)
{
    // The dialog outlives this call, so the chooser is a member: destroying it would end the
    // dialog before its callback.
    chooser = std::make_unique<juce::FileChooser> ("Save Drum Map", juce::File(), "*" + SharedIdentifiers::drumMapExtension(), true, false);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [this, onFailure] (const juce::FileChooser& fc)
                          {
                              const auto file = fc.getResult();
                              juce::String whyNot;

                              // Cancelling gives an empty file, which is not reported as a
                              // failure.
                              if (file != juce::File() && ! saveFile (file, &whyNot) && onFailure)
                                  onFailure (whyNot);
                          });
}

void DrumMap::showLoadDialog()
{
    chooser = std::make_unique<juce::FileChooser> ("Load Drum Map", juce::File(), getLoadWildcard(), true, false);
    // After a cancel loadFile gets an empty file and returns without changing the map.
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& fc) { loadFile (fc.getResult()); });
}
