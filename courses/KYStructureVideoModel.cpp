#include "courses/KYStructureVideoModel.h"

#include "frame/NSURLKYAdditions.h"

void KYStructureVideoModel::initWithJSON(const platform::Json& json) {
    KYStructureModel::initWithJSON(json);
    setType(KYStructureType::Video);
    const QString address = textValue(json["content"]);
    url_ = address.isEmpty() ? QUrl() : QUrl(address, QUrl::TolerantMode);
    second_ = unsignedValue(json["duration"]);
    resourceName_ = textValue(json["resource_name"]);
    cover_ = NSURLKYAdditions::imageURLWithUUID(checkForNull(json["cover"]), kCoverSizeCode);
}
