#include "courses/KYStructureAudioModel.h"

void KYStructureAudioModel::initWithJSON(const platform::Json& json) {
    KYStructureModel::initWithJSON(json);
    setType(KYStructureType::Voice);
    const QString address = textValue(json["content"]);
    url_ = address.isEmpty() ? QUrl() : QUrl(address, QUrl::TolerantMode);
    second_ = unsignedValue(json["duration"]);
    resourceName_ = textValue(json["resource_name"]);
}
