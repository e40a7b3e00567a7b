#pragma once

#include <functional>

/** Ends the process in order when its X display goes away (the server
    ended: a logout, a crash). Xlib's own answer is exit(1) on the thread
    that saw the broken connection, and on every other thread with an X
    connection at the same time: concurrent exits crash, and nothing is
    stored first.

    Here the first thread to see a lost connection, of the toolkit's or one
    of the program's own (x11::openDisplay), writes one line to stderr,
    calls beforeExit and ends the process with status 0 (1 when beforeExit
    has not returned after exitTimeoutMs). Every other thread that sees a
    loss waits for that end. No X call is made on a lost connection.

    The losing thread may be any, including the message thread; beforeExit
    must not wait for the message thread or use X. */
class DisplayLoss
{
public:
    /** Installs Xlib's process-wide handlers: this one, and one that
        ignores failed requests (a window gone in the meantime), as the
        toolkit's does. The toolkit puts its own in place when it opens its
        display as a stand-alone program: call this after that, or open the
        toolkit's display so that it puts in none. Message thread; a later
        call replaces beforeExit. */
    static void install (std::function<void()> beforeExit);

    static constexpr int exitTimeoutMs = 10000;
};
