#pragma once

#include <juce_core/juce_core.h>

/** Opening files with the desktop's own programs. Paths go to the opener as
    one argument of an argument list, never through a shell. */
namespace DesktopOpener
{
    /** Opens a file or folder with its default program (xdg-open). */
    bool open (const juce::File& file);

    /** Opens an http or https address in the default web browser (xdg-open,
        the address as one argument). Any other address is logged and not
        opened; false then, or when the opener could not start. */
    bool openUrl (const juce::URL& url);

    /** Shows the file selected in the file manager when one offers
        org.freedesktop.FileManager1, else opens its folder. Returns at once;
        the asking and the fallback happen on a thread of their own. */
    bool reveal (const juce::File& file);
}
