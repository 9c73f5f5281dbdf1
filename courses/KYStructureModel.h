#pragma once

#include "kit/KYBaseModel.h"

#include <QString>

#include <memory>
#include <vector>

// What one item of lesson content is, from its "content_type".
enum class KYStructureType { Text = 0, Image = 1, Voice = 2, Video = 3 };

// One item of a class's structured content: a paragraph (plain or with a
// link), a picture, a voice recording or a video. The base keeps the raw
// kind and content; the four item models read the rest. Texts read absent
// stay null QStrings, addresses read absent stay empty.
class KYStructureModel : public KYBaseModel {
public:
    // "image", "voice" and "video" name their kinds; anything else, absent
    // or null, is text.
    static KYStructureType typeForString(const QString& typeString);

    // One item model per object of a JSON list, in order, its class chosen
    // by "content_type"; elements that are not objects are skipped, and
    // anything but a list gives none.
    static std::vector<std::shared_ptr<KYStructureModel>> dataWithArray(const platform::Json& list);

    const QString& typeString() const { return typeString_; }
    // Stores the raw kind and sets type() from it.
    void setTypeString(const QString& typeString);
    const QString& structureContent() const { return structureContent_; }
    void setStructureContent(const QString& content) { structureContent_ = content; }
    KYStructureType type() const { return type_; }
    void setType(KYStructureType type) { type_ = type; }

    // KYBaseModel: reads "content_type" and "content".
    void initWithJSON(const platform::Json& json) override;

private:
    QString typeString_;
    QString structureContent_;
    KYStructureType type_ = KYStructureType::Text;
};
