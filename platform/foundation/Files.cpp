#include "platform/foundation/Files.h"

#include "platform/foundation/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace platform::files {

namespace {

Error fileError(const QString& message, int code = 0) {
    return Error{QStringLiteral("File"), code, message};
}

} // namespace

Result<QString> childPath(const QString& folder, const QString& name) {
    if (name.isEmpty() || name == "." || name == ".." || name.contains('/') || name.contains(QChar(0))) {
        return fileError(QStringLiteral("refused file name \"%1\": it must be a plain name inside its folder").arg(name));
    }
    return folder + "/" + name;
}

Result<void> ensurePrivateFolder(const QString& path) {
    if (!QDir().mkpath(path)) {
        return fileError(QStringLiteral("cannot create folder %1").arg(path));
    }
    if (::chmod(path.toLocal8Bit().constData(), 0700) != 0) {
        return fileError(QStringLiteral("cannot restrict folder %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))), errno);
    }
    return {};
}

Result<void> writeAtomically(const QString& path, const QByteArray& data) {
    AtomicFile file(path);
    if (auto opened = file.open(); !opened) {
        return opened;
    }
    if (auto written = file.write(data); !written) {
        return written;
    }
    return file.commit();
}

Result<QByteArray> read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fileError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()),
                         file.exists() ? EACCES : ENOENT);
    }
    return file.readAll();
}

Result<void> remove(const QString& path) {
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        return {};
    }
    if (!QFile::remove(path)) {
        return fileError(QStringLiteral("cannot remove %1").arg(path));
    }
    return {};
}

bool exists(const QString& path) {
    return QFileInfo::exists(path);
}

} // namespace platform::files
