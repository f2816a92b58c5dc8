/*
 * Lists, loads, saves and imports patterns from a folder, a package and a legacy bank document.
 * Text is checked as XML and turned into a Pattern, which then becomes either a ContentItem with
 * just a name and metadata for listing, or a closure that puts the pattern into the engine's
 * current slot when run. An empty closure means there is nothing to load. Saving in the folder
 * source relies on order: keepForSavedItem takes a copy, captureCurrentState writes it on the same
 * thread, and savedAsLoaded drops it.
 */
#include "content/PatternSources.h"
#include "parameters/SharedIdentifiers.h"
#include "content/ContentFiles.h"
#include "content/Preset.h"

#include <unordered_map>
#include <unordered_set>

const juce::String PatternContent::patternExtension (".bv2seq");
const juce::String PatternContent::importExtensions (".bv2seq;.bvptr;.ks2seq;.qv2seq");
const juce::String LegacyPresetBankVer1_6::bankExtension (".bvptrb");

namespace
{
// Both ".bv2seq" and ".bvptr" shorten to "BV", so both count as own files and are imported without
// remapping.
bool isOwnProductCode (const juce::String& code) { return code == "BV"; }

// Takes over only the metadata, not the steps, and blanks the location so that nothing the pattern
// held there reaches the item.
ContentItem::Ptr itemFor (const Pattern& pattern, const juce::String& itemName)
{
    auto item = std::make_shared<ContentItem>();
    item->name = itemName;
    item->metadata = pattern.metadata;
    item->metadata.location = {};
    return item;
}

// Tags that the plain form cannot carry are kept exactly in "taglist".
void takeExactTags (ContentItem& item, const juce::XmlElement* xml)
{
    // Overrides the tags that itemFor copied from the pattern, so it has to run after itemFor.
    // Without the attribute, or without a document, those tags stay.
    if (xml != nullptr && xml->hasAttribute ("taglist"))
        item.metadata.tags = Preset::decodeExactTags (xml->getStringAttribute ("taglist"));
}
} // namespace

// For example ".ks2seq" gives "KS" and ".bvptr" gives "BV"; text without a leading dot gives an
// empty code.
juce::String PatternContent::getProductCodeFromExtension (const juce::String& extension)
{
    return extension.startsWithChar ('.') ? extension.substring (1, 3).toUpperCase() : juce::String();
}

std::unique_ptr<juce::XmlElement> PatternContent::parsePatternXml (const juce::String& text)
{
    auto xml = ContentFiles::parseXml (text);
    return xml != nullptr && xml->hasTagName ("Pattern") ? std::move (xml) : nullptr;
}

//==============================================================================
UserPatterns::UserPatterns (ContentHost* o, PatternHost* e, const juce::File& f)
    : DirectoryContent (o, "User", patternType, f, patternExtension), PatternContent (e)
{
    extraExtensions = { ".bvptr", ".ks2seq", ".qv2seq" };
}

// A file that cannot be read or parsed still yields an item: the pattern stays as constructed, and
// the name comes from the path rather than the contents.
ContentItem::Ptr UserPatterns::createItem (const juce::File& file)
{
    Pattern pattern;
    juce::String text;
    std::unique_ptr<juce::XmlElement> xml;

    // The text read once: the pattern is taken from the parsed document (a legacy pattern file
    // has a reader of its own).
    if (ContentFiles::readText (file, text) && (xml = parsePatternXml (text)) != nullptr)
    {
        if (file.hasFileExtension (".bvptr"))
            pattern.loadFromFile (file);
        else
            pattern.readFromValueTree (juce::ValueTree::fromXml (*xml));
    }

    auto item = itemFor (pattern, ContentFiles::nameFromPath (file.getFullPathName()));
    takeExactTags (*item, xml.get());
    return item;
}

juce::String UserPatterns::currentStateText()
{
    Pattern pattern;

    if (engine != nullptr)
        engine->copySelectedPattern (pattern);

    return pattern.toXmlText (false);
}

// The text is produced now and the closure only writes it, so changes made to the slot between
// this call and the write do not reach the file.
std::function<bool (const juce::File&)> UserPatterns::captureCurrentState()
{
    if (engine == nullptr)
        return {};

    // A save that becomes the loaded pattern writes the very copy it is adopted with.
    const auto kept = keptForSave();
    // keptForSave answers only on the thread that made the copy; a save without one reads the
    // selected slot afresh.
    auto text = kept != nullptr ? kept->toXmlText (false) : currentStateText();
    return [text] (const juce::File& file) { return ContentFiles::replaceWithTextAtomically (file, text); };
}

// Copies the selected pattern before the file is written and returns the step that later hands
// this same copy to the engine, along with the generation and slot noted at the time of copying.
// Without an owner the generation stays 0.
std::function<bool()> UserPatterns::keepForSavedItem (const juce::String& itemName)
{
    if (engine == nullptr)
        return {};

    auto kept = std::make_shared<Pattern>();
    std::uint64_t generation = 0;
    int slot = -1;

    // The load and the copy made from it, in one piece, in the owner's order: the generation
    // first, then the slot it names.
    auto copy = [&]
    {
        if (owner != nullptr)
            generation = owner->getLoadGeneration (patternType);

        slot = engine->copySelectedPattern (*kept);
    };

    // Run outside the owner's exclusive section, a load could slip in between the two reads and
    // pair the pattern with the generation of another load.
    if (owner != nullptr)
        owner->runExclusively (copy);
    else
        copy();

    {
        // There is room for one copy. If a second thread keeps its own before the first has
        // written, the first finds nothing under its id and captures the slot again.
        const juce::ScopedLock sl (keptLock);
        keptCopy = { std::this_thread::get_id(), kept };
    }

    // The closure shares ownership of the copy, so it still works after savedAsLoaded has cleared
    // keptCopy, and it captures the engine pointer rather than this object.
    return [engine = engine, kept, itemName, generation, slot] { return engine->adoptSavedPattern (*kept, itemName, generation, slot); };
}

// The owner's put-back is preferred; with no owner, or when it returns an empty function, the base
// class's way of keeping the state is used.
std::function<void()> UserPatterns::keepCurrentState()
{
    if (owner != nullptr)
        if (auto putBack = owner->keepLoadedState (patternType))
            return putBack;

    return DirectoryContent::keepCurrentState();
}

// Drops the copy so that a later save on this thread cannot write an outdated pattern in place of
// the current slot.
void UserPatterns::savedAsLoaded()
{
    const juce::ScopedLock sl (keptLock);
    keptCopy = {};
}

std::shared_ptr<const Pattern> UserPatterns::keptForSave()
{
    const juce::ScopedLock sl (keptLock);
    return keptCopy.first == std::this_thread::get_id() ? keptCopy.second : nullptr;
}

// Every check comes before the write, so a refused source leaves the target untouched and gives
// null. Own files are read by the pattern's loader; those of other products are remapped first,
// which needs an engine.
ContentItem::Ptr UserPatterns::importFile (const juce::File& source, const juce::File& target)
{
    juce::String text;

    if (! ContentFiles::readText (source, text))
        return nullptr;

    // For own files this document serves only as a check, since loadFromFile reads the source
    // itself; for the others it is the data that gets remapped.
    const auto xml = parsePatternXml (text);

    if (xml == nullptr)
        return nullptr;

    const auto code = getProductCodeFromExtension (source.getFileExtension());
    Pattern pattern;

    if (isOwnProductCode (code))
    {
        if (! pattern.loadFromFile (source).wasOk())
            return nullptr;
    }
    else
    {
        auto tree = juce::ValueTree::fromXml (*xml);

        // The tree is changed in place, so the pattern must be read from it only after the
        // remapping has succeeded.
        if (engine == nullptr || ! engine->remapImportedPatternTree (code, tree))
            return nullptr;

        pattern.readFromValueTree (tree);
    }

    if (pattern.isEmpty())
        return nullptr;

    if (! ContentFiles::replaceWithTextAtomically (target, pattern.toXmlText (false)))
        return nullptr;

    // Named after the target, because the caller may have chosen a file name that differs from the
    // source's.
    return itemFor (pattern, ContentFiles::nameFromPath (target.getFullPathName()));
}

namespace
{
// The closure may run long after the read, so it shares ownership of the pattern. It uses the
// engine unchecked: callers must rule out null before they build it.
ContentSource::ReadItem loadInto (PatternHost* engine, std::shared_ptr<const Pattern> pattern)
{
    return [engine, pattern]
    {
        engine->loadPatternIntoCurrentSlot (*pattern);
        return true;
    };
}
} // namespace

ContentSource::ReadItem UserPatterns::readItemFile (const juce::File& file)
{
    juce::String text;

    // Only a readable pattern file reaches the slot; anything else leaves it as it was.
    if (engine == nullptr || ! ContentFiles::readText (file, text) || parsePatternXml (text) == nullptr)
        return {};

    auto pattern = std::make_shared<Pattern>();

    // The pattern is complete before a closure is handed out, so running the closure no longer
    // depends on the file.
    if (! pattern->loadFromFile (file).wasOk())
        return {};

    return loadInto (engine, std::move (pattern));
}

ContentSource::ReadItem UserPatterns::readFromXmlText (const juce::String& text)
{
    if (engine == nullptr || parsePatternXml (text) == nullptr)
        return {};

    return loadInto (engine, Pattern::createFromXmlText (text, {}));
}

// Changes the parsed document instead of going through a Pattern, so attributes and elements that
// the change does not touch are written back even if Pattern knows nothing of them. False means
// that the file was unreadable, was no pattern or could not be replaced.
bool UserPatterns::editFile (const juce::File& file, const std::function<void (juce::XmlElement&)>& change)
{
    juce::String text;

    if (! ContentFiles::readText (file, text))
        return false;

    auto xml = parsePatternXml (text);

    if (xml == nullptr)
        return false;

    change (*xml);

    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 150;
    format.newLineChars = "\r\n";
    return ContentFiles::replaceWithTextAtomically (file, xml->toString (format));
}

bool UserPatterns::writeTagsToFile (const juce::File& file, const juce::StringArray& tags)
{
    return editFile (file, [&] (juce::XmlElement& xml) { Preset::writeTagAttributes (xml, tags); });
}

bool UserPatterns::writeAuthorToFile (const juce::File& file, const juce::String& author)
{
    return editFile (file, [&] (juce::XmlElement& xml)
    {
        // An empty author removes the attribute instead of leaving an empty one behind; the
        // description below follows the same rule.
        if (author.isEmpty()) xml.removeAttribute ("author");
        else                  xml.setAttribute ("author", author);
    });
}

bool UserPatterns::writeDescriptionToFile (const juce::File& file, const juce::String& desc)
{
    return editFile (file, [&] (juce::XmlElement& xml)
    {
        if (desc.isEmpty()) xml.removeAttribute ("desc");
        else                xml.setAttribute ("desc", desc);
    });
}

//==============================================================================
FactoryPatterns::FactoryPatterns (ContentHost* o, PatternHost* e, const juce::File& packageFile)
    : PackageContent (o, "Factory", patternType, packageFile, patternExtension), PatternContent (e)
{
}

FactoryPatterns::FactoryPatterns (ContentHost* o, PatternHost* e, const juce::File& packageFile, const juce::String& key)
    : PackageContent (o, "Factory", patternType, packageFile, patternExtension, key), PatternContent (e)
{
}

// Rejected text is replaced by an empty string, so it never reaches the pattern reader, yet the
// package entry still gets an item under its own name.
ContentItem::Ptr FactoryPatterns::createItem (juce::InputStream& stream, const juce::String& itemName)
{
    juce::String text;
    ContentFiles::readText (stream, text);
    const auto xml = parsePatternXml (text);
    const auto pattern = Pattern::createFromXmlText (xml != nullptr ? text : juce::String(), itemName);
    auto item = itemFor (*pattern, itemName);
    takeExactTags (*item, xml.get());
    return item;
}

ContentSource::ReadItem FactoryPatterns::readItemStream (juce::InputStream& stream, const juce::String& itemName)
{
    juce::String text;

    if (engine == nullptr || ! ContentFiles::readText (stream, text) || parsePatternXml (text) == nullptr)
        return {};

    return loadInto (engine, Pattern::createFromXmlText (text, itemName));
}

//==============================================================================
LegacyPresetBankVer1_6::LegacyPresetBankVer1_6 (ContentHost* o, PatternHost* e, const juce::File& bankFile)
    : ContentSource (o, bankFile.getFileNameWithoutExtension() + " v1.6", patternType, true, false, false),
      PatternContent (e), file (bankFile)
{
    // A virtual call inside a constructor runs this class's own scan, not an override in a derived
    // class. The items therefore exist as soon as the bank is constructed.
    scan (false);
}

juce::String LegacyPresetBankVer1_6::getDefaultDescription() const
{
    return SharedIdentifiers::legacyPatternDescription();
}

// Without force, a bank that has been scanned is not read again. A file that cannot be read or
// parsed empties both the list and the document, and still counts as scanned until a forced scan.
void LegacyPresetBankVer1_6::scan (bool force)
{
    if (force)
        scanned = false;
    else if (scanned)
        return;

    if (file.getFileExtension() != bankExtension)
        return;

    std::unique_ptr<juce::XmlElement> parsed;
    juce::Array<ContentItem::Ptr> found;
    juce::String text;

    if (ContentFiles::readText (file, text))
        parsed = ContentFiles::parseXml (text);

    if (parsed != nullptr)
    {
        // The counter runs over all children, named or not, so an unnamed third child becomes
        // "Pattern 2". This pass comes first so that the next one also resolves clashes with these
        // made-up names.
        int i = 0;

        for (auto* child : parsed->getChildIterator())
        {
            if (child->getStringAttribute ("name").isEmpty())
                child->setAttribute ("name", "Pattern " + juce::String (i));

            ++i;
        }

        // Each name is the base, or the base with " (n)" for the smallest n from 1 not yet
        // taken. Names are only ever added, so each base's smallest free n only grows: it is
        // kept per base and the search goes on from there, linear in the number of names.
        juce::StringArray taken;
        std::unordered_set<juce::String> takenSet;
        std::unordered_map<juce::String, int> nextNumber;

        for (auto* child : parsed->getChildIterator())
        {
            const auto base = child->getStringAttribute ("name");
            auto unique = base;

            // With the names A, A, "A (1)", A the results are A, "A (1)", "A (1) (1)" and "A (2)":
            // the third clashes with a name just given out, and the fourth finds 1 taken and moves
            // on to 2.
            if (takenSet.count (base) != 0)
            {
                // A reference into the map, so the increments in the loop are remembered for the
                // next clash. The number stays at the one just used, and the next search steps
                // over it.
                auto& n = nextNumber.try_emplace (base, 1).first->second;

                for (;; ++n)
                {
                    unique = base + " (" + juce::String (n) + ")";

                    if (takenSet.count (unique) == 0)
                        break;
                }
            }

            // Written back into the document because findElement looks items up by this name; a
            // suffix kept only in the list would match no element.
            child->setAttribute ("name", unique);
            taken.add (unique);
            takenSet.insert (unique);
        }

        for (const auto& n : taken)
        {
            auto item = std::make_shared<ContentItem>();
            item->name = n;
            found.add (std::move (item));
        }
    }

    {
        // All the work above was done on a document no other thread could see, so the lock is
        // needed only for the swap that findElement must not meet halfway.
        const juce::ScopedLock sl (itemLock);
        document = std::move (parsed);
    }

    setItems (std::move (found));
    scanned = true;
}

// The scan made the names unique, so the first match is the only one. Null means an unknown name
// or a bank that did not parse.
std::unique_ptr<juce::XmlElement> LegacyPresetBankVer1_6::findElement (const juce::String& itemName) const
{
    const juce::ScopedLock sl (itemLock);

    if (document != nullptr)
        for (auto* child : document->getChildIterator())
            if (child->getStringAttribute ("name") == itemName)
                return std::make_unique<juce::XmlElement> (*child);

    return nullptr;
}

// The element is converted when the item is read, not during the scan, so listing a large bank
// does not build its patterns.
ContentSource::ReadItem LegacyPresetBankVer1_6::readItem (const ContentItem& item)
{
    const auto element = findElement (item.name);

    if (element == nullptr || engine == nullptr)
        return {};

    return loadInto (engine, Pattern::readLegacyXml (*element, true));
}

juce::String LegacyPresetBankVer1_6::readItemText (const juce::String& itemName)
{
    const auto element = findElement (itemName);
    return element != nullptr ? Pattern::readLegacyXml (*element, true)->toXmlText (false) : juce::String();
}

// Converts the legacy element to the current text form and writes it with the ".bv2seq" extension.
// Returns the full path of the new file, or an empty string when the item is unknown, the name is
// refused or the write fails.
juce::String LegacyPresetBankVer1_6::exportItem (const juce::String& itemName, const juce::File& destFolder)
{
    const auto element = findElement (itemName);

    // Names come from the bank file: only a plain name may become a file in the chosen folder.
    const auto target = ContentFiles::itemFileIn (destFolder, itemName, patternExtension);

    // A default File is the sign that itemFileIn refused the name, so nothing is written for it.
    if (element == nullptr || target == juce::File())
        return {};

    const auto text = Pattern::readLegacyXml (*element, true)->toXmlText (false);
    return ContentFiles::replaceWithTextAtomically (target, text) ? target.getFullPathName() : juce::String();
}
