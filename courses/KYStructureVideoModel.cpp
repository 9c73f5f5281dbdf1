#include "courses/KYStructureVideoModel.h"

#include "kit/NSURLKYAdditions.h"

void KYStructureVideoModel::initWithJSON(const platform::Json& json) {
    KYStructureModel::initWithJSON(json);
    setType(KYStructureType::Video);
    const QString address = textForJSON(json["content"]);
    url_ = address.isEmpty() ? QUrl() : QUrl(address, QUrl::TolerantMode);
    second_ = unsignedForJSON(json["duration"]);
    resourceName_ = textForJSON(json["resource_name"]);
    // No key names no picture: an absent, empty or mistyped cover leaves the
    // address empty rather than pointing at the image service's root.
    const QString cover = textForJSON(json["cover"]);
    cover_ = cover.isEmpty() ? QUrl() : NSURLKYAdditions::imageURLWithUUID(platform::Json(cover), kCoverSizeCode);
}
