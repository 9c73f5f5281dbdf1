#include "courses/KYStructureVideoModel.h"

#include "frame/NSURLKYAdditions.h"

void KYStructureVideoModel::initWithJSON(const platform::Json& json) {
    KYStructureModel::initWithJSON(json);
    setType(KYStructureType::Video);
    const QString address = textForJSON(json["content"]);
    url_ = address.isEmpty() ? QUrl() : QUrl(address, QUrl::TolerantMode);
    second_ = unsignedForJSON(json["duration"]);
    resourceName_ = textForJSON(json["resource_name"]);
    cover_ = NSURLKYAdditions::imageURLWithUUID(checkForNull(json["cover"]), kCoverSizeCode);
}
