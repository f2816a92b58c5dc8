#include "content/PackageFile.h"
#include "content/PackageSignature.h"
#include "content/PackageWriter.h"
#include "content/ZipDirectoryCheck.h"
#include "PackageTestKeys.h"
#include "support/RawZip.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using content_test::testKeys;

namespace
{
juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

juce::MemoryBlock textData (const char* text) { return { text, std::strlen (text) }; }

juce::MemoryBlock zeros (size_t size)
{
    juce::MemoryBlock block;
    block.setSize (size, true);
    return block;
}

// An ordinary inner archive's entries: a descriptor and two items.
std::vector<raw_zip::Entry> ordinaryEntries()
{
    return { { "__desc__", textData ("<Package name=\"P\"/>") },
             { "a.txt", textData ("first") },
             { "b.txt", textData ("second") } };
}

bool acceptable (const juce::MemoryBlock& archive, juce::int64 maxTotal = -1, juce::int64 maxEntry = -1)
{
    juce::MemoryInputStream in (archive, false);
    return ZipDirectoryCheck::isAcceptable (in, maxTotal, maxEntry);
}

juce::MemoryBlock withName (const std::string& name)
{
    auto entries = ordinaryEntries();
    entries.push_back ({ name, textData ("x") });
    return raw_zip::build (entries);
}
} // namespace

// The directory is read as juce::ZipFile reads it: names that are not well-formed UTF-8 and
// entries sharing data are refused before juce::ZipFile makes Strings of the names.
TEST (ZipDirectoryCheck, RefusesBadNamesSharedDataAndOversizedTotals)
{
    const auto mib = (juce::int64) 1 << 20;

    struct Case
    {
        const char* what;
        juce::MemoryBlock archive;
        juce::int64 maxTotal, maxEntry;
        bool accepted;
    };

    const Case cases[] {
        { "an archive the package writer makes", PackageWriter::buildArchive ({ { "a.txt", textData ("a") }, { juce::String::fromUTF8 ("\xc3\x9c" "n" "\xc3\xaf" "code/" "\xc3\x9f" ".txt"), textData ("b") } }), -1, -1, true },
        { "written byte by byte", raw_zip::build (ordinaryEntries()), -1, -1, true },
        { "a name ending in byte FF", withName ("image.png\xff"), -1, -1, false },
        { "an overlong NUL inside a name", withName ("a\xc0\x80" "b.png"), -1, -1, false },
        { "a surrogate in a name", withName ("\xed\xa0\x80.png"), -1, -1, false },
        { "a name cut inside a character", withName ("caf\xc3"), -1, -1, false },
        { "two directory entries on one entry's data", raw_zip::build (ordinaryEntries(), { { "again.txt", 1 } }), -1, -1, false },
        { "stored entries within the total", raw_zip::build ({ { "a", zeros (1 << 20), false }, { "b", zeros (1 << 20), false } }), 2 * mib, -1, true },
        { "stored entries past the total", raw_zip::build ({ { "a", zeros (1 << 20), false }, { "b", zeros (1 << 20), false } }), 2 * mib - 1, -1, false },
        { "an entry over the entry cap is not counted", raw_zip::build ({ { "a", zeros (1 << 20), false }, { "b", zeros (3 << 20), false } }), 2 * mib, 2 * mib, true },
        { "not an archive", textData ("just some text, no directory"), -1, -1, true },
        { "nothing", juce::MemoryBlock(), -1, -1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (acceptable (c.archive, c.maxTotal, c.maxEntry), c.accepted);
    }
}

class HostilePackageArchive : public ::testing::Test
{
protected:
    // The inner archive, signed with the test key, in an ordinary outer archive.
    juce::File signedPackage (const juce::MemoryBlock& inner, const juce::String& name = "p.k48pkg")
    {
        const auto file = temp / name;
        const auto signature = PackageSignature::sign (inner.getData(), inner.getSize(), testKeys().privateKey);
        EXPECT_TRUE (PackageWriter::writePackage (file, inner, signature));
        return file;
    }

    testing_support::TempFolder temp;
};

// Signed by a skin's or pack's author is still input: the package opens only when every inner
// name is UTF-8, no entries share data and the entries together stay within the cap; a package
// refused opens as an empty, invalid one.
TEST_F (HostilePackageArchive, SignedPackagesWithHostileInnerArchivesAreRefused)
{
    const auto block = (size_t) 8 << 20;

    // Many entries over one deflated block of zeros: read one by one, each inflates it again.
    std::vector<raw_zip::Alias> bombAliases;
    for (int i = 0; i < 2000; ++i)
        bombAliases.push_back ({ "image" + std::to_string (i) + ".png", 0 });

    // Entries each within the entry cap whose stated sizes together pass the package's total.
    std::vector<raw_zip::Entry> largeTotal { { "__desc__", textData ("<Package/>") } };
    for (int i = 0; i < 5; ++i)
        largeTotal.push_back ({ "part" + std::to_string (i), textData ("x"), true, PackageFile::maxEntryBytes });

    struct Case
    {
        const char* what;
        juce::MemoryBlock inner;
        bool opens;
    };

    const Case cases[] {
        { "ordinary", raw_zip::build (ordinaryEntries()), true },
        { "entry name ending in byte FF", withName ("knob.png\xff"), false },
        { "2,000 entries over one deflated block", raw_zip::build ({ { "zeros.png", zeros (block) } }, bombAliases), false },
        { "stated sizes past the total", raw_zip::build (largeTotal), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = signedPackage (c.inner);
        const auto before = fileBytes (file);

        PackageFile package (file, testKeys().publicKey);
        EXPECT_EQ (package.isValid(), c.opens);
        EXPECT_EQ (package.getContent() != nullptr, c.opens);

        juce::MemoryBlock data;
        EXPECT_EQ (package.readEntryData ("a.txt", data), c.opens);

        // Nothing stored changes.
        EXPECT_EQ (fileBytes (file), before);
    }
}

// The outer archive is unsigned: its names are checked too before the archive reader sees them.
TEST_F (HostilePackageArchive, OuterArchiveNamesAreCheckedFirst)
{
    const auto inner = raw_zip::build (ordinaryEntries());
    const auto signature = PackageSignature::sign (inner.getData(), inner.getSize(), testKeys().privateKey);

    for (const auto& [what, extraName, opens] : { std::tuple<const char*, std::string, bool> { "plain extra entry", "notes.txt", true },
                                                  { "extra entry named with byte FF", "notes\xff", false } })
    {
        SCOPED_TRACE (what);
        const auto outer = raw_zip::build ({ { "hash", juce::MemoryBlock (signature.toRawUTF8(), signature.getNumBytesAsUTF8()), false },
                                             { "content", inner, false },
                                             { extraName, textData ("x") } });
        const auto file = temp / "outer.k48pkg";
        ASSERT_TRUE (file.replaceWithData (outer.getData(), outer.getSize()));
        EXPECT_EQ (PackageFile (file, testKeys().publicKey).isValid(), opens);
    }
}

// An entry is inflated no further than its directory states, whatever its data holds: the
// stated sizes bound what a package can cost, which is what the total cap counts.
TEST_F (HostilePackageArchive, EntriesAreReadNoFurtherThanTheirStatedSize)
{
    const auto inner = raw_zip::build ({ { "__desc__", textData ("<Package/>") },
                                         { "big.bin", zeros (4 << 20), true, 10 },
                                         { "small.txt", textData ("fine") } });

    PackageFile package (signedPackage (inner), testKeys().publicKey);
    ASSERT_TRUE (package.isValid());

    juce::MemoryBlock data;
    EXPECT_TRUE (package.readEntryData ("big.bin", data));
    EXPECT_EQ (data.getSize(), 10u);
    EXPECT_TRUE (package.readEntryData ("small.txt", data));
    EXPECT_EQ (data.getSize(), 4u);
}

// The signature is opened with the key before any data is hashed: a package signed with another
// key, or not signed, is refused before its content is read.
TEST (PackageStreamVerifier, OpensTheSignatureBeforeHashing)
{
    const juce::String data ("the signed content");
    const auto signature = PackageSignature::sign (data.toRawUTF8(), data.getNumBytesAsUTF8(), testKeys().privateKey);
    // Another key's signature opens to noise under this key, as one changed in a digit does.
    const auto foreign = signature.dropLastCharacters (1) + (signature.endsWithChar ('1') ? "2" : "1");

    struct Case
    {
        const char* what;
        juce::String signature, key, hashed;
        bool canMatch, matches;
    };

    const Case cases[] {
        { "signed with this key", signature, testKeys().publicKey, data, true, true },
        { "other data under a good signature", signature, testKeys().publicKey, "other content", true, false },
        { "signed with another key, or changed", foreign, testKeys().publicKey, data, false, false },
        { "not hexadecimal", "not a signature", testKeys().publicKey, data, false, false },
        { "empty", {}, testKeys().publicKey, data, false, false },
        { "one", "1", testKeys().publicKey, data, false, false },
        { "a malformed key", signature, "1,2", data, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PackageSignature::StreamVerifier verifier (c.signature, c.key);
        EXPECT_EQ (verifier.canMatch(), c.canMatch);

        // Bit by bit, as a stream hands them over.
        const auto* text = c.hashed.toRawUTF8();
        const auto size = c.hashed.getNumBytesAsUTF8();
        verifier.update (text, 3);
        verifier.update (text + 3, size - 3);
        EXPECT_EQ (verifier.matches(), c.matches);
        EXPECT_EQ (PackageSignature::verify (c.signature, text, size, c.key), c.matches);
    }
}
