#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Files.h"

#include <QFile>

namespace platform {

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults(AppDirs::dataDir() + "/Preferences.json");
    return defaults;
}

UserDefaults::UserDefaults(QString filePath) : path_(std::move(filePath)) {
    load();
}

void UserDefaults::load() {
    if (!files::exists(path_)) {
        return;
    }
    auto bytes = files::read(path_);
    auto parsed = bytes.ok() ? Json::parse(bytes.value()) : Result<Json>(bytes.error());
    if (parsed.ok() && parsed.value().isObject()) {
        stored_ = parsed.value();
        return;
    }
    // Keep what could not be read for a person to look at; start afresh.
    QFile::remove(path_ + ".corrupt");
    QFile::rename(path_, path_ + ".corrupt");
}

Json UserDefaults::objectForKey(const QString& key) const {
    if (stored_.contains(key)) {
        return stored_.value(key);
    }
    return registered_.value(key);
}

QString UserDefaults::stringForKey(const QString& key) const {
    const Json value = objectForKey(key);
    return value.isString() || value.isNumber() ? value.stringValue() : QString();
}

qint64 UserDefaults::integerForKey(const QString& key) const {
    return objectForKey(key).intValue();
}

double UserDefaults::doubleForKey(const QString& key) const {
    return objectForKey(key).doubleValue();
}

bool UserDefaults::boolForKey(const QString& key) const {
    return objectForKey(key).boolValue();
}

void UserDefaults::setObject(const Json& value, const QString& key) {
    if (value.isMissing() || value.isNull()) {
        if (!stored_.contains(key)) {
            return;
        }
        stored_.remove(key);
    } else {
        if (stored_.value(key) == value && stored_.value(key).type() == value.type()) {
            return;
        }
        stored_.set(key, value);
    }
    dirty_ = true;
    (void)synchronize();
}

void UserDefaults::registerDefaults(const Json& defaults) {
    for (const auto& [key, value] : defaults.members()) {
        registered_.set(key, value);
    }
}

Result<void> UserDefaults::synchronize() {
    if (!dirty_) {
        return {};
    }
    auto written = files::writeAtomically(path_, stored_.dump());
    if (written.ok()) {
        dirty_ = false;
    }
    return written;
}

} // namespace platform
