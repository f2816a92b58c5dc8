#pragma once

#include "browser/ContentBrowser.h"
#include "frame/DrumMachine.h"
#include "sequencer/Pattern.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class DrumMachine;
class LegacyPresetBankVer1_6;
class ScenePreset;

// The browser of scene presets: shows which patterns a scene carries.
class SceneBrowser : public ContentBrowser
{
public:
    explicit SceneBrowser (BasePluginEditor& editor);

    juce::Component* createExtraInfoComponent (const ContentItem& item) override;

    // The (slot, name) pairs of the scene's non-empty patterns when its "Int Seq" is on.
    static juce::Array<std::pair<juce::String, juce::String>> allocatedPatterns (const ScenePreset& scene);
    // "A01" to "D12".
    static juce::String slotLabel (int index);
};

// The browser of sequencer patterns: also lists the pattern banks of the older version kept in
// the "Legacy" folder, imports such banks there and removes them again.
class SequencerBrowser : public ContentBrowser,
                         public juce::AsyncUpdater
{
public:
    explicit SequencerBrowser (BasePluginEditor& editor);
    ~SequencerBrowser() override;

    bool removeSource (ContentSource* source) override;
    void importLegacyBank (const juce::File& file) override;
    void handleAsyncUpdate() override;
    void alertWindowResult (K48::AlertWindow* alert, int resultId) override;
    void visibilityChanged() override;
    void browserCancelled() override;
    void cancelPointMarked() override;
    void ownLoadBeginning() override;
    void ownLoadEnded (bool loaded) override;

    // The free name for a bank in the folder: its own, then "name (2).ext" up to 100; an empty
    // File when all are taken.
    static juce::File findFreeBankFile (const juce::File& folder, const juce::String& fileName);
    // The older version's banks the browser lists, sorted by path (none without a recorded folder).
    static juce::Array<juce::File> findLegacyBanks (DrumMachine* engine);

    DrumMachine* engine = nullptr;
    juce::File legacyFolder;
    std::unique_ptr<K48::AlertWindow> messageBox;
    juce::String message;
    juce::OwnedArray<LegacyPresetBankVer1_6> legacySources;

    // What a Cancel puts back: each slot the browser's own loads went into since the point a
    // Cancel goes back to, as it was just before the first of them (its pattern and what its
    // Reload gives), in the order the slots were first loaded. A slot chosen between two loads
    // (a click, a host, automation, Host mode following a host's note) is no load: each own load
    // goes into the slot selected as it began, and a Cancel puts back every slot it wrote,
    // whichever slot is selected then.
    std::vector<std::pair<int, std::unique_ptr<DrumMachine::SlotContent>>> slotsBefore;

private:
    // The slot an own load goes into, held for it (within its preset work).
    std::optional<DrumMachine::PinnedPatternSlot> ownLoadSlot;
    void addLegacySource (const juce::File& bankFile);

    juce::CriticalSection messageLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerBrowser)
};
