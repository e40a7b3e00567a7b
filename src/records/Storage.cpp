/*
 * Keeps downloads, queues, logins and settings in one SQLite file, through a singleton created on
 * first use. initialise prepares the file, proves it writable, brings the schema in step, loads
 * the settings rows into settingsCache and installs itself as the SettingsStore.
 * refreshCredentialKey then fetches the key that getValue and the encrypt and decrypt helpers use
 * for secret columns. Each operation opens its own connection under lock, and underLock turns a
 * std::runtime_error into a message that is logged after the lock is released. cacheLock guards
 * the cache and the key; wherever this file holds both locks, lock is taken first.
 */
#include "records/Storage.h"
#include "records/Database.h"
#include "records/SchemaSync.h"
#include "records/SecretCipher.h"
#include "records/TableSchema.h"
#include "platform/AppDataFolder.h"
#include "platform/OwnerOnlyAccess.h"
#include "platform/UserSecret.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace
{
    // Guards the singleton pointer in getInstance and deleteInstance.
    juce::CriticalSection instanceLock;
    Storage* instance = nullptr;

    /** Runs a database operation under the lock; the SQLite message of a
        failure is handed back so it can be logged after the lock is gone. */
    template <typename Operation>
    std::optional<juce::String> underLock (juce::CriticalSection& lock, Operation&& operation)
    {
        // Only std::runtime_error is caught; any other exception passes through, with the
        // ScopedLock releasing the lock.
        const juce::ScopedLock sl (lock);
        try
        {
            operation();
            return {};
        }
        catch (const std::runtime_error& e)
        {
            return juce::String::fromUTF8 (e.what());
        }
    }

    void logFailure (const std::optional<juce::String>& error)
    {
        if (error.has_value())
            juce::Logger::writeToLog (*error);
    }

    int column (const TableSchema& table, const char* name)
    {
        const auto index = table.indexOf (name);
        jassert (index >= 0);
        return index;
    }

    /** Parameter number in an upsert: every column in declared order. */
    int parameter (const TableSchema& table, const char* name)
    {
        // SQLite parameters count from 1 and columns from 0, so the column at index 0 is parameter
        // 1.
        return column (table, name) + 1;
    }

    /** Parameter number in an INSERT or UPDATE: the columns but the key. */
    int nonKeyParameter (const TableSchema& table, const char* name)
    {
        // Counts the non-key columns up to the named one: in a table declared (id key, name,
        // paused), name is 1 and paused is 2.
        int number = 0;
        for (auto& c : table.columns)
        {
            if (c.primaryKey)
                continue;

            ++number;
            if (c.name == name)
                return number;
        }

        jassertfalse;
        return 0;
    }

    juce::String chunksToText (const std::vector<juce::int64>& chunks)
    {
        juce::StringArray tokens;
        for (auto c : chunks)
            tokens.add (juce::String (c));
        return tokens.joinIntoString (",");
    }

    std::vector<juce::int64> chunksFromText (const juce::String& text)
    {
        juce::StringArray tokens;
        // The quote argument keeps a comma inside double quotes within the same token.
        tokens.addTokens (text, ",", "\"");

        std::vector<juce::int64> chunks;
        for (auto& t : tokens)
            chunks.push_back (parseInt64 (t));
        return chunks;
    }

    void bindQueue (DatabaseStatement& s, const QueueInfo& q)
    {
        // Binds by name, so the parameter numbers follow the declared column order whatever it is.
        const auto& t = TableSchema::queues();
        s.bindText  (nonKeyParameter (t, "name"), q.name);
        s.bindInt   (nonKeyParameter (t, "maxDownloadRate"), q.maxDownloadRate);
        s.bindBool  (nonKeyParameter (t, "paused"), q.paused);
        s.bindText  (nonKeyParameter (t, "schedule"), q.schedule);
        s.bindBool  (nonKeyParameter (t, "overrideDownloadLocation"), q.overrideDownloadLocation);
        s.bindText  (nonKeyParameter (t, "downloadLocation"), q.downloadLocation);
    }

    QueueInfo readQueue (const DatabaseStatement& s)
    {
        const auto& t = TableSchema::queues();
        QueueInfo q;
        q.id                       = s.getInt  (column (t, "id"));
        q.name                     = s.getText (column (t, "name"));
        q.maxDownloadRate          = s.getInt  (column (t, "maxDownloadRate"));
        q.paused                   = s.getBool (column (t, "paused"));
        q.schedule                 = s.getText (column (t, "schedule"));
        q.overrideDownloadLocation = s.getBool (column (t, "overrideDownloadLocation"));
        q.downloadLocation         = s.getText (column (t, "downloadLocation"));
        return q;
    }
}

//==============================================================================
Storage& Storage::getInstance()
{
    // Created on the first call with the default file; the lock stops two threads from each making
    // one.
    const juce::ScopedLock sl (instanceLock);
    if (instance == nullptr)
        instance = new Storage();
    return *instance;
}

void Storage::deleteInstance()
{
    const juce::ScopedLock sl (instanceLock);
    // Any reference from getInstance dangles afterwards.
    delete instance;
    instance = nullptr;
}

juce::File Storage::getDefaultDatabaseFile()
{
    return getAppDataFolder().getChildFile ("qor.db");
}

Storage::Storage()
    : Storage (getDefaultDatabaseFile())
{
}

Storage::Storage (const juce::File& file)
    : databaseFile (file)
{
}

Storage::~Storage()
{
    // Undone only if initialise installed it, so a Storage that never initialised leaves another
    // installed store in place.
    if (installedAsSettingsStore)
        setSettingsStore (nullptr);
}

juce::File Storage::getKeyFile() const
{
    return databaseFile.getSiblingFile ("qor.key");
}

void Storage::prepareLocation() const
{
    // The database holds the user's URLs, referers and login domains. Any
    // failure here shows up as SQLite's own when it opens the file.
    const auto folder = databaseFile.getParentDirectory();
    // Only a missing folder is created: its parent by JUCE, and the folder itself with mkdir and
    // mode 0700 so that only the owner can enter it.
    if (! folder.isDirectory())
    {
        folder.getParentDirectory().createDirectory();
        ::mkdir (folder.getFullPathName().toRawUTF8(), 0700);
    }

    // O_EXCL makes this create the file only when it is absent, with mode 0600 from the start; an
    // existing file is left untouched and the open simply fails.
    const int fd = ::open (databaseFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close (fd);
}

void Storage::proveWritable (DatabaseConnection& db)
{
    // SQLite opens a file it may not write (mode 0400, a read-only mount) for
    // reading without a word, and every later save would fail. A change that
    // touches a page, rolled back at once, needs the file and its journal.
    db.execute ("BEGIN IMMEDIATE");
    try
    {
        db.execute ("CREATE TABLE qor_write_check (x)");
    }
    catch (const std::runtime_error&)
    {
        // A failed write can end the transaction itself, and a ROLLBACK then would fail and
        // replace the first error.
        if (! db.isAutoCommit())
            db.execute ("ROLLBACK");
        throw;
    }
    // Rolled back on success too, so the check table never stays in the file.
    db.execute ("ROLLBACK");
}

//==============================================================================
juce::Result Storage::initialise()
{
    std::vector<SchemaSync::TableResult> results;

    const auto error = underLock (lock, [&]
    {
        prepareLocation();

        {
            // This connection closes when the block ends, before the settings are read on a new
            // one.
            DatabaseConnection db (databaseFile);
            proveWritable (db);
            // Synchronised before the read below, because the settings table may not exist until
            // now.
            results = SchemaSync::synchronise (db, SchemaSync::startupOrder());
        }

        // Every row is read before the cache changes, so a failure leaves it as it was.
        std::vector<std::pair<juce::String, juce::String>> rows;
        {
            const auto& t = TableSchema::settings();
            DatabaseConnection db (databaseFile);
            DatabaseStatement s (db, t.selectAllStatement());
            while (s.step())
                rows.emplace_back (s.getText (column (t, "key")), s.getText (column (t, "value")));
        }

        // Rows overwrite cache entries but never remove entries the file lacks.
        const juce::ScopedLock cl (cacheLock);
        for (auto& [key, value] : rows)
            settingsCache[key] = value;
    });

    if (error.has_value())
    {
        logFailure (error);
        return juce::Result::fail (*error);
    }

    // Logged outside the lock; tables already in step write no line.
    for (auto& r : results)
        if (r.outcome != SchemaSync::Outcome::inStep)
            juce::Logger::writeToLog (r.describe());

    // Installed only after a successful load; until then settings go to the in-memory store.
    setSettingsStore (this);
    installedAsSettingsStore = true;
    return juce::Result::ok();
}

juce::Result Storage::refreshCredentialKey (bool useSecretService, bool askToUnlock)
{
    juce::String check;
    {
        const juce::ScopedLock sl (lock);
        // prepareLocation makes the folder that the key file will live in.
        prepareLocation();
        const juce::ScopedLock cl (cacheLock);
        // check holds the enciphered check value once a key has been accepted; "" means no secrets
        // have been stored under a key yet.
        auto found = settingsCache.find (credentialCheckKey);
        check = found != settingsCache.end() ? found->second : juce::String();
    }

    // With stored secrets a key must exist somewhere already: a new one
    // would not open them, and once written it would be found first at
    // every later start, hiding the real one.
    UserSecret::Options options;
    options.useSecretService = useSecretService;
    options.askToUnlock = askToUnlock;
    // Example: a first start (no check value) may create a key, while a later start that has one
    // may only find an existing key.
    options.mayCreate = check.isEmpty();

    // Not under the lock: it may wait for the Secret Service, and it logs.
    const auto secret = UserSecret::obtain (getKeyFile(), options);
    if (! secret.ok)
        return juce::Result::fail ("The secrets stored in " + databaseFile.getFullPathName()
                                     + " cannot be opened: " + secret.error);

    // A key from another source than the one the stored secrets were made
    // with (a keyring that did not answer this time, a lost key file) reads
    // every secret as "", and the next save would write those back: refuse
    // it instead.
    if (check.isNotEmpty() && SecretCipher::decrypt (secret.key, check) != credentialCheckValue)
    {
        const juce::String message ("Stored-secret key: this key does not open the secrets stored in "
                                    + databaseFile.getFullPathName());
        juce::Logger::writeToLog (message);
        return juce::Result::fail (message);
    }

    {
        const juce::ScopedLock cl (cacheLock);
        // Set before the check value is written: setValue enciphers that value with this key,
        // which is what the next start will test.
        credentialKey = secret.key;
    }

    // The first accepted key stores credentialCheckValue enciphered, so a later start can tell a
    // wrong key; setValue logs a failure to store, and this method still returns ok.
    if (check.isEmpty())
        setValue (credentialCheckKey, credentialCheckValue, true);

    return juce::Result::ok();
}

void Storage::restrictAccess() const
{
    const juce::ScopedLock sl (lock);
    // The folder, the database and the key file in turn, under lock so that no database operation
    // runs meanwhile.
    removeGroupAndOtherAccess (databaseFile.getParentDirectory());
    removeGroupAndOtherAccess (databaseFile);
    removeGroupAndOtherAccess (getKeyFile());
}

juce::String Storage::getCredentialKey() const
{
    const juce::ScopedLock cl (cacheLock);
    // Copied under cacheLock because refreshCredentialKey may replace it on another thread.
    return credentialKey;
}

//==============================================================================
template <typename Record, typename Reader>
juce::Result Storage::loadAll (const juce::String& sql, Reader read, std::vector<Record>& records)
{
    // Filled locally and moved into records only on success, so a failure leaves the caller's
    // vector as it was.
    std::vector<Record> loaded;

    const auto error = underLock (lock, [&]
    {
        prepareLocation();
        DatabaseConnection db (databaseFile);
        DatabaseStatement s (db, sql);
        while (s.step())
            loaded.push_back (read (s));
    });

    logFailure (error);
    if (error.has_value())
        return juce::Result::fail (*error);

    records = std::move (loaded);
    return juce::Result::ok();
}

juce::Result Storage::getAllQueues (std::vector<QueueInfo>& queues)
{
    return loadAll (TableSchema::queues().selectAllStatement(), [] (const DatabaseStatement& s) { return readQueue (s); }, queues);
}

int Storage::insertQueue (const QueueInfo& queue)
{
    int id = 0;

    const auto error = underLock (lock, [&]
    {
        prepareLocation();
        DatabaseConnection db (databaseFile);
        DatabaseStatement s (db, TableSchema::queues().insertStatement());
        bindQueue (s, queue);
        s.run();
        // The rowid of this connection's insert, cut to int; 0 is returned on failure.
        id = (int) db.getLastInsertRowId();
    });

    logFailure (error);
    return error.has_value() ? 0 : id;
}

bool Storage::updateQueue (const QueueInfo& queue)
{
    const auto error = underLock (lock, [&]
    {
        prepareLocation();
        const auto& t = TableSchema::queues();
        DatabaseConnection db (databaseFile);
        DatabaseStatement s (db, t.updateStatement());
        bindQueue (s, queue);
        // The key's parameter follows the non-key ones: with n columns, the values take 1 to n-1
        // and the id takes n.
        s.bindInt ((int) t.columns.size(), queue.id);
        s.run();
    });

    logFailure (error);
    return ! error.has_value();
}

bool Storage::removeQueue (int queueId)
{
    const auto error = underLock (lock, [&]
    {
        prepareLocation();
        DatabaseConnection db (databaseFile);
        DatabaseStatement s (db, TableSchema::queues().deleteStatement());
        // deleteStatement takes the key as its only parameter.
        s.bindInt (1, queueId);
        s.run();
    });

    logFailure (error);
    return ! error.has_value();
}

//==============================================================================
void Storage::bindDownload (DatabaseStatement& s, const DownloadInfo& d) const
{
    const auto& t = TableSchema::downloads();
    s.bindText  (parameter (t, "id"), d.id);
    s.bindText  (parameter (t, "source"), d.source);
    s.bindText  (parameter (t, "original"), d.original);
    s.bindText  (parameter (t, "destination"), d.destination);
    s.bindText  (parameter (t, "referer"), d.referer);
    // username, password and headers are stored enciphered with the current credential key; the
    // other fields are stored as plain values.
    s.bindText  (parameter (t, "username"), encryptText (d.username));
    s.bindText  (parameter (t, "password"), encryptText (d.password));
    s.bindInt64 (parameter (t, "length"), d.length);
    s.bindBool  (parameter (t, "canResume"), d.canResume);
    s.bindInt64 (parameter (t, "chunkSize"), d.chunkSize);
    // Chunks are stored as comma-joined numbers and read back by chunksFromText.
    s.bindText  (parameter (t, "chunks"), chunksToText (d.chunks));
    s.bindText  (parameter (t, "headers"), encryptText (headerMapToText (d.headers)));
    s.bindBool  (parameter (t, "paused"), d.paused);
    s.bindInt   (parameter (t, "queueId"), d.queueId);
    s.bindInt   (parameter (t, "downloadOrder"), d.downloadOrder);
    s.bindInt   (parameter (t, "error"), d.error);
    s.bindBool  (parameter (t, "needsInfo"), d.needsInfo);
    s.bindInt   (parameter (t, "httpErrorCode"), d.httpErrorCode);
    s.bindInt   (parameter (t, "maxDownloadRate"), d.maxDownloadRate);
    s.bindText  (parameter (t, "schedule"), d.schedule);
    s.bindText  (parameter (t, "validator"), d.validator);
}

DownloadInfo Storage::readDownload (const DatabaseStatement& s) const
{
    const auto& t = TableSchema::downloads();
    DownloadInfo d;
    d.id              = s.getText  (column (t, "id"));
    d.source          = s.getText  (column (t, "source"));
    d.original        = s.getText  (column (t, "original"));
    d.destination     = s.getText  (column (t, "destination"));
    d.referer         = s.getText  (column (t, "referer"));
    // A secret that does not decipher with the current key reads as "", which is what
    // SecretCipher::decrypt returns.
    d.username        = decryptText (s.getText (column (t, "username")));
    d.password        = decryptText (s.getText (column (t, "password")));
    d.length          = s.getInt64 (column (t, "length"));
    d.canResume       = s.getBool  (column (t, "canResume"));
    d.chunkSize       = s.getInt64 (column (t, "chunkSize"));
    d.chunks          = chunksFromText (s.getText (column (t, "chunks")));
    headerTextToMap (d.headers, decryptText (s.getText (column (t, "headers"))));
    d.paused          = s.getBool  (column (t, "paused"));
    d.queueId         = s.getInt   (column (t, "queueId"));
    d.downloadOrder   = s.getInt   (column (t, "downloadOrder"));
    d.error           = s.getInt   (column (t, "error"));
    d.needsInfo       = s.getBool  (column (t, "needsInfo"));
    d.httpErrorCode   = s.getInt   (column (t, "httpErrorCode"));
    d.maxDownloadRate = s.getInt   (column (t, "maxDownloadRate"));
    d.schedule        = s.getText  (column (t, "schedule"));
    d.validator       = s.getText  (column (t, "validator"));
    return d;
}

juce::Result Storage::getAllDownloads (std::vector<DownloadInfo>& downloads)
{
    return loadAll (TableSchema::downloads().selectAllStatement(),
                    [this] (const DatabaseStatement& s) { return readDownload (s); }, downloads);
}

bool Storage::insertDownload (const DownloadInfo& download)
{
    // One record through the batch path; true only when no message was logged.
    return updateDownloads ({ download }) == 0;
}

int Storage::updateDownloads (const std::vector<DownloadInfo>& downloads)
{
    // Nothing to save costs no connection or transaction.
    if (downloads.empty())
        return 0;

    juce::StringArray errors;

    {
        const juce::ScopedLock sl (lock);

        try
        {
            // One connection and one transaction for the lot (thousands of
            // rows must not cost a connection each); a savepoint per record,
            // so one failing record costs only its own progress.
            prepareLocation();
            DatabaseConnection db (databaseFile);
            db.execute ("BEGIN IMMEDIATE");

            for (auto& d : downloads)
            {
                try
                {
                    // A savepoint per record: a failing record is rolled back to here and the
                    // batch goes on.
                    db.execute ("SAVEPOINT record");
                    DatabaseStatement s (db, TableSchema::downloads().replaceStatement());
                    bindDownload (s, d);
                    s.run();
                    db.execute ("RELEASE record");
                }
                catch (const std::runtime_error& e)
                {
                    errors.add (juce::String::fromUTF8 (e.what()));
                    // ROLLBACK TO keeps the savepoint open, so RELEASE follows to end it before
                    // the next record opens a new one.
                    db.execute ("ROLLBACK TO record");
                    db.execute ("RELEASE record");
                }
            }

            // Failed records are absent; the records that succeeded are committed together.
            db.execute ("COMMIT");
        }
        catch (const std::runtime_error& e)
        {
            // A failure outside a record (the open, BEGIN, COMMIT, or a record's rollback) lands
            // here and adds two messages.
            errors.add (juce::String::fromUTF8 (e.what()));
            errors.add ("Unable to save " + juce::String ((int) downloads.size()) + " downloads");
        }
    }

    for (auto& e : errors)
        juce::Logger::writeToLog (e);

    // The number of logged messages: 0 when every record was saved, otherwise at least 1, and two
    // for a failure of the whole batch.
    return errors.size();
}

bool Storage::removeDownloads (const juce::StringArray& downloadIds)
{
    // With no ids there is nothing to remove, and this is reported as success.
    if (downloadIds.isEmpty())
        return true;

    const auto error = underLock (lock, [&]
    {
        prepareLocation();
        DatabaseConnection db (databaseFile);
        // All the deletes share one connection, one transaction and one write lock.
        db.execute ("BEGIN IMMEDIATE");
        for (auto& id : downloadIds)
        {
            DatabaseStatement s (db, TableSchema::downloads().deleteStatement());
            s.bindText (1, id);
            s.run();
        }
        db.execute ("COMMIT");
    });

    logFailure (error);
    return ! error.has_value();
}

bool Storage::removeDownload (const juce::String& downloadId)
{
    return removeDownloads ({ downloadId });
}

//==============================================================================
std::optional<LoginInfo> Storage::findLogin (const juce::String& domain)
{
    std::optional<LoginInfo> login;

    // A failure reads as "no saved login": the caller asks the user instead.
    (void) underLock (lock, [&]
    {
        prepareLocation();
        const auto& t = TableSchema::logins();
        DatabaseConnection db (databaseFile);
        DatabaseStatement s (db, t.selectByKeyStatement());
        s.bindText (1, domain);

        // The domain is the key, so at most one row comes back; if none does, login stays empty.
        if (s.step())
        {
            LoginInfo l;
            l.domain   = s.getText (column (t, "domain"));
            l.username = decryptText (s.getText (column (t, "username")));
            l.password = decryptText (s.getText (column (t, "password")));
            login = l;
        }
    });

    return login;
}

bool Storage::saveLogin (const juce::String& domain, const juce::String& username, const juce::String& password)
{
    // Enciphered before taking lock, since encryptText takes cacheLock and building the key
    // schedule needs no lock.
    const auto storedUsername = encryptText (username);
    const auto storedPassword = encryptText (password);

    const auto error = underLock (lock, [&]
    {
        prepareLocation();
        const auto& t = TableSchema::logins();
        DatabaseConnection db (databaseFile);
        DatabaseStatement s (db, t.replaceStatement());
        s.bindText (parameter (t, "domain"), domain);
        s.bindText (parameter (t, "username"), storedUsername);
        s.bindText (parameter (t, "password"), storedPassword);
        s.run();
    });

    logFailure (error);
    return ! error.has_value();
}

//==============================================================================
juce::String Storage::getValue (const juce::String& key, const juce::String& defaultValue, bool decrypt)
{
    juce::String stored, cipherKey;

    {
        const juce::ScopedLock cl (cacheLock);

        auto found = settingsCache.find (key);
        // A missing key gives the caller's default, which is never deciphered.
        if (found == settingsCache.end())
            return defaultValue;

        stored = found->second;
        // The key is copied along with the value, so both come from the same moment even if
        // refreshCredentialKey runs meanwhile.
        cipherKey = credentialKey;
    }

    // Deciphering builds a key schedule: not worth holding any lock for.
    return decrypt ? SecretCipher::decrypt (cipherKey, stored) : stored;
}

bool Storage::setValue (const juce::String& key, const juce::String& value, bool encrypt)
{
    // Enciphered outside lock, as in saveLogin.
    const auto stored = encrypt ? encryptText (value) : value;

    const auto error = underLock (lock, [&]
    {
        prepareLocation();
        const auto& t = TableSchema::settings();
        DatabaseConnection db (databaseFile);
        DatabaseStatement s (db, t.replaceStatement());
        s.bindText (parameter (t, "key"), key);
        s.bindText (parameter (t, "value"), stored);
        s.run();

        // Still under `lock`, so two writers of a key leave the cache as the row.
        const juce::ScopedLock cl (cacheLock);
        // Reached only after the row was written; on failure the cache keeps the old value,
        // matching the file.
        settingsCache[key] = stored;
    });

    logFailure (error);
    return ! error.has_value();
}

void Storage::setIntValue (const juce::String& key, juce::int64 value)
{
    // The result is ignored because setValue has already logged any failure.
    setValue (key, juce::String (value), false);
}

//==============================================================================
juce::String Storage::encryptText (const juce::String& text) const
{
    // Uses the key that is current at the call; "" text gives "" whatever the key.
    return SecretCipher::encrypt (getCredentialKey(), text);
}

juce::String Storage::decryptText (const juce::String& stored) const
{
    return SecretCipher::decrypt (getCredentialKey(), stored);
}
