/*
 * Reads a picture item from JSON and marks it Image. Its storage key yields the address of the
 * kImageSizeCode rendition, and an empty key gives an empty address.
 */
#include "courses/KYStructureImageModel.h"

#include "kit/NSURLKYAdditions.h"

void KYStructureImageModel::initWithJSON(const platform::Json& json) {
    KYStructureModel::initWithJSON(json);
    setType(KYStructureType::Image);
    UUID_ = textForJSON(json["content"]);
    // No key names no picture (see the video's cover).
    imageURL_ = UUID_.isEmpty() ? QUrl() : NSURLKYAdditions::imageURLWithUUID(platform::Json(UUID_), kImageSizeCode);
    width_ = unsignedForJSON(json["pic_width"]);
    height_ = unsignedForJSON(json["pic_height"]);
}
