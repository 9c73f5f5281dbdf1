/*
 * Reads a voice item from JSON and marks it Voice. An empty address stays an empty URL instead of
 * being parsed.
 */
#include "courses/KYStructureAudioModel.h"

void KYStructureAudioModel::initWithJSON(const platform::Json& json) {
    KYStructureModel::initWithJSON(json);
    setType(KYStructureType::Voice);
    const QString address = textForJSON(json["content"]);
    url_ = address.isEmpty() ? QUrl() : QUrl(address, QUrl::TolerantMode);
    second_ = unsignedForJSON(json["duration"]);
    resourceName_ = textForJSON(json["resource_name"]);
}
