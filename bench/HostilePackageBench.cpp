// Hostile package benchmark: what a refused package costs to open.
//
// Measured: opening a 255 KB package whose signature is no signature of ours (its content
// inflates to 256 MiB), and a skin signed with a trusted key whose inner archive lists 2,000
// images over one 64 MiB deflated block. Goal: each is refused in under 50 ms and never
// inflates its content (before: about 1 s and 272 MB, and 114 s).
#include <benchmark/benchmark.h>

#include "content/PackageFile.h"
#include "content/PackageSignature.h"
#include "content/PackageTestKeys.h"
#include "support/RawZip.h"

namespace
{
juce::MemoryBlock zeroBlock (size_t size)
{
    juce::MemoryBlock block;
    block.setSize (size, true);
    return block;
}

// The packages, written once for the whole run and removed at exit.
struct HostilePackages
{
    HostilePackages()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("brumvelt-hostile-package-bench", {}, false);
        folder.createDirectory();

        // An outer archive whose content entry is deflated: 256 MiB of zeros in about 255 KB.
        const juce::String noSignature ("0123456789abcdef");
        const auto unsignedOuter = raw_zip::build ({ { "hash", juce::MemoryBlock (noSignature.toRawUTF8(), noSignature.getNumBytesAsUTF8()), false },
                                                     { "content", zeroBlock ((size_t) 256 << 20) } });
        unsignedPackage = folder.getChildFile ("unsigned.k48skin");
        unsignedPackage.replaceWithData (unsignedOuter.getData(), unsignedOuter.getSize());

        std::vector<raw_zip::Alias> aliases;
        for (int i = 0; i < 2000; ++i)
            aliases.push_back ({ "frame" + std::to_string (i) + ".png", 0 });

        const auto inner = raw_zip::build ({ { "block.png", zeroBlock ((size_t) 64 << 20) } }, aliases);
        const auto signature = PackageSignature::sign (inner.getData(), inner.getSize(), content_test::testKeys().privateKey);
        const auto signedOuter = raw_zip::build ({ { "hash", juce::MemoryBlock (signature.toRawUTF8(), signature.getNumBytesAsUTF8()), false },
                                                   { "content", inner, false } });
        overlappingSkin = folder.getChildFile ("overlapping.k48skin");
        overlappingSkin.replaceWithData (signedOuter.getData(), signedOuter.getSize());
    }

    ~HostilePackages() { folder.deleteRecursively(); }

    juce::File folder, unsignedPackage, overlappingSkin;
};

HostilePackages& packages()
{
    static HostilePackages p;
    return p;
}

void BM_HostilePackageUnsigned (benchmark::State& state)
{
    const auto& file = packages().unsignedPackage;

    for (auto _ : state)
    {
        PackageFile package (file, content_test::testKeys().publicKey);
        if (package.isValid())
            state.SkipWithError ("an unsigned package opened");
    }

    state.counters["file KB"] = (double) file.getSize() / 1024.0;
}
BENCHMARK (BM_HostilePackageUnsigned)->Unit (benchmark::kMillisecond);

void BM_HostilePackageOverlappingSkin (benchmark::State& state)
{
    const auto& file = packages().overlappingSkin;

    for (auto _ : state)
    {
        PackageFile package (file, content_test::testKeys().publicKey);
        if (package.isValid())
            state.SkipWithError ("a skin of overlapping entries opened");
    }

    state.counters["file KB"] = (double) file.getSize() / 1024.0;
}
BENCHMARK (BM_HostilePackageOverlappingSkin)->Unit (benchmark::kMillisecond);
} // namespace
