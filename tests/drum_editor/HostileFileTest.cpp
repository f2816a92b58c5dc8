// Every kind of XML file the product reads, made hostile: the hostile classes through the
// drop and paste entry points, and seeded byte mutants of the factory content and of our own
// writers' files through every reader. This program runs in the sanitizer run.
#include "PatternExchangeTestSupport.h"

#include "browser/TagFilter.h"
#include "content/PackageTestKeys.h"
#include "content/ContentFiles.h"
#include "content/PackageFile.h"
#include "content/PackageWriter.h"
#include "content/ScenePreset.h"
#include "parameters/BoundedXml.h"
#include "support/HostileXml.h"
#include "widgets/PackageSkin.h"
#include "widgets/SkinLimits.h"

#include <functional>

using namespace pattern_exchange_test;

namespace
{
// Gives the tests an importer on the fixture's engine, and helpers that take the plugin's state
// apart and put it together again around changed text.
class HostileFiles : public EngineFixture
{
protected:
    PatternImporter importer { engine() };

    juce::MemoryBlock stateChunk()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    // Wraps text the way JUCE's AudioProcessor stores XML state: a 4-byte mark, a 4-byte length,
    // the text and a closing zero byte, so 100 bytes of text give 109. The length is that of the
    // text passed in, so changed text gets past the wrapper and reaches the XML reader.
    static juce::MemoryBlock chunkFor (const juce::MemoryBlock& text)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.write ("VC2!", 4);
        out.writeInt ((int) text.getSize());
        out.write (text.getData(), text.getSize());
        out.writeByte (0);
        // A MemoryOutputStream may grow its block beyond what was written, and flush() trims it to
        // size. Left to the stream's destructor, the trimming could come after the block was
        // copied for the return.
        out.flush();
        return block;
    }

    // An unreadable file fails the test but still returns an empty block; the size check ahead of
    // the mutants then stops the run.
    static juce::MemoryBlock fileBytes (const juce::File& file)
    {
        juce::MemoryBlock data;
        EXPECT_TRUE (file.loadFileAsData (data)) << file.getFullPathName();
        return data;
    }
};

const juce::File factoryContent { juce::File (BRUMVELT_SOURCE_DIR).getChildFile ("tools/packer/factory") };

// Looks in the folder itself, not below it, and any match will do. Without a match the test is
// marked failed and the caller gets an empty File.
juce::File factoryFile (const juce::String& folder, const juce::String& pattern)
{
    const auto found = factoryContent.getChildFile (folder).findChildFiles (juce::File::findFiles, false, pattern);
    EXPECT_FALSE (found.isEmpty()) << folder;
    return found.isEmpty() ? juce::File() : found.getFirst();
}
} // namespace

// Dropped and pasted patterns of every class: a refused file is reported like an unreadable
// one and leaves every slot of the bank as it was.
TEST_F (HostileFiles, DroppedAndPastedPatternsAreRefusedAndChangeNothing)
{
    juce::StringArray failures;
    // Collects every message, so that a refusal can be told from a file that was silently ignored.
    importer.onImportFailed = [&failures] (const juce::String& m) { failures.add (m); };

    Pattern own;
    own.name = "Own";
    own.track (1).setStep (3, StepFlags::On);
    const auto ownText = own.toXmlText (true);
    const auto foreignText = toText (makePatternTree (kessarinTracks(), "KS Beat"));

    // Both kinds of pattern go through the same cases: our own writer's text, and a tree built
    // with another set of track names under its own extension.
    for (const auto& [extension, valid] : { std::pair<juce::String, juce::String> { ".bv2seq", ownText }, { ".ks2seq", foreignText } })
    {
        // The size cases are built from the importer's own limit, so they follow it when it
        // changes.
        for (const auto& c : hostile_xml::casesFor (valid, PatternImporter::maxDroppedFileBytes))
        {
            SCOPED_TRACE (extension + ": " + c.what);
            const auto file = tmp / ("hostile" + extension);
            ASSERT_TRUE (hostile_xml::writeCase (file, c));
            // Taken anew for each case, because a case that is not marked as refused may load and
            // change the bank.
            const auto before = bankSnapshot();
            const auto failuresBefore = failures.size();

            const bool imported = importer.importPatternFile (file.getFullPathName());
            importer.loadDroppedPatternFiles ({ file.getFullPathName() }, 5);
            // A paste arrives as text, so the bytes are decoded first, and the text then goes in
            // without a file or an extension.
            const bool pasted = importer.loadPatternXmlText (BoundedXml::decodeText (c.bytes.getData(), c.bytes.getSize()));

            // The other cases may load or not; for them it is enough that all three calls return.
            if (c.refused)
            {
                EXPECT_FALSE (imported);
                EXPECT_FALSE (pasted);
                EXPECT_EQ (bankSnapshot(), before);
                // The three calls share this list, so it shows that at least one of them reported
                // the refusal, not which one.
                EXPECT_GT (failures.size(), failuresBefore);
            }
        }
    }
}

// Seeded byte mutants of every file kind, from the factory content and from what our own
// writers write, through the reader of that kind: each is read or refused, never crashes.
TEST_F (HostileFiles, MutantsOfEveryFileKindAreReadOrRefusedCleanly)
{
    // One kind of file: valid bytes to start from, how many mutants to make of them, and the
    // reader they go through. read returns nothing, since either outcome is acceptable.
    struct Kind
    {
        juce::String name;
        juce::MemoryBlock original;
        int mutants;
        std::function<void (const juce::MemoryBlock&)> read;
    };

    auto& names = engine().getPresetParameterNames();
    // Writes the bytes under a name with the kind's own extension and returns the file, for
    // readers that take a file and not a block. Each mutant replaces the one before.
    const auto scratch = [this] (const juce::String& name, const juce::MemoryBlock& data)
    {
        const auto file = tmp / name;
        file.replaceWithData (data.getData(), data.getSize());
        return file;
    };

    // The list is filled completely before any mutant is read, so no original comes from an engine
    // that a mutant has already changed. The readers refer to locals of this test and can only run
    // inside it.
    std::vector<Kind> kinds;

    for (const auto& folder : { "Drum Kit Presets", "Bass Drum Presets", "Master Bus Presets" })
    {
        const auto file = factoryFile (folder, "*.bv2*");
        // file is captured by value, because it ends with this turn of the loop while the reader
        // runs much later.
        kinds.push_back ({ folder, fileBytes (file), 30, [&, file] (const juce::MemoryBlock& data)
                           {
                               Preset preset;
                               preset.loadFromFile (scratch ("mutant" + file.getFileExtension(), data), &names, false);
                               // The same bytes are read a second time with the last argument
                               // true, as this argument selects a different way through the
                               // loader.
                               Preset header;
                               header.loadFromFile (scratch ("mutant" + file.getFileExtension(), data), &names, true);
                           } });
    }

    const auto scene = factoryFile ("Scene Presets", "*.bv2*");
    kinds.push_back ({ "scene", fileBytes (scene), 30, [&] (const juce::MemoryBlock& data)
                       { ScenePreset preset (scratch ("mutant.bv2scn", data), &names, false); } });

    const auto pattern = factoryFile ("Sequencer Patterns", "*.bv2seq");
    kinds.push_back ({ "pattern", fileBytes (pattern), 40, [&] (const juce::MemoryBlock& data)
                       {
                           importer.loadDroppedPatternFiles ({ scratch ("mutant.bv2seq", data).getFullPathName() }, 7);
                           importer.loadPatternXmlText (BoundedXml::decodeText (data.getData(), data.getSize()));
                       } });

    kinds.push_back ({ "foreign pattern", hostile_xml::utf8Block (toText (makePatternTree (quorvaneTracks(), "QV"))), 30,
                       [&] (const juce::MemoryBlock& data)
                       { importer.importPatternFile (scratch ("mutant.qv2seq", data).getFullPathName()); } });

    // Each mutant inside a package is signed anew, which is slow: a few go through the whole
    // package, the rest through the descriptor's reader and cap.
    const auto descriptor = fileBytes (factoryFile ("Drum Kit Presets", "__desc__"));
    kinds.push_back ({ "package descriptor text", descriptor, 30, [] (const juce::MemoryBlock& data)
                       { BoundedXml::parseData (data.getData(), data.getSize(), ContentFiles::maxDescriptorBytes); } });
    kinds.push_back ({ "package descriptor", descriptor, 3,
                       [&] (const juce::MemoryBlock& data)
                       {
                           const auto file = tmp / "mutant.k48pkg";
                           // Signed with the test key and opened with its public half, so that the
                           // changed descriptor is not stopped by a signature that no longer
                           // matches.
                           PackageWriter::writeSignedPackage (file, { { PackageFile::descriptorEntryName, data } },
                                                              content_test::testKeys().privateKey);
                           PackageFile package (file, content_test::testKeys().publicKey);
                       } });

    const auto mapFile = tmp / "map.k48dmmap";
    ASSERT_TRUE (engine().getDrumMap().saveFile (mapFile));
    kinds.push_back ({ "drum map", fileBytes (mapFile), 30, [&] (const juce::MemoryBlock& data)
                       { engine().getDrumMap().loadFile (scratch ("mutant.k48dmmap", data)); } });

    const auto controlFile = tmp / "controls.bvccmap";
    // One assignment is made before saving, so that the file has an entry for the mutants to
    // damage.
    engine().getMidiControlMap().assign (params().getParameterByName ("BD Tune"), 74);
    ASSERT_TRUE (engine().getMidiControlMap().saveToFile (controlFile));
    kinds.push_back ({ "MIDI control map", fileBytes (controlFile), 30, [&] (const juce::MemoryBlock& data)
                       { engine().getMidiControlMap().loadFromFile (scratch ("mutant.bvccmap", data)); } });

    TagFilter filter;
    filter.addGroup ("Drums", { "Kick", "Snare" }, 1);
    filter.addGroup ("Tone", { "Dark" }, 0);
    kinds.push_back ({ "tag filter", hostile_xml::utf8Block (filter.toXmlText()), 30, [] (const juce::MemoryBlock& data)
                       { TagFilter::fromXmlText (BoundedXml::decodeText (data.getData(), data.getSize())); } });

    const auto state = stateChunk();
    // Eight bytes of header and one closing zero surround the text. More than 9 bytes keeps the
    // unsigned subtraction below from wrapping round and leaves some text to mutate.
    ASSERT_GT (state.getSize(), 9u);
    const juce::MemoryBlock stateText (static_cast<const char*> (state.getData()) + 8, state.getSize() - 9);
    kinds.push_back ({ "state", stateText, 20, [&] (const juce::MemoryBlock& data)
                       {
                           // Only the text is mutated; the wrapper is made new with the right
                           // length each time.
                           const auto chunk = chunkFor (data);
                           processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
                       } });

    // The factory skin's description, in a package signed with the test key.
    {
        PackageSkin factory (juce::File (BRUMVELT_FACTORY_SKINS_DIR).getChildFile ("Default").getChildFile ("1372.k48skin"), nullptr);
        // The description has to be loaded first, since the name asked for next is that of the
        // loaded one.
        ASSERT_TRUE (factory.loadDescriptionTree ({}).isValid());
        const auto name = factory.getLoadedDescriptionName();
        const auto description = hostile_xml::utf8Block (factory.readEntryAsString (name));
        kinds.push_back ({ "skin description text", description, 20, [] (const juce::MemoryBlock& data)
                           {
                               // Text that still parses is also turned into a ValueTree, so a
                               // mutant that is valid XML goes one step further.
                               if (auto xml = BoundedXml::parseData (data.getData(), data.getSize(), SkinLimits::maxDescriptionBytes))
                                   juce::ValueTree::fromXml (*xml);
                           } });
        // name is copied into the reader, as it ends with this block.
        kinds.push_back ({ "skin description", description, 3,
                           [&, name] (const juce::MemoryBlock& data)
                           {
                               const auto file = tmp / "mutant.k48skin";
                               PackageWriter::writeSignedPackage (file, { { name, data } }, content_test::testKeys().privateKey);
                               // The key is static and so shared by every package opened in this
                               // program. It is the test key only while this skin is read, and the
                               // default is put back afterwards so that later packages are checked
                               // as usual.
                               PackageFile::setPackageKey (content_test::testKeys().publicKey);
                               {
                                   PackageSkin skin (file, nullptr);
                                   skin.loadDescriptionTree ({});
                               }
                               PackageFile::setPackageKey (PackageFile::getDefaultPackageKey());
                           } });
    }

    // What the state restores as (a restored scene that differs from its saved one takes the
    // modified mark).
    processor->setStateInformation (state.getData(), (int) state.getSize());
    // Taken after one restore, so that both sides of the final comparison have gone through the
    // same call.
    const auto restoredBefore = stateChunk();

    // A fixed seed gives the same mutants on every run, so a failure can be repeated. All kinds
    // draw from this one generator in turn, so adding a kind or changing a count alters the
    // mutants of the kinds after it.
    juce::Random random (20261215);

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        ASSERT_GT (kind.original.getSize(), 0u);
        // The unchanged original goes through first, which shows trouble in the reader itself
        // before any mutant is involved.
        kind.read (kind.original);

        // Each mutant starts from the original and not from the previous mutant, so damage does
        // not pile up until nothing is readable.
        for (int i = 0; i < kind.mutants; ++i)
            kind.read (hostile_xml::mutate (kind.original, random));
    }

    // The instance still works after all of it.
    processor->setStateInformation (state.getData(), (int) state.getSize());
    // Equal chunks mean that nothing the mutants left in the instance shows in its state once a
    // good one is restored.
    EXPECT_EQ (stateChunk(), restoredBefore);
}
