#pragma once

#include "courses/KYStructureModel.h"

#include <QUrl>
#include <QtGlobal>

// A video: its address, length and title as a voice item has them, and
// the address of its cover picture.
class KYStructureVideoModel : public KYStructureModel {
public:
    // The size code of the cover's rendition.
    static constexpr int kCoverSizeCode = 2;

    const QUrl& url() const { return url_; }
    void setUrl(const QUrl& url) { url_ = url; }
    quint64 second() const { return second_; }
    void setSecond(quint64 second) { second_ = second; }
    const QString& resourceName() const { return resourceName_; }
    void setResourceName(const QString& name) { resourceName_ = name; }
    const QUrl& cover() const { return cover_; }
    void setCover(const QUrl& cover) { cover_ = cover; }

    // KYBaseModel: "content" (the address, as it is), "duration",
    // "resource_name" and "cover" (an image key or a full address).
    void initWithJSON(const platform::Json& json) override;

private:
    QUrl url_;
    quint64 second_ = 0;
    QString resourceName_;
    QUrl cover_;
};
