/*
 * Drives the 512 host-visible parameter slots through a real processor and its engine: an engine
 * parameter is put into a slot, shown there, released, and carried in map trees, template files
 * and plug-in state. All tests but the last use the fixture, which builds a new processor for
 * each, so assignments do not leak between tests. Slots count from 0 in engine calls and in the
 * processor's parameter list, but from 1 in stored maps and in default names such as "Parameter
 * 1". Host writes enter through setValue, while a listener on the host parameters records what is
 * sent to the host.
 */
#include "parameters/CheckedWriter.h"
#include <gtest/gtest.h>
#include "frame/PluginAudioProcessor.h"
#include "support/TestHelpers.h"

namespace
{
// One listener can sit on many slots at once, because the slot index is kept with each value.
struct HostListener : juce::AudioProcessorParameter::Listener
{
    std::vector<std::pair<int, float>> values;
    int gestureStarts = 0, gestureEnds = 0;

    void parameterValueChanged (int index, float value) override { values.emplace_back (index, value); }
    // The conditional yields a reference to one of the two counters, so the increment lands in the
    // member itself.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? gestureStarts : gestureEnds); }
};

// Indices are passed as text, as a file would hold them, so a test can supply "-3" or "513".
// Entries keep the given order and duplicates stay in, which the restore rules depend on; the name
// argument lets a map pose as another product's.
juce::ValueTree mapWith (std::initializer_list<std::pair<const char*, const char*>> slots, const char* name = "Brumvelt 2")
{
    juce::ValueTree tree ("HostAutomationMap");
    tree.setProperty ("name", name, nullptr);
    tree.setProperty ("ver", "2.0.2", nullptr);

    for (auto& [index, param] : slots)
    {
        juce::ValueTree slot ("Slot");
        slot.setProperty ("index", index, nullptr);
        slot.setProperty ("param", param, nullptr);
        tree.appendChild (slot, nullptr);
    }

    return tree;
}

class HostAutomation : public ::testing::Test
{
protected:
    Parameter* param (const char* name) { return engine.getParameterManager().getParameterByName (name); }
    // Zero-based; juce::Array answers an index out of range with a null pointer.
    juce::AudioProcessorParameter* host (int slot) { return processor.getParameters()[slot]; }

    PluginAudioProcessor processor;
    // Bound to the processor's engine, so the processor has to stay declared above it: members are
    // initialised in order of declaration.
    Brumvelt& engine = processor.getEngine();
};

TEST_F (HostAutomation, AssignedSlotShowsItsParameterWithoutBeingRecreated)
{
    // The pointer is kept across assignment and release, because a host holds on to these objects:
    // a slot may change what it shows, but not be replaced.
    auto* hostParam = host (0);
    auto* tune = param ("BD Tune");
    ASSERT_NE (tune, nullptr);

    ASSERT_TRUE (engine.assignHostAutomationSlot (0, tune, true));
    EXPECT_EQ (host (0), hostParam);
    EXPECT_EQ (processor.getParameters().size(), 512);
    EXPECT_EQ (hostParam->getName (100), "BD Tune");
    EXPECT_FLOAT_EQ (hostParam->getValue(), 0.5f);
    EXPECT_FLOAT_EQ (hostParam->getDefaultValue(), 0.5f);
    // The 0.9 passed in plays no part: the slot answers with the text of the value the parameter
    // holds now, 0.5.
    EXPECT_EQ (hostParam->getText (0.9f, 100), tune->getDisplayText());
    // Looks up the other way round, from parameter index (BD Tune is 2) to slot; -1 means that the
    // parameter has none.
    EXPECT_EQ (engine.getHostSlotOfParameter (2), 0);

    engine.releaseHostAutomationSlot (tune);
    EXPECT_EQ (host (0), hostParam);
    EXPECT_EQ (hostParam->getName (100), "Parameter 1");
    EXPECT_EQ (engine.getHostSlotOfParameter (2), -1);
}

TEST_F (HostAutomation, AssignmentRefusals)
{
    auto* tune = param ("BD Tune");
    auto* attack = param ("BD Attack");
    auto* scenePreset = param ("Scene Preset"); // not automatable

    EXPECT_FALSE (engine.assignHostAutomationSlot (0, nullptr, false));
    // -1 and 512 are the nearest values outside the valid slots 0 to 511.
    EXPECT_FALSE (engine.assignHostAutomationSlot (-1, tune, false));
    EXPECT_FALSE (engine.assignHostAutomationSlot (512, tune, false));
    EXPECT_FALSE (engine.assignHostAutomationSlot (0, scenePreset, false));

    EXPECT_TRUE (engine.assignHostAutomationSlot (3, tune, false));
    EXPECT_FALSE (engine.assignHostAutomationSlot (4, tune, false)); // keeps its slot
    EXPECT_FALSE (engine.assignHostAutomationSlot (3, attack, false)); // slot taken
    // Both lookups after the refusals show that a refused request changes neither the slot asked
    // for nor the one already held.
    EXPECT_EQ (engine.getHostSlotParameter (3), tune);
    EXPECT_EQ (engine.getHostSlotParameter (4), nullptr);
}

TEST_F (HostAutomation, HostWritesReachTheParameterAndAreNotEchoed)
{
    auto* tune = param ("BD Tune");
    ASSERT_TRUE (engine.assignHostAutomationSlot (5, tune, false));
    HostListener listener;
    // The host parameter keeps a plain pointer to this local listener, and the fixture's processor
    // outlives it, hence the removal at the end of the test.
    host (5)->addListener (&listener);

    // In JUCE, setValue does not notify listeners by itself, so a value recorded here could only
    // be the engine passing the parameter's change back out.
    host (5)->setValue (0.25f);
    EXPECT_FLOAT_EQ (tune->getNormalisedValue(), 0.25f);
    EXPECT_TRUE (listener.values.empty());
    EXPECT_FALSE (engine.isHostWriting (5));

    // The same change made elsewhere (GUI, preset) goes to the host.
    tune->setNormalisedValue (0.75f, true);
    // An assertion that stops the test, as reading element 0 of an empty vector would be
    // undefined.
    ASSERT_EQ (listener.values.size(), 1u);
    EXPECT_EQ (listener.values[0].first, 5);
    EXPECT_FLOAT_EQ (listener.values[0].second, 0.75f);

    tune->beginChangeGesture();
    tune->endChangeGesture();
    EXPECT_EQ (listener.gestureStarts, 1);
    EXPECT_EQ (listener.gestureEnds, 1);

    // A parameter without a slot says nothing to the host.
    param ("BD Attack")->setNormalisedValue (0.1f, true);
    EXPECT_EQ (listener.values.size(), 1u);
    host (5)->removeListener (&listener);
}

TEST_F (HostAutomation, TypedTextIsParsedWithTheParametersFormat)
{
    ASSERT_TRUE (engine.assignHostAutomationSlot (0, param ("BD Tune"), false));
    // A bare number counts on the parameter's own scale, so "75" means 75 of 100 and gives 0.75;
    // the unit may be typed or left out.
    EXPECT_NEAR (host (0)->getValueForText ("75"), 0.75f, 1e-6);
    EXPECT_NEAR (host (0)->getValueForText ("25 %"), 0.25f, 1e-6);
    // The text asked for at 0.0 is still that of the current value, 0.5, so parsing it leads back
    // to getValue() and not to 0.
    EXPECT_NEAR (host (0)->getValueForText (host (0)->getText (0.0f, 100)), host (0)->getValue(), 1e-6);
    EXPECT_FLOAT_EQ (param ("BD Tune")->getNormalisedValue(), 0.5f); // parsing changes nothing

    auto* filterType = param ("Filter Type");
    ASSERT_TRUE (engine.assignHostAutomationSlot (1, filterType, false));
    const float bp = host (1)->getValueForText ("BP");
    // The parameter's own setText serves as the reference. It runs after bp was taken, so the
    // parse cannot simply have returned the value already set.
    filterType->setText ("BP", false);
    EXPECT_FLOAT_EQ (bp, filterType->getNormalisedValue());
    // If BP sat at the bottom of the range, a parse that fell back to 0 would pass the comparison
    // above.
    EXPECT_NE (bp, 0.0f);
}

TEST_F (HostAutomation, MetaFlagComesFromTheParameter)
{
    ASSERT_TRUE (engine.assignHostAutomationSlot (0, param ("BD Tune"), false));
    // Compared with the parameter's own flag instead of a fixed value, so the test holds whichever
    // way the parameter is marked.
    EXPECT_EQ (host (0)->isMetaParameter(), param ("BD Tune")->isMeta());
}

TEST_F (HostAutomation, MapTreeListsOccupiedSlotsInOrder)
{
    // Slot 9 is filled before slot 0, so the order of the children proves that the tree follows
    // slot numbers and not the time of assignment.
    engine.assignHostAutomationSlot (9, param ("BD Attack"), false);
    engine.assignHostAutomationSlot (0, param ("BD Tune"), false);

    auto tree = engine.createHostAutomationMapTree();
    EXPECT_EQ (tree.getType().toString(), "HostAutomationMap");
    EXPECT_EQ (tree["name"].toString(), "Brumvelt 2");
    EXPECT_EQ (tree["ver"].toString(), "2.0.2");
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0)["index"].toString(), "1");
    EXPECT_EQ (tree.getChild (0)["param"].toString(), "BD Tune");
    EXPECT_EQ (tree.getChild (1)["index"].toString(), "10");
    EXPECT_EQ (tree.getChild (1)["param"].toString(), "BD Attack");
}

TEST_F (HostAutomation, RestoreRules)
{
    // Entries apply in order and the earlier one wins. Index 1 puts BD Tune into slot 0; index 2
    // fails because BD Tune already has a slot, and the second index 1 because slot 0 is taken.
    // Indices 0, -3 and 513 lie outside 1 to 512, while 512 is valid and means slot 511. The last
    // two name an unknown parameter and one that is not automatable.
    engine.restoreHostAutomationMap (mapWith ({ { "1", "BD Tune" }, { "2", "BD Tune" }, { "1", "BD Attack" },
                                                { "0", "BD Decay" }, { "-3", "SD Tune" }, { "513", "SD Tone" },
                                                { "512", "SD Snappy" }, { "7", "No Such Parameter" },
                                                { "8", "Scene Preset" } }));

    EXPECT_EQ (host (0)->getName (100), "BD Tune");
    EXPECT_EQ (host (1)->getName (100), "Parameter 2");
    EXPECT_EQ (host (511)->getName (100), "SD Snappy");
    EXPECT_EQ (engine.getHostSlotOfParameter (3), -1); // BD Attack lost to the taken slot
    // Of the nine entries, only index 1 and index 512 survive.
    EXPECT_EQ (engine.createHostAutomationMapTree().getNumChildren(), 2);

    // Another product's map or one without a name changes nothing.
    engine.restoreHostAutomationMap (mapWith ({}, "Kessarin 2"));
    juce::ValueTree nameless ("HostAutomationMap");
    engine.restoreHostAutomationMap (nameless);
    // The tree's type is matched with its letter case, unlike the product name: this one carries
    // the right name and is still refused.
    engine.restoreHostAutomationMap (juce::ValueTree ("hostautomationmap").setProperty ("name", "Brumvelt 2", nullptr));
    // None of the three trees holds a slot, so accepting any of them would have emptied the map;
    // two remaining slots show that all were refused.
    EXPECT_EQ (engine.createHostAutomationMapTree().getNumChildren(), 2);

    // Letter case of the name does not matter; no slots empties every slot.
    engine.restoreHostAutomationMap (mapWith ({}, "brumvelt 2"));
    EXPECT_EQ (engine.createHostAutomationMapTree().getNumChildren(), 0);
    EXPECT_EQ (host (0)->getName (100), "Parameter 1");
    // The lookup from parameter to slot has to be cleared together with the slots, or BD Tune
    // would still seem assigned.
    EXPECT_EQ (engine.getHostSlotOfParameter (2), -1);
}

TEST_F (HostAutomation, AllSlotsTakenLeavesNoRoom)
{
    // The table has fewer automatable parameters than 512 slots, so a smaller row stands in.
    Brumvelt small;
    small.setNumHostSlots (10);
    // auto makes a copy, so the filtering below leaves the manager's own list as it was.
    auto automatable = small.getParameterManager().getParameterList();
    automatable.removeIf ([] (Parameter* p) { return ! p->isAutomatable(); });
    // Ten parameters fill the row and automatable[10] is the one left over, so the list has to
    // reach past index 10.
    ASSERT_GT (automatable.size(), 11);

    for (int slot = 0; slot < 10; ++slot)
        ASSERT_TRUE (small.assignHostAutomationSlot (slot, automatable[slot], false));

    // The sweep runs one step past both ends: slots 0 to 9 are refused as taken, -1 and 10 as
    // outside the row.
    for (int slot = -1; slot <= 10; ++slot)
        EXPECT_FALSE (small.assignHostAutomationSlot (slot, automatable[10], false));

    EXPECT_EQ (small.getHostSlotOfParameter (automatable[10]->getIndex()), -1);
}

TEST_F (HostAutomation, ReleasingAParameterWithoutSlotDoesNothing)
{
    engine.assignHostAutomationSlot (0, param ("BD Tune"), false);
    // One call names a parameter without a slot, the other none at all; neither may be mistaken
    // for a release of slot 0.
    engine.releaseHostAutomationSlot (param ("BD Attack"));
    engine.releaseHostAutomationSlot (nullptr);
    EXPECT_EQ (engine.getHostSlotParameter (0), param ("BD Tune"));
}

TEST_F (HostAutomation, MapRoundTripsThroughItsTemplateFile)
{
    engine.assignHostAutomationSlot (0, param ("BD Tune"), false);
    engine.assignHostAutomationSlot (41, param ("SD Snappy"), false);

    testing_support::TempFolder folder;
    // The short code "BV" in lower case joins "automap" to form the extension.
    const auto file = folder / ("Template." + engine.getProductShortCode().toLowerCase() + "automap");
    EXPECT_EQ (file.getFileExtension(), ".bvautomap");
    ASSERT_TRUE (engine.createHostAutomationMapTree().createXml()->writeTo (file));

    // A new processor starts with no slots assigned, so an equal map can only have come from the
    // file.
    PluginAudioProcessor other;
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    other.getEngine().restoreHostAutomationMap (juce::ValueTree::fromXml (*xml));

    // isEquivalentTo compares type, properties and children in depth; == on two trees would only
    // ask whether they share the same data.
    EXPECT_TRUE (other.getEngine().createHostAutomationMapTree().isEquivalentTo (engine.createHostAutomationMapTree()));
    EXPECT_EQ (other.getParameters()[41]->getName (100), "SD Snappy");
}

TEST_F (HostAutomation, TemplateFilesSaveLoadAndRefuseBadInput)
{
    engine.assignHostAutomationSlot (3, param ("BD Decay"), false);
    testing_support::TempFolder folder;
    // Named without an extension, which the save adds: the file turns up as "Mine.bvautomap".
    const auto saved = folder / "Mine";
    ASSERT_TRUE (engine.saveHostAutomationTemplate (saved));
    const auto file = folder / "Mine.bvautomap";
    ASSERT_TRUE (file.existsAsFile());

    // On a full disk the template keeps what it held.
    {
        const auto kept = file.loadFileAsString();
        // A second slot makes the new map differ from the saved one, so an unchanged file cannot
        // be a rewrite of the same text.
        engine.assignHostAutomationSlot (4, param ("BD Tune"), false);
        CheckedWriter::ScopedFault fault (CheckedWriter::Fault::shortWriteThenFull);
        EXPECT_FALSE (engine.saveHostAutomationTemplate (saved));
        EXPECT_EQ (file.loadFileAsString(), kept);
    }

    PluginAudioProcessor other;
    auto& otherEngine = other.getEngine();
    // An occupied slot gives every refused load something to damage, and the later good load
    // something to replace.
    otherEngine.assignHostAutomationSlot (7, otherEngine.getParameterManager().getParameterByName ("SD Tune"), false);
    const auto before = otherEngine.createHostAutomationMapTree();

    // Hands back the file it wrote, so the calls can stand directly in the array of bad files.
    const auto write = [&] (const char* name, const juce::String& text)
    {
        auto f = folder / name;
        f.replaceWithText (text);
        return f;
    };

    // A hundred thousand nested open tags could exhaust the stack of a parser that recurses once
    // per level; the load has to refuse the file and return.
    juce::String deep;
    for (int i = 0; i < 100000; ++i)
        deep << "<Slot>";

    // Each entry fails in its own way: absent, not XML, cut off, another product's, nested too
    // deep, and a folder in place of a file. The cut file holds one complete slot before it breaks
    // off, so a load that applied entries while reading would show.
    const juce::File bad[] = {
        folder / "missing.bvautomap",
        write ("garbage.bvautomap", "not xml"),
        write ("cut.bvautomap", "<HostAutomationMap name=\"Brumvelt 2\"><Slot index=\"1\" param=\"BD Tune\"/>"),
        write ("foreign.bvautomap", "<HostAutomationMap name=\"Kessarin 2\"/>"),
        write ("deep.bvautomap", "<HostAutomationMap name=\"Brumvelt 2\">" + deep),
        folder.get(),
    };

    for (auto& f : bad)
    {
        EXPECT_FALSE (otherEngine.loadHostAutomationTemplate (f)) << f.getFileName();
        EXPECT_TRUE (otherEngine.createHostAutomationMapTree().isEquivalentTo (before)) << f.getFileName();
    }

    EXPECT_TRUE (otherEngine.loadHostAutomationTemplate (file));
    EXPECT_EQ (other.getParameters()[3]->getName (100), "BD Decay");
    // Loading replaces the whole row and does not merge: the template holds slot 3 only, so SD
    // Tune leaves slot 7 and the default name returns.
    EXPECT_EQ (other.getParameters()[7]->getName (100), "Parameter 8");
}

TEST_F (HostAutomation, StateCarriesTheSlots)
{
    engine.assignHostAutomationSlot (2, param ("BD Tune"), false);
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    PluginAudioProcessor other;
    other.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (other.getParameters()[2]->getName (100), "BD Tune");

    // A document without the map keeps the current slots.
    juce::XmlElement bare ("PluginState");
    bare.setAttribute ("application", "Brumvelt 2");
    other.getEngine().setStateFromXml (bare);
    EXPECT_EQ (other.getParameters()[2]->getName (100), "BD Tune");
}

// A host expects every parameter it can see back as it left it: all 512 values survive a save and
// a restore into a fresh instance, whether the slot holds a parameter or is empty.
TEST_F (HostAutomation, StateRoundTripKeepsAllHostValues)
{
    engine.assignHostAutomationSlot (2, param ("BD Tune"), false);
    engine.assignHostAutomationSlot (300, param ("Master Output Volume"), false);
    // The fixed seed makes a failing run repeat with the same values.
    juce::Random random (4849);
    std::vector<float> written;

    // Multiples of 97 get zero and multiples of 89 get one; slot 0 is both and gets zero, since
    // that test comes first.
    for (int slot = 0; slot < 512; ++slot)
    {
        // Values a float holds only with all its digits, the ends of the range and zero.
        const float value = slot % 97 == 0 ? 0.0f : slot % 89 == 0 ? 1.0f : random.nextFloat();
        host (slot)->setValue (value);
        // Read back instead of storing what was written, since a slot that holds a parameter may
        // answer with a slightly different value.
        written.push_back (host (slot)->getValue());
    }

    juce::MemoryBlock block;
    processor.getStateInformation (block);

    PluginAudioProcessor other;
    other.setStateInformation (block.getData(), (int) block.getSize());

    // Losses are counted and checked once after the loop, so a general failure gives one message
    // and not hundreds.
    int lost = 0;

    // An empty slot gives back the very float; a slot's parameter its value as its state stores it.
    for (int slot = 0; slot < 512; ++slot)
    {
        const float back = other.getParameters()[slot]->getValue();
        const bool assigned = slot == 2 || slot == 300;

        if (assigned ? std::abs (back - written[(size_t) slot]) > 1.0e-3f : back != written[(size_t) slot])
            ++lost;
    }

    EXPECT_EQ (lost, 0);
    EXPECT_EQ (other.getParameters()[300]->getName (100), "Master Output Volume");
}

// A document from before the values were stored leaves the empty slots' values alone; one that
// stores them sets every empty slot, those it leaves out to zero. Unreadable values are zero.
TEST_F (HostAutomation, HostValuesOfOlderAndDamagedDocuments)
{
    host (5)->setValue (0.25f);
    host (6)->setValue (0.75f);

    juce::XmlElement old ("PluginState");
    old.setAttribute ("application", "Brumvelt 2");
    engine.setStateFromXml (old);
    EXPECT_FLOAT_EQ (host (5)->getValue(), 0.25f);

    juce::XmlElement stored ("PluginState");
    stored.setAttribute ("application", "Brumvelt 2");
    auto* values = stored.createNewChildElement ("HostValues");

    // Indices count from 1 here too, so "6" sets host (5); "0" and "513" lie just outside the
    // range 1 to 512.
    for (const auto& [index, value] : std::vector<std::pair<const char*, const char*>> {
             { "6", "0.5" }, { "7", "nan" }, { "8", "2" }, { "0", "0.5" }, { "513", "0.5" }, { "9", "0,5" } })
    {
        auto* slot = values->createNewChildElement ("Slot");
        slot->setAttribute ("index", index);
        slot->setAttribute ("value", value);
    }

    engine.setStateFromXml (stored);
    EXPECT_FLOAT_EQ (host (5)->getValue(), 0.5f);  // slot 6
    // This slot held 0.75 before, so zero shows that the unreadable value was applied as zero and
    // not skipped.
    EXPECT_FLOAT_EQ (host (6)->getValue(), 0.0f);  // slot 7: not a number
    EXPECT_FLOAT_EQ (host (7)->getValue(), 1.0f);  // slot 8: clamped
    EXPECT_FLOAT_EQ (host (4)->getValue(), 0.0f);  // left out
    // Would read 0.5 if index 513 were pulled back to the last slot.
    EXPECT_FLOAT_EQ (host (511)->getValue(), 0.0f);
}

// Under LV2 the host reads a slot's value only when the plug-in sends it: a restore and an
// assignment send it; under any other format the host reads the values back by itself.
TEST (HostAutomationNotices, Lv2HostHearsSlotValuesAfterRestoreAndAssignment)
{
    // VST3 runs through the same steps as the counter-case, with each expectation turned round by
    // the lv2 flag below.
    for (const auto wrapper : { juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_VST3 })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (wrapper));
        PluginAudioProcessor processor (wrapper);
        auto& engine = processor.getEngine();
        auto* volume = engine.getParameterManager().getParameterByName ("Master Output Volume");
        ASSERT_NE (volume, nullptr);

        processor.getParameters()[9]->setValue (0.25f);
        juce::MemoryBlock block;
        processor.getStateInformation (block);

        HostListener listener;

        for (auto* p : processor.getParameters())
            p->addListener (&listener);

        // The state goes back into the instance it came from, where slot 9 already holds 0.25, so
        // the sending cannot depend on a value having changed.
        processor.setStateInformation (block.getData(), (int) block.getSize());

        // Captures the listener by reference and so sees the list as it is at each call. Exact
        // float comparison is meant: a value has to arrive unaltered.
        const auto heard = [&] (int slot, float value)
        {
            return std::find (listener.values.begin(), listener.values.end(), std::make_pair (slot, value)) != listener.values.end();
        };

        const bool lv2 = wrapper == juce::AudioProcessor::wrapperType_LV2;
        EXPECT_EQ (heard (9, 0.25f), lv2);
        // Under LV2 there is at least one value per slot; for VST3 this asks only for fewer than
        // 512 notices, not for none.
        EXPECT_EQ (listener.values.size() >= 512, lv2);

        // Without this, the value sent for slot 3 by the restore could be taken for the one the
        // assignment has to send.
        listener.values.clear();
        ASSERT_TRUE (engine.assignHostAutomationSlot (3, volume, true));
        EXPECT_EQ (heard (3, volume->getNormalisedValue()), lv2);

        // The listener is declared after the processor and so destroyed first; it has to be
        // detached before that.
        for (auto* p : processor.getParameters())
            p->removeListener (&listener);
    }
}
} // namespace
