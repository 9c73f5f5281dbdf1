#include "platform/foundation/AppDirs.h"

#include "platform/foundation/AppIdentity.h"

#include "platform/foundation/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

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

QString privateFolder(const QString& path) {
    // A failure shows up as a clear error at the first write into it.
    (void)files::ensurePrivateFolder(path);
    return path;
}

QString appFolderIn(const QString& base) {
    return privateFolder(base + "/" + AppDirs::appFolder());
}

} // namespace

QString AppDirs::dataDir() {
    return appFolderIn(xdg("XDG_DATA_HOME", ".local/share"));
}

QString AppDirs::cacheDir() {
    return privateFolder(appFolderIn(xdg("XDG_CACHE_HOME", ".cache")) + "/cache");
}

QString AppDirs::tempDir() {
    return privateFolder(appFolderIn(xdg("XDG_CACHE_HOME", ".cache")) + "/tmp");
}

QString AppDirs::configDir() {
    return appFolderIn(xdg("XDG_CONFIG_HOME", ".config"));
}

QString AppDirs::runtimeDir() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        return appFolderIn(runtime);
    }
    return privateFolder(appFolderIn(xdg("XDG_CACHE_HOME", ".cache")) + "/run");
}

QString AppDirs::appFolder() {
    return AppIdentity::current().name;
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
