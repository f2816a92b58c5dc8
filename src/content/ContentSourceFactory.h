#pragma once

#include "content/ContentSource.h"

// The drum machine's sources per preset type: a "User" folder source and a
// "Factory" package source. Types 0 to 10 (0 scenes, 1 kits, 2 master bus,
// 3 patterns, 4 to 10 one instrument each).
namespace ContentSourceFactory
{
constexpr int numPresetTypes = 11;

// "Scene Presets", "Drum Kit Presets", ..., "Sequencer Patterns", "Bass Drum Presets", ...
juce::String getPresetTypeName (int type);

// ".bv2scn", ".bv2dmk", ".bv2msb", ".bv2seq", ".bv2bd" ... ".bv2cy"; empty for other types.
juce::String getItemExtension (int type);

// The factory package's file name: type name + ".k48pkg".
juce::String getPackageFileName (int type);

// The user's folder source of the type (patterns need the pattern host).
std::unique_ptr<ContentSource> createUserSource (ContentHost* owner, PatternHost* patterns, int type, const juce::File& folder);

// The factory source over factoryFolder / getPackageFileName (type), scanned; null when that file does not exist.
std::unique_ptr<ContentSource> createFactorySource (ContentHost* owner, PatternHost* patterns, int type, const juce::File& factoryFolder);

// The packages this build signed, for builds that run from their build folder.
juce::File getBuildFactoryFolder();

// True for a program or plug-in that runs from the build folder that made it (a developer's
// run, the tests), false for a copy installed elsewhere or a build told to behave as installed.
bool runsFromBuildTree();

// True when this program runs from its build tree and the installed content in the folder
// (packages in it or in its subfolders one level down) was made by another build: it holds
// packages and none of them carries the signature of the package key in use, so none could
// be read. Such a build then uses the content it made itself; an installed copy keeps its
// installation whatever it holds.
bool isInstalledByAnotherBuild (const juce::File& installedFolder);
} // namespace ContentSourceFactory
