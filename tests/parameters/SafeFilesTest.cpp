#include "parameters/BoundedXml.h"
#include "parameters/SafeFiles.h"
#include "support/HostileNames.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <functional>

namespace
{
juce::StringArray namesOf (const juce::Array<juce::File>& files)
{
    juce::StringArray names;

    for (const auto& f : files)
        names.add (f.getFileName());

    names.sort (false);
    return names;
}

// A bound Unix socket at the path (it stays a socket file after the descriptor is closed).
bool makeSocket (const juce::File& file)
{
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);

    if (fd < 0)
        return false;

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto path = file.getFullPathName();

    if ((size_t) path.getNumBytesAsUTF8() >= sizeof (address.sun_path))
    {
        ::close (fd);
        return false;
    }

    std::strcpy (address.sun_path, path.toRawUTF8());
    const bool ok = ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    ::close (fd);
    return ok;
}
} // namespace

// Every reader of ours opens through here: anything but a regular file is refused at once,
// decided on the opened file. A pipe without a writer would block an ordinary open for ever.
TEST (SafeFiles, OnlyRegularFilesAreOpenedAndRead)
{
    testing_support::TempFolder tmp;
    const auto regular = tmp / "Kit.bv2dmk";
    ASSERT_TRUE (regular.replaceWithText ("<Kit/>"));
    const auto fifo = tmp / "Pipe.bv2dmk";
    ASSERT_TRUE (hostile_names::makeFifo (fifo));
    const auto folder = tmp / "Folder.bv2dmk";
    ASSERT_TRUE (folder.createDirectory());
    const auto linkToFifo = tmp / "LinkToPipe.bv2dmk";
    ASSERT_TRUE (fifo.createSymbolicLink (linkToFifo, true));
    const auto linkToRegular = tmp / "LinkToKit.bv2dmk";
    ASSERT_TRUE (regular.createSymbolicLink (linkToRegular, true));
    // Socket paths are short; the temporary folder's may be too long for one.
    const auto socket = juce::File ("/tmp").getChildFile ("bv-sock-" + juce::String::toHexString (juce::Random().nextInt()));
    const bool haveSocket = makeSocket (socket);

    struct Row
    {
        const char* what;
        juce::File file;
        bool opens;
    };

    std::vector<Row> rows = {
        { "regular file", regular, true },
        { "link to a regular file", linkToRegular, true },
        { "named pipe", fifo, false },
        { "link to a named pipe", linkToFifo, false },
        { "folder", folder, false },
        { "character device", juce::File ("/dev/zero"), false },
        { "missing", tmp / "Missing.bv2dmk", false },
        { "empty path", juce::File(), false },
    };

    if (haveSocket)
        rows.push_back ({ "socket", socket, false });

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        EXPECT_EQ (SafeFiles::openRegular (row.file) != nullptr, row.opens);
        EXPECT_EQ (SafeFiles::isRegularFile (row.file), row.opens);

        juce::MemoryBlock data;
        EXPECT_EQ (BoundedXml::readData (row.file, data, BoundedXml::maxSettingsBytes), row.opens);
        BoundedXml::Refusal refusal = BoundedXml::Refusal::none;
        EXPECT_EQ (BoundedXml::parseFile (row.file, BoundedXml::maxSettingsBytes, false, &refusal) != nullptr, row.opens);

        if (! row.opens)
            EXPECT_EQ (refusal, BoundedXml::Refusal::unreadable);
        else
            EXPECT_EQ (data.toString(), "<Kit/>");
    }

    // The stream reads the file that was opened, also after its path was replaced.
    auto stream = SafeFiles::openRegular (regular);
    ASSERT_NE (stream, nullptr);
    ASSERT_TRUE (regular.deleteFile());
    ASSERT_TRUE (regular.replaceWithText ("<Replaced with a longer text/>"));
    EXPECT_EQ (stream->getTotalLength(), 6);
    EXPECT_EQ (stream->readEntireStreamAsString(), "<Kit/>");
    EXPECT_TRUE (stream->setPosition (1));
    EXPECT_EQ (stream->readString(), "Kit/>");

    if (haveSocket)
        socket.deleteFile();
}

// Our listing leaves out names that are not UTF-8 and special files, and lists the rest.
TEST (SafeFiles, ListingSkipsBadNamesAndSpecialFilesAndListsTheRest)
{
    testing_support::TempFolder tmp;
    const auto folder = tmp / "Kits";
    ASSERT_TRUE (hostile_names::writeRaw (folder, "Alpha.bvkit"));
    ASSERT_TRUE (hostile_names::writeRaw (folder, "Caf\xc3\xa9.bvkit"));
    ASSERT_TRUE (hostile_names::writeRaw (folder, "notes.txt"));
    ASSERT_TRUE (hostile_names::makeRawFolder (folder, "Sub"));
    ASSERT_TRUE (hostile_names::makeRawFolder (folder, "Folder.bvkit"));
    ASSERT_TRUE (hostile_names::makeFifo (folder.getChildFile ("Pipe.bvkit")));

    for (const auto& bad : hostile_names::badNames())
    {
        ASSERT_TRUE (hostile_names::writeRaw (folder, bad.bytes + ".bvkit")) << bad.what;
        ASSERT_TRUE (hostile_names::makeRawFolder (folder, bad.bytes)) << bad.what;
    }

    ASSERT_TRUE (hostile_names::writeRaw (folder, "Omega.bvkit"));

    const auto cafe = juce::String::fromUTF8 ("Caf\xc3\xa9.bvkit");
    EXPECT_EQ (namesOf (SafeFiles::listFolder (folder, SafeFiles::Entries::files, "*.bvkit")),
               juce::StringArray (juce::String ("Alpha.bvkit"), cafe, juce::String ("Omega.bvkit")));
    EXPECT_EQ (namesOf (SafeFiles::listFolder (folder, SafeFiles::Entries::files)),
               juce::StringArray (juce::String ("Alpha.bvkit"), cafe, juce::String ("Omega.bvkit"), juce::String ("notes.txt")));
    EXPECT_EQ (namesOf (SafeFiles::listFolder (folder, SafeFiles::Entries::folders)), juce::StringArray ({ "Folder.bvkit", "Sub" }));
    EXPECT_TRUE (SafeFiles::listFolder (tmp / "Missing", SafeFiles::Entries::files).isEmpty());
    EXPECT_TRUE (SafeFiles::listFolder (folder.getChildFile ("Alpha.bvkit"), SafeFiles::Entries::files).isEmpty());

    for (const auto& f : SafeFiles::listFolder (folder, SafeFiles::Entries::files))
        EXPECT_TRUE (f.getParentDirectory() == folder) << f.getFullPathName();
}

// Wildcards match whatever the letter case ("X.BVPTRB" is a legacy bank, "Big.K48SKIN" a skin);
// names made only of dots are neither files nor folders of the list.
TEST (SafeFiles, ListingMatchesWildcardsIgnoringCaseAndLeavesOutDotNames)
{
    testing_support::TempFolder tmp;
    const auto folder = tmp / "Mixed";

    for (const char* file : { "X.BVPTRB", "y.bvptrb", "Z.BvPtRb", "bank.bvptrb.txt", "Big.K48SKIN", "small.k48skin", "...", "...." })
        ASSERT_TRUE (hostile_names::writeRaw (folder, file)) << file;

    for (const char* sub : { "Theme", "THEME2", ".hidden", "....." })
        ASSERT_TRUE (hostile_names::makeRawFolder (folder, sub)) << sub;

    struct Row
    {
        SafeFiles::Entries kind;
        const char* wildcard;
        juce::StringArray expected;
    };

    const Row rows[] = {
        { SafeFiles::Entries::files, "*.bvptrb", { "X.BVPTRB", "Z.BvPtRb", "y.bvptrb" } },
        { SafeFiles::Entries::files, "*.BVPTRB", { "X.BVPTRB", "Z.BvPtRb", "y.bvptrb" } },
        { SafeFiles::Entries::files, "*.k48skin", { "Big.K48SKIN", "small.k48skin" } },
        { SafeFiles::Entries::files, "x.*", { "X.BVPTRB" } },
        { SafeFiles::Entries::files, "*", { "Big.K48SKIN", "X.BVPTRB", "Z.BvPtRb", "bank.bvptrb.txt", "small.k48skin", "y.bvptrb" } },
        { SafeFiles::Entries::folders, "*", { ".hidden", "THEME2", "Theme" } },
        { SafeFiles::Entries::folders, "theme*", { "THEME2", "Theme" } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.wildcard);
        EXPECT_EQ (namesOf (SafeFiles::listFolder (folder, row.kind, row.wildcard)), row.expected);
    }
}

// File contents with an overlong NUL read as Latin-1 like any text that is not UTF-8; a String
// made again from the result's bytes is the same String (JUCE's own check let these through,
// and rebuilding such a String wrote past its block).
TEST (SafeFiles, TextWithOverlongFormsReadsAsLatin1)
{
    struct Row
    {
        const char* what;
        std::string bytes;
        juce::String expected;
    };

    const std::string tail (100, 'x');
    const Row rows[] = {
        { "plain UTF-8", "<a n=\"Caf\xc3\xa9\"/>", juce::String::fromUTF8 ("<a n=\"Caf\xc3\xa9\"/>") },
        { "byte-order mark", "\xef\xbb\xbf<a/>", "<a/>" },
        { "text ends at a NUL", std::string ("<a/>\0junk", 9), "<a/>" },
        { "overlong NUL", "<a n=\"K\xc0\x80" + tail + "\"/>",
          juce::String::fromUTF8 ("<a n=\"K\xc3\x80\xc2\x80") + juce::String (tail) + "\"/>" },
        { "overlong NUL after a mark", "\xef\xbb\xbfK\xc0\x80z", juce::String::fromUTF8 ("K\xc3\x80\xc2\x80z") },
        { "surrogate", "a\xed\xa0\x80", juce::String::fromUTF8 ("a\xc3\xad\xc2\xa0\xc2\x80") },
        { "Latin-1", "Caf\xe9", juce::String::fromUTF8 ("Caf\xc3\xa9") },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto text = BoundedXml::decodeText (row.bytes.data(), row.bytes.size());
        EXPECT_EQ (text, row.expected);
        EXPECT_EQ (juce::String (juce::CharPointer_UTF8 (text.toRawUTF8())), text);
    }

    // Through a file and the parser: the attribute keeps every character.
    testing_support::TempFolder tmp;
    const auto file = tmp / "Overlong.xml";
    const std::string bytes = "<Pattern name=\"K\xc0\x80" + tail + "\"/>";
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    const auto xml = BoundedXml::parseFile (file, BoundedXml::maxSettingsBytes);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), juce::String::fromUTF8 ("K\xc3\x80\xc2\x80") + juce::String (tail));
}

// A dropped path arrives as JUCE decoded it from the URI, unchecked: a name that was not
// UTF-8 keeps its bad bytes. Such paths are refused by name; control characters are not.
TEST (SafeFiles, DroppedPathsDecodedFromBadBytesAreRefused)
{
    struct Row
    {
        const char* what;
        const char* uri;
        bool plausible;
    };

    const Row rows[] = {
        { "plain", "file:///home/me/Kick.bv2seq", true },
        { "escaped blank", "file:///home/me/My%20Kick.bv2seq", true },
        { "escaped UTF-8", "file:///home/me/Caf%C3%A9.bv2seq", true },
        { "raw UTF-8", "file:///home/me/Caf\xc3\xa9.bv2seq", true },
        { "overlong NUL", "file:///home/me/Kick%C0%80xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.bv2seq", false },
        { "overlong slash", "file:///home/me/a%C0%AFb.bv2seq", false },
        { "surrogate", "file:///home/me/x%ED%A0%80y.bv2seq", false },
        { "byte FF", "file:///home/me/Kick%FF.bv2seq", false },
        { "lone continuation byte", "file:///home/me/Kick%9F.bv2seq", false },
        { "cut-off sequence", "file:///home/me/Kick%E2%82.bv2seq", false },
        { "Latin-1 name", "file:///home/me/Caf%E9.bv2seq", false },
        // Control characters are well-formed text, and real names may hold them.
        { "escaped tab", "file:///home/me/Kick%091.bv2seq", true },
        { "escaped U+0085", "file:///home/me/Kick%C2%851.bv2seq", true },
        { "escaped control character", "file:///home/me/Kick%01.bv2seq", true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // As JUCE's X11 drop turns a line of the URI list into a path.
        const auto escaped = juce::String::fromUTF8 (row.uri).replace ("+", "%2B").replace ("file://", juce::String(), true);
        const auto path = juce::URL::removeEscapeChars (escaped);
        EXPECT_EQ (SafeFiles::isPlausibleDroppedPath (path), row.plausible);
    }

    EXPECT_FALSE (SafeFiles::isPlausibleDroppedPath ({}));
}
