#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace platform {

// What a write has to have done before it counts as done. A record (what
// the user gave the app: the signed-in record, anything a parent entered)
// is on the disk, content and name, before it is reported done, so a power
// cut or a kill afterwards never takes it back. A cache is only ever
// whole: a power cut may leave the old content instead of the new one,
// never a mix of the two, and nothing waits for the disk.
enum class Durability { Record, Cache };

// Writes a file's new content beside it and only swaps it in on commit().
// Destroyed without a commit, or when a step fails, it removes its
// temporary file and leaves the old file exactly as it was. The new file is
// readable by the owner only (0600).
//
// The temporary is named ".<name>.atomicwrite-XXXXXX" (six random letters
// or digits), a name no person or other program would give a file, so that
// one left by a killed process can be found and removed later.
class AtomicFile {
public:
    explicit AtomicFile(QString path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    Result<void> open();
    Result<void> write(const QByteArray& data);
    // A record's content and then its folder are synced to the disk; a
    // cache's are only renamed into place.
    Result<void> commit(Durability durability = Durability::Record);
    void discard();

    // Whether a file name (no folder) has the shape of a temporary made by
    // open().
    static bool isTemporaryName(const QByteArray& fileName);

    // Removes the temporaries that writes cut short left in `folder` and
    // the folders below it, and returns how many. Symbolic links are never
    // followed (below `folder` itself) nor removed, and temporaries of
    // writes still under way in this process are kept. A missing folder
    // has nothing to remove.
    static Result<int> removeStaleTemporaries(const QString& folder);

private:
    Error failure(const QString& what, int err) const;
    void forgetTemporary();

    QString path_;
    QString tempPath_;
    int fd_ = -1;
    // The temporary's identity while this writer owns it, so that a sweep
    // from another thread knows to keep it.
    dev_t tempDevice_ = 0;
    ino_t tempInode_ = 0;
};

} // namespace platform
