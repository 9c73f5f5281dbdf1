#include "service/media/KeptPictures.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Files.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace {

// Every file of the folder, hidden ones too, oldest first.
QFileInfoList filesOf(const QString& folder) {
    return QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                                      QDir::Time | QDir::Reversed);
}

qint64 bytesOf(const QFileInfoList& files) {
    qint64 total = 0;
    for (const QFileInfo& file : files) {
        total += file.size();
    }
    return total;
}

// One trim at a time in the process: two side by side would each remove
// what the other already counted as gone.
std::mutex& trimming() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

platform::Result<void> KeptPictures::write(const QString& path, const QByteArray& bytes) const {
    if (auto written = platform::files::writeAtomically(path, bytes); !written) {
        return written;
    }
    trim(path);
    return {};
}

void KeptPictures::sweep() const {
    (void)platform::files::removeStaleTemporaries(folder_);
    trim();
}

void KeptPictures::trim(const QString& keep) const {
    const std::lock_guard lock(trimming());
    QFileInfoList files = filesOf(folder_);
    qint64 total = bytesOf(files);
    if (total <= kMaxBytes) {
        return;
    }
    // What killed writes left goes first; a temporary still there after
    // is a write under way in this process.
    if (const auto removed = platform::files::removeStaleTemporaries(folder_); removed && *removed > 0) {
        files = filesOf(folder_);
        total = bytesOf(files);
    }
    const QString kept = keep.isEmpty() ? QString() : QFileInfo(keep).absoluteFilePath();
    for (const QFileInfo& file : files) {
        if (total <= kMaxBytes) {
            break;
        }
        if (file.absoluteFilePath() == kept || platform::AtomicFile::isTemporaryName(file.fileName().toLocal8Bit())) {
            continue;
        }
        if (platform::files::remove(file.absoluteFilePath())) {
            total -= file.size();
        }
    }
}
