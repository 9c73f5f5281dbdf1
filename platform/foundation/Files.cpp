#include "platform/foundation/Files.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/BackgroundWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {

namespace {

// How much more room to make when a file turns out longer than it said
// (or says nothing of its size, as a pipe).
constexpr qsizetype kReadChunk = 64 * 1024;

Error fileError(const QString& message, int code = 0) {
    return Error{QStringLiteral("File"), code, message};
}

QString systemMessage(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

struct ReadFault {
    std::mutex mutex;
    std::function<int(const QString&)> fault;
};

ReadFault& readFault() {
    static ReadFault injected;
    return injected;
}

int injectedReadError(const QString& path) {
    auto& injected = readFault();
    std::function<int(const QString&)> fault;
    {
        const std::lock_guard lock(injected.mutex);
        fault = injected.fault;
    }
    return fault ? fault(path) : 0;
}

Error readError(const QString& path, int err) {
    return fileError(QStringLiteral("cannot read %1: %2").arg(path, systemMessage(err)), err);
}

// Makes one missing folder owner-only; one that is there is left alone.
Result<void> makeFolderIfMissing(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return {};
        }
        return fileError(QStringLiteral("cannot create folder %1: a file is in the way").arg(path), ENOTDIR);
    }
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        return fileError(QStringLiteral("cannot create folder %1: %2").arg(path, systemMessage(errno)), errno);
    }
    return {};
}

// Closes a descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(-1); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    void reset(int fd) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens (making it first when it is missing) the folder `name` inside the
// open folder `parent`, never through a link, and only when this user owns
// it; -1 and the error otherwise.
int openOwnFolder(int parent, const QByteArray& name, const QString& path, std::optional<Error>* error) {
    if (::mkdirat(parent, name.constData(), 0700) != 0 && errno != EEXIST) {
        *error = fileError(QStringLiteral("cannot create folder %1: %2").arg(path, systemMessage(errno)), errno);
        return -1;
    }
    const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        const bool link = ::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        const QString why = link             ? QStringLiteral("it is a link")
                            : err == ENOTDIR ? QStringLiteral("a file is in the way")
                                             : systemMessage(err);
        *error = fileError(QStringLiteral("refused folder %1: %2").arg(path, why), link ? ELOOP : err);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        *error = fileError(QStringLiteral("refused folder %1: it belongs to another user").arg(path), EPERM);
        return -1;
    }
    return fd;
}

} // namespace

Result<QString> childPath(const QString& folder, const QString& name) {
    if (name.isEmpty() || name == "." || name == ".." || name.contains('/') || name.contains(QChar(0))) {
        return fileError(
            QStringLiteral("refused file name \"%1\": it must be a plain name inside its folder").arg(name));
    }
    return folder + "/" + name;
}

Result<void> ensurePrivateFolder(const QString& path, const QString& base) {
    // Each missing folder on the way is made 0700 from the start: with only
    // HOME set, the first one made may be ~/.cache or ~/.local/share, which
    // nobody else has any business listing.
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    QString top = base.isEmpty() ? QFileInfo(absolute).path() : QDir::cleanPath(QDir::current().absoluteFilePath(base));
    if (absolute == top || !absolute.startsWith(top == "/" ? top : top + '/')) {
        return fileError(QStringLiteral("cannot create folder %1: it is not below %2").arg(path, top), EINVAL);
    }
    qsizetype next = 0;
    while (next >= 0) {
        next = top.indexOf('/', next + 1);
        const QString folder = next < 0 ? top : top.left(next);
        if (folder.isEmpty()) {
            continue;
        }
        if (auto made = makeFolderIfMissing(folder); !made.ok()) {
            return made;
        }
    }
    Descriptor current(::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.get() < 0) {
        return fileError(QStringLiteral("cannot open folder %1: %2").arg(top, systemMessage(errno)), errno);
    }
    const QStringList below = absolute.mid(top.size() + (top == "/" ? 0 : 1)).split('/');
    QString reached = top == "/" ? QString() : top;
    for (const QString& name : below) {
        reached += '/' + name;
        std::optional<Error> refused;
        const int fd = openOwnFolder(current.get(), QFile::encodeName(name), reached, &refused);
        if (fd < 0) {
            return *refused;
        }
        current.reset(fd);
    }
    // Through the descriptor: whatever the name leads to by now, the mode
    // changes on the folder that was checked.
    struct stat st {};
    if (::fstat(current.get(), &st) != 0 || ((st.st_mode & 07777) != 0700 && ::fchmod(current.get(), 0700) != 0)) {
        return fileError(QStringLiteral("cannot restrict folder %1: %2").arg(path, systemMessage(errno)), errno);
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
    // What the app last handed to the writer is what it reads back, on the
    // disk yet or not.
    if (auto pending = BackgroundWriter::pendingInShared(path)) {
        if (const int failed = pending->removed ? ENOENT : injectedReadError(path); failed != 0) {
            return readError(path, failed);
        }
        return pending->content;
    }
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return readError(path, errno);
    }
    QByteArray content;
    // One byte more than the file holds, so that the read that finds its
    // end needs no more room.
    if (struct stat st{}; ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        content.reserve(qsizetype(st.st_size) + 1);
    }
    int failed = injectedReadError(path);
    while (failed == 0) {
        if (content.capacity() == content.size()) {
            content.reserve(std::max(content.capacity() * 2, content.size() + kReadChunk));
        }
        const qsizetype had = content.size();
        const qsizetype room = content.capacity() - had;
        content.resize(had + room);
        const ssize_t got = ::read(fd, content.data() + had, size_t(room));
        content.resize(had + std::max<qsizetype>(got, 0));
        if (got == 0) {
            break;
        }
        if (got < 0 && errno != EINTR) {
            failed = errno;
        }
    }
    ::close(fd);
    if (failed != 0) {
        return readError(path, failed);
    }
    return content;
}

void setReadFaultForTesting(std::function<int(const QString& path)> fault) {
    auto& injected = readFault();
    const std::lock_guard lock(injected.mutex);
    injected.fault = std::move(fault);
}

Result<void> moveWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    int err = errno;
    // Some file systems cannot rename without replacing; a second name
    // that then loses the first does the same, and also refuses a name
    // that is taken.
    if (err == EINVAL || err == ENOSYS) {
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return {};
        }
        err = errno;
    }
    return fileError(QStringLiteral("cannot move %1 to %2: %3").arg(from, to, systemMessage(err)), err);
}

Result<int> removeStaleTemporaries(const QString& folder) {
    return AtomicFile::removeStaleTemporaries(folder);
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
    if (auto pending = BackgroundWriter::pendingInShared(path)) {
        return !pending->removed;
    }
    return QFileInfo::exists(path);
}

} // namespace platform::files
