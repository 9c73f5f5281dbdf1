#pragma once

#include "courses/KYStructureModel.h"

#include <QUrl>
#include <QtGlobal>

// A picture: its storage key, the address of its large rendition, and its
// pixel size (0 when the service did not give it), from which the content
// view sizes it before it arrives.
class KYStructureImageModel : public KYStructureModel {
public:
    // The size code of the rendition the content view shows.
    static constexpr int kImageSizeCode = 2;

    const QString& UUID() const { return UUID_; }
    void setUUID(const QString& uuid) { UUID_ = uuid; }
    const QUrl& imageURL() const { return imageURL_; }
    void setImageURL(const QUrl& url) { imageURL_ = url; }
    quint64 width() const { return width_; }
    void setWidth(quint64 width) { width_ = width; }
    quint64 height() const { return height_; }
    void setHeight(quint64 height) { height_ = height; }

    // KYBaseModel: "content" (the key), "pic_width" and "pic_height".
    void initWithJSON(const platform::Json& json) override;

private:
    QString UUID_;
    QUrl imageURL_;
    quint64 width_ = 0;
    quint64 height_ = 0;
};
