#pragma once

#include "browser/FilterComp.h"

// The tag-filter block of a browser: the tag panel plus the factory design, the user's own
// groups (kept in "User.filter"), the merged design the panel shows and the selection
// ("State") the search uses while the block is active.
class FiltersEditor : public juce::Component
{
public:
    explicit FiltersEditor (const juce::File& userFilterFile);
    ~FiltersEditor() override;

    std::function<void()> onDesignChanged;
    std::function<void()> onStateChanged;

    FilterComp panel;
    TagFilter factoryFilter;
    TagFilter userFilter;
    TagFilter designFilter;
    TagFilter stateFilter;
    juce::File userFilterFile;
    int width = 0;
    bool active = true;

    void rebuildDesign();
    // Writes "User.filter". On failure the file keeps its previous content, the design stays
    // in memory for this session and whyNot, when given, holds what to tell the user.
    bool saveUserFilter (juce::String* whyNot = nullptr);
    void setState (TagFilter filter);
    void applyGroupFlagsToPanel();
    void applySelectionToPanel();
    void setActive (bool shouldBeActive);
    juce::ValueTree createState() const;
    // The state of a new editor: active, nothing chosen.
    static juce::ValueTree createStartingState();
    void restoreState (const juce::ValueTree& tree);
    void selectionFromPanel();

    void childBoundsChanged (juce::Component* child) override;
    void enablementChanged() override { repaint(); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiltersEditor)
};
