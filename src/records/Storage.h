#pragma once

#include "records/DownloadInfo.h"
#include "records/LoginInfo.h"
#include "records/QueueInfo.h"
#include "records/Settings.h"

#include <optional>
#include <unordered_map>
#include <vector>

class DatabaseConnection;
class DatabaseStatement;
struct TableSchema;

/** The one object that talks to qor.db: downloads, queues, saved logins and
    the settings (served from a cache, so a setting read never touches the
    file). Every statement opens its own connection and closes it again.

    Callable from any thread. The lock is the innermost of the program: it is
    held for a whole operation and nothing that takes another lock is called
    under it but the cache's own; failures are logged (the SQLite message
    alone) after it has been released. No operation throws. */
class Storage  : public SettingsStore
{
public:
    /** The process-wide object, made on first use for the default file. */
    static Storage& getInstance();
    static void deleteInstance();

    /** $XDG_CONFIG_HOME/qor/qor.db, else ~/.config/qor/qor.db. */
    static juce::File getDefaultDatabaseFile();

    Storage();
    explicit Storage (const juce::File& databaseFile);
    ~Storage() override;

    const juce::File& getDatabaseFile() const noexcept    { return databaseFile; }

    /** The key file used when no Secret Service answers: beside the database. */
    juce::File getKeyFile() const;

    //==============================================================================
    /** Proves the file writable (a write rolled back at once), brings the
        schema in step (all tables or none), loads every setting into the
        cache and, on success, becomes the store of the setting functions.
        A failure (the SQLite message, logged) leaves the file and the cache
        untouched: the program should not go on. */
    juce::Result initialise();

    /** Sets the cipher key from the per-user secret, checked against a value
        enciphered with the key of the first start (setting "credential_check",
        written then). Once that value exists no key is ever made: one that
        cannot be found fails, naming where it is expected. On failure, a
        missing or locked key or one that does not open the stored secrets,
        the key stays as it was (empty at start): the program must not go on,
        or its saves would wipe the stored secrets.
        askToUnlock lets a locked keyring ask for its password (needs a display). */
    juce::Result refreshCredentialKey (bool useSecretService = true, bool askToUnlock = false);

    /** Takes group and other access away from the folder, the database and
        the key file where the user owns them; never adds any. */
    void restrictAccess() const;

    static constexpr const char* credentialCheckKey = "credential_check";
    static constexpr const char* credentialCheckValue = "qor";

    juce::String getCredentialKey() const;

    //==============================================================================
    /** Every queue in the order SQLite returns them. */
    juce::Result getAllQueues (std::vector<QueueInfo>& queues);

    /** The new row's id (the record's id is ignored); 0 when the row could not
        be written. An id is never handed out twice. */
    int insertQueue (const QueueInfo&);

    /** False when the row could not be written; an id without a row is no error. */
    bool updateQueue (const QueueInfo&);
    bool removeQueue (int queueId);

    //==============================================================================
    juce::Result getAllDownloads (std::vector<DownloadInfo>& downloads);

    /** Writes the record's row, replacing one with the same id. */
    bool insertDownload (const DownloadInfo&);

    /** Writes every record in one transaction; a record that fails is logged
        and skipped, the others are still written. Returns the number of
        failures. */
    int updateDownloads (const std::vector<DownloadInfo>&);

    bool removeDownload (const juce::String& downloadId);
    /** Deletes the rows of all the ids in one transaction. */
    bool removeDownloads (const juce::StringArray& downloadIds);

    //==============================================================================
    /** The login saved for exactly this domain (case-sensitive); none when
        there is none or it cannot be read. */
    std::optional<LoginInfo> findLogin (const juce::String& domain);

    bool saveLogin (const juce::String& domain, const juce::String& username, const juce::String& password);

    //==============================================================================
    /** The cached value (deciphered when asked), or the default as given. */
    juce::String getValue (const juce::String& key, const juce::String& defaultValue, bool decrypt) override;

    /** Writes the row first and then the cache; a failed write is logged and
        changes neither. */
    bool setValue (const juce::String& key, const juce::String& value, bool encrypt) override;
    void setIntValue (const juce::String& key, juce::int64 value);

    //==============================================================================
    juce::String encryptText (const juce::String& text) const;
    juce::String decryptText (const juce::String& stored) const;

private:
    /** The folder (0700) and the file (0600) made when missing, before
        SQLite could make them with looser modes. */
    void prepareLocation() const;

    /** Throws the SQLite message when the file cannot be written. */
    static void proveWritable (DatabaseConnection&);

    /** Every row of the table, read into records; the list changes only on success. */
    template <typename Record, typename Reader>
    juce::Result loadAll (const TableSchema& table, Reader read, std::vector<Record>& records);

    void bindDownload (DatabaseStatement&, const DownloadInfo&) const;
    DownloadInfo readDownload (const DatabaseStatement&) const;

    juce::File databaseFile;
    juce::CriticalSection lock;          // every database operation; held across whole transactions

    // Setting reads come from every thread, also under a download's lock, so
    // they never wait behind a database operation: the cache and the key have
    // a lock of their own, taken after `lock` and around nothing else.
    mutable juce::CriticalSection cacheLock;
    std::unordered_map<juce::String, juce::String> settingsCache;   // as stored: enciphered values stay so
    juce::String credentialKey;
    bool installedAsSettingsStore = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Storage)
};
