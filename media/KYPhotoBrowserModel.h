#pragma once

#include "platform/ui/core/Image.h"
#include "platform/ui/core/View.h"

#include <QString>

#include <memory>

// One picture of the full-screen photo browser: what to show while the
// large picture loads, the large picture's address, and the view on the
// page the zoom starts from and returns to (held weakly: the page owns it).
class KYPhotoBrowserModel {
public:
    static std::shared_ptr<KYPhotoBrowserModel> photoWithImage(const platform::Image& image, const QString& url,
                                                               const std::shared_ptr<platform::View>& containerView);

    const platform::Image& image() const { return image_; }
    const QString& url() const { return url_; }
    std::shared_ptr<platform::View> containerView() const { return containerView_.lock(); }

private:
    platform::Image image_;
    QString url_;
    std::weak_ptr<platform::View> containerView_;
};
