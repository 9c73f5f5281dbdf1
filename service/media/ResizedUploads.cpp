/*
 * Finds and makes scaled JPEG copies of uploaded pictures in one folder, named from the key and
 * width. make serialises work per path through a process-wide set guarded by a mutex and condition
 * variable. It then decodes straight at the asked width and writes through KeptPictures, which may
 * trim older files.
 */
#include "service/media/ResizedUploads.h"

#include "platform/foundation/Files.h"
#include "service/media/KeptPictures.h"
#include "service/media/ServicePictures.h"

#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <set>

using platform::Error;
using platform::Result;

namespace {

const QString kSuffix = QStringLiteral(".jpg");

// The copies being made now, by path, for every folder of the process:
// a second request for one waits for the first instead of decoding again.
struct Making {
    std::mutex mutex;
    std::condition_variable done;
    std::set<QString> paths;
};

Making& making() {
    static Making state;
    return state;
}

} // namespace

Result<QString> ResizedUploads::pathOf(const QString& key, int width) const {
    return platform::files::childPath(folder_, key + QStringLiteral("@w%1").arg(width) + kSuffix);
}

std::optional<QString> ResizedUploads::kept(const QString& key, int width) const {
    const Result<QString> path = pathOf(key, width);
    if (!path || !QFileInfo::exists(*path)) {
        return std::nullopt;
    }
    return *path;
}

Result<ResizedUploads::Made> ResizedUploads::make(const QString& original, const QString& key, int width) const {
    const Result<QString> path = pathOf(key, width);
    if (!path) {
        return path.error();
    }
    Making& state = making();
    std::unique_lock lock(state.mutex);
    // Waiting first and checking the file after means a second caller for the same path returns
    // the first caller's copy instead of decoding again.
    state.done.wait(lock, [&] { return state.paths.count(*path) == 0; });
    if (QFileInfo::exists(*path)) {
        return Made{*path, true};
    }
    state.paths.insert(*path);
    lock.unlock();
    // Every return after the insert must call this, or waiters on the path block forever. It runs
    // after the write, so a woken waiter finds the file.
    const auto finished = [&] {
        const std::lock_guard relock(state.mutex);
        state.paths.erase(*path);
        state.done.notify_all();
    };

    QImageReader reader(original);
    const QSize size = reader.size();
    if (!size.isValid()) {
        finished();
        return Error{QStringLiteral("ResizedUploads"), EINVAL, QStringLiteral("not a picture")};
    }
    // A picture is never enlarged: asking 800 of a 640-wide photo returns the original with
    // resized false.
    if (size.width() <= width) {
        finished();
        return Made{original, false};
    }
    // JPEG decodes straight at a fraction of its size, which is most of
    // the saving on a camera's photo.
    reader.setScaledSize(QSize(width, std::max(1, int(qint64(size.height()) * width / size.width()))));
    const QImage scaled = reader.read();
    if (scaled.isNull()) {
        finished();
        return Error{QStringLiteral("ResizedUploads"), EINVAL, QStringLiteral("not a picture")};
    }
    const Result<void> written = KeptPictures(folder_).write(*path, ServicePictures::encodeJpeg(scaled));
    finished();
    if (!written) {
        return written.error();
    }
    return Made{*path, true};
}
