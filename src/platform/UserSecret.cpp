/*
 * Finds or makes the per-user stored-secret key and returns it as keyBytes * 2 hex digits. obtain
 * tries the desktop's Secret Service through a SecretServiceSession, whose Watchdog cancels
 * libsecret calls that run too long. When no service answers, the key comes from a key file of raw
 * random bytes instead. A key file that already exists wins over a new key in the service. When
 * the service cannot store a new key, the key file is made instead. A file is written under a
 * temporary name and linked into place, so two starts at once end up with the same key.
 */
#include "platform/UserSecret.h"

#include <libsecret/secret.h>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace
{
    void log (const juce::String& message)
    {
        juce::Logger::writeToLog ("Stored-secret key: " + message);
    }

    // Logs the message and returns it as the Result's error; ok, key and source keep their
    // defaults.
    UserSecret::Result failure (const juce::String& message)
    {
        log (message);
        UserSecret::Result r;
        r.error = message;
        return r;
    }

    // Does not log: each caller logs which source it used.
    UserSecret::Result success (const juce::String& key, UserSecret::Source source)
    {
        UserSecret::Result r;
        r.ok = true;
        r.key = key;
        r.source = source;
        return r;
    }

    // Reads errno as it is now, so it must come before any other call that may change errno;
    // createKeyFile takes it before close for that reason.
    juce::String errnoText()
    {
        return juce::String::fromUTF8 (std::strerror (errno));
    }

    // Accepts only exactly keyBytes * 2 lowercase hex digits, the form toHexString with no
    // separator produces. With keyBytes of 4, "deadbeef" passes and "DEADBEEF" or "deadbee" do
    // not.
    bool isKeyText (const std::string& text)
    {
        return text.size() == (size_t) UserSecret::keyBytes * 2
                 && text.find_first_not_of ("0123456789abcdef") == std::string::npos;
    }

    // getrandom may return fewer bytes than asked, so it loops until size is reached. EINTR is
    // retried; any other error returns false with errno left for the caller.
    bool makeRandomBytes (juce::uint8* out, size_t size)
    {
        size_t done = 0;
        while (done < size)
        {
            const auto n = ::getrandom (out + done, size - done, 0);
            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += (size_t) n;
        }
        return true;
    }

    // Returns an empty string when no random bytes came; obtain checks isEmpty and reports errno.
    juce::String newKey()
    {
        juce::uint8 bytes[UserSecret::keyBytes];
        if (! makeRandomBytes (bytes, sizeof (bytes)))
            return {};

        return juce::String::toHexString (bytes, (int) sizeof (bytes), 0);
    }

    //==============================================================================
    // The key file: raw random bytes, mode 0600, created once.

    enum class FileState { ok, missing, failed };

    // Only ENOENT counts as missing; any other open error, including a dangling link, is a failure
    // that leaves the file in place.
    FileState readKeyFile (const juce::File& file, juce::String& key, juce::String& error)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
        {
            if (errno == ENOENT)
                return FileState::missing;

            error = errnoText();
            return FileState::failed;
        }

        // One byte more than a key, so a longer file shows up as a full buffer without reading all
        // of it.
        juce::uint8 bytes[UserSecret::keyBytes + 1];
        size_t total = 0;
        for (;;)
        {
            const auto n = ::read (fd, bytes + total, sizeof (bytes) - total);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                error = errnoText();
                ::close (fd);
                return FileState::failed;
            }
            // Ends at end of file or when the buffer is full; the byte count is added inside the
            // condition.
            if (n == 0 || (total += (size_t) n) == sizeof (bytes))
                break;
        }
        ::close (fd);

        // A 10-byte file gives "it holds 10 bytes instead of …". A file that filled all keyBytes +
        // 1 bytes gives "… or more".
        if (total != (size_t) UserSecret::keyBytes)
        {
            error = "it holds " + juce::String ((int) total) + (total == sizeof (bytes) ? " or more" : "")
                      + " bytes instead of " + juce::String (UserSecret::keyBytes);
            return FileState::failed;
        }

        key = juce::String::toHexString (bytes, UserSecret::keyBytes, 0);
        return FileState::ok;
    }

    // A write of zero bytes counts as a failure, so the loop cannot spin forever.
    bool writeAll (int fd, const juce::uint8* data, size_t size)
    {
        size_t done = 0;
        while (done < size)
        {
            const auto n = ::write (fd, data + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += (size_t) n;
        }
        return true;
    }

    // Written under a temporary name and linked into place, so the key file
    // is never seen half written and an existing one is never replaced.
    bool createKeyFile (const juce::File& file, juce::String& error)
    {
        juce::uint8 bytes[UserSecret::keyBytes];
        if (! makeRandomBytes (bytes, sizeof (bytes)))
        {
            error = "no random bytes: " + errnoText();
            return false;
        }

        // The process id in the temporary name keeps two starting processes from colliding on
        // O_EXCL.
        const auto temp = file.getSiblingFile (file.getFileName() + ".new" + juce::String (::getpid()));
        const auto tempPath = temp.getFullPathName().toStdString();

        // O_EXCL fails on a leftover temporary file rather than writing through it. Mode 0600 can
        // only be narrowed by the umask.
        const int fd = ::open (tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            error = errnoText();
            return false;
        }

        // fsync before linking, so the name never points at bytes not yet on disk.
        const bool written = writeAll (fd, bytes, sizeof (bytes)) && ::fsync (fd) == 0;
        if (! written)
            error = errnoText();

        ::close (fd);

        bool linked = false;
        if (written)
        {
            // link fails with EEXIST instead of replacing a file that is already there, unlike
            // rename.
            linked = ::link (tempPath.c_str(), file.getFullPathName().toRawUTF8()) == 0;

            // Another start made the file first: that one is the key.
            if (! linked && errno == EEXIST)
                linked = true;
            else if (! linked)
                error = errnoText();
        }

        ::unlink (tempPath.c_str());
        // The temporary name is removed on every path after open; when linked, the key file keeps
        // the data under its own name.
        return linked;
    }

    // alsoLookedIn only extends the "not found" message. With "in the desktop's Secret Service" it
    // reads "no key was found; it is expected in the desktop's Secret Service or in the key file
    // <path>".
    UserSecret::Result fromKeyFile (const juce::File& file, bool mayCreate, const juce::String& alsoLookedIn = {})
    {
        const auto path = file.getFullPathName();
        juce::String key, error;

        switch (readKeyFile (file, key, error))
        {
            case FileState::ok:
                log ("using the key file " + path);
                return success (key, UserSecret::Source::keyFile);

            case FileState::failed:
                return failure ("cannot read the key file " + path + ": " + error);

            case FileState::missing:
                break;
        }

        if (! mayCreate)
            return failure ("no key was found; it is expected " + (alsoLookedIn.isEmpty() ? juce::String() : alsoLookedIn + " or ")
                              + "in the key file " + path);

        // createKeyFile also returns true when another process linked its file first. The read
        // below then picks up that process's key rather than the bytes made here.
        if (! createKeyFile (file, error))
            return failure ("cannot create the key file " + path + ": " + error);

        // A dangling link counts as a key file: it is reported, not replaced.
        if (readKeyFile (file, key, error) != FileState::ok)
            return failure ("cannot read the key file " + path + ": " + (error.isEmpty() ? juce::String ("it is missing") : error));

        log ("created the key file " + path);
        return success (key, UserSecret::Source::keyFile);
    }

    //==============================================================================
    // The Secret Service

    // Without an address or the standard socket GLib would try to start a
    // bus of its own (and with it a keyring daemon): no bus means no service.
    bool sessionBusExists()
    {
        // Only a non-empty address counts; an empty variable falls through to the
        // runtime-directory check.
        if (auto* address = std::getenv ("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != 0)
            return true;

        // Checks only that $XDG_RUNTIME_DIR/bus exists and is a socket, not that a bus answers on
        // it.
        if (auto* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != 0)
        {
            struct stat st {};
            const auto socket = std::string (runtime) + "/bus";
            return ::stat (socket.c_str(), &st) == 0 && S_ISSOCK (st.st_mode);
        }

        return false;
    }

    // Built once, on first use; a function-local static is initialized thread-safely. The zeroed
    // attributes after the first end the list libsecret reads.
    const SecretSchema* keySchema()
    {
        static const SecretSchema schema = []
        {
            SecretSchema s {};
            s.name = "qor.StoredSecretKey";
            s.flags = SECRET_SCHEMA_NONE;
            s.attributes[0].name = "purpose";
            s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
            return s;
        }();
        return &schema;
    }

    constexpr const char* purpose = "stored-secrets";

    /** Cancels every libsecret call of its lifetime once the time is up, so a
        service that does not answer cannot hold up the start. */
    class Watchdog
    {
    public:
        // The thread starts at construction and waits for done or the timeout. It cancels only
        // when the time runs out first.
        explicit Watchdog (int timeoutMs)
            : thread ([this, timeoutMs]
                      {
                          std::unique_lock<std::mutex> l (mutex);
                          if (! wake.wait_for (l, std::chrono::milliseconds (timeoutMs), [this] { return done; }))
                              g_cancellable_cancel (cancellable);
                      })
        {
        }

        // done is set under the mutex, so the thread either sees it before waiting or is woken.
        // The join comes before unref, so cancelling never touches a freed object.
        ~Watchdog()
        {
            {
                std::lock_guard<std::mutex> l (mutex);
                done = true;
            }
            wake.notify_all();
            thread.join();
            g_object_unref (cancellable);
        }

        GCancellable* get() const noexcept   { return cancellable; }

    private:
        GCancellable* cancellable = g_cancellable_new();
        std::mutex mutex;
        std::condition_variable wake;
        bool done = false;
        // Must stay the last member: the thread starts in the initializer list and uses the
        // members declared above it.
        std::thread thread;

        JUCE_DECLARE_NON_COPYABLE (Watchdog)
    };

    // operator& is overloaded so that &e passes the GError** libsecret fills in.
    struct ErrorHolder
    {
        GError* error = nullptr;
        ~ErrorHolder()                          { g_clear_error (&error); }
        GError** operator&() noexcept           { return &error; }
        // "no answer" stands for a call that failed without setting an error.
        juce::String text() const               { return error != nullptr ? juce::String::fromUTF8 (error->message) : juce::String ("no answer"); }
    };

    enum class ServiceState { found, notFound, unavailable, locked, unreadable };

    class SecretServiceSession
    {
    public:
        // One Watchdog for the whole session, counting from construction. connect, find and store
        // together share one secretServiceTimeoutMs.
        SecretServiceSession() : watchdog (UserSecret::secretServiceTimeoutMs) {}

        ~SecretServiceSession()
        {
            if (service != nullptr)
                g_object_unref (service);
        }

        bool connect (juce::String& error)
        {
            ErrorHolder e;
            service = secret_service_get_sync (SECRET_SERVICE_OPEN_SESSION, watchdog.get(), &e);
            if (service == nullptr)
                error = e.text();
            return service != nullptr;
        }

        ServiceState find (juce::String& key, juce::String& detail)
        {
            return search (SECRET_SEARCH_LOAD_SECRETS, watchdog.get(), key, detail);
        }

        /** The search again, asking the keyring to unlock (it shows its
            password prompt). Any failure here counts as still locked. */
        ServiceState findUnlocking (juce::String& key, juce::String& detail)
        {
            // A Watchdog of its own with unlockTimeoutMs. The session's cancellable is not passed,
            // so the prompt is not cut short by the session's clock.
            Watchdog prompt (UserSecret::unlockTimeoutMs);
            const auto state = search ((SecretSearchFlags) (SECRET_SEARCH_LOAD_SECRETS | SECRET_SEARCH_UNLOCK),
                                       prompt.get(), key, detail);
            // Unavailable, notFound and unreadable after the prompt are all reported as locked.
            return state == ServiceState::found ? state : ServiceState::locked;
        }

        bool store (const juce::String& key, juce::String& error)
        {
            // Storing into a locked keyring would ask the user to unlock it,
            // a prompt that never comes without a display.
            {
                ErrorHolder e;
                // SECRET_COLLECTION_NONE looks up the collection without loading its items, only
                // to ask whether it is locked.
                auto* collection = secret_collection_for_alias_sync (service, SECRET_COLLECTION_DEFAULT,
                                                                     SECRET_COLLECTION_NONE, watchdog.get(), &e);
                if (collection == nullptr)
                {
                    // A null collection with no error means the default alias names no keyring.
                    error = e.error != nullptr ? e.text() : juce::String ("there is no default keyring");
                    return false;
                }

                const bool locked = secret_collection_get_locked (collection);
                g_object_unref (collection);

                if (locked)
                {
                    error = "the default keyring is locked";
                    return false;
                }
            }

            // The same schema and purpose attribute search uses, so a later find returns this
            // item. nullptr ends the argument list.
            auto* attributes = secret_attributes_build (keySchema(), "purpose", purpose, nullptr);
            // A length of -1 takes the text up to its terminating nul.
            auto* value = secret_value_new (key.toRawUTF8(), -1, "text/plain");
            ErrorHolder e;
            const bool stored = secret_service_store_sync (service, keySchema(), attributes, SECRET_COLLECTION_DEFAULT,
                                                           "Zorvo Download Manager stored-secret key", value,
                                                           watchdog.get(), &e);
            secret_value_unref (value);
            g_hash_table_unref (attributes);

            if (! stored)
                error = e.text();
            return stored;
        }

    private:
        // An error, including a cancellation by a Watchdog, gives unavailable. An empty list gives
        // notFound. Only the first item is looked at when several match.
        ServiceState search (SecretSearchFlags flags, GCancellable* cancellable, juce::String& key, juce::String& detail)
        {
            auto* attributes = secret_attributes_build (keySchema(), "purpose", purpose, nullptr);
            ErrorHolder e;
            auto* items = secret_service_search_sync (service, keySchema(), attributes, flags, cancellable, &e);
            g_hash_table_unref (attributes);

            if (e.error != nullptr)
            {
                detail = e.text();
                return ServiceState::unavailable;
            }

            if (items == nullptr)
                return ServiceState::notFound;

            auto state = ServiceState::unreadable;
            auto* item = static_cast<SecretItem*> (items->data);

            // The lock is checked before reading the secret: a locked item's secret is not loaded.
            if (secret_item_get_locked (item))
            {
                state = ServiceState::locked;
            }
            else if (auto* value = secret_item_get_secret (item))
            {
                gsize length = 0;
                const auto* bytes = secret_value_get (value, &length);
                const std::string text (bytes, length);

                if (isKeyText (text))
                {
                    key = juce::String (text);
                    state = ServiceState::found;
                }
                else
                {
                    detail = "it is damaged";
                }

                secret_value_unref (value);
            }
            else
            {
                detail = "its secret was not handed out";
            }

            // Frees the list and drops the reference on each item in it.
            g_list_free_full (items, g_object_unref);
            return state;
        }

        Watchdog watchdog;
        SecretService* service = nullptr;

        JUCE_DECLARE_NON_COPYABLE (SecretServiceSession)
    };
}

UserSecret::Result UserSecret::obtain (const juce::File& keyFile, const Options& options)
{
    // Without the Secret Service only the key file is used, with no alsoLookedIn text.
    if (! options.useSecretService)
        return fromKeyFile (keyFile, options.mayCreate);

    if (! sessionBusExists())
    {
        log ("no session bus for the Secret Service");
        return fromKeyFile (keyFile, options.mayCreate, "in the desktop's Secret Service (no session bus was found)");
    }

    SecretServiceSession session;
    juce::String error, key;

    if (! session.connect (error))
    {
        log ("the Secret Service is not available (" + error + ")");
        return fromKeyFile (keyFile, options.mayCreate, "in the desktop's Secret Service (which did not answer)");
    }

    // Errors from the search are written into error, which the failure and log messages below use.
    auto state = session.find (key, error);

    // The unlock prompt is tried only when the caller allows it; otherwise locked is reported as
    // it is.
    if (state == ServiceState::locked && options.askToUnlock)
    {
        log ("the keyring that holds the key is locked: asking to unlock it");
        state = session.findUnlocking (key, error);
    }

    switch (state)
    {
        case ServiceState::found:
            log ("using the Secret Service");
            return success (key, Source::secretService);

        // No fallback to the key file here: the key lives in the locked keyring, and a file key
        // would differ from it.
        case ServiceState::locked:
            return failure ("the keyring that holds the key is locked. Unlock it (the login keyring opens with "
                            "your login password, for example in the Passwords and Keys application) and start again");

        case ServiceState::unreadable:
            return failure ("the Secret Service holds a key that cannot be read: " + error);

        // An unanswered search falls back to the key file, as a failed connect does.
        case ServiceState::unavailable:
            log ("the Secret Service is not available (" + error + ")");
            return fromKeyFile (keyFile, options.mayCreate, "in the desktop's Secret Service (which did not answer)");

        case ServiceState::notFound:
            break;
    }

    // A key file made while no service answered stays the key: a new
    // one would make everything already enciphered unreadable.
    if (keyFile.exists() || ! options.mayCreate)
        return fromKeyFile (keyFile, options.mayCreate, "in the desktop's Secret Service");

    // A new key is made only when the service has none, no key file exists and creating is
    // allowed.
    key = newKey();
    if (key.isEmpty())
        return failure ("no random bytes: " + errnoText());

    if (session.store (key, error))
    {
        log ("created a key in the Secret Service");
        return success (key, Source::secretService);
    }

    log ("cannot store a key in the Secret Service (" + error + ")");
    // Called with mayCreate true and no alsoLookedIn text, so a key file is made when the service
    // will not store the key.
    return fromKeyFile (keyFile, true);
}
