/*
 * Keeps a copy of the desktop's CLIPBOARD text for callers on any thread. createForDesktop opens
 * an X connection of its own; with one, an X11ClipboardReader starts a thread whose run loop reads
 * the clipboard (UTF8_STRING first, then Latin-1 STRING) and stores the result under lock for
 * latestText. The loop then sleeps until XFixes reports a new owner or, without XFixes, for
 * pollIntervalMs. Without a display, an EmptyClipboardReader answers empty text at once.
 * offersText bypasses the reading thread: desktopClipboardOffersText opens yet another connection,
 * asks the owner for TARGETS and looks for a text format among them.
 */
#include "platform/ClipboardReader.h"

#include <X11/Xatom.h>
#include "platform/X11Connection.h"
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>

namespace
{
    /** Asks the CLIPBOARD owner for its targets through a connection of its own. */
    bool desktopClipboardOffersText();

    /** Without a display the clipboard is empty, once and for good. */
    class EmptyClipboardReader  : public ClipboardReader
    {
    public:
        // Returns an empty string, not nullopt, so callers see a finished reading from the very
        // first call.
        std::optional<juce::String> latestText() override { return juce::String(); }
        bool offersText() override                        { return false; }
    };

    // Takes over the Display and closes it in the destructor. latest is the only state read from
    // other threads, guarded by lock; ownerChanged and the X objects are used by the reading
    // thread alone.
    class X11ClipboardReader  : public ClipboardReader,
                                private juce::Thread
    {
    public:
        explicit X11ClipboardReader (Display* d)
            : juce::Thread ("QOR_Clipboard"), display (d)
        {
            clipboardAtom = ::XInternAtom (display, "CLIPBOARD", False);
            utf8Atom      = ::XInternAtom (display, "UTF8_STRING", False);
            incrAtom      = ::XInternAtom (display, "INCR", False);
            // The property on the hidden window in which owners deliver the converted text;
            // convert deletes it before each request.
            propertyAtom  = ::XInternAtom (display, "QOR_CLIPBOARD_TEXT", False);
            // A 1x1 window that is never mapped: X needs a requestor window to receive
            // SelectionNotify and to hold the answer property.
            window = ::XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);

            // Told of every new owner (each copy takes the selection anew),
            // the reader asks the owner only then, not four times a second.
            // Chosen before the first reading, so no copy falls in between.
            int errorBase = 0;
            // Event mode needs both the extension and the wake pipe, since waitForNewOwner blocks
            // in poll with no timeout and only the pipe can interrupt it from the destructor. If
            // either is missing, fixesEventBase stays -1 and run polls instead.
            if (::XFixesQueryExtension (display, &fixesEventBase, &errorBase)
                 && ::pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) == 0)
            {
                ::XFixesSelectSelectionInput (display, DefaultRootWindow (display), clipboardAtom,
                                              XFixesSetSelectionOwnerNotifyMask
                                                | XFixesSelectionWindowDestroyNotifyMask
                                                | XFixesSelectionClientCloseNotifyMask);
                ::XFlush (display);
            }
            else
            {
                fixesEventBase = -1;
            }

            // Started last, after the atoms, the window and the event mask are set up, because run
            // uses them at once.
            startThread();
        }

        // Order matters: the exit flag first, then notify to cut short wait (pollIntervalMs) in
        // polling mode, then a byte on the pipe to wake the poll in waitForNewOwner. The pipe and
        // the display are closed after waiting up to 2000 ms for the thread.
        ~X11ClipboardReader() override
        {
            signalThreadShouldExit();
            notify();
            if (wakePipe[1] >= 0)
            {
                const char wake = 0;
                // The pipe is non-blocking, so a full pipe cannot stall the destructor; a failed
                // write is ignored because bytes already in the pipe wake poll just as well.
                [[maybe_unused]] const auto written = ::write (wakePipe[1], &wake, 1);
            }
            waitForThreadToExit (2000);
            for (int fd : wakePipe)
                if (fd >= 0)
                    ::close (fd);
            ::XDestroyWindow (display, window);
            ::XCloseDisplay (display);
        }

        // Makes no X call: it copies the last stored reading under the lock, so it returns at once
        // even while the thread waits up to answerTimeoutMs for an owner.
        std::optional<juce::String> latestText() override
        {
            const std::lock_guard<std::mutex> sl (lock);
            return latest;
        }

        // Not served by the reading thread: each call opens, asks and closes a connection of its
        // own.
        bool offersText() override          { return desktopClipboardOffersText(); }

    private:
        // The display belongs to this thread alone after construction.
        void run() override
        {
            while (! threadShouldExit())
            {
                // Cleared before reading, so a new-owner event that convert consumes during
                // readClipboard triggers another reading at once instead of a wait.
                ownerChanged = false;
                auto text = readClipboard();

                {
                    const std::lock_guard<std::mutex> sl (lock);
                    latest = std::move (text);
                }

                // In event mode the wait is skipped when ownerChanged is already set. For example,
                // if copy B's owner event arrives while copy A is being read, the loop reads again
                // immediately.
                if (fixesEventBase < 0)
                    wait (pollIntervalMs);
                else if (! ownerChanged)
                    waitForNewOwner();
            }
        }

        bool isNewOwnerEvent (const XEvent& event) const
        {
            // XFixes event numbers are assigned by the server: XFixesSelectionNotify is an offset
            // from the returned event base. All three selected kinds of notification arrive with
            // this one type.
            return fixesEventBase >= 0 && event.type == fixesEventBase + XFixesSelectionNotify;
        }

        /** Sleeps until the clipboard has a new owner (or none) or the
            reader is asked to stop. */
        void waitForNewOwner()
        {
            while (! threadShouldExit())
            {
                // Drains everything already queued first: poll sees only the socket, and events
                // Xlib has already read into its queue would otherwise leave poll waiting forever.
                while (::XPending (display) > 0)
                {
                    XEvent event;
                    ::XNextEvent (display, &event);
                    if (isNewOwnerEvent (event))
                        ownerChanged = true;
                }

                if (ownerChanged)
                    return;

                // Sleeps without a timeout on the X socket and the wake pipe. The pipe is never
                // read, so once the destructor has written to it, poll keeps returning and the
                // threadShouldExit check ends the loop.
                pollfd fds[] { { ConnectionNumber (display), POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };
                ::poll (fds, 2, -1);
            }
        }

        juce::String readClipboard()
        {
            // No owner means empty text, without sending a conversion request.
            if (::XGetSelectionOwner (display, clipboardAtom) == None)
                return {};

            // UTF8_STRING first. An owner that refuses it or does not answer in time gets a second
            // request for Latin-1 STRING, and an answer to neither reads as empty text.
            if (auto text = convert (utf8Atom))
                return *text;

            return convert (XA_STRING).value_or (juce::String());
        }

        /** Asks the owner for the text in one format and waits for its
            answer; nothing when it refuses or does not answer in time. */
        std::optional<juce::String> convert (Atom target)
        {
            ::XDeleteProperty (display, window, propertyAtom);
            ::XConvertSelection (display, clipboardAtom, target, propertyAtom, window, CurrentTime);
            ::XFlush (display);

            // Each conversion has its own answerTimeoutMs, so readClipboard can take up to twice
            // that when the UTF-8 request times out.
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + answerTimeoutMs;

            for (;;)
            {
                while (::XPending (display) > 0)
                {
                    XEvent event;
                    ::XNextEvent (display, &event);

                    // A copy made while this one is read is read next.
                    if (isNewOwnerEvent (event))
                        ownerChanged = true;

                    // Every other event, including a SelectionNotify that does not match, is
                    // consumed and dropped here.
                    if (event.type == SelectionNotify
                         && event.xselection.requestor == window
                         && event.xselection.selection == clipboardAtom
                         && event.xselection.target == target)   // not a late answer to an earlier ask
                    {
                        // Property None is the owner's refusal of this target.
                        if (event.xselection.property == None)
                            return std::nullopt;

                        return readProperty (target);
                    }
                }

                // The remaining time bounds each poll to 1..20 ms, so threadShouldExit is
                // rechecked at least every 20 ms. With 150 ms left it sleeps 20 ms; with 0.4 ms
                // left, (int) gives 0 and it sleeps 1 ms.
                const auto left = deadline - juce::Time::getMillisecondCounterHiRes();

                if (left <= 0 || threadShouldExit())
                    return std::nullopt;

                pollfd fd { ConnectionNumber (display), POLLIN, 0 };
                ::poll (&fd, 1, juce::jlimit (1, 20, (int) left));
            }
        }

        juce::String readProperty (Atom target)
        {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, bytesAfter = 0;
            unsigned char* data = nullptr;

            // One long more than allowed, to tell "exactly at the cap" from "over it".
            const long maxLongs = maxTextBytes / 4 + 1;

            // The length counts 32-bit units, so at most 65540 bytes come back. A 65536-byte text
            // passes whole; a 65537-byte one arrives with count 65537, over the cap; a longer one
            // leaves bytesAfter nonzero. With delete set to True, the server removes the property
            // once it has been read to its end.
            if (::XGetWindowProperty (display, window, propertyAtom, 0, maxLongs, True, AnyPropertyType,
                                      &type, &format, &count, &bytesAfter, &data) != Success)
                return {};

            juce::String text;

            // INCR announces a transfer in pieces, which only texts far over the cap need.
            const bool usable = data != nullptr && type != incrAtom && format == 8
                                 && bytesAfter == 0 && count <= (unsigned long) maxTextBytes;

            // Only 8-bit data read in one piece and within the cap is used; anything else leaves
            // text empty, which latestText reports as an empty clipboard.
            if (usable)
            {
                const auto* chars = reinterpret_cast<const char*> (data);

                if (target == utf8Atom)
                {
                    // Invalid UTF-8 from the owner leaves the text empty rather than converting
                    // damaged bytes.
                    if (juce::CharPointer_UTF8::isValidString (chars, (int) count))
                        text = juce::String::fromUTF8 (chars, (int) count);
                }
                else
                {
                    // STRING is Latin-1. Converted in a buffer: appending to a
                    // juce::String measures it each time, and a paste can be
                    // hundreds of kilobytes.
                    std::string utf8;
                    // Each Latin-1 byte becomes at most two UTF-8 bytes, so count * 2 is always
                    // enough and the string never reallocates.
                    utf8.reserve (count * 2);

                    for (unsigned long i = 0; i < count; ++i)
                    {
                        const auto b = (unsigned char) chars[i];
                        if (b == 0)
                            continue;   // a juce::String holds no NUL
                        if (b < 0x80)
                        {
                            utf8 += (char) b;
                        }
                        else
                        {
                            // Bytes 0x80..0xFF are code points of the same value, encoded in two
                            // bytes. For example, 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 =
                            // 0xA9.
                            utf8 += (char) (0xc0 | (b >> 6));
                            utf8 += (char) (0x80 | (b & 0x3f));
                        }
                    }

                    text = juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
                }
            }

            // Freed, and the property deleted, after every successful read, usable or not, so the
            // window carries no leftover text between readings.
            if (data != nullptr)
                ::XFree (data);

            ::XDeleteProperty (display, window, propertyAtom);
            return text;
        }

        Display* display;
        Window window = 0;
        Atom clipboardAtom = None, utf8Atom = None, incrAtom = None, propertyAtom = None;
        int fixesEventBase = -1;      // -1: no XFixes, the reader polls
        int wakePipe[2] { -1, -1 };   // written to stop the thread
        // Set whenever the thread consumes a new-owner event, in convert or in waitForNewOwner;
        // run clears it before each reading.
        bool ownerChanged = false;

        std::mutex lock;
        // nullopt until run stores its first reading; from then on always a string, empty for any
        // failure.
        std::optional<juce::String> latest;
    };
}

std::unique_ptr<ClipboardReader> ClipboardReader::createForDesktop()
{
    // Opened through x11::openDisplay, so losing this connection goes to the process-wide
    // display-loss handling; the reader takes the connection over.
    if (auto* display = x11::openDisplay())
        return std::make_unique<X11ClipboardReader> (display);

    return std::make_unique<EmptyClipboardReader>();
}

namespace
{
    bool desktopClipboardOffersText()
    {
        // A fresh connection for each call keeps this off the reading thread's display. The window
        // it creates is destroyed and the connection closed on every path.
        auto* display = x11::openDisplay();
        if (display == nullptr)
            return false;

        bool offersText = false;
        const Atom clipboardAtom = ::XInternAtom (display, "CLIPBOARD", False);

        if (::XGetSelectionOwner (display, clipboardAtom) != None)
        {
            const Atom targetsAtom = ::XInternAtom (display, "TARGETS", False);
            const Atom propertyAtom = ::XInternAtom (display, "QOR_CLIPBOARD_TARGETS", False);
            const Window window = ::XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);

            ::XConvertSelection (display, clipboardAtom, targetsAtom, propertyAtom, window, CurrentTime);
            ::XFlush (display);

            const auto deadline = juce::Time::getMillisecondCounterHiRes() + ClipboardReader::answerTimeoutMs;
            XEvent event;
            bool answered = false;

            // XCheckTypedWindowEvent takes only this window's SelectionNotify, without blocking.
            // Between checks, poll waits on the socket for at most 20 ms of the remaining
            // answerTimeoutMs.
            while (! (answered = ::XCheckTypedWindowEvent (display, window, SelectionNotify, &event)))
            {
                const auto left = deadline - juce::Time::getMillisecondCounterHiRes();
                if (left <= 0)
                    break;

                pollfd fd { ConnectionNumber (display), POLLIN, 0 };
                ::poll (&fd, 1, juce::jlimit (1, 20, (int) left));
            }

            if (answered && event.xselection.property != None)
            {
                Atom type = None;
                int format = 0;
                unsigned long count = 0, bytesAfter = 0;
                unsigned char* data = nullptr;

                // Reads up to 1024 atoms of the TARGETS list, accepting only type XA_ATOM.
                if (::XGetWindowProperty (display, window, propertyAtom, 0, 1024, True, XA_ATOM,
                                          &type, &format, &count, &bytesAfter, &data) == Success
                     && data != nullptr)
                {
                    if (type == XA_ATOM && format == 32)
                    {
                        const Atom textTargets[] { ::XInternAtom (display, "UTF8_STRING", False), XA_STRING,
                                                   ::XInternAtom (display, "TEXT", False),
                                                   ::XInternAtom (display, "text/plain", False),
                                                   ::XInternAtom (display, "text/plain;charset=utf-8", False) };
                        const auto* atoms = reinterpret_cast<const Atom*> (data);   // format 32 arrives as longs

                        // Stops at the first atom that matches any of the five text formats; an
                        // owner that lists only non-text formats gives false.
                        for (unsigned long i = 0; i < count && ! offersText; ++i)
                            for (auto t : textTargets)
                                offersText = offersText || atoms[i] == t;
                    }

                    ::XFree (data);
                }
            }

            ::XDestroyWindow (display, window);
        }

        ::XCloseDisplay (display);
        return offersText;
    }
}
