// The lists the preset bar steps through without a browser: the loaded item found by its
// location before its name, and the step from it.
#include <gtest/gtest.h>

#include "content/ContentLists.h"

namespace
{
ContentItem::Ptr item (const juce::String& name, const juce::String& location)
{
    auto record = std::make_shared<ContentItem>();
    record->name = name;
    record->metadata.location = location;
    return record;
}
} // namespace

TEST (ContentLists, TheLoadedItemAndTheStepFromIt)
{
    juce::Array<ContentItem::Ptr> items { item ("beat 10", "User/beat 10"), item ("Beat 2", "Factory/Beat 2"),
                                          item ("Beat 2", "User/Beat 2"), item ("- Empty -", "Factory/- Empty -") };
    ContentLists::sortItems (items);
    juce::StringArray order;
    for (const auto& i : items)
        order.add (i->metadata.location);
    // Natural order ignoring case; equal names keep their order (no sources here).
    EXPECT_EQ (order.joinIntoString (";"), "Factory/- Empty -;Factory/Beat 2;User/Beat 2;User/beat 10");

    struct Case { const char* what; const char* location; const char* name; int position; };
    const Case cases[] = {
        { "by location, before an item of the same name", "User/Beat 2", "Beat 2", 2 },
        { "by name when the location is not listed", "Factory/Gone", "beat 10", 3 },
        { "by name without a location", "", "Beat 2", 1 },
        { "neither", "", "Nothing", -1 },
        { "nothing asked", "", "", -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (items.indexOf (ContentLists::findLoaded (items, c.location, c.name)), c.position) << c.what;

    struct Step { const char* what; int reference, step, expected; };
    const Step steps[] = {
        { "next", 1, 1, 2 }, { "previous", 1, -1, 0 }, { "the first stays", 0, -1, -1 }, { "the last stays", 3, 1, -1 },
        { "from an item not listed: the first", -1, 1, 0 },
    };

    for (const auto& s : steps)
        EXPECT_EQ (ContentLists::adjacentPosition (items.size(), s.reference, s.reference, s.step), s.expected) << s.what;
}
