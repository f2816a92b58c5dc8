// The project's skin builder: draws a layout's images, writes its GUI descriptions and
// packs them into a signed skin package. The same layout, scale and key always give the
// same bytes.
//
//   brumvelt_skinbuilder <layout> <private key file> <out.k48skin> [--scale N]
//   brumvelt_skinbuilder list
#include "SkinArt.h"

#include <iostream>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "brumvelt_skinbuilder: " << message << std::endl;
    return 1;
}

int usage()
{
    return fail ("usage: <layout> <private key file> <out.k48skin> [--scale N] | list");
}

int listLayouts()
{
    for (const auto& layout : SkinBuilder::getLayouts())
        std::cout << layout.name << "\t" << layout.summary << "\n";

    return 0;
}

const SkinBuilder::Layout* findLayout (const juce::String& name)
{
    for (const auto& layout : SkinBuilder::getLayouts())
        if (name == layout.name)
            return &layout;

    return nullptr;
}

int build (const juce::StringArray& args)
{
    auto file = [] (const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); };

    if (args.size() != 3 && ! (args.size() == 5 && args[3] == "--scale"))
        return usage();

    const auto* layout = findLayout (args[0]);

    if (layout == nullptr)
        return fail ("no layout \"" + args[0] + "\" (see: list)");

    SkinBuilder::Scale scale;

    if (args.size() == 5)
    {
        scale.factor = args[4].getFloatValue();

        if (! (scale.factor >= 0.25f && scale.factor <= 8.0f))
            return fail ("the scale must lie between 0.25 and 8");
    }

    const auto keyFile = file (args[1]);
    const auto privateKey = keyFile.loadFileAsString().trim();

    if (privateKey.isEmpty())
        return fail ("no private key in " + keyFile.getFullPathName());

    SkinBuilder::SkinPackage package;
    juce::String error;

    if (! layout->build (package, scale, error))
        return fail (juce::String (layout->name) + ": " + error);

    if (! package.write (file (args[2]), privateKey, error))
        return fail (error);

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.size() == 1 && args[0] == "list")
        return listLayouts();

    // Fonts and images need JUCE's singletons, not a display.
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = build (args);
    SkinBuilder::Art::releaseFonts();
    return result;
}
