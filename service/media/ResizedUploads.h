#pragma once

#include "platform/foundation/Error.h"

#include <QString>

#include <optional>

// Uploaded pictures scaled down to the widths image views ask for, kept
// in a folder (beside the service's own pictures) as "<key>@w<width>.jpg":
// each (key, width) is decoded and scaled once, however many ask for it at
// the same time, and the copies are kept within the folder's one cap in
// bytes with the service's own pictures (KeptPictures). Made on the
// service's workers, never on its thread: decoding a large photo takes far
// longer than any answer may wait.
class ResizedUploads {
public:
    explicit ResizedUploads(QString folder) : folder_(std::move(folder)) {}

    struct Made {
        QString path;
        // False: the picture is no wider than asked, and `path` is the
        // original (a picture is never enlarged).
        bool resized = false;
    };
    // The copy kept already; nothing when it is still to be made. Cheap
    // enough for the service's thread.
    std::optional<QString> kept(const QString& key, int width) const;
    // Makes the copy of the picture at `original` (or finds it made).
    platform::Result<Made> make(const QString& original, const QString& key, int width) const;

private:
    platform::Result<QString> pathOf(const QString& key, int width) const;

    QString folder_;
};
