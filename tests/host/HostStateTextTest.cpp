#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "HostLoading.h"

// An LV2 host keeps the plug-in's state as text, "<size>.<base64>", inside its session or
// preset files, and hands it back through the restore callback. Whatever that text says, the
// restore refuses or ignores it: nothing escapes into the host, the instance keeps its state
// and goes on running.
TEST (HostLv2StateText, HostileStateTextsAreRefusedAndTheInstanceRunsOn)
{
    juce::PluginDescription desc;
    juce::String error;
    auto plugin = host_test::loadBuiltPlugin ("LV2", desc, error);
    ASSERT_NE (plugin, nullptr) << error;

    const int blockSize = 256;
    plugin->prepareToPlay (48000.0, blockSize);

    // JUCE's LV2 host saves the state as the host's own text (Turtle), holding our text as
    // one string literal.
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto session = saved.toString();
    const auto ours = session.fromFirstOccurrenceOf ("StateString> \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    ASSERT_TRUE (ours.containsChar ('.') && ours.upToFirstOccurrenceOf (".", false, false).containsOnly ("0123456789"))
        << session.substring (0, 600);

    juce::MemoryBlock payload;
    ASSERT_TRUE (payload.fromBase64Encoding (ours));
    const auto base64 = ours.fromFirstOccurrenceOf (".", false, false);
    const auto declared = ours.upToFirstOccurrenceOf (".", false, false);

    const std::pair<const char*, juce::String> cases[] {
        { "negative size", "-1.AAAA" },
        { "two gigabytes declared", "2147483647." + base64.substring (0, 12) },
        { "size past the state cap", juce::String ((juce::int64) 64 * 1024 * 1024 + 64) + "." + base64 },
        { "size beyond 64 bits", "184467440737095516160." + base64 },
        { "not a number", "abc." + base64 },
        { "spaces around the size", " " + declared + " ." + base64 },
        { "no dot", declared + base64 },
        { "empty", {} },
        { "only a dot", "." },
        { "size larger than the data", juce::String (declared.getLargeIntValue() + 4096) + "." + base64 },
        { "size smaller than the data", "12." + base64 },
        { "base64 of another chunk", declared + "." + juce::MemoryBlock ("VC2!\xff\xff\xff\x7f<a/>", 13).toBase64Encoding().fromFirstOccurrenceOf (".", false, false) },
        { "not base64", declared + ".!!!!####" },
    };

    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);
        const auto hostile = session.replace ("\"" + ours + "\"", "\"" + text + "\"");
        ASSERT_NE (hostile, session);

        plugin->setStateInformation (hostile.toRawUTF8(), (int) hostile.getNumBytesAsUTF8());

        juce::MemoryBlock after;
        plugin->getStateInformation (after);
        EXPECT_EQ (after.toString(), session);

        juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), 0);
        plugin->processBlock (buffer, midi);
    }

    // The text as it was still restores.
    plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    plugin->getStateInformation (again);
    EXPECT_EQ (again.toString(), session);

    plugin->releaseResources();
}

// A VST3 host hands the component's state back as the bytes it saved. Whatever those bytes
// are, the restore refuses them: the instance keeps its state and goes on running.
TEST (HostVst3StateChunk, HostileChunksAreRefusedAndTheInstanceRunsOn)
{
    juce::PluginDescription desc;
    juce::String error;
    auto plugin = host_test::loadBuiltPlugin ("VST3", desc, error);
    ASSERT_NE (plugin, nullptr) << error;

    const int blockSize = 256;
    plugin->prepareToPlay (48000.0, blockSize);

    // JUCE's VST3 host keeps the component's bytes as base64 text in an XML document.
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto document = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (document, nullptr);
    ASSERT_NE (document->getChildByName ("IComponent"), nullptr);

    juce::MemoryBlock chunk;
    ASSERT_TRUE (chunk.fromBase64Encoding (document->getChildByName ("IComponent")->getAllSubText()));
    ASSERT_GT (chunk.getSize(), 8u);

    auto withLength = [&] (juce::uint32 length)
    {
        auto block = chunk;
        const auto le = juce::ByteOrder::swapIfBigEndian (length);
        std::memcpy (static_cast<char*> (block.getData()) + 4, &le, 4);
        return block;
    };

    const char* const text = "VC2!\x05\0\0\0<a/>";
    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "text length of 2 GB", withLength (0x7fffffffu) },
        { "negative text length", withLength (0xffffffffu) },
        { "text length past the block", withLength ((juce::uint32) chunk.getSize()) },
        { "cut in half", juce::MemoryBlock (chunk.getData(), chunk.getSize() / 2) },
        { "only the header", juce::MemoryBlock (chunk.getData(), 8) },
        { "another document", juce::MemoryBlock (text, 13) },
        { "one byte", juce::MemoryBlock (text, 1) },
    };

    const auto before = saved;

    for (const auto& [what, bytes] : cases)
    {
        SCOPED_TRACE (what);
        auto hostile = *document;
        hostile.getChildByName ("IComponent")->deleteAllTextElements();
        hostile.getChildByName ("IComponent")->addTextElement (bytes.toBase64Encoding());
        hostile.deleteAllChildElementsWithTagName ("IEditController");

        juce::MemoryBlock data;
        juce::AudioProcessor::copyXmlToBinary (hostile, data);
        plugin->setStateInformation (data.getData(), (int) data.getSize());

        juce::MemoryBlock after;
        plugin->getStateInformation (after);
        EXPECT_EQ (after, before);

        juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), 0);
        plugin->processBlock (buffer, midi);
    }

    plugin->releaseResources();
}
