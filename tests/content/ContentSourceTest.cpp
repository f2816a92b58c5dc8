#include "content/PresetsDirectoryContent.h"
#include "parameters/CheckedWriter.h"
#include "ContentTestSupport.h"
#include <gtest/gtest.h>

using content_test::FakeHost;
using content_test::pumpMessages;
using testing_support::TempFolder;

namespace
{
// Factory items whose listing the test sets, as a package's would be: a read-only source whose
// user tags live in the side file.
struct ListedFactory : ContentSource
{
    ListedFactory (ContentHost& host, const juce::StringArray& names)
        : ContentSource (&host, "Factory", 1, true, true, true), listing (names) {}

    void scan (bool) override
    {
        juce::Array<ContentItem::Ptr> found;

        for (const auto& n : listing)
        {
            auto item = std::make_shared<ContentItem>();
            item->name = n;
            found.add (std::move (item));
        }

        setItems (std::move (found));
    }

    juce::StringArray listing;
};

// The "item" names a side file holds, sorted.
juce::StringArray namesInSideFile (const juce::File& file)
{
    juce::StringArray names;

    if (auto xml = juce::parseXML (file))
        for (auto* item : xml->getChildWithTagNameIterator ("item"))
            names.add (item->getStringAttribute ("name"));

    names.sort (false);
    return names;
}

struct SideFilePlace;

// One kind of mark a person puts on items and its side file: each step as the browser takes it,
// a change followed by the source's refresh.
struct MarkKind
{
    const char* what;
    std::function<std::unique_ptr<ContentSource> (SideFilePlace&)> open;   // lists Kick and Snare
    std::function<void (SideFilePlace&, ContentSource&, const juce::String&)> addItem;
    std::function<void (SideFilePlace&, ContentSource&, const juce::String&)> removeItemOutside;
    std::function<void (ContentSource&, const juce::String&, bool)> mark;
    std::function<bool (ContentSource&, const juce::String&)> shows;
    std::function<juce::File (SideFilePlace&)> sideFile;
};

// A user folder holding the kits Kick and Snare, and the settings folder of the side files.
struct SideFilePlace
{
    SideFilePlace()
    {
        kits.createDirectory();

        for (auto n : { "Kick", "Snare" })
            EXPECT_TRUE (kits.getChildFile (juce::String (n) + ".bv2dmk").replaceWithText ("<Preset/>"));
    }

    TempFolder temp;
    FakeHost host { temp / "user" };
    juce::File kits { temp / "Kits" };
};

const MarkKind markKinds[] = {
    { "favourites of user kits",
      [] (SideFilePlace& f) -> std::unique_ptr<ContentSource>
      {
          auto s = std::make_unique<PresetsDirectoryContent<Preset>> (&f.host, "User", 1, f.kits, ".bv2dmk");
          s->refresh (true);
          return s;
      },
      [] (SideFilePlace& f, ContentSource& s, const juce::String& n)
      {
          f.host.state[1] = { { 0, "0.5" } };
          ASSERT_TRUE (s.saveCurrentAs (n));
          pumpMessages();
      },
      [] (SideFilePlace& f, ContentSource&, const juce::String& n) { ASSERT_TRUE (f.kits.getChildFile (n + ".bv2dmk").deleteFile()); },
      [] (ContentSource& s, const juce::String& n, bool on)
      {
          s.favourites.set (n, on);
          s.scheduleRefresh();
          pumpMessages();
      },
      [] (ContentSource& s, const juce::String& n) { auto r = s.findItem (n); return r != nullptr && r->favourite; },
      [] (SideFilePlace& f) { return f.host.getPresetSettingsFolder (1).getChildFile ("User.favorites"); } },

    { "user tags of factory kits",
      [] (SideFilePlace& f) -> std::unique_ptr<ContentSource>
      {
          auto s = std::make_unique<ListedFactory> (f.host, juce::StringArray ({ "Kick", "Snare" }));
          s->refresh (true);
          return s;
      },
      [] (SideFilePlace&, ContentSource& s, const juce::String& n)
      {
          dynamic_cast<ListedFactory&> (s).listing.add (n);   // a newer factory listing
          s.refresh (true);
      },
      [] (SideFilePlace&, ContentSource& s, const juce::String& n) { dynamic_cast<ListedFactory&> (s).listing.removeString (n); },
      [] (ContentSource& s, const juce::String& n, bool on)
      {
          ASSERT_TRUE (s.setItemTags (n, on ? juce::StringArray ("Mine") : juce::StringArray()));
          pumpMessages();
      },
      [] (ContentSource& s, const juce::String& n) { auto r = s.findItem (n); return r != nullptr && r->metadata.tags.contains ("Mine"); },
      [] (SideFilePlace& f) { return f.host.getPresetSettingsFolder (1).getChildFile ("Factory.tagging"); } },
};
} // namespace

// Two instances share a side file. Each applies only what it did itself: a mark another instance
// put on an item this one does not list (a kit saved since this one scanned its folder, an item
// of a newer factory listing) stays in the file through this one's changes and refreshes. Only
// an item this instance listed and then no longer lists loses its mark.
TEST (SideFiles, AnInstanceKeepsTheMarksOfItemsItDoesNotList)
{
    for (const auto& kind : markKinds)
    {
        SCOPED_TRACE (kind.what);
        SideFilePlace place;

        auto first = kind.open (place);
        kind.mark (*first, "Snare", true);

        auto second = kind.open (place);
        kind.addItem (place, *second, "X");
        kind.mark (*second, "X", true);
        ASSERT_EQ (namesInSideFile (kind.sideFile (place)), juce::StringArray ({ "Snare", "X" }));

        // The first marks Kick and takes the mark off again.
        kind.mark (*first, "Kick", true);
        EXPECT_TRUE (kind.shows (*first, "Kick"));
        EXPECT_EQ (namesInSideFile (kind.sideFile (place)), juce::StringArray ({ "Kick", "Snare", "X" }));
        kind.mark (*first, "Kick", false);
        EXPECT_EQ (namesInSideFile (kind.sideFile (place)), juce::StringArray ({ "Snare", "X" }));

        second->refresh (true);
        EXPECT_TRUE (kind.shows (*second, "X"));
        EXPECT_TRUE (kind.shows (*second, "Snare"));

        // Snare goes outside the plug-in; the first lists it no more after its next scan.
        kind.removeItemOutside (place, *first, "Snare");
        first->refresh (true);
        pumpMessages();
        EXPECT_EQ (namesInSideFile (kind.sideFile (place)), juce::StringArray ("X"));

        first.reset();
        second.reset();
        EXPECT_EQ (namesInSideFile (kind.sideFile (place)), juce::StringArray ("X"));
    }
}

// A mark whose save failed stays this instance's change until a save succeeds: the refresh that
// follows every change still shows it, and the next save that succeeds (another change, or the
// one made when the source closes) writes it. The user is told of the failure once.
TEST (SideFiles, AMarkThatFailedToSaveIsKeptUntilASaveSucceeds)
{
    for (const auto& kind : markKinds)
    {
        for (const bool closing : { false, true })
        {
            SCOPED_TRACE (juce::String (kind.what) + (closing ? ", written when the source closes" : ", written with the next change"));
            SideFilePlace place;

            auto source = kind.open (place);
            juce::StringArray messages;
            source->onSaveFailed = [&] (const juce::String& m) { messages.add (m); };

            {
                CheckedWriter::ScopedFault fault (CheckedWriter::Fault::writeFails);
                kind.mark (*source, "Kick", true);
            }

            ASSERT_EQ (messages.size(), 1);
            EXPECT_TRUE (messages[0].contains (kind.sideFile (place).getFileName())) << messages[0];
            EXPECT_FALSE (namesInSideFile (kind.sideFile (place)).contains ("Kick"));
            EXPECT_TRUE (kind.shows (*source, "Kick"));

            source->refresh (true);
            pumpMessages();
            EXPECT_TRUE (kind.shows (*source, "Kick"));

            if (closing)
            {
                source.reset();
                EXPECT_EQ (namesInSideFile (kind.sideFile (place)), juce::StringArray ("Kick"));
            }
            else
            {
                kind.mark (*source, "Snare", true);
                EXPECT_EQ (namesInSideFile (kind.sideFile (place)), juce::StringArray ({ "Kick", "Snare" }));
                EXPECT_TRUE (kind.shows (*source, "Kick"));
                EXPECT_EQ (messages.size(), 1);
            }
        }
    }
}

// Two instances change the tags of the same factory item, the second without having seen the
// first's change: the file gets both changes, each instance's added and removed tags applied to
// what the other left. Where nobody else changed the item, its tags are exactly the instance's.
TEST (SideFiles, TagChangesOfTwoInstancesToOneItemAreBothApplied)
{
    struct Case
    {
        const char* what;
        juce::StringArray before, second, first, expected;
    };

    const Case cases[] = {
        { "both add", {}, { "b" }, { "a" }, { "b", "a" } },
        { "one takes a tag away, the other adds one", { "x", "y" }, { "x", "y", "b" }, { "y" }, { "y", "b" } },
        { "each takes another tag away", { "x", "y", "z" }, { "x", "z" }, { "y", "z" }, { "z" } },
        { "the other removes the entry, this one adds", { "x" }, {}, { "x", "a" }, { "a" } },
        { "both add the same tag", { "x" }, { "x", "s" }, { "x", "s" }, { "x", "s" } },
        { "nobody else changed it: order and all", { "x", "y" }, { "x", "y" }, { "y", "a", "x" }, { "y", "a", "x" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SideFilePlace place;
        ListedFactory first (place.host, { "Kick", "Snare" });
        ListedFactory second (place.host, { "Kick", "Snare" });
        first.refresh (true);

        if (! c.before.isEmpty())
        {
            ASSERT_TRUE (first.setItemTags ("Kick", c.before));
            pumpMessages();
        }

        second.refresh (true);
        ASSERT_EQ (second.tagging.getTags ("Kick"), c.before);

        if (c.second != c.before)
        {
            ASSERT_TRUE (second.setItemTags ("Kick", c.second));
            pumpMessages();
        }

        ASSERT_EQ (first.tagging.getTags ("Kick"), c.before);   // the first has not looked again
        ASSERT_TRUE (first.setItemTags ("Kick", c.first));
        pumpMessages();

        juce::StringArray inFile;

        if (auto xml = juce::parseXML (first.tagging.getFile()))
            for (auto* item : xml->getChildWithTagNameIterator ("item"))
                if (item->getStringAttribute ("name") == "Kick")
                    inFile = juce::StringArray::fromTokens (item->getStringAttribute ("tags"), "|", "");

        EXPECT_EQ (inFile, c.expected);
        EXPECT_EQ (first.findItem ("Kick")->metadata.tags, c.expected);
        second.refresh (false);
        EXPECT_EQ (second.findItem ("Kick")->metadata.tags, c.expected);
    }
}
