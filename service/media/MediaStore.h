#pragma once

#include "service/store/ServiceDatabase.h"

#include <QString>

#include <optional>

// The store's pictures and media: the rows each picture is drawn from, and
// the voice recordings and videos the service serves.
class MediaStore {
public:
    explicit MediaStore(ServiceDatabase& database) : database_(database) {}

    struct Picture {
        QString uuid;
        int width = 0;
        int height = 0;
        int hue = 0;
        QString motif; // "banner", "cover", "card", "avatar", "photo"
        QString title; // drawn on it; empty for none
    };
    std::optional<Picture> picture(const QString& uuid) const;

    // A voice recording or video: its file name among the sample media and
    // its type.
    struct Media {
        QString name;
        QString kind; // "voice", "video"
        int seconds = 0;
        QString contentType;
    };
    std::optional<Media> media(const QString& name) const;

private:
    ServiceDatabase& database_;
};
