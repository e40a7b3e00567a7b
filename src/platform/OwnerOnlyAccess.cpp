/*
 * Takes away the group and other bits of a file the effective user owns, keeping the owner and
 * special bits; only a failed chmod returns false.
 */
#include "platform/OwnerOnlyAccess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool removeGroupAndOtherAccess (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat st {};

    if (::stat (path.toRawUTF8(), &st) != 0 || st.st_uid != ::geteuid())
        return true;

    const auto mode = (unsigned int) (st.st_mode & 07777);
    // Masking 077 leaves the owner and special bits alone: 0755 gives 0700 and 01777 gives 01700.
    const auto tightened = mode & ~077u;
    if (tightened == mode)
        return true;

    if (::chmod (path.toRawUTF8(), (mode_t) tightened) != 0)
    {
        juce::Logger::writeToLog ("Cannot restrict the access to " + path + ": " + juce::String::fromUTF8 (std::strerror (errno)));
        return false;
    }

    juce::Logger::writeToLog ("Restricted the access to " + path + " to its owner" + juce::String::formatted (" from mode %o to %o", mode, tightened));
    return true;
}
