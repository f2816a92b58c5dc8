/*
 * Recognises pattern files and pasted pattern trees of three products and converts the foreign
 * ones into the own track layout. A file's product comes from its extension, a pasted tree's from
 * its number of tracks. Foreign trees pass through that product's import map, which rebuilds their
 * tracks, before the pattern reads them; own ones are read directly. The maps for the other
 * products can be saved to and restored from a state element.
 */
#include "sequencer/PatternImportMap.h"
#include "parameters/BoundedXml.h"

namespace PatternProducts
{
int getProductIndexFromCode (const juce::String& code)
{
    if (code == "KS") return 0;
    if (code == "BV") return 1;
    if (code == "QV") return 2;
    return -1;
}

int getProductIndexFromExtension (const juce::String& extension)
{
    if (extension.length() < 3)
        return -1;
    // Takes the two characters after the dot: ".ks2seq" gives "KS" and so 0. The rest of the
    // extension is not checked, so ".bvptrb" also gives 1.
    return getProductIndexFromCode (extension.substring (1, 3).toUpperCase());
}

juce::String getProductCode (int index)
{
    switch (index)
    {
        case 0: return "KS";
        case 1: return "BV";
        case 2: return "QV";
        default: return {};
    }
}

juce::String getProductDisplayName (int index)
{
    switch (index)
    {
        case 0: return "Kessarin 2";
        case 1: return "Brumvelt 2";
        case 2: return "Quorvane 2";
        default: return {};
    }
}

juce::String getProductPatternExtension (int index)
{
    const auto code = getProductCode (index);
    return code.isEmpty() ? juce::String() : "." + code.toLowerCase() + "2seq";
}

juce::String getImportablePatternExtensions()
{
    juce::StringArray exts;
    for (int i = 0; i < numProducts; ++i)
        if (i != ownProductIndex)
            exts.add (getProductPatternExtension (i));
    return exts.joinIntoString (";");
}

juce::String getPatternFileExtensions()
{
    return getProductPatternExtension (ownProductIndex) + ";.bvptr;" + getImportablePatternExtensions();
}
} // namespace PatternProducts

//==============================================================================
PatternImportMap::PatternImportMap (const juce::String& ownCode, const juce::String& sourceCode)
    : sourceProduct (sourceCode)
{
    entries.clear();
    // Set first, so the accent row leads the track order. A product pair without a case below,
    // such as BV with itself, maps nothing else.
    entries.set ("GA", "GA");

    if (ownCode == "BV" && (sourceCode == "KS" || sourceCode == "QV"))
    {
        const char* const same[] = { "BD", "SD", "LT", "HT", "CH", "OH" };
        for (auto* c : same)
            entries.set (c, c);
        // The one target whose source code differs: for KS the CY row is fed from the RD track.
        entries.set ("CY", sourceCode == "KS" ? "RD" : "CY");
    }
}

juce::ValueTree PatternImportMap::createTree() const
{
    juce::ValueTree tree ("PatternImportMap");
    tree.setProperty ("from", sourceProduct, nullptr);

    for (int i = 0; i < entries.size(); ++i)
    {
        const auto key = entries.getAllKeys()[i];
        if (! juce::XmlElement::isValidXmlName (key))
            continue; // a code that cannot be a tree type cannot be stored

        juce::ValueTree child { juce::Identifier (key) };
        child.setProperty ("from", entries.getAllValues()[i], nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

void PatternImportMap::restoreFromTree (const juce::ValueTree& tree)
{
    // Clearing before the type check means restored entries replace the old ones rather than merge
    // with them, and a tree of another type leaves the map empty. The source product stays as
    // constructed.
    entries.clear();

    if (! tree.hasType ("PatternImportMap"))
        return;

    for (const auto& child : tree)
        entries.set (child.getType().toString(), child.getProperty ("from").toString());
}

// With the default KS map, the result lists GA, BD, SD, LT, HT, CH, OH, CY in that order, CY
// holding the steps of RD. Source tracks that no entry names are dropped, while everything outside
// "Tracks" is kept.
juce::ValueTree PatternImportMap::remapTracks (const juce::ValueTree& source) const
{
    // A ValueTree is a handle to shared data, so plain assignment would make the removal below
    // empty the caller's tree as well.
    auto result = source.createCopy();
    auto tracks = result.getChildWithName ("Tracks");

    if (! tracks.isValid())
        return result;

    tracks.removeAllChildren (nullptr);
    const auto sourceTracks = source.getChildWithName ("Tracks");

    for (int i = 0; i < entries.size(); ++i)
    {
        const auto target = entries.getAllKeys()[i];
        const auto from = sourceTracks.getChildWithName (entries.getAllValues()[i]);

        // An entry whose source track is absent yields no row at all, not an empty one.
        if (! from.isValid() || ! juce::XmlElement::isValidXmlName (target))
            continue;

        // A tree's type is fixed at creation, so renaming a track means filling a new node.
        // Copying also lets one source track feed several targets, since a node can have only one
        // parent.
        juce::ValueTree copy { juce::Identifier (target) };
        copy.copyPropertiesAndChildrenFrom (from, nullptr);
        tracks.appendChild (copy, nullptr);
    }

    return result;
}

//==============================================================================
PatternImportMaps::PatternImportMaps()
{
    // The slot number is the product index, which get() relies on. The own product's slot is
    // filled too, so get() never dereferences null.
    for (int i = 0; i < PatternProducts::numProducts; ++i)
        maps[(size_t) i] = std::make_unique<PatternImportMap> (PatternProducts::getProductCode (PatternProducts::ownProductIndex),
                                                               PatternProducts::getProductCode (i));
}

PatternImportMap& PatternImportMaps::get (int productIndex)
{
    return *maps[(size_t) juce::jlimit (0, PatternProducts::numProducts - 1, productIndex)];
}

const PatternImportMap& PatternImportMaps::get (int productIndex) const
{
    return *maps[(size_t) juce::jlimit (0, PatternProducts::numProducts - 1, productIndex)];
}

juce::Result PatternImportMaps::importPatternFile (Pattern& target, const juce::File& file) const
{
    const int product = PatternProducts::getProductIndexFromExtension (file.getFileExtension());

    // The extension lookup accepts ".bvptrb" because of its first two letters, so it has to be
    // excluded by name here.
    if (product < 0 || file.hasFileExtension (".bvptrb"))
        return juce::Result::fail ("Not a pattern file type: " + file.getFileName());

    if (product == PatternProducts::ownProductIndex)
        return target.loadFromFile (file);

    if (! file.existsAsFile())
        return juce::Result::fail ("Pattern file not found: " + file.getFullPathName());

    auto xml = BoundedXml::parseFile (file, BoundedXml::maxSettingsBytes);
    // Parsing and the root tag check both come before the target is touched, so a failure up to
    // here leaves it unchanged.
    if (xml == nullptr || ! xml->hasTagName ("Pattern"))
        return juce::Result::fail ("Not a pattern file: " + file.getFileName());

    target.readFromValueTree (get (product).remapTracks (juce::ValueTree::fromXml (*xml)));
    // Set after reading, so the file's name wins over any name stored in the tree.
    target.name = Pattern::nameFromFilePath (file.getFullPathName());
    return juce::Result::ok();
}

juce::ValueTree PatternImportMaps::parsePastedText (const juce::String& text)
{
    // The match is exact and case-sensitive; even a leading space or line break makes the text
    // count as no pattern.
    if (! text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"))
        return {};

    const auto xml = BoundedXml::parse (text, BoundedXml::maxSettingsBytes);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

int PatternImportMaps::getTreeKind (const juce::ValueTree& tree)
{
    if (! tree.hasType ("Pattern"))
        return -1;

    // A missing "Tracks" child gives an invalid tree, which has no children and so ends in the
    // default case.
    switch (tree.getChildWithName ("Tracks").getNumChildren())
    {
        case 8:  return PatternProducts::ownProductIndex;
        case 12: return 0;
        case 18: return 2;
        default: return -1;
    }
}

bool PatternImportMaps::readPattern (const juce::ValueTree& tree, int kind, const juce::String& name, Pattern& result) const
{
    // The range check also turns away the -1 that getTreeKind gives for unknown trees; the result
    // is not touched then.
    if (! tree.hasType ("Pattern") || ! juce::isPositiveAndBelow (kind, PatternProducts::numProducts))
        return false;

    if (kind == PatternProducts::ownProductIndex)
    {
        result.readFromValueTree (tree);

        if (name.isNotEmpty())
            result.name = name;
    }
    else
    {
        result.readFromValueTree (get (kind).remapTracks (tree));
        // Unlike the own kind above, a foreign pattern takes the given name even when it is empty.
        result.name = name;
    }

    return true;
}

int PatternImportMaps::getPastedTextKind (const juce::String& text)
{
    return getTreeKind (parsePastedText (text));
}

std::unique_ptr<Pattern> PatternImportMaps::patternFromPastedText (const juce::String& text) const
{
    const auto tree = parsePastedText (text);
    auto p = std::make_unique<Pattern>();

    // Text that failed to parse needs no check of its own: its invalid tree has kind -1, which
    // readPattern refuses.
    if (! readPattern (tree, getTreeKind (tree), tree.getProperty ("name").toString(), *p))
        return nullptr;

    return p;
}

std::unique_ptr<juce::XmlElement> PatternImportMaps::createStateXml() const
{
    auto element = std::make_unique<juce::XmlElement> ("PatternImport");

    for (int i = 0; i < PatternProducts::numProducts; ++i)
        if (i != PatternProducts::ownProductIndex)
            if (auto xml = get (i).createTree().createXml())
                element->addChildElement (xml.release());

    return element;
}

void PatternImportMaps::restoreFromStateXml (const juce::XmlElement& stateRoot)
{
    const juce::XmlElement* element = nullptr;
    for (auto* child : stateRoot.getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase ("PatternImport"))
        {
            element = child;
            break;
        }
    }

    // State without this element leaves the current maps as they are.
    if (element == nullptr)
        return;

    for (auto* child : element->getChildIterator())
    {
        // Each map is matched by its "from" code, not by its position, so order doesn't matter.
        // Unknown codes and the own product are skipped, and a product that isn't listed keeps its
        // present map.
        const int index = PatternProducts::getProductIndexFromCode (child->getStringAttribute ("from"));
        if (index < 0 || index == PatternProducts::ownProductIndex)
            continue;

        get (index).restoreFromTree (juce::ValueTree::fromXml (*child));
    }
}
