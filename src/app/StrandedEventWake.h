#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps JUCE's X event reader from leaving events behind.

    JUCE reads its X connection only when the connection's socket turns
    readable. A round trip made outside that reader (a repaint's blit, a
    pointer query on a timer) can pull newly arrived events into Xlib's own
    queue, where they wait for the next byte from the server: a click or key
    with no pointer movement after it, or the tray icon's first expose, was
    then never handled. At each display frame of the watched component this
    looks at that queue and, when events wait there, sends the component's
    window an event of its own, so that the reader wakes and takes them all.
    The frames run whether or not anything changes, so this adds no wake-up. */
class StrandedEventWake
{
public:
    explicit StrandedEventWake (juce::Component& watched);

    /** Events Xlib holds that JUCE's reader has not taken (0 without X). */
    static int eventsWaiting();

    /** How many times a waiting event made this wake the reader. */
    static int getWakeCount();

private:
    void frame();

    juce::Component& watched;
    juce::VBlankAttachment frames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StrandedEventWake)
};
