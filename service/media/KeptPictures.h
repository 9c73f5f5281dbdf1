#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QString>

// The files the service keeps in its pictures folder: its own pictures as
// drawn, the widths asked of them (ServicePictures) and of uploaded photos
// (ResizedUploads), and, while one is written, the temporary it goes
// through. Every one can be made again from the store, so together they
// are held to kMaxBytes, counted over every file of the folder, the oldest
// going first (never the file just written, nor a write under way). A
// temporary left by a write a kill cut short is never read: a start
// removes every such one, and so does a trim over the cap.
class KeptPictures {
public:
    static constexpr qint64 kMaxBytes = 256LL * 1024 * 1024;

    explicit KeptPictures(QString folder) : folder_(std::move(folder)) {}

    // Writes the file at `path` (in the folder) all at once, then trims.
    platform::Result<void> write(const QString& path, const QByteArray& bytes) const;
    // At start, before any picture is asked for: what killed writes left
    // goes, and the folder is trimmed.
    void sweep() const;

private:
    // Removes the oldest files while the folder holds more than kMaxBytes;
    // `keep` stays.
    void trim(const QString& keep = {}) const;

    QString folder_;
};
