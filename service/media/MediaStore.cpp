/*
 * Reads one picture row by uuid and one media row by name, each with a single parameterised
 * SELECT; a missing row gives nothing, and integer columns are narrowed to int.
 */
#include "service/media/MediaStore.h"

std::optional<MediaStore::Picture> MediaStore::picture(const QString& uuid) const {
    // COALESCE turns a null title into an empty string, which Picture treats as no title.
    sql::Rows row = database_.sql().select(
        QStringLiteral("SELECT uuid, width, height, hue, motif, COALESCE(title, '') FROM pictures WHERE uuid = ?"),
        {uuid});
    if (!row.next()) {
        return std::nullopt;
    }
    return Picture{row.text(0),
                   static_cast<int>(row.integer(1)),
                   static_cast<int>(row.integer(2)),
                   static_cast<int>(row.integer(3)),
                   row.text(4),
                   row.text(5)};
}

std::optional<MediaStore::Media> MediaStore::media(const QString& name) const {
    sql::Rows row = database_.sql().select(
        QStringLiteral("SELECT name, kind, seconds, content_type FROM media WHERE name = ?"), {name});
    if (!row.next()) {
        return std::nullopt;
    }
    return Media{row.text(0), row.text(1), static_cast<int>(row.integer(2)), row.text(3)};
}
