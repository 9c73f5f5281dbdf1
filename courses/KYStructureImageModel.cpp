#include "courses/KYStructureImageModel.h"

#include "frame/NSURLKYAdditions.h"

void KYStructureImageModel::initWithJSON(const platform::Json& json) {
    KYStructureModel::initWithJSON(json);
    setType(KYStructureType::Image);
    UUID_ = textForJSON(json["content"]);
    imageURL_ = NSURLKYAdditions::imageURLWithUUID(checkForNull(json["content"]), kImageSizeCode);
    width_ = unsignedForJSON(json["pic_width"]);
    height_ = unsignedForJSON(json["pic_height"]);
}
