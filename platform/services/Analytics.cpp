/*
 * Keeps one process-wide Analytics, created on the first call to shared() as a LocalAnalytics at
 * the default path unless setShared put another one there. LocalAnalytics turns every call into
 * one record in a JsonLinesLog through append, and echoes that line to the process log while
 * logging is on.
 */
#include "platform/services/Analytics.h"

#include "platform/foundation/AppDirs.h"

#include <QDir>
#include <QtDebug>

namespace platform {

namespace {

// A function-local static, so the slot exists from its first use. setShared replacing it releases
// the old instance unless someone else still holds it.
std::shared_ptr<Analytics>& sharedSlot() {
    static std::shared_ptr<Analytics> slot;
    return slot;
}

} // namespace

Analytics& Analytics::shared() {
    auto& slot = sharedSlot();
    // An empty slot, on the first call or after setShared(nullptr), gets the default, so the
    // returned reference always has an object behind it.
    if (!slot) {
        slot = std::make_shared<LocalAnalytics>(LocalAnalytics::defaultPath());
    }
    return *slot;
}

void Analytics::setShared(std::shared_ptr<Analytics> analytics) {
    sharedSlot() = std::move(analytics);
}

LocalAnalytics::LocalAnalytics(QString path) : log_(std::move(path)) {}

QString LocalAnalytics::defaultPath() {
    // The data folder joined with kFileName.
    return QDir(AppDirs::dataDir()).filePath(QString::fromLatin1(kFileName));
}

void LocalAnalytics::start(const QString& appKey) {
    // The key identifies the app to a remote service; locally it only
    // matters whether there is one.
    append(QStringLiteral("start"), Json::object({{QStringLiteral("hasAppKey"), !appKey.isEmpty()}}));
}

void LocalAnalytics::setAppVersion(const QString& version) {
    append(QStringLiteral("setAppVersion"), Json::object({{QStringLiteral("value"), version}}));
}

void LocalAnalytics::setEncryptEnabled(bool enabled) {
    append(QStringLiteral("setEncryptEnabled"), Json::object({{QStringLiteral("value"), enabled}}));
}

void LocalAnalytics::setBackgroundTaskEnabled(bool enabled) {
    append(QStringLiteral("setBackgroundTaskEnabled"), Json::object({{QStringLiteral("value"), enabled}}));
}

void LocalAnalytics::setCrashReportEnabled(bool enabled) {
    append(QStringLiteral("setCrashReportEnabled"), Json::object({{QStringLiteral("value"), enabled}}));
}

void LocalAnalytics::setLogEnabled(bool enabled) {
    // Set before appending, so turning logging on echoes this record, and turning it off does not.
    logEnabled_ = enabled;
    append(QStringLiteral("setLogEnabled"), Json::object({{QStringLiteral("value"), enabled}}));
}

void LocalAnalytics::beginLogPageView(const QString& name) {
    append(QStringLiteral("beginLogPageView"), Json::object({{QStringLiteral("name"), name}}));
}

void LocalAnalytics::endLogPageView(const QString& name) {
    append(QStringLiteral("endLogPageView"), Json::object({{QStringLiteral("name"), name}}));
}

void LocalAnalytics::event(const QString& name, const Json& attributes) {
    append(QStringLiteral("event"),
           Json::object({{QStringLiteral("name"), name}, {QStringLiteral("attributes"), attributes}}));
}

void LocalAnalytics::append(const QString& call, const Json& record) {
    // The log returns the line it wrote, and that same text is echoed unquoted after the
    // "analytics:" prefix.
    const QByteArray line = log_.append(call, record);
    if (logEnabled_) {
        qInfo().noquote() << "analytics:" << QString::fromUtf8(line);
    }
}

} // namespace platform
