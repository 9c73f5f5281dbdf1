#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"

#include <QString>

namespace platform {

// Small preferences kept in one file of the app's data folder. Every change
// is written through at once (atomically), so a crash never loses one.
// Registered defaults answer for keys that were never set and are never
// written to disk.
class UserDefaults {
public:
    static UserDefaults& standard();

    // Reads the file if there is one. A file read whole that does not hold
    // preferences is set aside (".corrupt", then ".corrupt.2" and so on, a
    // few at most; an earlier one is never replaced) and a new one is
    // started. A file that is there but could not be read this time (no
    // file descriptor left, an I/O error) is left alone: for this run the
    // preferences are kept in memory only, never written over it.
    explicit UserDefaults(QString filePath);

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

    // Writes now if an earlier write failed; otherwise there is nothing left
    // to write. Fails while read-only.
    Result<void> synchronize();

    QString filePath() const { return path_; }
    // Whether the file was there but could not be read at start.
    bool isReadOnly() const { return readOnly_; }

    // How many unreadable files are kept set aside at most.
    static constexpr int kMaxSetAside = 3;

private:
    void load();
    void setAside();

    QString path_;
    Json stored_ = Json::object();
    Json registered_ = Json::object();
    bool dirty_ = false;
    bool readOnly_ = false;
};

} // namespace platform
