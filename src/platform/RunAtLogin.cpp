#include "platform/RunAtLogin.h"
#include "platform/AppDataFolder.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::String errorText (int error)
    {
        char buffer[256] {};
        return juce::String::fromUTF8 (::strerror_r (error, buffer, sizeof (buffer)));
    }

    bool isTrue (juce::StringRef value)
    {
        return value == juce::StringRef ("true");
    }

    /** Whether the [Desktop Entry] group has Hidden=true; blanks around "="
        are not significant, keys and values are case-sensitive. */
    bool isHidden (const juce::String& entryText)
    {
        bool inMainGroup = false;

        for (auto& rawLine : juce::StringArray::fromLines (entryText))
        {
            const auto line = rawLine.trim();

            if (line.startsWithChar ('['))
            {
                inMainGroup = line == "[Desktop Entry]";
                continue;
            }

            if (! inMainGroup || line.startsWithChar ('#') || ! line.containsChar ('='))
                continue;

            if (line.upToFirstOccurrenceOf ("=", false, false).trimEnd() == "Hidden"
                 && isTrue (line.fromFirstOccurrenceOf ("=", false, false).trimStart()))
                return true;
        }

        return false;
    }

    /** Writes the whole text to a temporary file beside the target, then
        renames it over the target. */
    bool writeAtomically (const juce::File& target, const juce::String& text)
    {
        if (auto made = target.getParentDirectory().createDirectory(); made.failed())
        {
            juce::Logger::writeToLog ("Run at login: cannot create " + target.getParentDirectory().getFullPathName()
                                        + ": " + made.getErrorMessage());
            return false;
        }

        auto temp = target.getSiblingFile ("." + target.getFileName() + ".XXXXXX").getFullPathName().toStdString();
        const int fd = ::mkstemp (temp.data());

        if (fd < 0)
        {
            juce::Logger::writeToLog ("Run at login: cannot write " + target.getFullPathName() + ": " + errorText (errno));
            return false;
        }

        const std::string bytes = text.toStdString();
        const char* p = bytes.data();
        size_t left = bytes.size();
        int error = 0;

        while (left > 0 && error == 0)
        {
            const auto written = ::write (fd, p, left);
            if (written < 0)
            {
                if (errno != EINTR)
                    error = errno;
                continue;
            }
            p += written;
            left -= (size_t) written;
        }

        if (error == 0 && ::fchmod (fd, 0644) != 0)   // mkstemp makes 0600; entries are normally 0644
            error = errno;
        if (error == 0 && ::fsync (fd) != 0)
            error = errno;
        if (::close (fd) != 0 && error == 0)
            error = errno;
        if (error == 0 && ::rename (temp.c_str(), target.getFullPathName().toRawUTF8()) != 0)
            error = errno;

        if (error != 0)
        {
            ::unlink (temp.c_str());
            juce::Logger::writeToLog ("Run at login: cannot write " + target.getFullPathName() + ": " + errorText (error));
            return false;
        }

        return true;
    }
}

juce::File getRunningExecutable (const char* selfLink)
{
    // JUCE puts the name the program was started with under the current
    // folder: "qor" found on PATH and started from $HOME becomes $HOME/qor.
    std::string link (4096, '\0');
    const auto n = ::readlink (selfLink, link.data(), link.size());
    if (n <= 0 || (size_t) n >= link.size())
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    // A path that is not UTF-8 cannot be written into the entry anyway.
    link.resize ((size_t) n);
    if (! juce::CharPointer_UTF8::isValidString (link.c_str(), (int) link.size()))
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    // The kernel marks a file removed or replaced since the start.
    const std::string removed = " (deleted)";
    if (link.size() > removed.size() && link.compare (link.size() - removed.size(), removed.size(), removed) == 0)
    {
        link.resize (link.size() - removed.size());
        if (::access (link.c_str(), X_OK) != 0)
            return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    }

    return juce::File (juce::String::fromUTF8 (link.c_str(), (int) link.size()));
}

juce::File getRunAtLoginEntryFile()
{
    return getConfigHome().getChildFile ("autostart").getChildFile ("qor.desktop");
}

bool isRunAtLogin()
{
    const auto entry = getRunAtLoginEntryFile();
    return entry.existsAsFile() && ! isHidden (entry.loadFileAsString());
}

bool setRunAtLogin (bool enable, const juce::File& executable)
{
    const auto entry = getRunAtLoginEntryFile();

    if (enable)
        return writeAtomically (entry, makeRunAtLoginEntry (executable));

    if (! isRunAtLogin())
        return true;

    if (::unlink (entry.getFullPathName().toRawUTF8()) != 0 && errno != ENOENT)
    {
        juce::Logger::writeToLog ("Run at login: cannot remove " + entry.getFullPathName() + ": " + errorText (errno));
        return false;
    }

    return true;
}

juce::String makeRunAtLoginEntry (const juce::File& executable)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=qor\n"
           "Exec=" + quoteExecArgument (executable.getFullPathName()) + "\n"
           "Icon=qor\n"
           "Terminal=false\n";
}

juce::String quoteExecArgument (const juce::String& argument)
{
    // The reserved characters of the Exec key: an argument holding one of
    // them must be quoted.
    static const juce::String reserved (" \t\n\"'\\><~|&;$*?#()`");

    const bool quote = argument.isEmpty() || argument.containsAnyOf (reserved);

    // First the quoting rule (inside quotes, " ` $ \ take a backslash) and the
    // field-code escape of "%"...
    juce::String quoted;
    for (auto c : argument)
    {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            quoted << '\\';
        if (c == '%')
            quoted << '%';
        quoted << c;
    }

    if (quote)
        quoted = "\"" + quoted + "\"";

    // ...then the string-value escapes, which a reader undoes first.
    juce::String value;
    for (auto c : quoted)
    {
        switch (c)
        {
            case '\\':  value << "\\\\"; break;
            case '\n':  value << "\\n";  break;
            case '\t':  value << "\\t";  break;
            case '\r':  value << "\\r";  break;
            default:    value << c;      break;
        }
    }

    return value;
}
