/*
 * Writes one line to stderr, looping over partial writes and retrying on EINTR; any other error
 * drops the rest silently.
 */
#include "platform/DebugOutput.h"

#include <cerrno>
#include <unistd.h>

void writeDebugOutput (const juce::String& text)
{
    std::string line = text.toStdString();
    line += '\n';

    const char* p = line.data();
    size_t left = line.size();

    while (left > 0)
    {
        const auto written = ::write (STDERR_FILENO, p, left);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return;   // nowhere else to report a failing stderr
        }
        p += written;
        left -= (size_t) written;
    }
}
