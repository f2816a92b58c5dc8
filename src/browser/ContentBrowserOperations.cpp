// Saving, importing, deleting and rewriting the content of a browser.
#include "browser/ContentBrowser.h"
#include "browser/FileNameCheck.h"
#include "browser/InputFilters.h"
#include "frame/BasePlugin.h"
#include "parameters/CheckedWriter.h"
#include "parameters/SafeFiles.h"

#include <unordered_map>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <sys/stat.h>
#endif

juce::String ContentBrowser::makeSaveProposal (const juce::String& proposedName)
{
    auto text = proposedName;

    // A modified preset is shown as "*Name", a modified pattern as "Name*".
    if (text.startsWithChar ('*'))
        text = text.substring (1);

    if (text.endsWithChar ('*'))
        text = text.dropLastCharacters (1).trimEnd();

    return text;
}

void ContentBrowser::showSaveDialog (const juce::String& proposedName)
{
    if (getTarget() == nullptr)
        return;

    saveDialog.reset();
    saveDialog = std::make_unique<K48::InputTextWindow> (this, "Save " + subjectText + " " + itemText, "Enter name:",
                                                         makeSaveProposal (proposedName), juce::StringArray(),
                                                         "File already exists.", new FileNameInputFilter());
    // A refused name is explained in the dialog, which stays open with what was typed.
    saveDialog->setNameCheck ([] (const juce::String& name) { return FileNameCheck::describe (FileNameCheck::check (name)); });
    K48::AlertWindow::showOver (saveDialog.get(), this);
}

void ContentBrowser::showSaveDialogAgain (const juce::String& typed, const juce::String& why)
{
    showSaveDialog (typed);

    if (saveDialog != nullptr)
        saveDialog->showHint (why);
}

juce::String ContentBrowser::describeSaveFailure (const juce::String& whyNot) const
{
    // Where writing the file failed, its own reason (read-only, a full disk) on the hint's one line.
    if (whyNot.isNotEmpty())
        return "Could not save: " + whyNot;

    return "The " + itemText + " could not be saved under this name.";
}

void ContentBrowser::alertWindowResult (K48::AlertWindow* alert, int resultId)
{
    if (alert == nullptr)
        return;

    if (alert == saveDialog.get())
    {
        const auto chosen = saveDialog->getText().trim();
        saveDialog.reset();

        auto* target = getTarget();

        if (resultId != K48::AlertWindow::okId || target == nullptr)
            return;

        // The one name check of every file boundary: nothing outside the folder, no odd names.
        const auto problem = FileNameCheck::check (chosen);

        if (problem != FileNameCheck::Problem::none)
        {
            showSaveDialogAgain (chosen, FileNameCheck::describe (problem));
            return;
        }

        if (target->findItem (chosen) != nullptr)
        {
            pendingSaveName = chosen;
            const auto shown = chosen.length() <= 64 ? chosen : chosen.substring (0, 63) + "...";
            overwriteAlert.reset (K48::AlertWindow::showOkCancelBox (
                this, "Overwrite confirmation", "'" + shown + "'  already exists.\nDo you want to overwrite it?"));
            return;
        }

        CheckedWriter::FailureRecord failure;

        if (target->saveCurrentAsLoaded (chosen))
            selectAfterRefresh = chosen;
        else
            showSaveDialogAgain (chosen, describeSaveFailure (failure.reason));

        return;
    }

    if (alert == overwriteAlert.get())
    {
        overwriteAlert.reset();

        if (auto* target = getTarget())
        {
            if (resultId == K48::AlertWindow::okId)
            {
                CheckedWriter::FailureRecord failure;

                if (target->saveCurrentAsLoaded (pendingSaveName))
                    selectAfterRefresh = pendingSaveName;
                else
                    showSaveDialogAgain (pendingSaveName, describeSaveFailure (failure.reason));
            }
            else
            {
                showSaveDialog (pendingSaveName);
            }
        }

        return;
    }

    if (alert == messageAlert.get())
    {
        messageAlert.reset();
        return;
    }

    if (alert == progressAlert.get())
    {
        progressAlert.reset();
    }
}

//==============================================================================
bool ContentBrowser::hasOneOfExtensions (const juce::File& file, const juce::String& extensions)
{
    const auto own = file.getFileExtension();

    // An empty entry (";.x", or no list at all) must not accept a file without an extension.
    if (own.isEmpty() || own == ".")
        return false;

    juce::StringArray list;
    list.addTokens (extensions, ";", "");

    for (auto e : list)
    {
        e = e.trim();

        if (e.isEmpty())
            continue;

        if (! e.startsWithChar ('.'))
            e = "." + e;

        if (own.equalsIgnoreCase (e))
            return true;
    }

    return false;
}

juce::String ContentBrowser::getImportExtensions() const
{
    auto* target = getTarget();
    const auto own = target != nullptr ? target->getFileExtensions() : juce::String();

    if (extraImportExtensions.isEmpty())
        return own;

    return own.isEmpty() ? extraImportExtensions : extraImportExtensions + ";" + own;
}

bool ContentBrowser::isAcceptableDrop (const juce::File& file) const
{
    const auto temp = plugin->getInstanceTempFolder();

    // The browser's own drag-out copies come back from there.
    if (temp != juce::File() && file.isAChildOf (temp))
        return false;

   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    // Only regular files: no folders, pipes or devices, whose reading could block or never end.
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    return info.st_size >= 0 && (juce::int64) info.st_size <= maxDropFileSize;
   #else
    return file.existsAsFile() && file.getSize() <= maxDropFileSize;
   #endif
}

bool ContentBrowser::isInterestedInFiles (const juce::StringArray& paths) const
{
    auto* target = getTarget();

    if (target == nullptr || ! target->isDirectorySource())
        return false;

    const auto extensions = getImportExtensions();

    for (const auto& path : paths)
    {
        // A name that was not UTF-8 is used for nothing else.
        if (! SafeFiles::isPlausibleDroppedPath (path))
            continue;

        const juce::File file (path);

        if (hasOneOfExtensions (file, extensions) && isAcceptableDrop (file))
            return true;
    }

    return false;
}

bool ContentBrowser::importFiles (const juce::StringArray& paths)
{
    auto* target = getTarget();

    if (target == nullptr || ! target->isDirectorySource() || progressAlert != nullptr)
        return false;

    pendingImportFiles = paths;
    startImport();
    return true;
}

void ContentBrowser::startImport()
{
    progressAlert = std::make_unique<K48::ProgressAlert> ([this] (std::atomic<float>& p) { importWork (p); },
                                                          [this] { importCompleted(); }, this, "Import in Progress");
}

void ContentBrowser::importWork (std::atomic<float>& progress)
{
    // No message-manager lock around the run: the bar keeps moving and the GUI stays live.
    // The sources guard their own lists; the list rows read importBusy.
    progress.store (0.0f);
    resultsList.importBusy.store (1);

    auto* target = getTarget();
    const auto extra = extraImportExtensions;
    const auto extensions = target != nullptr ? target->getFileExtensions() : juce::String();
    const auto paths = pendingImportFiles;

    juce::StringArray names;
    importedCount.store (0);

    for (int i = 0; i < paths.size() && target != nullptr; ++i)
    {
        if (juce::Thread::currentThreadShouldExit())
            break;

        progress.store ((float) (i + 1) / (float) paths.size());

        if (! SafeFiles::isPlausibleDroppedPath (paths[i]))
            continue;

        const juce::File file (paths[i]);

        if (! isAcceptableDrop (file) || ! FileNameCheck::isValidName (file.getFileNameWithoutExtension()))
            continue;

        if (hasOneOfExtensions (file, extensions))
        {
            importedCount.fetch_add (1);
            const auto newName = target->importItemFile (file);

            if (newName.isNotEmpty())
                names.add (newName);
        }
        else if (hasOneOfExtensions (file, extra))
        {
            importLegacyBank (file);
        }
    }

    importedNames = names;
    resultsList.importBusy.store (0);
}

void ContentBrowser::importCompleted()
{
    updateResults();

    if (! importedNames.isEmpty())
    {
        if (auto* target = getTarget())
        {
            // One pass over the target's items; each name takes the first item that equals
            // it ignoring case, as findItem would.
            std::unordered_map<juce::String, ContentItem::Ptr> byName;

            for (const auto& item : target->getItems())
                byName.emplace (item->name.toUpperCase(), item);

            juce::Array<ContentItem::Ptr> items;

            for (const auto& n : importedNames)
            {
                const auto found = byName.find (n.toUpperCase());

                if (n.isNotEmpty() && found != byName.end())
                    items.add (found->second);
            }

            resultsList.selectItems (items);
        }

        importedNames.clear();
    }

    if (onContentChanged)
        onContentChanged (*this);
}

//==============================================================================
void ContentBrowser::deleteSelection()
{
    if (progressAlert != nullptr)
        return;

    progressAlert = std::make_unique<K48::ProgressAlert> ([this] (std::atomic<float>& p)
                                                          {
                                                              p.store (0.0f);
                                                              resultsList.deleteSelectedItems();
                                                          },
                                                          [this]
                                                          {
                                                              updateResults();
                                                              resized();

                                                              if (onContentChanged)
                                                                  onContentChanged (*this);
                                                          },
                                                          this, "Delete in Progress");
}

void ContentBrowser::rewriteSource (ContentSource* source)
{
    if (source == nullptr || progressAlert != nullptr)
        return;

    rewriteTarget = source;
    rewriteLeftChanged.store (0);
    heldLoadsAtRewrite.clear();

    {
        const PresetWork::Scope work (plugin->getPresetWork());

        if (isVisible() && ! isLoadedSinceCancelPoint())
            for (const int t : watchedTypes)
                heldLoadsAtRewrite.push_back (plugin->getHeldLoad (t));
    }

    progressAlert = std::make_unique<K48::ProgressAlert> ([this] (std::atomic<float>& p) { rewriteWork (p); },
                                                          [this] { rewriteCompleted(); },
                                                          this, "Rewrite in Progress");
}

void ContentBrowser::rewriteCompleted()
{
    rewriteTarget = nullptr;

    {
        // The browser's own rewrite loaded and put back each item: when the instance holds the
        // loads it held as the rewrite began (nothing came between two items), what a Cancel goes
        // back to and takes back is as it was. Before the window hears of the rewrite's loads.
        const PresetWork::Scope work (plugin->getPresetWork());
        bool held = ! heldLoadsAtRewrite.empty() && heldLoadsAtRewrite.size() == (size_t) watchedTypes.size();

        for (int i = 0; held && i < watchedTypes.size(); ++i)
            held = plugin->getHeldLoad (watchedTypes[i]) == heldLoadsAtRewrite[(size_t) i];

        if (held && isVisible())
            seeLoadGenerations();

        heldLoadsAtRewrite.clear();
    }

    if (onBulkLoadEnd)
        onBulkLoadEnd (*this);

    // What another instance saved or another program wrote meanwhile was kept; the user learns
    // which part of the rewrite did not happen.
    const int left = rewriteLeftChanged.exchange (0);

    if (left > 0 && messageAlert == nullptr)
        messageAlert.reset (K48::AlertWindow::showMessageBox (
            this, "Rewrite",
            left == 1 ? "One " + itemText + " was left as it is: another save or program changed its file while the rewrite ran."
                      : juce::String (left) + " " + itemsText + " were left as they are: another save or program changed their files while the rewrite ran."));
}

void ContentBrowser::rewriteWork (std::atomic<float>& progress)
{
    auto* source = rewriteTarget;

    if (source == nullptr)
        return;

    if (onBulkLoadBegin)
        onBulkLoadBegin (*this);

    progress.store (0.0f);

    // A snapshot of the records: the source may rescan meanwhile (each overwrite reports a
    // change), and the walk must not see its list change under it.
    const auto items = source->getItems();
    const int n = items.size();

    for (int i = 0; i < n; ++i)
    {
        if (juce::Thread::currentThreadShouldExit())
            break;

        progress.store ((float) (i + 1) / (float) n);

        // Kept, loaded, captured and put back in one piece of the instance's preset work: the
        // host's restores and saves come between items, never inside one (its file is read and
        // written outside that piece), and the instance ends as it was, or as the host restored it.
        if (source->rewriteItem (*items.getReference (i)) == ContentSource::Rewrite::changedMeanwhile)
            rewriteLeftChanged.fetch_add (1);
    }
}
