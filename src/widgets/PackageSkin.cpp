#include "widgets/PackageSkin.h"
#include "parameters/SharedIdentifiers.h"
#include "parameters/BoundedXml.h"
#include "widgets/JpegDecode.h"
#include "widgets/PngCheck.h"
#include "widgets/PngDecode.h"
#include "widgets/SkinElementTypes.h"
#include "widgets/SkinLimits.h"
#include "content/PackageFile.h"

#include <atomic>
#include <cstring>
#include <thread>

#if defined(__linux__)
 #include <sched.h>
#endif

namespace
{
// Value trees have no text nodes: text between elements is dropped before conversion.
void removeTextElements (juce::XmlElement& element)
{
    element.deleteAllTextElements();

    for (auto* child : element.getChildIterator())
        removeTextElements (*child);
}

bool isDescriptor (const juce::String& name)
{
    return name == PackageFile::descriptorEntryName;
}

juce::uint32 bigEndian32 (const juce::uint8* p) { return juce::ByteOrder::bigEndianInt (p); }
int bigEndian16 (const juce::uint8* p) { return (p[0] << 8) | p[1]; }
int littleEndian16 (const juce::uint8* p) { return p[0] | (p[1] << 8); }

bool readPngSize (const juce::uint8* d, size_t size, int& w, int& h)
{
    static const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

    // Signature, then the first chunk, which must be IHDR: length, type, width, height.
    if (size < 24 || std::memcmp (d, signature, 8) != 0 || std::memcmp (d + 12, "IHDR", 4) != 0)
        return false;

    const auto width = bigEndian32 (d + 16), height = bigEndian32 (d + 20);

    if (width > 0x7fffffffu || height > 0x7fffffffu)
        return false;

    w = (int) width;
    h = (int) height;
    return true;
}

bool readJpegSize (const juce::uint8* d, size_t size, int& w, int& h)
{
    if (size < 4 || d[0] != 0xff || d[1] != 0xd8)
        return false;

    size_t pos = 2;

    while (pos + 1 < size)
    {
        if (d[pos] != 0xff)
        {
            ++pos;
            continue;
        }

        const int marker = d[pos + 1];
        pos += 2;

        // Markers without a length: fill bytes, start of image, restarts, TEM.
        if (marker == 0xff)
        {
            --pos;
            continue;
        }

        if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue;

        // End of image or start of scan before any frame header: no size to read.
        if (marker == 0xd9 || marker == 0xda || pos + 2 > size)
            return false;

        const int length = bigEndian16 (d + pos);

        const bool isFrameHeader = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;

        if (isFrameHeader)
        {
            if (length < 7 || pos + 7 > size)
                return false;

            h = bigEndian16 (d + pos + 3);
            w = bigEndian16 (d + pos + 5);
            return true;
        }

        if (length < 2)
            return false;

        pos += (size_t) length;
    }

    return false;
}

bool readGifSize (const juce::uint8* d, size_t size, int& w, int& h)
{
    if (size < 13 || (std::memcmp (d, "GIF87a", 6) != 0 && std::memcmp (d, "GIF89a", 6) != 0))
        return false;

    // The decoder sizes its image by the first image descriptor, not the logical screen.
    const int flags = d[10];
    size_t pos = 13;

    if ((flags & 0x80) != 0)
        pos += 3 * (size_t) (2 << (flags & 7));

    while (pos < size)
    {
        const auto block = d[pos++];

        if (block == ';')
            return false;

        if (block == '!')
        {
            ++pos;   // extension label

            while (pos < size && d[pos] != 0)
                pos += (size_t) d[pos] + 1;

            ++pos;
            continue;
        }

        if (block != ',')
            continue;

        if (pos + 9 > size)
            return false;

        w = littleEndian16 (d + pos + 4);
        h = littleEndian16 (d + pos + 6);
        return true;
    }

    return false;
}

} // namespace

bool PackageSkin::readImageHeaderSize (const void* data, size_t size, int& width, int& height)
{
    const auto* d = static_cast<const juce::uint8*> (data);

    if (d == nullptr)
        return false;

    return readPngSize (d, size, width, height) || readJpegSize (d, size, width, height) || readGifSize (d, size, width, height);
}

PackageSkin::PackageSkin (const juce::File& file, ParameterManager* manager)
    : Skin (manager), packageFile (file)
{
}

PackageSkin::~PackageSkin()
{
    package.reset();
    images.clear();
}

PackageFile& PackageSkin::getPackage()
{
    // Opened once: a package that fails to open or verify stays an empty package.
    if (package == nullptr)
        package = std::make_unique<PackageFile> (packageFile);

    return *package;
}

juce::ZipFile* PackageSkin::getArchive()
{
    return getPackage().getContent();
}

const juce::ZipFile::ZipEntry* PackageSkin::findExactEntry (const juce::String& entryName)
{
    auto* archive = getArchive();

    if (archive == nullptr || isDescriptor (entryName))
        return nullptr;

    for (int i = 0; i < archive->getNumEntries(); ++i)
        if (const auto* entry = archive->getEntry (i); entry != nullptr && entry->filename == entryName)
            return entry;

    return nullptr;
}

bool PackageSkin::readExactEntry (const juce::String& entryName, juce::int64 limit, juce::MemoryBlock& destination)
{
    const auto* entry = findExactEntry (entryName);

    // The declared size is checked before anything is read.
    if (entry == nullptr || entry->uncompressedSize < 0 || entry->uncompressedSize > limit)
        return false;

    auto stream = getPackage().createStreamForEntry (entryName);

    if (stream == nullptr)
        return false;

    juce::MemoryBlock data;
    juce::MemoryOutputStream out (data, false);
    const auto copied = out.writeFromInputStream (*stream, limit + 1);
    out.flush();

    if (copied > limit)
        return false;

    destination = std::move (data);
    return true;
}

bool PackageSkin::hasEntry (const juce::String& entryName)
{
    auto* archive = getArchive();

    if (archive == nullptr)
        return false;

    for (int i = 0; i < archive->getNumEntries(); ++i)
        if (const auto* entry = archive->getEntry (i); entry != nullptr && ! isDescriptor (entry->filename)
                                                        && entry->filename.equalsIgnoreCase (entryName))
            return true;

    return false;
}

juce::String PackageSkin::readEntryAsString (const juce::String& entryName)
{
    juce::MemoryBlock data;

    if (! readExactEntry (entryName, SkinLimits::maxEntryBytes, data))
        return {};

    return BoundedXml::decodeText (data.getData(), data.getSize());
}

void PackageSkin::readEntry (const juce::String& entryName, juce::MemoryBlock& destination)
{
    if (isDescriptor (entryName))
        return;

    juce::MemoryBlock data;

    if (! getPackage().readEntryData (entryName, data))
        return;

    if (destination.isEmpty())
        destination = std::move (data);
    else
        destination.append (data.getData(), data.getSize());
}

juce::ValueTree PackageSkin::loadDescriptionTree (const juce::String& descriptionName)
{
    auto* archive = getArchive();

    if (archive == nullptr)
        return {};

    juce::StringArray names;

    for (int i = 0; i < archive->getNumEntries(); ++i)
        if (const auto* entry = archive->getEntry (i); entry != nullptr && ! isDescriptor (entry->filename)
                                                        && entry->filename.matchesWildcard (SharedIdentifiers::guiWildcard(), true))
            names.add (entry->filename);

    if (names.isEmpty())
        return {};

    const auto chosen = descriptionName.isEmpty() ? names[0] : (names.contains (descriptionName, false) ? descriptionName : juce::String());

    if (chosen.isEmpty())
        return {};

    const auto* entry = findExactEntry (chosen);

    if (entry != nullptr && entry->uncompressedSize > SkinLimits::maxDescriptionBytes)
    {
        setErrorText (descriptionTooLargeText);
        return {};
    }

    juce::MemoryBlock data;

    if (! readExactEntry (chosen, SkinLimits::maxDescriptionBytes, data))
        return {};

    const auto text = BoundedXml::decodeText (data.getData(), data.getSize());

    if (! isWithinDescriptionLimits (text))
    {
        setErrorText (descriptionTooLargeText);
        return {};
    }

    const auto root = BoundedXml::parse (text, SkinLimits::maxDescriptionBytes);

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (SkinElementTypes::PluginEditor.toString()))
        return {};

    removeTextElements (*root);
    setLoadedDescriptionName (chosen);
    return juce::ValueTree::fromXml (*root);
}

bool PackageSkin::mayDecode (const juce::MemoryBlock& data, juce::int64 pixelsSoFar, juce::int64& pixels)
{
    int width = 0, height = 0;

    // Dimensions from the header, checked before the decoder allocates anything.
    if (! readImageHeaderSize (data.getData(), data.getSize(), width, height)
        || width < 1 || height < 1
        || width > SkinLimits::maxImageSide || height > SkinLimits::maxImageSide
        || (juce::int64) width * height > SkinLimits::maxImagePixels
        || pixelsSoFar + (juce::int64) width * height > SkinLimits::maxTotalImagePixels)
        return false;

    pixels = (juce::int64) width * height;
    return true;
}

juce::Image PackageSkin::decode (const juce::MemoryBlock& data)
{
    // Only PNGs checked whole are decoded, ours straight into the image, and the common kind
    // only when first drawn: views and parts never shown cost no pixels.
    if (PngCheck::isTakenAsPng (data.getData(), data.getSize()))
        return PngDecode::decodeOnFirstUse (data.getData(), data.getSize());

    // The JPEG decoder carries on after fatal errors; ours stops cleanly.
    if (JpegDecode::isJpeg (data.getData(), data.getSize()))
        return JpegDecode::decode (data.getData(), data.getSize());

    // JUCE's GIF decoder reads outside its tables on crafted input, and no check short of
    // decoding covers its compressed stream: skins hold PNG and JPEG images only.
    if (data.getSize() >= 3 && std::memcmp (data.getData(), "GIF", 3) == 0)
        return {};

    juce::MemoryInputStream in (data, false);

    if (auto* format = juce::ImageFileFormat::findImageFormatForStream (in))
        return format->decodeImage (in);

    return {};
}

bool PackageSkin::readImageData (const juce::String& entryName, juce::MemoryBlock& data)
{
    // Straight into the block: the package's limit on an entry is the skin's.
    static_assert (PackageFile::maxEntryBytes == SkinLimits::maxEntryBytes, "one limit for image entries");
    return getPackage().readEntryData (entryName, data);
}

void PackageSkin::storeImage (const juce::String& entryName, const juce::Image& image)
{
    ++numImageReads;

    if (image.isValid())
        imagePixelsDecoded += (juce::int64) image.getWidth() * image.getHeight();

    images.set (entryName, image);
}

juce::Image PackageSkin::getImage (const juce::String& entryName)
{
    if (images.contains (entryName))
        return images[entryName];

    juce::MemoryBlock data;

    if (! readImageData (entryName, data))
        return {};

    juce::Image image;
    juce::int64 pixels = 0;

    if (mayDecode (data, imagePixelsDecoded, pixels))
        image = decode (data);

    PngCheck::releaseScratch();
    storeImage (entryName, image);
    return image;
}

//==============================================================================
struct PackageSkin::PendingImage
{
    juce::String name;
    juce::MemoryBlock data;
    bool planned = false;           // decoded by the pool
    std::atomic<bool> finished { false };
    juce::Image image;

    explicit PendingImage (const juce::String& n) : name (n) {}
    PendingImage (PendingImage&& other) noexcept
        : name (std::move (other.name)), data (std::move (other.data)), planned (other.planned),
          finished (other.finished.load()), image (std::move (other.image)) {}
};

namespace
{
// Cores this process may run on: more decoding threads than that only take turns (and each
// touches its own scratch).
int usableCores()
{
#if defined(__linux__)
    cpu_set_t set;

    if (sched_getaffinity (0, sizeof (set), &set) == 0)
        return juce::jmax (1, CPU_COUNT (&set));
#endif
    return juce::jmax (1, (int) std::thread::hardware_concurrency());
}

// Encoded bytes held at once by a preload; a skin of many large entries is taken in parts.
constexpr size_t preloadBatchBytes = 64 * 1024 * 1024;
} // namespace

bool PackageSkin::preloadImages (const juce::StringArray& entryNames, const std::function<bool()>& shouldStop, int maxThreads)
{
    auto stopping = [&shouldStop] { return shouldStop != nullptr && shouldStop(); };

    std::vector<PendingImage> batch;
    size_t batchBytes = 0;
    juce::StringArray queued;

    for (const auto& name : entryNames)
    {
        if (stopping())
            return false;

        if (images.contains (name) || queued.contains (name))
            continue;

        juce::MemoryBlock data;

        // A name without an entry stays uncached, as getImage leaves it.
        if (! readImageData (name, data))
            continue;

        queued.add (name);
        batchBytes += data.getSize();
        batch.emplace_back (name);
        batch.back().data = std::move (data);

        if (batchBytes >= preloadBatchBytes)
        {
            if (! preloadBatch (batch, shouldStop, maxThreads))
                return false;

            batch.clear();
            batchBytes = 0;
        }
    }

    return batch.empty() || preloadBatch (batch, shouldStop, maxThreads);
}

bool PackageSkin::preloadBatch (std::vector<PendingImage>& batch, const std::function<bool()>& shouldStop, int maxThreads)
{
    // Plan which images the pool decodes: those that pass the limits if every earlier one
    // decodes at its header's size. The store below checks again in order.
    juce::int64 planned = imagePixelsDecoded, pixels = 0;
    std::vector<PendingImage*> jobs;

    for (auto& pending : batch)
    {
        if (mayDecode (pending.data, planned, pixels))
        {
            pending.planned = true;
            planned += pixels;
            jobs.push_back (&pending);
        }
        else
            pending.finished = true;
    }

    std::atomic<size_t> next { 0 };
    std::atomic<bool> cancelled { false };

    auto work = [&]
    {
        for (;;)
        {
            if (cancelled.load())
                return;

            const auto index = next.fetch_add (1);

            if (index >= jobs.size())
                return;

            jobs[index]->image = decode (jobs[index]->data);
            jobs[index]->finished.store (true);
        }
    };

    std::vector<std::thread> helpers;
    const auto numHelpers = (size_t) juce::jlimit (0, 3, juce::jmin (maxThreads, usableCores()) - 1);

    for (size_t i = 0; i < juce::jmin (numHelpers, jobs.size() > 0 ? jobs.size() - 1 : 0); ++i)
    {
        try
        {
            helpers.emplace_back (work);
        }
        catch (...)
        {
            break;   // fewer threads, same results
        }
    }

    // The calling thread decodes as well, asking between images whether to stop.
    for (;;)
    {
        if (shouldStop != nullptr && shouldStop())
        {
            cancelled = true;
            break;
        }

        const auto index = next.fetch_add (1);

        if (index >= jobs.size())
            break;

        jobs[index]->image = decode (jobs[index]->data);
        jobs[index]->finished.store (true);
    }

    for (auto& helper : helpers)
        helper.join();

    // The helpers' scratch went with them.
    PngCheck::releaseScratch();

    // In order, as getImage would have taken them; a stop keeps the finished front.
    for (auto& pending : batch)
    {
        if (! pending.finished.load())
            return false;

        juce::Image image;

        if (mayDecode (pending.data, imagePixelsDecoded, pixels))
        {
            if (pending.planned)
                image = pending.image;
            else if (cancelled.load())
                return false;
            else
                image = decode (pending.data);   // room left by an earlier failure
        }

        storeImage (pending.name, image);
        pending.image = {};
    }

    return ! cancelled.load();
}
