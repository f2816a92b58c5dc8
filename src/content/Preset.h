#pragma once

#include "sequencer/ItemMetadata.h"
#include "content/PresetParameterNames.h"

#include <vector>

// One stored parameter value: the parameter's index and its value as text.
struct PresetValue
{
    int index = -1;
    juce::String text;

    bool operator== (const PresetValue& o) const { return index == o.index && text == o.text; }
};

// A snapshot of parameter values keyed by parameter index, with a name and
// descriptive metadata; written to files as a "Preset" element that keys the
// values by parameter name.
class Preset
{
public:
    Preset() = default;
    Preset (const juce::File& file, PresetParameterNames* pm, bool headerOnly);
    Preset (juce::InputStream& stream, PresetParameterNames* pm, bool headerOnly, const juce::String& name);
    Preset (const Preset&) = default;
    Preset& operator= (const Preset&) = default;
    virtual ~Preset() = default;

    // Orders entries by ascending parameter index.
    struct Comparator
    {
        int compareElements (const PresetValue& a, const PresetValue& b) const noexcept { return a.index - b.index; }
    };

    // Values in insertion order; the same index may occur twice when a file lists it twice.
    std::vector<PresetValue> values;
    juce::SparseSet<int> indices;
    juce::String name;
    ItemMetadata metadata;
    juce::String application;
    juce::String category;
    int rating = 3;
    bool hasRating = false;
    juce::String version;

    void clearParameterValues();
    void addParameterValue (int index, const juce::String& text);

    // For the parameter model's parameters (anything with getIndex() and getText()).
    template <typename ParameterType>
    void addParameterValue (const ParameterType* p)
    {
        if (p != nullptr)
            addParameterValue (p->getIndex(), p->getText());
    }

    // Stable sort by index (captured presets list their values in index order).
    void sortValuesByIndex();

    // The text of the last entry for the index, or empty.
    juce::String getValueText (int index) const;

    // File and text forms. The readers report whether a "Preset" element was read;
    // on failure the values and attributes keep what they held.
    virtual bool loadFromFile (const juce::File& file, PresetParameterNames* pm, bool headerOnly);
    virtual bool saveToFile (const juce::File& file, PresetParameterNames* pm) const;

    bool readFromXml (const juce::XmlElement* xml, PresetParameterNames* pm, bool headerOnly);
    bool readFromXmlText (const juce::String& text, PresetParameterNames* pm, bool headerOnly);
    bool readFromStream (juce::InputStream& stream, PresetParameterNames* pm, bool headerOnly);

    std::unique_ptr<juce::XmlElement> createXml (PresetParameterNames* pm, bool withName) const;
    juce::String createXmlText (PresetParameterNames* pm) const;

    void readParameters (const juce::XmlElement& parameters, PresetParameterNames* pm);
    void readLegacyParameters (const juce::XmlElement& preset, PresetParameterNames* pm);

    // Tags as the "tags" attribute holds them, and the exact form that is added
    // when a tag contains a character the plain form cannot carry.
    static void writeTagAttributes (juce::XmlElement& element, const juce::StringArray& tags);
    static juce::StringArray readTagAttributes (const juce::XmlElement& element);
    static juce::String encodeExactTags (const juce::StringArray& tags);
    static juce::StringArray decodeExactTags (const juce::String& text);
    static bool needsExactTags (const juce::StringArray& tags);

    // Hooks through which subclasses add data of their own.
    virtual void readExtraData (const juce::XmlElement& extraData, PresetParameterNames* pm) {}
    virtual void writeExtraData (juce::XmlElement& extraData, PresetParameterNames* pm) const {}
    virtual void afterRead (PresetParameterNames* pm) {}
};
