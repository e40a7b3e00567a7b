#pragma once

#include <juce_core/juce_core.h>

/** Start at login through the XDG autostart entry
    <config home>/autostart/qor.desktop. Message thread. */

/** The running program's own file, whatever name or folder it was started
    with (through PATH, from another folder), read from the link given. A
    file replaced while the program runs (an upgrade) reads as its path: the
    new program there is what the next login should start. */
juce::File getRunningExecutable (const char* selfLink = "/proc/self/exe");

/** True while the entry exists and is not marked Hidden=true. */
bool isRunAtLogin();

/** Enabling writes the entry for the executable (through a temporary file
    and a rename, so a reader never sees half an entry); disabling removes it
    when isRunAtLogin is true and otherwise changes nothing. False, with one
    log line, when the entry could not be written or removed. */
bool setRunAtLogin (bool enable, const juce::File& executable = getRunningExecutable());

/** The autostart entry's file. */
juce::File getRunAtLoginEntryFile();

/** The entry's full text for an executable. */
juce::String makeRunAtLoginEntry (const juce::File& executable);

/** One argument as it is written in an Exec= value: quoted when it holds a
    reserved character, with the quoting escapes, "%%" for "%" and the
    string-value escapes of the Desktop Entry format applied. */
juce::String quoteExecArgument (const juce::String& argument);
