/*
 * Maps "content_type" to a kind and turns a JSON list into item models of the matching subclass,
 * in list order. setTypeString keeps the raw text and the enum in step, and initWithJSON reads
 * both, plus the raw content, for every subclass.
 */
#include "courses/KYStructureModel.h"

#include "courses/KYStructureAudioModel.h"
#include "courses/KYStructureImageModel.h"
#include "courses/KYStructureTextModel.h"
#include "courses/KYStructureVideoModel.h"

// Matching is exact and case-sensitive, so "Image" falls through to text.
KYStructureType KYStructureModel::typeForString(const QString& typeString) {
    if (typeString == QLatin1String("image")) {
        return KYStructureType::Image;
    }
    if (typeString == QLatin1String("voice")) {
        return KYStructureType::Voice;
    }
    if (typeString == QLatin1String("video")) {
        return KYStructureType::Video;
    }
    return KYStructureType::Text;
}

std::vector<std::shared_ptr<KYStructureModel>> KYStructureModel::dataWithArray(const platform::Json& list) {
    std::vector<std::shared_ptr<KYStructureModel>> items;
    if (!list.isArray()) {
        return items;
    }
    // Reserves room for every element, including any that are later skipped as non-objects.
    items.reserve(size_t(list.size()));
    list.forEach([&items](const platform::Json& element) {
        if (!element.isObject()) {
            return;
        }
        // This read only picks the class; each model's initWithJSON reads the same key again.
        switch (typeForString(textForJSON(element["content_type"]))) {
        case KYStructureType::Image:
            items.push_back(withJSON<KYStructureImageModel>(element));
            break;
        case KYStructureType::Voice:
            items.push_back(withJSON<KYStructureAudioModel>(element));
            break;
        case KYStructureType::Video:
            items.push_back(withJSON<KYStructureVideoModel>(element));
            break;
        case KYStructureType::Text:
            items.push_back(withJSON<KYStructureTextModel>(element));
            break;
        }
    });
    return items;
}

void KYStructureModel::setTypeString(const QString& typeString) {
    typeString_ = typeString;
    type_ = typeForString(typeString);
}

void KYStructureModel::initWithJSON(const platform::Json& json) {
    KYBaseModel::initWithJSON(json);
    setTypeString(textForJSON(json["content_type"]));
    structureContent_ = textForJSON(json["content"]);
}
