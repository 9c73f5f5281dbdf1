#include "platform/foundation/AppDirs.h"

#include "platform/foundation/AppIdentity.h"

#include "platform/foundation/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QtDebug>

#include <cerrno>

#include <mutex>
#include <optional>

namespace platform {

namespace {

QString xdg(const char* variable, const QString& fallbackUnderHome) {
    const QString value = qEnvironmentVariable(variable);
    // The XDG rules say relative paths are to be ignored.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return value;
    }
    return QDir::homePath() + "/" + fallbackUnderHome;
}

// The XDG folder is the user's and may be a link (a folder moved to
// another disk); the app's folders in it never are.
//
// Each folder is made and checked once per process (the app asks for its
// folders many times, some of them before its first frame): a folder found
// in order stays so while the app runs, as nobody else writes there. One
// that could not be made, or was refused, is tried again at the next call.
QString privateFolder(const QString& path, const QString& base) {
    // Asked for on background threads too, up to the process's end.
    static auto* const mutex = new std::mutex;
    static auto* const ready = new QSet<QString>;
    {
        const std::lock_guard lock(*mutex);
        if (ready->contains(path)) {
            return path;
        }
    }
    // A folder that cannot be made shows up as a clear error at the first
    // write into it; one refused as a link or another user's is said now.
    const auto made = files::ensurePrivateFolder(path, base);
    if (made) {
        const std::lock_guard lock(*mutex);
        ready->insert(path);
    } else if (made.error().code == ELOOP || made.error().code == EPERM) {
        qWarning("%s", qPrintable(made.error().message));
    }
    return path;
}

QString appFolderIn(const QString& base) {
    return privateFolder(base + "/" + AppDirs::appFolder(), base);
}

// A folder inside the app's folder of the cache.
QString cacheFolder(const QString& name) {
    const QString base = xdg("XDG_CACHE_HOME", ".cache");
    return privateFolder(appFolderIn(base) + "/" + name, base);
}

} // namespace

QString AppDirs::dataDir() {
    return appFolderIn(xdg("XDG_DATA_HOME", ".local/share"));
}

QString AppDirs::cacheDir() {
    return cacheFolder("cache");
}

QString AppDirs::tempDir() {
    return cacheFolder("tmp");
}

QString AppDirs::configDir() {
    return appFolderIn(xdg("XDG_CONFIG_HOME", ".config"));
}

QString AppDirs::runtimeDir() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        return appFolderIn(runtime);
    }
    return cacheFolder("run");
}

QString AppDirs::appFolder() {
    return AppIdentity::current().name;
}

Result<QString> AppDirs::cacheSubfolder(const QString& name) {
    auto child = files::childPath(cacheDir(), name);
    if (!child) {
        return child.error();
    }
    if (auto made = files::ensurePrivateFolder(child.value(), xdg("XDG_CACHE_HOME", ".cache")); !made) {
        return made.error();
    }
    return child;
}

Result<int> AppDirs::removeStaleTemporaries() {
    // The cache folder's own app folder holds the cache, temporary and
    // (without XDG_RUNTIME_DIR) run folders.
    QStringList roots{dataDir(), appFolderIn(xdg("XDG_CACHE_HOME", ".cache")), configDir()};
    roots.removeDuplicates();
    int removed = 0;
    std::optional<Error> firstFailure;
    for (const QString& root : roots) {
        // One folder that cannot be gone through does not spare the others.
        auto swept = files::removeStaleTemporaries(root);
        if (swept.ok()) {
            removed += swept.value();
        } else if (!firstFailure) {
            firstFailure = swept.error();
        }
    }
    if (firstFailure) {
        return *firstFailure;
    }
    return removed;
}

QString AppDirs::moduleFile(const QString& name, const QString& built) {
    const QString beside = QCoreApplication::applicationDirPath() + '/' + name;
    if (QFileInfo::exists(beside)) {
        return beside;
    }
    return built;
}

} // namespace platform
