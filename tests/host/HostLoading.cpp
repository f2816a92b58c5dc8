#include "HostLoading.h"

#include <dlfcn.h>
#include "support/TestHelpers.h"

#include <cstdlib>

namespace host_test
{
void isolateUserPluginFolders()
{
    // Lives as long as the program: instances loaded later still resolve "~" into it.
    static testing_support::TempFolder home;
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
        isolateUserPluginFolders();
        format = std::make_unique<juce::LV2PluginFormat>();
        const auto path = lv2Path.getNumPaths() > 0 ? lv2Path : builtLv2SearchPath();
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

    description = *found.getFirst();
    auto instance = format->createInstanceFromDescription (description, sampleRate, blockSize, error);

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
            auto* symbol = ::dlsym (module, name);
            ::dlclose (module);

            if (symbol != nullptr)
                return symbol;
        }

    return nullptr;
}
} // namespace host_test
