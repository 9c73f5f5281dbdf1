#include "media/KYPhotoBrowserModel.h"

std::shared_ptr<KYPhotoBrowserModel> KYPhotoBrowserModel::photoWithImage(
    const platform::Image& image, const QString& url, const std::shared_ptr<platform::View>& containerView) {
    auto model = std::make_shared<KYPhotoBrowserModel>();
    model->image_ = image;
    model->url_ = url;
    model->containerView_ = containerView;
    return model;
}
