#include "browser/SceneBrowser.h"
#include "browser/FileNameCheck.h"
#include "browser/PatternAllocationComp.h"
#include "content/ContentFiles.h"
#include "content/PatternSources.h"
#include "content/PresetsDirectoryContent.h"
#include "content/ScenePreset.h"
#include "frame/DrumMachine.h"
#include "parameters/SafeFiles.h"

//==============================================================================
SceneBrowser::SceneBrowser (BasePluginEditor& ed) : ContentBrowser (ed, 0, "scene", "preset", "presets") {}

juce::String SceneBrowser::slotLabel (int index)
{
    return juce::String::charToString ((juce::juce_wchar) ('A' + index / 12)) + juce::String (index % 12 + 1).paddedLeft ('0', 2);
}

juce::Array<std::pair<juce::String, juce::String>> SceneBrowser::allocatedPatterns (const ScenePreset& scene)
{
    juce::Array<std::pair<juce::String, juce::String>> pairs;

    // The flag as the preset file holds it: the reader's own flag is set only for some
    // parameter tables, the stored value is always there.
    bool intSeq = scene.intSeqOn;

    for (const auto& v : scene.values)
    {
        if (v.index == ScenePreset::intSeqParameterIndex)
        {
            const auto t = v.text.trim().toLowerCase();
            intSeq = intSeq || t == "on" || t == "true" || t == "1" || t == "yes";
        }
    }

    if (! intSeq)
        return pairs;

    for (int k = 0; k < PatternBank::numPatterns; ++k)
    {
        const auto& pattern = scene.sequencer.pattern (k);

        if (! pattern.isEmpty())
            pairs.add ({ slotLabel (k), pattern.name });
    }

    return pairs;
}

juce::Component* SceneBrowser::createExtraInfoComponent (const ContentItem& item)
{
    auto* scenes = dynamic_cast<SceneContent*> (item.source);

    if (item.name.isEmpty() || scenes == nullptr)
        return nullptr;

    const auto scene = scenes->loadScenePreset (item.name);
    const auto pairs = allocatedPatterns (scene);

    if (pairs.isEmpty())
        return nullptr;

    return new PatternAllocationComp (pairs);
}

//==============================================================================
namespace
{
juce::File findLegacyFolder (DrumMachine* engine)
{
    if (engine == nullptr)
        return {};

    const auto recorded = engine->getUserDataFolder (engine->getPresetTypeName (PatternContent::patternType));
    return juce::File::isAbsolutePath (recorded) ? juce::File (recorded).getChildFile ("Legacy") : juce::File();
}
} // namespace

juce::Array<juce::File> SequencerBrowser::findLegacyBanks (DrumMachine* engine)
{
    const auto folder = findLegacyFolder (engine);

    if (folder == juce::File())
        return {};

    auto banks = SafeFiles::listFolder (folder, SafeFiles::Entries::files, "*" + LegacyPresetBankVer1_6::bankExtension);
    banks.sort();
    return banks;
}

SequencerBrowser::SequencerBrowser (BasePluginEditor& ed)
    : ContentBrowser (ed, PatternContent::patternType, "sequencer", "pattern", "patterns")
{
    engine = dynamic_cast<DrumMachine*> (plugin);
    legacyFolder = findLegacyFolder (engine);

    for (const auto& bank : findLegacyBanks (engine))
        addLegacySource (bank);

    extraImportExtensions = LegacyPresetBankVer1_6::bankExtension;
}

SequencerBrowser::~SequencerBrowser()
{
    // A running import may still reach importLegacyBank.
    progressAlert.reset();
    cancelPendingUpdate();
    messageBox.reset();

    // The base must not reach the banks once they are gone: no selection, no rows of theirs.
    resultsList.clearSelection();

    for (auto* source : legacySources)
    {
        source->stopScheduledRefresh();
        sourcesManager.forgetSource (source);
    }

    search();

    legacySources.clear();
}

void SequencerBrowser::addLegacySource (const juce::File& bankFile)
{
    if (engine == nullptr)
        return;

    auto* source = legacySources.add (new LegacyPresetBankVer1_6 (engine->getContentHost(), engine->getPatternHost(), bankFile));
    registerSource (source);
}

juce::File SequencerBrowser::findFreeBankFile (const juce::File& folder, const juce::String& fileName)
{
    auto target = folder.getChildFile (fileName);

    if (! target.existsAsFile())
        return target;

    const juce::File plain (fileName);
    const auto extension = plain.getFileExtension();
    const auto stem = plain.getFileNameWithoutExtension();

    for (int i = 2; i <= 100; ++i)
    {
        target = folder.getChildFile (stem + " (" + juce::String (i) + ")" + extension);

        if (! target.existsAsFile())
            return target;
    }

    return {};
}

void SequencerBrowser::importLegacyBank (const juce::File& file)
{
    juce::String text;

    if (legacyFolder != juce::File())
        legacyFolder.createDirectory();

    if (legacyFolder == juce::File() || ! legacyFolder.isDirectory())
    {
        text = "Directory for imported bank doesn't exist.";
    }
    else if (! FileNameCheck::isValidName (file.getFileNameWithoutExtension()))
    {
        text = "Bank can't be imported.";
    }
    else
    {
        const auto target = findFreeBankFile (legacyFolder, file.getFileName());

        if (target == juce::File())
        {
            text = "Imported file already exists.";
        }
        else
        {
            text = "Bank can't be imported.";

            // Copied from the opened file, which must be a regular one (a pipe would never end).
            juce::MemoryBlock data;

            if (FileNameCheck::isDirectlyInside (legacyFolder, target)
                && target.hasFileExtension (LegacyPresetBankVer1_6::bankExtension)
                && SafeFiles::readRegular (file, data, maxDropFileSize)
                && ContentFiles::replaceWithDataAtomically (target, data.getData(), data.getSize()))
            {
                // The rows are GUI: registered under a short lock (this may be the operation thread).
                const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

                if (lock.lockWasGained())
                {
                    addLegacySource (target);
                    text = "Bank has been imported as new content source.";
                }
            }
        }
    }

    {
        const juce::ScopedLock sl (messageLock);
        message = text;
    }

    triggerAsyncUpdate();
}

void SequencerBrowser::handleAsyncUpdate()
{
    juce::String text;

    {
        const juce::ScopedLock sl (messageLock);
        text = message;
    }

    messageBox.reset (K48::AlertWindow::showMessageBox (this, "Import - Legacy Bank of Patterns", text));
}

void SequencerBrowser::alertWindowResult (K48::AlertWindow* alert, int resultId)
{
    if (alert != nullptr && alert == messageBox.get())
    {
        messageBox.reset();
        return;
    }

    ContentBrowser::alertWindowResult (alert, resultId);
}

bool SequencerBrowser::removeSource (ContentSource* source)
{
    LegacyPresetBankVer1_6* bank = nullptr;

    for (auto* s : legacySources)
        if (s == source)
            bank = s;

    if (bank == nullptr)
        return false;

    // Only a bank file in our own folder is ever deleted.
    if (FileNameCheck::isDirectlyInside (legacyFolder, bank->getFile()) && ! bank->getFile().deleteFile())
        return false;

    // Nothing may read the bank's records through the selection once it is gone.
    bool selectedFromBank = itemInfo.selection.current.source == bank;

    for (const auto& record : itemInfo.selection.selected)
        selectedFromBank = selectedFromBank || record.source == bank;

    if (selectedFromBank)
        resultsList.clearSelection();

    if (returnItem != nullptr && returnItem->source == bank)
        returnItem = nullptr;

    // The list's rows read their records' sources: they must be gone before the bank is.
    sourcesManager.forgetSource (bank);
    search();

    bank->stopScheduledRefresh();
    bank->onRefreshed = nullptr;
    legacySources.removeObject (bank);
    return true;
}

void SequencerBrowser::visibilityChanged()
{
    ContentBrowser::visibilityChanged();

    if (isVisible())
        slotsBefore.clear();
}

void SequencerBrowser::cancelPointMarked()
{
    // A scene or a restore that came since brought what a Cancel comes back to.
    slotsBefore.clear();
}

void SequencerBrowser::ownLoadBeginning()
{
    if (engine == nullptr)
        return;

    // Within the load's preset work: the slot it goes into is the one kept, even when another
    // is chosen on a host's thread before it writes (a step pinned its own slot already).
    ownLoadSlot.emplace (*engine, engine->getPatternLoadSlot());
    const int slot = ownLoadSlot->getSlot();

    if (slot < 0)
        return;

    for (const auto& kept : slotsBefore)
        if (kept.first == slot)
            return;

    auto content = std::make_unique<DrumMachine::SlotContent>();
    engine->copySlot (slot, *content);
    slotsBefore.emplace_back (slot, std::move (content));
}

void SequencerBrowser::ownLoadEnded (bool)
{
    ownLoadSlot.reset();
}

void SequencerBrowser::browserCancelled()
{
    // The browser's own loads wrote into these slots (selected or not now): each goes back to
    // what it held, and with it what its Reload gives.
    if (engine != nullptr)
        for (const auto& [slot, content] : slotsBefore)
            engine->putBackSlot (slot, *content);

    slotsBefore.clear();
}
