/*
 * Owns the parameters and finds them by index or by name, builds them from an XML table, moves
 * values to and from presets and passes on delayed change notifications. The constructor registers
 * the common parameters; a table loaded later goes through createParameterFromXml, which ends in
 * addParameter. The owning list and both lookup maps change together under the write lock, while
 * lookups and value access take the read lock. Default texts recorded by index are what a preset
 * load uses to reset values the preset does not carry. Notifications marked as pending are handed
 * out when deliverOnTimer runs.
 */
#include "parameters/ParameterManager.h"
#include "parameters/BoundedXml.h"
#include "parameters/CommonFloatParameters.h"
#include "parameters/NoteNames.h"

#include "BrumveltBinaryData.h"

#include <limits>

// Only remembers where the built-in table is and how long it is; nothing is parsed during
// construction.
ParameterManager::ParameterManager()
    : tableText (BrumveltData::PluginParameters_xml), tableLength (BrumveltData::PluginParameters_xmlSize)
{
    // Does not create a message manager as a side effect. If there is none yet, the thread is
    // recorded by the first deliverOnTimer instead.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        messageThread.store (mm->getCurrentMessageThread());
    addCommonParameters();
    // Started last, so the common parameters are registered before delivery begins.
    delivery.start (10);
}

ParameterManager::~ParameterManager()
{
    // Must come first: delivery walks the parameters, which are deleted next.
    delivery.stop();
    // Deleted last registered first.
    parameters.clear (true);
}

// These are registered ahead of the table, so a table entry that reuses one of their indices or
// names is the one rejected.
void ParameterManager::addCommonParameters()
{
    // The last field is exclusive, as findGroupIndex expects.
    addGroup ({ "Common parameters", presetNameIndex, commonParametersEnd });
    addParameter (new StringParameter (presetNameIndex, "Preset Name", "---"));
    addParameter (new BoolParameter (settingsIndex, "Settings"));
    addParameter (new BoolParameter (aboutIndex, "About"));
    addParameter (new BoolParameter (presetPreviousIndex, "Preset Previous"));
    addParameter (new BoolParameter (presetNextIndex, "Preset Next"));
    addParameter (new BoolParameter (presetBrowseIndex, "Preset Browse"));
    addParameter (new BoolParameter (presetInitIndex, "Preset Init"));
    addParameter (new BoolParameter (presetReloadIndex, "Preset Reload"));
    addParameter (new BoolParameter (presetSaveIndex, "Preset Save"));
}

//==============================================================================
bool ParameterManager::isLocked (int) { return false; }

bool ParameterManager::isOrdinaryParameter (const Parameter* p)
{
    if (p == nullptr)
        return false;
    const int i = p->getIndex();
    return i != settingsIndex && i != presetSaveIndex;
}

bool ParameterManager::isNonNavigationParameter (const Parameter* p)
{
    if (p == nullptr)
        return false;
    const int i = p->getIndex();
    return i != presetPreviousIndex && i != presetNextIndex && i != presetSaveIndex;
}

// Goes by type, so curves derived from FloatParameter count too. A null pointer stays null in the
// cast and gives false.
bool ParameterManager::isContinuousParameter (const Parameter* p) { return dynamic_cast<const FloatParameter*> (p) != nullptr; }

Parameter* ParameterManager::resolveParameter (Parameter* p) { return p; }

// Delegates to the other overload so that the mapping is defined once; the result becomes const
// again on return.
const Parameter* ParameterManager::resolveParameter (const Parameter* p)
{
    return resolveParameter (const_cast<Parameter*> (p));
}

// Subtypes are matched exactly, letter case included, and an unknown or empty one gives the linear
// kind. OutputVolume takes no bounds, so min and max have no effect on it.
FloatParameter* ParameterManager::createFloatParameter (int index, const juce::String& name, float min, float max,
                                                        float value, const juce::String& subtype)
{
    using namespace CommonFloatParameters;
    if (subtype == "OutputVolume")
        return new OutputVolume (index, name, value);
    if (subtype == "AttDec1To500")
        return new AttDec1To500 (index, name, min, max, value);
    if (subtype == "AttDec1To1000")
        return new AttDec1To1000 (index, name, min, max, value);
    if (subtype == "Freq2To22kHz")
        return new Freq2To22kHz (index, name, min, max, value);
    return new FloatParameter (index, name, min, max, value);
}

EnumParameter* ParameterManager::createEnumParameter (int index, const juce::String& name, const juce::String& items,
                                                      const juce::String& value, const juce::String&)
{
    return new EnumParameter (index, name, items, value);
}

IntParameter* ParameterManager::createIntParameter (int index, const juce::String& name, int min, int max, int value)
{
    return new IntParameter (index, name, min, max, value);
}

ParameterFormatter* ParameterManager::getFormatterFor (int) { return nullptr; }

//==============================================================================
void ParameterManager::loadParameterTable (const char* text, int length)
{
    if (text == nullptr || length <= 0)
        return;

    // The length is passed along, so the table need not end in a null character.
    const auto document = juce::String::fromUTF8 (text, length);
    // If parsing yields nothing, no parameter is added and parameterTableLoaded is not called.
    if (auto root = BoundedXml::parse (document, BoundedXml::maxItemBytes))
        loadParameterTableXml (*root);
}

void ParameterManager::loadParameterTableXml (const juce::XmlElement& root)
{
    application = root.getStringAttribute ("application");

    if (! root.getTagName().equalsIgnoreCase ("PluginParameters"))
        return;

    for (auto* child : root.getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase ("group"))
        {
            // These starting values stand for a group without parameters: its bounds both become
            // the largest int, so it sorts to the end and findGroupIndex matches no index to it.
            int lowest = std::numeric_limits<int>::max();
            int highest = std::numeric_limits<int>::max() - 1;
            bool any = false;

            for (auto* param : child->getChildIterator())
            {
                if (! param->getTagName().equalsIgnoreCase ("param"))
                    continue;

                // The index is read before registration: a rejected duplicate is deleted there.
                const int index = param->getIntAttribute ("index", -1);
                // Entries that are invalid or rejected as duplicates do not widen the group.
                if (createParameterFromXml (*param) == nullptr)
                    continue;

                // The first accepted index replaces the placeholder bounds, which would otherwise
                // spoil the maximum below.
                if (! any)
                {
                    lowest = highest = index;
                    any = true;
                }
                lowest = juce::jmin (lowest, index);
                highest = juce::jmax (highest, index);
            }

            // The end is one past the highest index. Parameters 100, 105 and 103 give 100 to 106,
            // so the unused 104 also counts as part of the group.
            addGroup ({ child->getStringAttribute ("name"), lowest, any ? highest + 1 : std::numeric_limits<int>::max() });
        }
        else if (child->getTagName().equalsIgnoreCase ("param"))
        {
            createParameterFromXml (*child);
        }
    }

    // Called after the whole table is registered, so it can look up parameters from every group.
    parameterTableLoaded();
}

// Returns the parameter now owned by the manager, or null if the entry is incomplete, of unknown
// type or a duplicate.
Parameter* ParameterManager::createParameterFromXml (const juce::XmlElement& param)
{
    const int index = param.getStringAttribute ("index", "-1").getIntValue();
    const auto name = param.getStringAttribute ("name");
    // -1 stands for a missing index and cannot be used by a table entry, which keeps it distinct
    // from getIndexOf's answer for an unknown name.
    if (index == -1 || name.isEmpty())
        return nullptr;

    const auto v = param.getStringAttribute ("value");
    // An entry without a type is a float. Type names are compared exactly; an unknown one leaves p
    // null and the entry is dropped.
    const auto type = param.getStringAttribute ("type", "float");
    Parameter* p = nullptr;

    if (type == "float")
    {
        const float min = param.hasAttribute ("min") ? (float) param.getStringAttribute ("min").getDoubleValue() : 0.0f;
        const float max = param.hasAttribute ("max") ? (float) param.getStringAttribute ("max").getDoubleValue() : 1.0f;
        p = createFloatParameter (index, name, min, max, (float) v.getDoubleValue(), param.getStringAttribute ("subtype"));
    }
    else if (type == "int")
    {
        // Missing bounds mean the full int range here, unlike the 0 to 1 of a float.
        const int min = param.hasAttribute ("min") ? param.getStringAttribute ("min").getIntValue() : std::numeric_limits<int>::min();
        const int max = param.hasAttribute ("max") ? param.getStringAttribute ("max").getIntValue() : std::numeric_limits<int>::max();
        int initial = IntParameter::leadingInteger (v);
        // The range passed to nextInt excludes its end, hence the added one: bounds 1 and 6 give a
        // range of 1 to 7 and draw 1 to 6. At the largest int the addition would overflow, so the
        // bound is used unchanged.
        if (v.trim().equalsIgnoreCase ("random"))
            initial = juce::Random::getSystemRandom().nextInt (juce::Range<int> (min, max == std::numeric_limits<int>::max() ? max : max + 1));
        p = createIntParameter (index, name, min, max, initial);
    }
    else if (type == "string")
    {
        p = new StringParameter (index, name, v);
    }
    else if (type == "bool")
    {
        // The constructor takes no text, so the value is set afterwards. The logic and answer
        // kinds below do the same, which lets setText use their own keywords.
        auto* b = new BoolParameter (index, name);
        b->setText (v, true);
        p = b;
    }
    else if (type == "state")
    {
        p = new StateParameter (index, name, v);
    }
    else if (type == "logic")
    {
        auto* b = new LogicParameter (index, name);
        b->setText (v, true);
        p = b;
    }
    else if (type == "answer")
    {
        auto* b = new AnswerParameter (index, name);
        b->setText (v, true);
        p = b;
    }
    else if (type == "enum")
    {
        p = createEnumParameter (index, name, param.getStringAttribute ("enum"), v, param.getStringAttribute ("subtype"));
    }
    else if (type == "note")
    {
        // A negative parser result becomes note 0. There is no fallback to a 0 to 1 position here,
        // unlike in NoteParameter::setText.
        p = new NoteParameter (index, name, juce::jlimit (0, 127, juce::jmax (0, NoteNames::parseNoteName (v))));
    }

    if (p == nullptr)
        return nullptr;

    // The attributes are set before registration, because addParameter makes p visible to other
    // threads and may also delete it.
    p->setAutomatable (param.getBoolAttribute ("auto", false));
    p->setMeta (param.getBoolAttribute ("meta", false));
    p->setAffectsLatency (param.getBoolAttribute ("affectLatency", false));
    p->setUnit (param.getStringAttribute ("unit"));
    // Without the attribute the parameter keeps the format it was constructed with.
    if (param.hasAttribute ("format"))
        p->setFormat (Parameter::formatCodeFromString (param.getStringAttribute ("format")));
    p->setFormatter (getFormatterFor (index));

    // After a rejected duplicate p points to a deleted object, so it must not be returned.
    return addParameter (p) ? p : nullptr;
}

//==============================================================================
void ParameterManager::addGroup (const ParameterGroup& group)
{
    groups.add (group);
    // Keeps groups in order of their first index, which decides the match when groups overlap. The
    // stable sort leaves groups with the same start in the order they were added.
    std::stable_sort (groups.begin(), groups.end(),
                      [] (const ParameterGroup& a, const ParameterGroup& b) { return a.firstIndex < b.firstIndex; });
}

// Takes ownership of p. False means that it was not added, and a duplicate has then been deleted,
// so the caller must not use the pointer after a failure.
bool ParameterManager::addParameter (Parameter* p)
{
    if (p == nullptr)
        return false;

    // Held over both the duplicate check and the insertion, so two threads cannot register the
    // same index or name between them.
    const juce::ScopedWriteLock sl (lock);

    // The list already owns this very object, so it is refused without being deleted.
    if (parameters.contains (p))
        return false;

    // Either clash is enough to reject, since each map can hold only one parameter per key.
    if (byIndex.contains (p->getIndex()) || byName.contains (p->getName()))
    {
        delete p;
        return false;
    }

    parameters.add (p);
    byIndex.set (p->getIndex(), p);
    byName.set (p->getName(), p);
    p->setNotificationHub (this);
    return true;
}

bool ParameterManager::addDerivedParameter (Parameter* p, int sourceIndex)
{
    if (p == nullptr)
        return false;
    // Read beforehand because a rejected p is deleted inside addParameter.
    const int index = p->getIndex();
    if (! addParameter (p))
        return false;
    // Takes over the defaults of the source parameter if they are recorded; otherwise the new
    // parameter's present state becomes its default.
    if (hasDefaultText (sourceIndex))
        setDefaultValue (index, getDefaultText (sourceIndex), getDefaultNormalisedValue (sourceIndex));
    else
        setDefaultValue (index, p->getText(), p->getNormalisedValue());
    return true;
}

// Gives null for an unknown index. The manager keeps ownership, and the pointer is used after the
// lock is released, so it must not outlive the manager.
Parameter* ParameterManager::getParameter (int index) const
{
    const juce::ScopedReadLock sl (lock);
    return byIndex[index];
}

Parameter* ParameterManager::getParameterByName (const juce::String& name) const
{
    const juce::ScopedReadLock sl (lock);
    return byName[name];
}

int ParameterManager::getIndexOf (const juce::String& name) const
{
    const juce::ScopedReadLock sl (lock);
    if (auto* p = byName[name])
        return p->getIndex();
    return -1;
}

juce::String ParameterManager::getName (int index) const
{
    const juce::ScopedReadLock sl (lock);
    if (auto* p = byIndex[index])
        return p->getName();
    return {};
}

// Copies the pointers under the lock, so callers can loop over them and call into parameters
// without holding it.
juce::Array<Parameter*> ParameterManager::getParameterList() const
{
    const juce::ScopedReadLock sl (lock);
    juce::Array<Parameter*> list;
    list.addArray (parameters.data(), parameters.size());
    return list;
}

int ParameterManager::getNumParameters() const
{
    const juce::ScopedReadLock sl (lock);
    return parameters.size();
}

// Returns the first match in order of start index, with the end excluded, or -1 if there is none.
int ParameterManager::findGroupIndex (int index) const
{
    for (int i = 0; i < groups.size(); ++i)
        if (index >= groups.getReference (i).firstIndex && index < groups.getReference (i).endIndex)
            return i;
    return -1;
}

//==============================================================================
int ParameterManager::getIntValue (int index) const
{
    const juce::ScopedReadLock sl (lock);
    if (auto* p = byIndex[index])
        return p->getIntValue();
    return 0;
}

bool ParameterManager::getBoolValue (int index) const
{
    const juce::ScopedReadLock sl (lock);
    if (auto* p = byIndex[index])
        return p->getBoolValue();
    return false;
}

juce::String ParameterManager::getText (int index) const
{
    const juce::ScopedReadLock sl (lock);
    if (auto* p = byIndex[index])
        return p->getText();
    return {};
}

void ParameterManager::setIntValue (int index, int value)
{
    // The read lock suffices for setting because only the map is being read; the parameter
    // protects its own value.
    const juce::ScopedReadLock sl (lock);
    if (auto* p = byIndex[index])
        p->setIntValue (value, true);
}

void ParameterManager::setBoolValue (int index, bool value)
{
    const juce::ScopedReadLock sl (lock);
    if (auto* p = byIndex[index])
        p->setBoolValue (value, true);
}

void ParameterManager::setText (int index, const juce::String& text)
{
    const juce::ScopedReadLock sl (lock);
    if (auto* p = byIndex[index])
        p->setText (text, true);
}

// Does nothing if either index is unknown. The target decides how to convert: an integer takes 2
// from a float at 2.9, a string takes the source's text.
void ParameterManager::copyValue (int target, int source)
{
    const juce::ScopedReadLock sl (lock);
    auto* t = byIndex[target];
    auto* s = byIndex[source];
    if (t != nullptr && s != nullptr)
        t->setValueFrom (*s, true);
}

// On an integer this jumps between the bounds: in 0 to 5, a value of 3 reads as on and becomes 0,
// and the next toggle gives 5.
void ParameterManager::toggleBoolValue (int index)
{
    const juce::ScopedReadLock sl (lock);
    if (auto* p = byIndex[index])
        p->setBoolValue (! p->getBoolValue(), true);
}

//==============================================================================
void ParameterManager::applyPresetValues (const PresetValues& preset, const juce::SparseSet<int>& ranges, bool resetOthers)
{
    const int numRanges = ranges.getNumRanges();

    // First pass: applies the carried values that lie in the chosen ranges and are not locked.
    for (const auto& entry : preset.getParameterValues())
    {
        bool inRange = false;
        for (int r = 0; r < numRanges; ++r)
        {
            const auto range = ranges.getRange (r);
            // The ranges are in ascending order, so one that starts beyond the index ends the
            // search. With 0 to 10 and 50 to 60, index 20 stops at the second range and is
            // skipped.
            if (range.getStart() > entry.index)
                break;
            if (range.contains (entry.index))
            {
                inRange = true;
                break;
            }
        }

        if (inRange && ! isLocked (entry.index))
            setText (entry.index, entry.text);
    }

    if (! resetOthers)
        return;

    // Second pass: resets what the preset leaves out. If a range covers 10 to 12 and the preset
    // carries 11, then 10 and 12 go back to their defaults.
    const auto& carried = preset.getParameterIndices();
    for (int r = 0; r < numRanges; ++r)
    {
        const auto range = ranges.getRange (r);
        for (int index = range.getStart(); index < range.getEnd(); ++index)
        {
            // An index without a recorded default keeps its value rather than being reset to an empty text.
            if (carried.contains (index) || isLocked (index) || ! hasDefaultText (index))
                continue;
            setText (index, getDefaultText (index));
        }
    }
}

void ParameterManager::storePresetValues (PresetValues& preset, const juce::SparseSet<int>& ranges) const
{
    // Clearing first means the preset ends up holding only values from the given ranges.
    preset.clearParameterValues();
    for (int r = 0; r < ranges.getNumRanges(); ++r)
    {
        const auto range = ranges.getRange (r);
        for (int index = range.getStart(); index < range.getEnd(); ++index)
            if (auto* p = getParameter (index))
                preset.addParameterValue (p);
    }
    preset.sortParameterValues();
}

void ParameterManager::renotifySelectedInstrumentStrip()
{
    // Sends a notification although nothing has changed; setting the same value again would not,
    // because the setters stay silent then.
    if (auto* p = getParameter (selectedInstrumentStripIndex))
        p->notifyValueChanged();
}

//==============================================================================
void ParameterManager::captureDefaultValues()
{
    // Overwrites defaults recorded earlier with the present state of the registered parameters.
    for (auto* p : getParameterList())
        setDefaultValue (p->getIndex(), p->getText(), p->getNormalisedValue());
}

// Kept apart from the defaults, so recording this state does not alter what a preset load resets
// to.
void ParameterManager::captureInitialValues()
{
    for (auto* p : getParameterList())
    {
        initialNormalised.set (p->getIndex(), p->getNormalisedValue());
        initialText.set (p->getIndex(), p->getText());
    }
}

// Writes both maps together, so hasDefaultText can answer for the position as well as the text.
void ParameterManager::setDefaultValue (int index, const juce::String& text, float normalised)
{
    defaultNormalised.set (index, normalised);
    defaultText.set (index, text);
}

// Needed because getDefaultText alone cannot tell an unrecorded index from a default that is an
// empty text.
bool ParameterManager::hasDefaultText (int index) const { return defaultText.contains (index); }
juce::String ParameterManager::getDefaultText (int index) const { return defaultText[index]; }
float ParameterManager::getDefaultNormalisedValue (int index) const { return defaultNormalised[index]; }
juce::String ParameterManager::getInitialText (int index) const { return initialText[index]; }
float ParameterManager::getInitialNormalisedValue (int index) const { return initialNormalised[index]; }

//==============================================================================
void ParameterManager::markPending() noexcept { notificationsPending.store (1); }

bool ParameterManager::isMessageThread() const noexcept
{
    return juce::Thread::getCurrentThreadId() == messageThread.load();
}

void ParameterManager::deliverOnTimer()
{
    // The thread that runs this is taken to be the message thread, which corrects the record if it
    // was unset or has changed.
    messageThread.store (juce::Thread::getCurrentThreadId());
    if (notificationsPending.load() != 0)
        deliverPendingNotifications();
}

void ParameterManager::deliverPendingNotifications()
{
    // Cleared before the walk: a mark made while it is under way then survives for the next round.
    // Clearing afterwards could lose it.
    notificationsPending.store (0);
    for (auto* p : getParameterList())
        p->deliverOffThreadNotifications();
}
