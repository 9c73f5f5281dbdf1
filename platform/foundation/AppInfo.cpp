#include "platform/foundation/AppInfo.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Settings.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QUuid>

namespace platform {

AppInfo& AppInfo::shared() {
    static AppInfo info;
    return info;
}

QString AppInfo::version() const {
    if (!version_.isEmpty()) {
        return version_;
    }
    return QCoreApplication::applicationVersion();
}

QString AppInfo::model() const {
    return Settings::shared().string(QStringLiteral("device_model"), QSysInfo::currentCpuArchitecture());
}

QString AppInfo::systemVersion() const {
    return Settings::shared().string(QStringLiteral("system_version"), QStringLiteral("10.0"));
}

QString AppInfo::installId() {
    if (!installId_.isEmpty()) {
        return installId_;
    }
    const QString path = AppDirs::dataDir() + "/install-id";
    if (auto stored = files::read(path); stored.ok()) {
        const QUuid uuid = QUuid::fromString(QString::fromLatin1(stored.value()).trimmed());
        if (!uuid.isNull()) {
            installId_ = uuid.toString(QUuid::WithoutBraces).toUpper();
            return installId_;
        }
    }
    installId_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Unwritable or lost to a power cut: the id still holds for this run,
    // and the next start makes a new one, as after a reinstall. So a cache.
    BackgroundWriter::shared().write(path, installId_.toLatin1(), Durability::Cache);
    return installId_;
}

ScreenMetrics AppInfo::screen() const {
    const Settings& settings = Settings::shared();
    ScreenMetrics metrics;
    metrics.width = settings.number(QStringLiteral("screen_width"), metrics.width);
    metrics.height = settings.number(QStringLiteral("screen_height"), metrics.height);
    metrics.scale = settings.number(QStringLiteral("screen_scale"), metrics.scale);
    return metrics;
}

} // namespace platform
