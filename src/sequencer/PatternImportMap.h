#pragma once

#include <array>
#include <memory>

#include "sequencer/Pattern.h"

// Products whose pattern files can be read: index 0 Kessarin 2 ("KS"), 1 this product ("BV"),
// 2 Quorvane 2 ("QV").
namespace PatternProducts
{
constexpr int numProducts = 3;
constexpr int ownProductIndex = 1;

int getProductIndexFromCode (const juce::String& code);          // exact; -1 for others
int getProductIndexFromExtension (const juce::String& extension); // ".ks2seq" 0, ".bvptr" 1, ...
juce::String getProductCode (int index);
juce::String getProductDisplayName (int index);
juce::String getProductPatternExtension (int index);

juce::String getImportablePatternExtensions(); // ".ks2seq;.qv2seq"
juce::String getPatternFileExtensions();       // ".bv2seq;.bvptr;.ks2seq;.qv2seq"
} // namespace PatternProducts

// Which track of a foreign product's pattern feeds which track of ours: an ordered key/value
// list (keys are our track codes, looked up ignoring case); its order is the track order of a
// converted pattern.
class PatternImportMap
{
public:
    PatternImportMap (const juce::String& ownCode, const juce::String& sourceCode);

    void set (const juce::String& targetCode, const juce::String& sourceCode) { entries.set (targetCode, sourceCode); }
    void clear() { entries.clear(); }
    int size() const { return entries.size(); }
    const juce::StringArray& getTargetCodes() const { return entries.getAllKeys(); }
    const juce::StringArray& getSourceCodes() const { return entries.getAllValues(); }
    juce::String getSourceFor (const juce::String& targetCode) const { return entries.getValue (targetCode, {}); }
    const juce::String& getSourceProduct() const { return sourceProduct; }

    juce::ValueTree createTree() const;
    void restoreFromTree (const juce::ValueTree& tree);

    // A deep copy of a foreign "Pattern" tree whose "Tracks" are rebuilt in map order.
    juce::ValueTree remapTracks (const juce::ValueTree& source) const;

private:
    juce::StringPairArray entries { true };
    juce::String sourceProduct;
};

// The three maps of the engine, one per product index, with the conversions that use them.
class PatternImportMaps
{
public:
    PatternImportMaps();

    PatternImportMap& get (int productIndex);
    const PatternImportMap& get (int productIndex) const;

    // Reads any pattern file of the list of pattern file extensions into target: own files
    // natively, sibling files through their product's map. A missing, unreadable or corrupt
    // file, or an unknown extension, fails and leaves target unchanged.
    juce::Result importPatternFile (Pattern& target, const juce::File& file) const;

    // Pasted text: a pattern tree when the text starts with the exact XML declaration and holds
    // one within the size of a pattern file; an invalid tree otherwise.
    static juce::ValueTree parsePastedText (const juce::String& text);

    // The kind of a pattern tree by the number of its tracks: the own product's index for 8,
    // Kessarin (0) for 12, Quorvane (2) for 18; -1 for anything else.
    static int getTreeKind (const juce::ValueTree& tree);

    // A pattern tree of a kind, another product's remapped track by track with its import map,
    // named name (an own tree without a name keeps its own); false for a tree that is no
    // pattern of a known kind.
    bool readPattern (const juce::ValueTree& tree, int kind, const juce::String& name, Pattern& result) const;

    // Kind of a pasted text: 1 own, 0 Kessarin, 2 Quorvane, -1 not a pattern.
    static int getPastedTextKind (const juce::String& text);

    // The pattern of a pasted text (sibling kinds converted), or null when it is none.
    std::unique_ptr<Pattern> patternFromPastedText (const juce::String& text) const;

    // The "PatternImport" state element (the maps of the other products) and its reader.
    std::unique_ptr<juce::XmlElement> createStateXml() const;
    void restoreFromStateXml (const juce::XmlElement& stateRoot);

private:
    std::array<std::unique_ptr<PatternImportMap>, PatternProducts::numProducts> maps;
};
