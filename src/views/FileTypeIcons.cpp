/*
 * Hands out file-type pictures from a zip that is compiled into the program, as one process-wide
 * instance created on first use under its own lock. The first getIcon or getNames call parses
 * every archive entry into two parallel arrays, a name list and a picture list, under the
 * instance's lock. Lookups turn an extension into an entry name and return a fresh copy, so
 * callers own what they get and never touch the cached pictures.
 */
#include "views/FileTypeIcons.h"
#include "records/DownloadRowText.h"

#include <QorResources.h>

namespace
{
    // Guards only the creation and deletion of the instance; lookups on an existing instance take
    // the instance's own lock instead.
    juce::CriticalSection instanceLock;
    std::unique_ptr<FileTypeIcons> instance;
}

FileTypeIcons& FileTypeIcons::getInstance()
{
    const juce::ScopedLock sl (instanceLock);
    if (instance == nullptr)
        instance.reset (new FileTypeIcons());
    return *instance;
}

void FileTypeIcons::deleteInstance()
{
    const juce::ScopedLock sl (instanceLock);
    instance.reset();
}

void FileTypeIcons::load()
{
    // Marked first, so a failed or partial parse is not retried on later calls.
    loaded = true;
    juce::MemoryInputStream data (QorResources::filetypes_zip, (size_t) QorResources::filetypes_zipSize, false);
    juce::ZipFile zip (data);

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));
        // A skipped entry goes into neither array, so index i of names always matches index i of
        // icons.
        if (stream == nullptr)
            continue;

        juce::MemoryBlock block;
        stream->readIntoMemoryBlock (block);
        names.add (zip.getEntry (i)->filename);
        // A null result from the parse is still added, keeping both arrays aligned, and getIcon
        // treats that slot as missing.
        icons.add (juce::Drawable::createFromImageData (block.getData(), block.getSize()).release());
    }
}

std::unique_ptr<juce::Drawable> FileTypeIcons::getIcon (const juce::String& extension)
{
    const juce::ScopedLock sl (lock);
    if (! loaded)
        load();

    // For example "zip" looks for "zip.svg"; a miss gives -1, and JUCE's OwnedArray returns null
    // for out-of-range indexes, so the fallback below is taken.
    const int index = names.indexOf (extension + ".svg");
    if (auto* icon = icons[index])
        return icon->createCopy();

    // Parsed anew on each fallback, so this too is a copy that belongs to the caller.
    return juce::Drawable::createFromImageData (QorResources::unknown_svg, (size_t) QorResources::unknown_svgSize);
}

std::unique_ptr<juce::Drawable> FileTypeIcons::getIconForFile (const juce::String& path)
{
    return getIcon (DownloadRowText::extension (path));
}

juce::StringArray FileTypeIcons::getNames()
{
    const juce::ScopedLock sl (lock);
    if (! loaded)
        load();
    return names;
}
