#include "drum_editor/PatternImporter.h"
#include "parameters/BoundedXml.h"
#include "parameters/SafeFiles.h"

#include "content/ContentFiles.h"
#include "content/ContentSource.h"
#include "drum_editor/PatternImportSetup.h"
#include "frame/DrumMachine.h"
#include "parameters/DrumMachineParameterManager.h"
#include "sequencer/PatternImportMap.h"

namespace
{
const char* const xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The name a file gives its pattern: the file name without folder and extension, as the
// file system sees it (a backslash is an ordinary character of a name here).
juce::String patternNameOf (const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();
    return name.isNotEmpty() ? name : file.getFileName();
}

juce::File fileFromPath (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}
} // namespace

PatternImporter::PatternImporter (DrumMachine& e, juce::Component* ed)
    : editor (ed), engine (&e)
{
}

PatternImporter::~PatternImporter()
{
    setupWindow.reset();
}

//==============================================================================
int PatternImporter::getPatternFileKind (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();

    // Whole extensions only: ".bvptrb" starts like ours but is a bank, not a pattern.
    if (! juce::StringArray::fromTokens (PatternProducts::getPatternFileExtensions(), ";", {}).contains (extension))
        return -1;

    return PatternProducts::getProductIndexFromExtension (extension);
}

bool PatternImporter::isReadableDroppedFile (const juce::File& file)
{
    // Its reading checks again on the opened file; this refuses pipes and devices up front.
    return file.getFullPathName().isNotEmpty()
        && SafeFiles::isRegularFile (file)
        && ! file.isSymbolicLink()
        && file.getSize() <= maxDroppedFileBytes;
}

bool PatternImporter::isIntSeqOn() const
{
    return engine->getParameterManager().getBoolValue (DrumMachineParameterManager::intSeqIndex);
}

void PatternImporter::reportFailure (const juce::String& message)
{
    lastError = message;

    if (onImportFailed)
        onImportFailed (message);
}

//==============================================================================
bool PatternImporter::loadPatternXmlText (const juce::String& text)
{
    if (! text.startsWith (xmlDeclaration))
        return false;

    sourceTree = PatternImportMaps::parsePastedText (text);
    patternName = sourceTree.getProperty ("name").toString();

    const int kind = PatternImportMaps::getTreeKind (sourceTree);

    if (kind < 0)
        return false;

    sourceKind = kind;
    return importPatternWithMapping();
}

bool PatternImporter::importPatternFile (const juce::String& path)
{
    // Checked before the name is judged by its extension: a name that was not UTF-8 arrives
    // changed and would otherwise be reported as no pattern file.
    if (! SafeFiles::isPlausibleDroppedPath (path))
    {
        reportFailure (SafeFiles::describeUnreadableName());
        return false;
    }

    const auto file = fileFromPath (path);
    const int kind = getPatternFileKind (file);

    if (kind < 0)
    {
        reportFailure ("Not a pattern file: " + (file == juce::File() ? path : file.getFileName()));
        return false;
    }

    if (kind == PatternProducts::ownProductIndex)
    {
        Pattern pattern;
        juce::String error;

        if (! readDroppedFile (file, pattern, error))
        {
            reportFailure (error);
            return false;
        }

        sourceKind = kind;
        return loadPatternDirect (pattern);
    }

    // A sibling's file: a file that cannot be read or is no pattern leaves everything as it was.
    juce::String text;

    if (! isReadableDroppedFile (file) || ! ContentFiles::readText (file, text, maxDroppedFileBytes))
    {
        reportFailure ("The pattern file cannot be read: " + file.getFileName());
        return false;
    }

    const auto xml = ContentFiles::parseXml (text);

    if (xml == nullptr || ! xml->hasTagName ("Pattern"))
    {
        reportFailure ("Not a pattern file: " + file.getFileName());
        return false;
    }

    sourceTree = juce::ValueTree::fromXml (*xml);
    sourceKind = kind;
    patternName = patternNameOf (file);
    return importPatternWithMapping();
}

bool PatternImporter::importPatternWithMapping()
{
    {
        // The map read and the slot written as one piece of preset work: a restore, which
        // rewrites both, comes before or after it.
        const PresetWork::Scope work (engine->getPresetWork());
        Pattern pattern;

        if (! engine->getPatternImportMaps().readPattern (sourceTree, sourceKind, patternName, pattern)
            || ! engine->loadPatternIntoCurrentSlot (pattern))
            return false;
    }

    if (onPatternLoaded)
        onPatternLoaded();

    return true;
}

bool PatternImporter::loadPatternDirect (const Pattern& pattern)
{
    // Past the bank nothing is written.
    if (! engine->loadPatternIntoCurrentSlot (pattern))
        return false;

    if (onPatternLoaded)
        onPatternLoaded();

    return true;
}

//==============================================================================
bool PatternImporter::readDroppedFile (const juce::File& file, Pattern& result, juce::String& error) const
{
    const int kind = getPatternFileKind (file);
    juce::String text;

    if (kind < 0)
    {
        error = "Not a pattern file: " + file.getFileName();
        return false;
    }

    if (! isReadableDroppedFile (file) || ! ContentFiles::readText (file, text, maxDroppedFileBytes))
    {
        error = "The pattern file cannot be read: " + file.getFileName();
        return false;
    }

    // Parsed with the careful reader first: no document type, no entities, one root.
    const auto xml = ContentFiles::parseXml (text);

    if (xml == nullptr || ! xml->hasTagName ("Pattern"))
    {
        error = "Not a pattern file: " + file.getFileName();
        return false;
    }

    if (kind == PatternProducts::ownProductIndex)
    {
        if (! result.loadFromFile (file).wasOk())
        {
            error = "Not a pattern file: " + file.getFileName();
            return false;
        }
    }
    else
    {
        result.readFromValueTree (engine->remapImportedTracks (kind, juce::ValueTree::fromXml (*xml)));
    }

    result.name = patternNameOf (file);
    return true;
}

void PatternImporter::writeSlots (const juce::OwnedArray<Pattern>& patterns, const juce::Array<int>& indices)
{
    if (patterns.isEmpty())
        return;

    {
        // The slots written whole, as preset work: a restore replaces the bank.
        const PresetWork::Scope work (engine->getPresetWork());

        {
            const juce::ScopedLock sl (engine->getPatternBankLock());

            for (int i = 0; i < patterns.size(); ++i)
            {
                engine->getPatternBank().pattern (indices[i]).copyFrom (*patterns[i]);
                engine->getPatternsBackup().pattern (indices[i]).copyFrom (*patterns[i]);
            }
        }

        // Patterns dropped into slots, the selected one or others, are a load of the pattern type.
        engine->moveLoadGeneration (3);

        // The scene shows as modified once its check runs; the pattern lists follow.
        if (auto* detector = engine->getPresetChangeDetector (0))
            detector->parameterChanged (engine->getPresetTypeInfo (0).nameParameterId);

        engine->notifyContentChanged (3);
    }

    if (onPatternsDropped)
        onPatternsDropped (indices.getFirst(), indices.size());
}

int PatternImporter::loadDroppedPatternFiles (const juce::StringArray& files, int firstIndex)
{
    if (! isIntSeqOn() || ! PatternBank::isValidIndex (firstIndex))
        return 0;

    juce::OwnedArray<Pattern> loaded;
    juce::Array<int> indices;
    int t = firstIndex;

    for (const auto& path : files)
    {
        if (t >= PatternBank::numPatterns)
            break;

        // A name that was not UTF-8 cannot be read: its slot stays as it was.
        if (! SafeFiles::isPlausibleDroppedPath (path))
        {
            reportFailure (SafeFiles::describeUnreadableName());
            ++t;
            continue;
        }

        const auto file = fileFromPath (path);

        // A file of no known kind has no map: it is left out and its slot goes to the next file.
        if (getPatternFileKind (file) < 0)
        {
            reportFailure ("Not a pattern file: " + (file == juce::File() ? path : file.getFileName()));
            continue;
        }

        auto pattern = std::make_unique<Pattern>();
        juce::String error;

        if (readDroppedFile (file, *pattern, error))
        {
            loaded.add (pattern.release());
            indices.add (t);
        }
        else
        {
            reportFailure (error);
        }

        ++t;
    }

    writeSlots (loaded, indices);
    return t - firstIndex;
}

int PatternImporter::loadDroppedBrowserPatterns (const juce::Array<ContentItem::Ptr>& items, int firstIndex)
{
    if (! isIntSeqOn() || ! PatternBank::isValidIndex (firstIndex))
        return 0;

    juce::OwnedArray<Pattern> loaded;
    juce::Array<int> indices;
    int t = firstIndex;

    for (const auto& item : items)
    {
        if (t >= PatternBank::numPatterns)
            break;

        if (item == nullptr || item->source == nullptr)
            continue;

        const auto xml = ContentFiles::parseXml (item->source->readItemText (item->name));

        if (xml != nullptr && xml->hasTagName ("Pattern"))
        {
            auto tree = juce::ValueTree::fromXml (*xml);
            const int kind = PatternImportMaps::getTreeKind (tree);

            // A sibling's pattern kept in a pattern folder is remapped like a dropped file.
            if (kind >= 0 && kind != PatternProducts::ownProductIndex)
                tree = engine->remapImportedTracks (kind, tree);

            auto pattern = std::make_unique<Pattern>();
            pattern->readFromValueTree (tree);
            pattern->name = item->name;
            loaded.add (pattern.release());
            indices.add (t);
        }
        else
        {
            reportFailure ("The pattern cannot be read: " + item->name);
        }

        ++t;
    }

    writeSlots (loaded, indices);
    return t - firstIndex;
}

//==============================================================================
PatternImportSetup* PatternImporter::createImportSetup (int kind)
{
    setupWindow.reset();
    setupWindow = std::make_unique<PatternImportSetup> (*engine, kind);
    return setupWindow.get();
}
