#pragma once

#include "courses/KYStructureModel.h"

#include <QUrl>
#include <QtGlobal>

// A voice recording: the full address of its file, its length in seconds
// and its title.
class KYStructureAudioModel : public KYStructureModel {
public:
    const QUrl& url() const { return url_; }
    void setUrl(const QUrl& url) { url_ = url; }
    quint64 second() const { return second_; }
    void setSecond(quint64 second) { second_ = second; }
    const QString& resourceName() const { return resourceName_; }
    void setResourceName(const QString& name) { resourceName_ = name; }

    // KYBaseModel: "content" (the address, as it is), "duration" and
    // "resource_name".
    void initWithJSON(const platform::Json& json) override;

private:
    QUrl url_;
    quint64 second_ = 0;
    QString resourceName_;
};
