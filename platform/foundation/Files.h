#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QString>

namespace platform::files {

// The path of `name` inside `folder`, refused when the name could leave the
// folder or is not a plain name ("", ".", "..", a "/" or a NUL in it).
Result<QString> childPath(const QString& folder, const QString& name);

// Makes the folder (and missing parents) and makes sure only the owner can
// enter it (0700).
Result<void> ensurePrivateFolder(const QString& path);

// Replaces the file's content all at once, readable by the owner only
// (0600): a crash or failure part-way leaves the old content in place.
Result<void> writeAtomically(const QString& path, const QByteArray& data);

Result<QByteArray> read(const QString& path);

// Removing a file that is not there succeeds.
Result<void> remove(const QString& path);

bool exists(const QString& path);

} // namespace platform::files
