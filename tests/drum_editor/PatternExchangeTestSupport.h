#pragma once

#include <gtest/gtest.h>

#include "content/ContentSource.h"
#include "drum_editor/PatternImporter.h"
#include "frame/PluginAudioProcessor.h"
#include "parameters/DrumMachineParameterManager.h"
#include "sequencer/PatternImportMap.h"
#include "support/TestHelpers.h"

#include <map>
#include <memory>

namespace pattern_exchange_test
{
using Ids = DrumMachineParameterManager::Ids;

const juce::String declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Track codes of the three kinds, the accent track last.
inline juce::StringArray kessarinTracks() { return juce::StringArray::fromTokens ("BD SD RS CP LT MT HT CH OH CR RD GA", false); }
inline juce::StringArray quorvaneTracks() { return juce::StringArray::fromTokens ("BD LG SD RS CP LC MC HC LT MT HT CH OH CY CL MA CB GA", false); }
inline juce::StringArray ownTracks() { return juce::StringArray::fromTokens ("BD SD LT HT CH OH CY GA", false); }

// Steps that tell the tracks apart: track k of a source has its only hit on step k,
// the accent track accents steps 0 and 15.
inline juce::String stepsWithHitAt (int step, int length = 16)
{
    juce::String s;
    for (int i = 0; i < length; ++i)
        s << (i == step ? "o" : ".");
    return s;
}

inline juce::String accentSteps (int length = 16)
{
    juce::String s;
    for (int i = 0; i < length; ++i)
        s << (i == 0 || i == length - 1 ? "o" : ".");
    return s;
}

// A "Pattern" tree with the given tracks; track k hits on step k.
inline juce::ValueTree makePatternTree (const juce::StringArray& codes, const juce::String& name, int length = 16)
{
    juce::ValueTree pattern ("Pattern");
    pattern.setProperty ("rate", "1/16", nullptr);
    if (name.isNotEmpty())
        pattern.setProperty ("name", name, nullptr);

    juce::ValueTree tracks ("Tracks");
    for (int k = 0; k < codes.size(); ++k)
    {
        juce::ValueTree t { juce::Identifier (codes[k]) };
        t.setProperty ("steps", codes[k] == "GA" ? accentSteps (length) : stepsWithHitAt (k, length), nullptr);
        tracks.appendChild (t, nullptr);
    }
    pattern.appendChild (tracks, nullptr);
    return pattern;
}

inline juce::String toText (const juce::ValueTree& tree, bool withDeclaration = true)
{
    auto xml = tree.createXml();
    juce::XmlElement::TextFormat format;
    if (! withDeclaration)
        format = format.withoutHeader();
    return xml->toString (format);
}

// The step (0..15) of a track's only hit, -1 for none, -2 for more than one.
inline int hitOf (const Pattern& p, int row)
{
    int found = -1;
    for (int i = 0; i < p.getLength(); ++i)
        if (p.track (row).getStep (i) != 0)
            found = found == -1 ? i : -2;
    return found;
}

// One instance with its engine, its own temporary roots, "Int Seq" on.
class EngineFixture : public ::testing::Test
{
protected:
    EngineFixture()
        : processor (std::make_unique<PluginAudioProcessor> (juce::AudioProcessor::wrapperType_Undefined, false,
                                                             PluginFolders::Roots { tmp / "common", tmp / "user", tmp / "temp" }))
    {
        setIntSeq (true);
        select (0);
    }

    DrumMachine& engine() { return processor->getEngine(); }
    ParameterManager& params() { return engine().getParameterManager(); }
    Pattern& slot (int index) { return engine().getPatternBank().pattern (index); }

    void select (int index) { params().setIntValue (Ids::selectedPatternIndex, index); }
    void setIntSeq (bool on) { params().setBoolValue (Ids::intSeqIndex, on); }

    // Every slot's full text, to show that nothing changed.
    juce::StringArray bankSnapshot()
    {
        juce::StringArray all;
        for (int i = 0; i < PatternBank::numPatterns; ++i)
            all.add (slot (i).toXmlText (true));
        return all;
    }

    juce::File writeFile (const juce::String& name, const juce::String& text)
    {
        auto f = (tmp / "drops").getChildFile (name);
        f.getParentDirectory().createDirectory();
        EXPECT_TRUE (f.replaceWithText (text));
        return f;
    }

    testing_support::TempFolder tmp;
    std::unique_ptr<PluginAudioProcessor> processor;
};

// A content source whose items are the texts it was given.
class TextSource : public ContentSource
{
public:
    TextSource() : ContentSource (nullptr, "Texts", 3, true, false, false) {}
    void scan (bool) override {}
    juce::String readItemText (const juce::String& name) override { return texts[name]; }

    ContentItem::Ptr add (const juce::String& name, const juce::String& text)
    {
        texts[name] = text;
        auto item = std::make_shared<ContentItem>();
        item->source = this;
        item->name = name;
        return item;
    }

    std::map<juce::String, juce::String> texts;
};
} // namespace pattern_exchange_test
