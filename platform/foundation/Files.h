#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace platform::files {

// The path of `name` inside `folder`, refused when the name could leave the
// folder or is not a plain name ("", ".", "..", a "/" or a NUL in it).
Result<QString> childPath(const QString& folder, const QString& name);

// Makes the folder and makes sure only the owner can enter it (0700).
// Missing folders on the way are made owner-only as well; folders that are
// already there are left as they are.
//
// The folders below `base` (by default, the folder itself) are the app's
// own: each is a real folder of this user, made and opened without following
// a link, so that a link planted in their place never makes the app change
// the mode of, or write into, a folder elsewhere. Such a link, or a folder
// of another user, is refused. The folders down to `base` are the user's
// layout and are taken as they are (a data folder moved elsewhere through a
// link). `base` is a folder above `path`.
Result<void> ensurePrivateFolder(const QString& path, const QString& base = {});

// Replaces the file's content all at once, readable by the owner only
// (0600): a crash or failure midway leaves the old content in place (see
// AtomicFile for what a crash leaves beside it). Waits for the disk on the
// caller's thread: the app's own files go through BackgroundWriter.
Result<void> writeAtomically(const QString& path, const QByteArray& data);

// The whole content, or an error (a file the shared BackgroundWriter still
// has to write or remove reads as it will be once it has): a read that fails midway never passes
// for a shorter file. The error's code is the system's (ENOENT when there
// is no such file; EMFILE, EIO... when the file is there but could not be
// read this time).
Result<QByteArray> read(const QString& path);

// Makes read() fail for the paths `fault` answers a system error code for
// (0 reads normally), as when the process is out of file descriptors or
// the disk fails: such failures cannot be brought about at will. An empty
// function ends it.
void setReadFaultForTesting(std::function<int(const QString& path)> fault);

// Renames `from` to `to` unless something is already called `to` (the
// error's code is then EEXIST).
Result<void> moveWithoutReplacing(const QString& from, const QString& to);

// Removes what writes cut short by a crash or a kill left in `folder` and
// below (AtomicFile's temporaries, which may hold anything that was being
// written, secrets included), and returns how many. Only files named as
// those temporaries are, never a link or what it leads to.
Result<int> removeStaleTemporaries(const QString& folder);

// Removing a file that is not there succeeds.
Result<void> remove(const QString& path);

// As read() sees it.
bool exists(const QString& path);

} // namespace platform::files
