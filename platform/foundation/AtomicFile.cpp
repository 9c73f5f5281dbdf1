#include "platform/foundation/AtomicFile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

AtomicFile::AtomicFile(QString path) : path_(std::move(path)) {}

AtomicFile::~AtomicFile() {
    discard();
}

Error AtomicFile::failure(const QString& what, int err) const {
    return Error{QStringLiteral("File"), err, QStringLiteral("%1 %2: %3").arg(what, path_, QString::fromLocal8Bit(std::strerror(err)))};
}

Result<void> AtomicFile::open() {
    discard();
    const QFileInfo info(path_);
    QByteArray templ = (info.absolutePath() + "/." + info.fileName() + ".XXXXXX").toLocal8Bit();
    // mkstemp creates the file with mode 0600.
    const int fd = ::mkstemp(templ.data());
    if (fd < 0) {
        return failure(QStringLiteral("cannot create a file beside"), errno);
    }
    ::fchmod(fd, 0600);
    fd_ = fd;
    tempPath_ = QString::fromLocal8Bit(templ);
    return {};
}

Result<void> AtomicFile::write(const QByteArray& data) {
    if (fd_ < 0) {
        return failure(QStringLiteral("not open for writing:"), EBADF);
    }
    const char* bytes = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, bytes, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int err = errno;
            discard();
            return failure(QStringLiteral("cannot write"), err);
        }
        bytes += written;
        left -= written;
    }
    return {};
}

Result<void> AtomicFile::commit() {
    if (fd_ < 0) {
        return failure(QStringLiteral("not open for writing:"), EBADF);
    }
    if (::fsync(fd_) != 0) {
        const int err = errno;
        discard();
        return failure(QStringLiteral("cannot flush"), err);
    }
    ::close(std::exchange(fd_, -1));
    const QByteArray from = tempPath_.toLocal8Bit();
    if (::rename(from.constData(), path_.toLocal8Bit().constData()) != 0) {
        const int err = errno;
        ::unlink(from.constData());
        tempPath_.clear();
        return failure(QStringLiteral("cannot replace"), err);
    }
    tempPath_.clear();
    // Make the rename itself survive a power cut.
    const int dir = ::open(QFileInfo(path_).absolutePath().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

void AtomicFile::discard() {
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
    if (!tempPath_.isEmpty()) {
        ::unlink(tempPath_.toLocal8Bit().constData());
        tempPath_.clear();
    }
}

} // namespace platform
