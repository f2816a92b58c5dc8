/*
 * Finds, starts and inspects the built plug-in for the host tests. Loading picks a JUCE format and
 * an identifier, a bundle path for VST3 or a URI for LV2, then asks that format for a description
 * and an instance. Reading and editing a saved state share one scan that finds the instance's
 * chunk as base-64 text inside whatever the host wrote. An edit decodes that chunk, changes its
 * XML and splices the re-encoded text back at the same place.
 */
#include "HostLoading.h"

#include <dlfcn.h>
#include "support/TestHelpers.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace host_test
{
void isolateUserPluginFolders()
{
    // Lives as long as the program: instances loaded later still resolve "~" into it.
    static testing_support::TempFolder home;
    // A static's initialiser runs once, even with several threads calling, so HOME is set a single
    // time; home is declared first because the lambda reads its path.
    static const bool done = [] {
        ::setenv ("HOME", home.get().getFullPathName().toRawUTF8(), 1);
        return true;
    }();
    juce::ignoreUnused (done);
}

juce::FileSearchPath builtLv2SearchPath()
{
    return juce::FileSearchPath (juce::File (BRUMVELT_LV2_BUNDLE).getParentDirectory().getFullPathName());
}

std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (const juce::String& formatName,
                                                            juce::PluginDescription& description,
                                                            juce::String& error,
                                                            const juce::FileSearchPath& lv2Path,
                                                            double sampleRate,
                                                            int blockSize)
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::String identifier;

    if (formatName == "VST3")
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        identifier = BRUMVELT_VST3_BUNDLE;

        if (! juce::File (identifier).exists())
        {
            error = "no VST3 bundle at " + identifier;
            return {};
        }
    }
    else
    {
        // The VST3 branch needs no such step, since it names its bundle by path instead of
        // searching folders.
        isolateUserPluginFolders();
        format = std::make_unique<juce::LV2PluginFormat>();
        const auto path = lv2Path.getNumPaths() > 0 ? lv2Path : builtLv2SearchPath();
        // The search comes before findAllTypesForFile, which is handed the bare URI and no path.
        const auto uris = format->searchPathsForPlugins (path, true, false);

        if (! uris.contains (BRUMVELT_LV2_URI))
        {
            error = "LV2 plug-in " + juce::String (BRUMVELT_LV2_URI) + " not found on " + path.toString()
                    + " (found: " + uris.joinIntoString (", ") + ")";
            return {};
        }

        identifier = BRUMVELT_LV2_URI;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, identifier);

    if (found.isEmpty())
    {
        error = formatName + " plug-in " + identifier + " has no description";
        return {};
    }

    // Copied out because found deletes its descriptions on return.
    description = *found.getFirst();
    auto instance = format->createInstanceFromDescription (description, sampleRate, blockSize, error);

    // A message the format gave itself is kept; this one fills in for silence.
    if (instance == nullptr && error.isEmpty())
        error = formatName + " plug-in " + identifier + " did not start";

    return instance;
}
void* findBuiltExport (const juce::String& formatName, const char* name)
{
    const juce::File bundle (formatName == "VST3" ? BRUMVELT_VST3_BUNDLE : BRUMVELT_LV2_BUNDLE);

    for (const auto& so : bundle.findChildFiles (juce::File::findFiles, true, "*.so"))
        if (auto* module = ::dlopen (so.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_NOLOAD))
        {
            // RTLD_NOLOAD yields a handle just for a module already in the process, yet still adds
            // a reference, which dlclose gives back. The returned pointer therefore lasts only as
            // long as something else keeps the module loaded.
            auto* symbol = ::dlsym (module, name);
            ::dlclose (module);

            if (symbol != nullptr)
                return symbol;
        }

    return nullptr;
}
//==============================================================================
namespace
{
// Where the instance's chunk sits in a host's saved state, as text.
struct ChunkInText
{
    juce::String hostText;
    bool hostIsXml = false;
    // Byte offsets into the UTF-8 form of hostText, end exclusive, covering the size prefix too.
    size_t start = 0, end = 0;
    juce::MemoryBlock chunk;
};

bool findChunkInText (const juce::MemoryBlock& hostState, ChunkInText& found)
{
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
    {
        found.hostText = xml->toString();
        found.hostIsXml = true;
    }
    else
    {
        found.hostText = hostState.toString();
    }

    // JUCE's base-64 text: "<size>.<characters>".
    static const std::string alphabet (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");
    const auto inAlphabet = [] (char c) { return alphabet.find (c) != std::string::npos; };
    const auto bytes = found.hostText.toStdString();

    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // A token starts at a digit with no alphabet character before it: in ">120.Ab<" that is
        // the 1, not the 2, and the 3 of "VST3" starts none.
        if (bytes[i] < '0' || bytes[i] > '9' || (i > 0 && inAlphabet (bytes[i - 1])))
            continue;

        size_t end = i;
        while (end < bytes.size() && inAlphabet (bytes[end]))
            ++end;

        const auto token = bytes.substr (i, end - i);
        juce::MemoryBlock chunk;

        // The size test comes before memcmp, so the four bytes compared exist; plain numbers such
        // as 48000 (no dot) or 0.5 (too small) drop out here.
        if (token.find ('.') != std::string::npos && chunk.fromBase64Encoding (token) && chunk.getSize() > 8
            && std::memcmp (chunk.getData(), "VC2!", 4) == 0)
        {
            found.start = i;
            found.end = end;
            found.chunk = chunk;
            return true;
        }

        i = end;
    }

    return false;
}
} // namespace

std::unique_ptr<juce::XmlElement> findInstanceState (const juce::MemoryBlock& hostState)
{
    ChunkInText found;

    if (! findChunkInText (hostState, found))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (found.chunk.getData(), (int) found.chunk.getSize());
}

// Each false return leaves hostState as it was, though edit may already have run when the last
// parse fails.
bool editInstanceState (juce::MemoryBlock& hostState, const std::function<void (juce::XmlElement&)>& edit)
{
    ChunkInText found;

    if (! findChunkInText (hostState, found))
        return false;

    auto xml = juce::AudioProcessor::getXmlFromBinary (found.chunk.getData(), (int) found.chunk.getSize());

    if (xml == nullptr)
        return false;

    edit (*xml);

    // The chunk is a 4-byte mark, a 4-byte little-endian length, then the XML text.
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (found.chunk.getData()) + 4);
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);

    // With length 100 in a 120-byte chunk, the 12 bytes from offset 108 on are carried over.
    if (8 + length < found.chunk.getSize())
        edited.append (static_cast<const char*> (found.chunk.getData()) + 8 + length, found.chunk.getSize() - 8 - length);

    // Cut as bytes, because the offsets count bytes: a non-ASCII character earlier in the text
    // would shift juce::String indexes.
    const auto bytes = found.hostText.toStdString();
    const auto text = juce::String (bytes.substr (0, found.start)) + edited.toBase64Encoding()
                      + juce::String (bytes.substr (found.end));

    if (! found.hostIsXml)
    {
        hostState = juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return true;
    }

    // Parsed again so that copyXmlToBinary writes a header with the new length.
    auto outer = juce::parseXML (text);

    if (outer == nullptr)
        return false;

    hostState.reset();
    juce::AudioProcessor::copyXmlToBinary (*outer, hostState);
    return true;
}
} // namespace host_test
