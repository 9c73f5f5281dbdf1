#include "platform/foundation/AppInfo.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Settings.h"

#include <QCoreApplication>
#include <cmath>
#include <utility>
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

namespace {

// The window's pixel buffer is sized from the screen metrics: a value that
// is no screen's (not a number, not positive, or one whose buffer could not
// be made) keeps the default.
constexpr double kMaxPoints = 10'000;
constexpr double kMaxScale = 10;

} // namespace

void AppInfo::setHostScale(double ratio) {
    hostScale_ = std::isfinite(ratio) && ratio > 0 && ratio <= kMaxScale ? ratio : 0;
}

ScreenMetrics AppInfo::screen() const {
    const Settings& settings = Settings::shared();
    const auto read = [&settings](const char* key, double fallback, double limit) {
        const double value = settings.number(QLatin1String(key), fallback);
        return std::isfinite(value) && value > 0 && value <= limit ? value : fallback;
    };
    ScreenMetrics metrics;
    if (hostScale_ > 0) {
        metrics.scale = hostScale_;
    }
    metrics.width = read("screen_width", metrics.width, kMaxPoints);
    metrics.height = read("screen_height", metrics.height, kMaxPoints);
    metrics.scale = read("screen_scale", metrics.scale, kMaxScale);
    if (landscape_) {
        std::swap(metrics.width, metrics.height);
    }
    return metrics;
}

} // namespace platform
