/*
 * Supplies the fixture behind the editor tests: skins copied into a temporary factory folder, an
 * engine rooted there, its editor and its window. Tests call install(), then start(), then
 * openWindow(), since each step uses what the one before it made. The fixture owns processor and
 * window, while ed only points to the editor the engine holds.
 */
#include "EditorTestSupport.h"

namespace editor_test
{
namespace
{
std::unique_ptr<EditorHandle> makeBaseEditor (BasePlugin& engine)
{
    return std::make_unique<BasePluginEditor> (engine);
}
} // namespace

// Linux keeps one folder per thread of the process here, with the thread's name in "comm"; the
// kernel cuts names to 15 characters, and trim() drops the line end.
juce::StringArray threadNames()
{
    juce::StringArray names;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false, "*"))
        names.add (task.getChildFile ("comm").loadFileAsString().trim());

    return names;
}

// Registering the plain editor for every test also undoes a factory that an earlier test left
// behind.
EditorFixture::EditorFixture()
{
    setEditorFactory (makeBaseEditor);
}

EditorFixture::~EditorFixture()
{
    // The window refers to its processor and so goes first; the short pump lets messages queued by
    // the teardown run.
    window.reset();
    processor.reset();
    testing_support::pumpMessages (10);
}

PluginFolders::Roots EditorFixture::roots() const
{
    PluginFolders::Roots r;
    r.commonApplicationData = tmp / "common";
    r.userApplicationData = tmp / "user";
    r.temporary = tmp / "temp";
    return r;
}

void EditorFixture::installSkin (const juce::String& builtName, const juce::String& relativePath)
{
    const auto target = factorySkins().getChildFile (relativePath);
    target.getParentDirectory().createDirectory();
    ASSERT_TRUE (builtSkin (builtName).copyFileTo (target)) << builtName;
}

void EditorFixture::installTampered (const juce::String& relativePath)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (builtSkin ("editor-default.k48skin").loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 64u);

    // One byte in the signed archive changes; the size stays.
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    // XOR with a non-zero value always alters the byte, so the file differs whatever its content:
    // 0x00 becomes 0x5a.
    data[bytes.getSize() / 2] ^= 0x5a;

    const auto target = factorySkins().getChildFile (relativePath);
    target.getParentDirectory().createDirectory();
    ASSERT_TRUE (target.replaceWithData (bytes.getData(), bytes.getSize()));
}

void EditorFixture::install (SkinSet set)
{
    switch (set)
    {
        case SkinSet::standard:
            installSkin ("editor-default.k48skin", "Default/1200.k48skin");
            installSkin ("editor-default@1.5.k48skin", "Default/1800.k48skin");
            installSkin ("editor-night.k48skin", "Night/1200.k48skin");
            installSkin ("editor-base.k48skin", "_base_.k48skin");
            installSkin ("editor-future-version.k48skin", "Default/Future.k48skin");
            installTampered ("Default/Tampered.k48skin");
            break;
        case SkinSet::defaultOnly:
            installSkin ("editor-default.k48skin", "Default/1200.k48skin");
            installSkin ("editor-default@1.5.k48skin", "Default/1800.k48skin");
            break;
        case SkinSet::prototypeAndBase:
            installSkin ("editor-night.k48skin", "_prototype_/_prototype_.k48skin");
            installSkin ("editor-base.k48skin", "_base_.k48skin");
            break;
        case SkinSet::baseOnly:
            installSkin ("editor-base.k48skin", "_base_.k48skin");
            break;
        case SkinSet::none:
            break;
    }
}

BasePluginEditor& EditorFixture::start (juce::AudioProcessor::WrapperType wrapper)
{
    processor = std::make_unique<PluginAudioProcessor> (wrapper, false, roots());
    auto* handle = engine().getEditor (true);
    ed = dynamic_cast<BasePluginEditor*> (handle);

    // Thrown because gtest's ASSERT macros return without a value and cannot be used in a function
    // that returns a reference.
    if (ed == nullptr)
        throw std::runtime_error ("no editor");

    ed->notifyHostStateChanged = [this] (const juce::AudioProcessorListener::ChangeDetails&) { ++hostNotices; };
    return *ed;
}

juce::AudioProcessorEditor& EditorFixture::openWindow()
{
    window.reset (processor->createEditor());

    if (window == nullptr)
        throw std::runtime_error ("no window");

    return *window;
}

void EditorFixture::closeWindow()
{
    window.reset();
}

bool EditorFixture::waitForLoad (const SkinKey& expected)
{
    // Both conditions are needed: the editor is also idle before a load starts and after one that
    // left another skin in place.
    return pumpUntil ([this, expected] { return ! ed->isLoadingSkin() && ed->getCurrentSkin() == expected; });
}
} // namespace editor_test
