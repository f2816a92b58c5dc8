#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "frame/BasePlugin.h"
#include "widgets/GlobalGuiTheme.h"
#include "widgets/WindowComponent.h"

// A snapshot of every parameter that has a host-automation slot or a MIDI controller: its name,
// its slot and its controller, in columns that scroll sideways. Automated parameters come
// first in slot order, then the MIDI-only ones in controller order. The opener sets the title.
class HostAutomationWindow : public WindowComponent
{
public:
    static constexpr int rowHeight = 20;
    static constexpr int columnWidth = 300;

    struct Entry
    {
        juce::String name;
        int hostSlot = -1; // slot position + 1, as the map's tree stores it
        int cc = -1;
    };

    class Container : public juce::Component
    {
    public:
        class List : public juce::Component
        {
        public:
            explicit List (const juce::Array<Entry>& e) : entries (e) {}
            void paint (juce::Graphics& g) override;

        private:
            juce::SharedResourcePointer<GlobalGuiTheme> theme;
            const juce::Array<Entry>& entries;
        };

        explicit Container (const juce::Array<Entry>& entries);
        ~Container() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        // Shown in place of the list while nothing is assigned.
        juce::String emptyText;

        juce::Viewport& getViewport() noexcept { return viewport; }
        List& getList() noexcept { return list; }

    private:
        juce::SharedResourcePointer<GlobalGuiTheme> theme;
        const juce::Array<Entry>& entries;
        juce::Viewport viewport;
        List list;
    };

    explicit HostAutomationWindow (BasePlugin& engine);
    ~HostAutomationWindow() override;

    // "MIDI / Automation Summary" with a host-automation map, else "MIDI Summary".
    static juce::String titleFor (const BasePlugin& engine);
    // What the window says when no parameter has a controller (or a host slot).
    static juce::String emptyTextFor (const BasePlugin& engine);
    void setTitle (const juce::String& title) { titleLabel.setText (title, juce::dontSendNotification); }

    void buildList();
    static bool compareEntries (const Entry& a, const Entry& b);

    void resized() override;

    const juce::Array<Entry>& getEntries() const noexcept { return entries; }
    Container& getContainer() noexcept { return container; }

    // The texts of one row: name, "ID:" text (empty without a slot), "CC:" text (empty without one).
    static juce::StringArray getRowTexts (const Entry& entry);

private:
    BasePlugin& engine;
    juce::Array<Entry> entries;
    Container container { entries };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostAutomationWindow)
};
