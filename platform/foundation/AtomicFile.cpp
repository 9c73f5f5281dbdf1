/*
 * Replaces a file whole by writing a temporary beside it and renaming it over the target, and
 * sweeps folders for temporaries that interrupted writes left behind. open() creates the temporary
 * and records its device and inode in a process-wide set under a mutex. write() and commit() work
 * on its descriptor, and every failure path goes through discard(), which closes the descriptor,
 * unlinks the temporary and drops the record. The sweep walks a tree by descriptors and removes
 * only regular files whose names have the temporary's shape. It skips any whose identity is in the
 * set, checking and unlinking under the mutex open() holds while creating one.
 */
#include "platform/foundation/AtomicFile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <set>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// What marks a temporary: ".<name>" + this + six random letters or digits.
constexpr char kTemporaryMarker[] = ".atomicwrite-";
// sizeof counts the terminating null, hence the minus one: the marker is 13 characters and the
// random part 6.
constexpr qsizetype kTemporaryMarkerLength = sizeof(kTemporaryMarker) - 1;
constexpr char kRandomTemplate[] = "XXXXXX";
constexpr qsizetype kRandomLength = sizeof(kRandomTemplate) - 1;

// Deeper than any folder the app makes; the bound keeps a pathological
// tree from using up file descriptors (each level holds one open).
constexpr int kMaxSweepDepth = 32;

// The temporaries of writes under way in this process, by identity: a sweep
// from another thread (at sign-out, say) must not pull one from under its
// writer. Held across creating a temporary and across removing one, so the
// two never cross.
struct LiveTemporaries {
    std::mutex mutex;
    // Device and inode rather than a path, so a temporary is recognised by whichever path the
    // sweep reached it.
    std::set<std::pair<dev_t, ino_t>> files;
};

// A function-local static, built on first use by whichever thread gets here first, so the order of
// static initialisation across files does not matter.
LiveTemporaries& liveTemporaries() {
    static LiveTemporaries live;
    return live;
}

bool isAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

Error sweepError(const QString& what, const QByteArray& path, int err) {
    return Error{QStringLiteral("File"), err,
                 QStringLiteral("%1 %2: %3")
                     .arg(what, QString::fromLocal8Bit(path), QString::fromLocal8Bit(std::strerror(err)))};
}

// Gathers a whole sweep's outcome: it counts removals and keeps only the first failure, so one
// unreadable folder does not stop the rest of the tree from being swept.
struct Sweep {
    int removed = 0;
    std::optional<Error> firstFailure;

    void fail(Error error) {
        if (!firstFailure) {
            firstFailure = std::move(error);
        }
    }
};

// Takes over `folderFd`.
void sweepFolder(int folderFd, const QByteArray& shownPath, int depth, Sweep& sweep) {
    // On success the DIR owns the descriptor and closedir at the end closes it; on failure it is
    // closed here, so it is released on both paths.
    DIR* folder = ::fdopendir(folderFd);
    if (folder == nullptr) {
        sweep.fail(sweepError(QStringLiteral("cannot list"), shownPath, errno));
        ::close(folderFd);
        return;
    }
    const int fd = ::dirfd(folder);
    for (;;) {
        // readdir returns null both at the end and on an error; clearing errno first is what tells
        // the two apart.
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            if (errno != 0) {
                sweep.fail(sweepError(QStringLiteral("cannot list"), shownPath, errno));
            }
            break;
        }
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        const bool temporary = AtomicFile::isTemporaryName(name);
        // DT_UNKNOWN comes from file systems that do not fill in d_type; such entries are checked
        // with fstatat as possible folders.
        const bool maybeFolder = entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN;
        if (!temporary && !maybeFolder) {
            continue;
        }
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW makes a link report itself as a link, which is neither a folder nor
        // a regular file, so it is never entered or removed.
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue; // gone meanwhile
        }
        const QByteArray path = shownPath + "/" + name;
        if (S_ISDIR(st.st_mode)) {
            // The root is depth 0, so folders down to depth 32 are entered; a folder found at
            // depth 32 is reported with ELOOP and skipped while the sweep goes on.
            if (depth >= kMaxSweepDepth) {
                sweep.fail(sweepError(QStringLiteral("not looking deeper than"), path, ELOOP));
                continue;
            }
            // O_NOFOLLOW: a folder swapped for a link since fstatat is not
            // entered either.
            const int child = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                sweep.fail(sweepError(QStringLiteral("cannot open"), path, errno));
                continue;
            }
            // Recursion keeps this folder's DIR open while the child is walked, one descriptor per
            // level.
            sweepFolder(child, path, depth + 1, sweep);
        } else if (temporary && S_ISREG(st.st_mode)) {
            auto& live = liveTemporaries();
            // open() holds this lock from mkstemp until it registers the identity, so a temporary
            // is either registered before this check or not yet on the disk.
            const std::lock_guard lock(live.mutex);
            if (live.files.contains({st.st_dev, st.st_ino})) {
                continue;
            }
            if (::unlinkat(fd, name.constData(), 0) == 0) {
                ++sweep.removed;
            } else if (errno != ENOENT) {
                sweep.fail(sweepError(QStringLiteral("cannot remove"), path, errno));
            }
        }
    }
    ::closedir(folder);
}

} // namespace

AtomicFile::AtomicFile(QString path) : path_(std::move(path)) {}

AtomicFile::~AtomicFile() {
    discard();
}

Error AtomicFile::failure(const QString& what, int err) const {
    return Error{QStringLiteral("File"), err,
                 QStringLiteral("%1 %2: %3").arg(what, path_, QString::fromLocal8Bit(std::strerror(err)))};
}

bool AtomicFile::isTemporaryName(const QByteArray& fileName) {
    // Example: ".notes.json.atomicwrite-a1B2c3" has 30 bytes, so randomAt is 24 and markerAt 11,
    // where the marker starts.
    const qsizetype randomAt = fileName.size() - kRandomLength;
    const qsizetype markerAt = randomAt - kTemporaryMarkerLength;
    // markerAt < 1 rejects names too short to hold the leading dot, the marker and the random
    // part, which also keeps sliced() within the array; "..atomicwrite-abc123", with nothing
    // between the dot and the marker, is still accepted.
    if (!fileName.startsWith('.') || markerAt < 1
        || fileName.sliced(markerAt, kTemporaryMarkerLength) != QByteArrayView(kTemporaryMarker)) {
        return false;
    }
    for (qsizetype i = randomAt; i < fileName.size(); ++i) {
        if (!isAsciiLetterOrDigit(fileName.at(i))) {
            return false;
        }
    }
    return true;
}

Result<void> AtomicFile::open() {
    // Drops any temporary from an earlier open() first, so a writer holds at most one.
    discard();
    const QFileInfo info(path_);
    // The temporary goes in the target's own folder, so the rename in commit() stays within one
    // file system.
    QByteArray templ =
        (info.absolutePath() + "/." + info.fileName()).toLocal8Bit() + kTemporaryMarker + kRandomTemplate;
    auto& live = liveTemporaries();
    const std::lock_guard lock(live.mutex);
    // mkstemp creates the file with mode 0600.
    const int fd = ::mkstemp(templ.data());
    if (fd < 0) {
        return failure(QStringLiteral("cannot create a file beside"), errno);
    }
    ::fchmod(fd, 0600);
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        tempDevice_ = st.st_dev;
        tempInode_ = st.st_ino;
        live.files.insert({tempDevice_, tempInode_});
    }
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
    // ::write may write fewer bytes than asked; the loop resumes where it stopped and retries a
    // call interrupted by a signal.
    while (left > 0) {
        const ssize_t written = ::write(fd_, bytes, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int err = errno;
            // After a failed write the temporary is gone and fd_ is -1, so a later write() or
            // commit() returns EBADF rather than committing partial content.
            discard();
            return failure(QStringLiteral("cannot write"), err);
        }
        bytes += written;
        left -= written;
    }
    return {};
}

Result<void> AtomicFile::commit(Durability durability) {
    if (fd_ < 0) {
        return failure(QStringLiteral("not open for writing:"), EBADF);
    }
    const bool synced = durability == Durability::Record;
    if (synced && ::fsync(fd_) != 0) {
        const int err = errno;
        discard();
        return failure(QStringLiteral("cannot flush"), err);
    }
    ::close(std::exchange(fd_, -1));
    const QByteArray from = tempPath_.toLocal8Bit();
    // rename() replaces the target in one step, so a reader sees either the old content or the
    // new.
    if (::rename(from.constData(), path_.toLocal8Bit().constData()) != 0) {
        const int err = errno;
        discard();
        return failure(QStringLiteral("cannot replace"), err);
    }
    // The temporary no longer exists under its name, so clearing it leaves discard(), from the
    // destructor too, nothing to unlink.
    tempPath_.clear();
    forgetTemporary();
    if (!synced) {
        return {};
    }
    // Make the rename itself survive a power cut.
    const int dir = ::open(QFileInfo(path_).absolutePath().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

// Does nothing when nothing is open, so open(), the destructor and every failure path can all call
// it.
void AtomicFile::discard() {
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
    if (!tempPath_.isEmpty()) {
        ::unlink(tempPath_.toLocal8Bit().constData());
        tempPath_.clear();
    }
    forgetTemporary();
}

void AtomicFile::forgetTemporary() {
    if (tempInode_ == 0 && tempDevice_ == 0) {
        return;
    }
    auto& live = liveTemporaries();
    const std::lock_guard lock(live.mutex);
    live.files.erase({tempDevice_, tempInode_});
    tempDevice_ = 0;
    tempInode_ = 0;
}

// A missing folder counts as an empty sweep; other open errors are returned. A sweep that started
// returns its first failure even when it removed files, otherwise the count.
Result<int> AtomicFile::removeStaleTemporaries(const QString& folder) {
    const QByteArray root = folder.toLocal8Bit();
    // The folder itself may be reached through a link (a relocated data
    // folder); nothing below it is.
    const int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return 0;
        }
        return sweepError(QStringLiteral("cannot open"), root, errno);
    }
    Sweep sweep;
    sweepFolder(fd, root, 0, sweep);
    if (sweep.firstFailure) {
        return *sweep.firstFailure;
    }
    return sweep.removed;
}

} // namespace platform
