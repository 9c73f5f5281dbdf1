#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QString>

namespace platform {

// Writes a file's new content beside it and only swaps it in on commit().
// Destroyed without a commit, it leaves the old file exactly as it was.
// The new file is readable by the owner only (0600).
class AtomicFile {
public:
    explicit AtomicFile(QString path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    Result<void> open();
    Result<void> write(const QByteArray& data);
    Result<void> commit();
    void discard();

private:
    Error failure(const QString& what, int err) const;

    QString path_;
    QString tempPath_;
    int fd_ = -1;
};

} // namespace platform
