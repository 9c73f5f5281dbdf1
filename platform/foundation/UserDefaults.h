#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"

#include <QString>

namespace platform {

// Small preferences kept in one file of the app's data folder, written
// whole by the background writer as a record. However many changes a turn
// of the run loop makes, the file is written once, at the end of the turn;
// going to the background and exiting write it at once. Reads see every
// change at once. Registered defaults answer for keys that were never set
// and are never written to disk. Main thread only.
class UserDefaults {
public:
    static UserDefaults& standard();
    // Hands the standard preferences' changes to the writer now, without
    // waiting (on going to the background); nothing if they were never used.
    static void flushStandard();
    // At exit: writes the standard preferences' changes, waits until every
    // write of the app is on the disk, and ends the writer's thread.
    static void flushAtExit();

    // Reads the file if there is one. A file read whole that does not hold
    // preferences is set aside (".corrupt", then ".corrupt.2" and so on, a
    // few at most; an earlier one is never replaced) and a new one is
    // started. A file that is there but could not be read this time (no
    // file descriptor left, an I/O error) is left alone: for this run the
    // preferences are kept in memory only, never written over it.
    explicit UserDefaults(QString filePath);
    // Writes what was not written yet, and waits for it.
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    Json objectForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;

    // Setting Missing or null removes the key.
    void setObject(const Json& value, const QString& key);
    void setBool(bool value, const QString& key) { setObject(Json(value), key); }
    void setInteger(qint64 value, const QString& key) { setObject(Json(value), key); }
    void setDouble(double value, const QString& key) { setObject(Json(value), key); }
    void removeObjectForKey(const QString& key) { setObject(Json(), key); }

    // Merges into the volatile registered layer.
    void registerDefaults(const Json& defaults);

    // Hands the changes not written yet to the writer now, without waiting.
    void flush();
    // Writes the changes not yet known to be on the disk and waits until
    // they are: for exit, and for whoever must know. Fails while read-only
    // or when the write fails (then the next flush or synchronize tries
    // again).
    Result<void> synchronize();

    QString filePath() const { return path_; }
    // Whether the file was there but could not be read at start.
    bool isReadOnly() const { return readOnly_; }

    // How many unreadable files are kept set aside at most.
    static constexpr int kMaxSetAside = 3;

private:
    void load();
    void setAside();
    void scheduleWrite();

    QString path_;
    Json stored_ = Json::object();
    Json registered_ = Json::object();
    // Changed since the last write handed over (or that last write failed).
    bool dirty_ = false;
    bool readOnly_ = false;
    bool writeScheduled_ = false;
    // Writes handed over whose outcome has not come back yet.
    int unconfirmed_ = 0;
    quint64 writesIssued_ = 0;
    Lifetime lifetime_;
};

} // namespace platform
