// JUCE's own connection to the X server is reached only through its X window
// system class, declared with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/StrandedEventWake.h"

#include <atomic>

namespace
{
    std::atomic<int> wakes { 0 };

    ::Display* juceDisplay()
    {
        auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
        return system != nullptr ? system->getDisplay() : nullptr;
    }
}

StrandedEventWake::StrandedEventWake (juce::Component& w)
    : watched (w),
      frames (&w, [this] { frame(); })
{
}

int StrandedEventWake::eventsWaiting()
{
    auto* display = juceDisplay();
    // QueuedAlready only counts what Xlib holds: no system call, no round trip.
    return display != nullptr ? ::XEventsQueued (display, QueuedAlready) : 0;
}

int StrandedEventWake::getWakeCount()   { return wakes; }

void StrandedEventWake::frame()
{
    auto* peer = watched.getPeer();
    if (peer == nullptr || eventsWaiting() == 0)
        return;

    auto* display = juceDisplay();

    // A client message of a type JUCE does not know is dropped by its reader;
    // coming back from the server it makes the socket readable.
    static const Atom wakeType = ::XInternAtom (display, "QOR_WAKE_EVENT_READER", False);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    event.xclient.message_type = wakeType;
    event.xclient.format = 32;
    ::XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    ::XFlush (display);
    ++wakes;
}
