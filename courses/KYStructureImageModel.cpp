#include "courses/KYStructureImageModel.h"

#include "frame/NSURLKYAdditions.h"

void KYStructureImageModel::initWithJSON(const platform::Json& json) {
    KYStructureModel::initWithJSON(json);
    setType(KYStructureType::Image);
    UUID_ = textValue(json["content"]);
    imageURL_ = NSURLKYAdditions::imageURLWithUUID(checkForNull(json["content"]), kImageSizeCode);
    width_ = unsignedValue(json["pic_width"]);
    height_ = unsignedValue(json["pic_height"]);
}
