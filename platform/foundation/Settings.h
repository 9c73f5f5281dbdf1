#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"

#include <QString>
#include <QStringList>

namespace platform {

// The app's configuration: service addresses, the app scheme, credentials.
// Read once at start from a JSON file (the path in <PREFIX>SETTINGS, else
// "settings.json" in the config folder); an environment variable
// <PREFIX><KEY IN UPPER CASE> overrides a key, the prefix being the
// AppIdentity's. Values are never logged: an error names the missing key,
// not what was there.
class Settings {
public:
    static Settings& shared();

    Settings() = default;
    explicit Settings(Json values) : values_(std::move(values)) {}
    Settings(const Settings&) = default;
    Settings(Settings&&) = default;
    Settings& operator=(const Settings& other);
    Settings& operator=(Settings&& other) noexcept;
    ~Settings() = default;

    // A number that changes with every change to any settings' values (a
    // set, or one object replaced by another). Code that keeps what it
    // worked out from a setting (hot paths that must not look it up each
    // time) keeps this number with it and works it out again once it
    // differs. Read and changed on the main thread, as the settings are.
    static quint64 revision();

    // Loads the file and environment into shared(). A missing file is fine
    // (everything may come from the environment); an unreadable one is not.
    static Result<void> loadShared();
    static Result<Settings> load(const QString& filePath);
    static QString defaultFilePath();

    Json value(const QString& key) const { return values_.value(key); }
    QString string(const QString& key, const QString& fallback = QString()) const;
    QStringList stringList(const QString& key) const;
    double number(const QString& key, double fallback) const;
    bool flag(const QString& key, bool fallback) const;
    bool contains(const QString& key) const;

    // An error naming every key that is absent or empty.
    Result<void> require(const QStringList& keys) const;

    // Tests and the embedded service set values directly.
    void set(const QString& key, Json value);

private:
    Json values_ = Json::object();
};

} // namespace platform
