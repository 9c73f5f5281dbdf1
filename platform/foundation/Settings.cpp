/*
 * Holds the app's settings as one JSON object, read from a file and then overlaid with environment
 * variables, and gives typed reads with fallbacks. load() reads the file named by
 * defaultFilePath(), then lets each prefixed environment variable set the key formed from the rest
 * of its name. loadShared() puts the result into the process-wide shared() instance. Every set()
 * or assignment bumps one counter shared by all instances, so revision() shows that some settings
 * changed.
 */
#include "platform/foundation/Settings.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/AppIdentity.h"
#include "platform/foundation/Files.h"

#include <QProcessEnvironment>

#include <atomic>

namespace platform {

namespace {

Error settingsError(const QString& message) {
    return Error{QStringLiteral("Settings"), 1, message};
}

QString envName(const QString& key) {
    return AppIdentity::environmentName(key);
}

// This counter is shared by every instance, so a change to any of them moves revision().
std::atomic<quint64> revisionCounter{0};

} // namespace

Settings& Settings::operator=(const Settings& other) {
    values_ = other.values_;
    revisionCounter.fetch_add(1, std::memory_order_relaxed);
    return *this;
}

Settings& Settings::operator=(Settings&& other) noexcept {
    values_ = std::move(other.values_);
    revisionCounter.fetch_add(1, std::memory_order_relaxed);
    return *this;
}

void Settings::set(const QString& key, Json value) {
    values_.set(key, std::move(value));
    revisionCounter.fetch_add(1, std::memory_order_relaxed);
}

quint64 Settings::revision() {
    return revisionCounter.load(std::memory_order_relaxed);
}

Settings& Settings::shared() {
    static Settings settings;
    return settings;
}

QString Settings::defaultFilePath() {
    // A non-empty environment variable names the file; otherwise it sits in the config directory.
    const QString fromEnv = qEnvironmentVariable(qPrintable(envName(QStringLiteral("settings"))));
    return fromEnv.isEmpty() ? AppDirs::configDir() + "/settings.json" : fromEnv;
}

Result<void> Settings::loadShared() {
    auto loaded = load(defaultFilePath());
    if (!loaded.ok()) {
        return loaded.error();
    }
    // Only a successful load replaces the shared settings; on error they stay as they were.
    shared() = std::move(loaded.value());
    return {};
}

Result<Settings> Settings::load(const QString& filePath) {
    Json values = Json::object();
    // A missing file is not an error: the environment alone then fills the values.
    if (files::exists(filePath)) {
        auto bytes = files::read(filePath);
        if (!bytes.ok()) {
            return settingsError(QStringLiteral("cannot read the settings file %1").arg(filePath));
        }
        auto parsed = Json::parse(bytes.value());
        if (!parsed.ok() || !parsed.value().isObject()) {
            return settingsError(QStringLiteral("the settings file %1 is not a JSON object%2")
                                     .arg(filePath, parsed.ok() ? QString() : ": " + parsed.error().message));
        }
        values = parsed.value();
    }
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString prefix = AppIdentity::current().environmentPrefix;
    for (const QString& name : env.keys()) {
        // Skips the variable that names the file and any under the test name, so neither becomes a
        // setting.
        if (!name.startsWith(prefix) || name == envName(QStringLiteral("settings"))
            || name.startsWith(envName(QStringLiteral("test")))) {
            continue;
        }
        // Names that differ only in case fold to one key, and the later one in env.keys() wins.
        const QString key = name.mid(prefix.size()).toLower();
        const QString text = env.value(name);
        // Lists and other structured values may be given as JSON.
        auto parsed = Json::parse(text.toUtf8());
        // Scalars stay text even when they parse as JSON, so "42" is stored as a string and
        // converted only when read.
        values.set(key, parsed.ok() && (parsed.value().isArray() || parsed.value().isObject()) ? parsed.value()
                                                                                               : Json(text));
    }
    return Settings(values);
}

QString Settings::string(const QString& key, const QString& fallback) const {
    const Json v = values_.value(key);
    // Numbers and booleans read back as text; arrays, objects, null and missing give the fallback.
    return v.isString() || v.isNumber() || v.isBool() ? v.stringValue() : fallback;
}

QStringList Settings::stringList(const QString& key) const {
    const Json v = values_.value(key);
    QStringList list;
    if (v.isArray()) {
        v.forEach([&](const Json& item) { list << item.stringValue(); });
    } else if (v.isString()) {
        // "a, b,,c" gives a, b and c: empty parts are skipped, then each part is trimmed.
        for (const QString& part : v.stringValue().split(',', Qt::SkipEmptyParts)) {
            list << part.trimmed();
        }
    }
    return list;
}

double Settings::number(const QString& key, double fallback) const {
    const Json v = values_.value(key);
    return v.isNumber() || v.isString() ? v.doubleValue() : fallback;
}

bool Settings::flag(const QString& key, bool fallback) const {
    const Json v = values_.value(key);
    // Only missing or null gives the fallback; a string or number goes through boolValue().
    return v.isMissing() || v.isNull() ? fallback : v.boolValue();
}

bool Settings::contains(const QString& key) const {
    const Json v = values_.value(key);
    // An empty string counts as absent, so an empty environment variable cannot satisfy require().
    return !v.isMissing() && !v.isNull() && !(v.isString() && v.stringValue().isEmpty());
}

Result<void> Settings::require(const QStringList& keys) const {
    QStringList missing;
    for (const QString& key : keys) {
        if (!contains(key)) {
            // Names the environment variable beside each key, so the message gives both ways to
            // set it.
            missing << QStringLiteral("%1 (or %2)").arg(key, envName(key));
        }
    }
    if (missing.isEmpty()) {
        return {};
    }
    return settingsError(QStringLiteral("missing settings: %1").arg(missing.join(", ")));
}

} // namespace platform
