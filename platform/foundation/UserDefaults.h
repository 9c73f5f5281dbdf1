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

    // Reads the file if there is one. A file that cannot be read as
    // preferences is set aside (".corrupt") rather than overwritten.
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
    // to write.
    Result<void> synchronize();

    QString filePath() const { return path_; }

private:
    void load();

    QString path_;
    Json stored_ = Json::object();
    Json registered_ = Json::object();
    bool dirty_ = false;
};

} // namespace platform
