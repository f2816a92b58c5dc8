#include "frame/DrumMap.h"
#include "frame/BasePlugin.h"
#include "frame/DrumMachine.h"

DrumMap::DrumMap (BasePlugin& o) : owner (o)
{
    for (auto& n : notes) n = -1;
    defaults.fill (-1);
    for (auto& n : firstNotes) n = -1;
}

DrumMap::~DrumMap()
{
    cancelPendingUpdate();
}

int DrumMap::getInstrumentForNote (int note) const noexcept
{
    return notes[(size_t) juce::jlimit (0, 127, note)].load();
}

int DrumMap::getFirstNote (int instrument) const noexcept
{
    if (instrument < 0 || instrument >= 7)
        return -1;

    return firstNotes[(size_t) instrument].load();
}

void DrumMap::setDefaultAssignments (const std::vector<std::pair<int, int>>& pairs)
{
    for (auto [note, instrument] : pairs)
        if (instrument >= 0 && instrument < 7)
            defaults[(size_t) juce::jlimit (0, 127, note)] = instrument;

    resetToDefault();
}

void DrumMap::resetToDefault()
{
    for (size_t i = 0; i < notes.size(); ++i)
        notes[i].exchange (defaults[i]);

    fillUnassigned();
    notify();
}

void DrumMap::fillUnassigned()
{
    for (int i = 0; i < 7; ++i)
    {
        const auto count = std::count_if (notes.begin(), notes.end(), [i] (auto& n) { return n.load() == i; });

        if (count > 0)
            continue;

        const int first = firstKeyProvider ? firstKeyProvider() : 24;

        for (int k = juce::jmax (0, first); k < first + numKeys && k < numNotes; ++k)
        {
            if (notes[(size_t) k].load() == -1)
            {
                notes[(size_t) k].exchange (i);
                break;
            }
        }
    }

    for (int i = 0; i < 7; ++i)
        for (int k = 0; k < numNotes; ++k)
            if (notes[(size_t) k].load() == i)
            {
                firstNotes[(size_t) i].exchange (k);
                break;
            }
}

bool DrumMap::assignNote (int note, int instrument, bool notifyNow)
{
    note = juce::jlimit (0, 127, note);
    int newValue = instrument;
    bool audition = true;

    if (notes[(size_t) note].load() == instrument)
    {
        const auto count = std::count_if (notes.begin(), notes.end(), [instrument] (auto& n) { return n.load() == instrument; });

        if (count >= 2)
        {
            newValue = -1;
            audition = false;
        }
    }

    notes[(size_t) note].exchange (newValue);
    fillUnassigned();

    if (notifyNow)
        notify();

    return audition;
}

juce::ValueTree DrumMap::createTree() const
{
    juce::ValueTree tree ("DrumMap");
    tree.setProperty ("application", owner.getPluginName(), nullptr);

    for (int k = 0; k < numNotes; ++k)
    {
        const int instrument = notes[(size_t) k].load();

        if (instrument == -1)
            continue;

        juce::ValueTree assign ("assign");
        assign.setProperty ("midiNote", k, nullptr);
        assign.setProperty ("instrument", DrumMachine::getInstrumentCode (instrument), nullptr);
        tree.appendChild (assign, nullptr);
    }

    return tree;
}

void DrumMap::restoreFromTree (const juce::ValueTree& tree)
{
    if (! tree.isValid() || ! tree.hasType ("DrumMap"))
        return;

    for (auto& n : notes)
        n.exchange (-1);

    for (const auto& child : tree)
    {
        if (! child.hasType ("assign"))
            continue;

        const int note = child.hasProperty ("midiNote") ? (int) child["midiNote"] : (int) child["midiKey"];
        const int instrument = DrumMachine::getInstrumentIndexFromCode (child["instrument"].toString());

        if (note >= 0 && note < numNotes && instrument >= 0 && instrument < 7)
            notes[(size_t) note].exchange (instrument);
    }

    fillUnassigned();
    notify();
}

void DrumMap::notify()
{
    triggerAsyncUpdate();
}

void DrumMap::handleAsyncUpdate()
{
    if (onChange)
        onChange();
}
