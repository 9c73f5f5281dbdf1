#pragma once

#include "kit/KYBaseModel.h"

#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/View.h"

#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <memory>
#include <variant>

enum KYPhotoBrowserMediaType : qint64 {
    KYPhotoBrowserMediaTypeImage = 0,
    KYPhotoBrowserMediaTypeVideo = 1,
};

// How the browser comes on screen and leaves it.
enum KYPhotoBrowserTransition : qint64 {
    // The first page grows out of the source view; a single tap shrinks
    // the page back into it.
    KYPhotoBrowserTransitionZoom = 0,
    // The browser slides in from the right edge and out to it.
    KYPhotoBrowserTransitionSlide = 1,
    // Pushed on a navigation stack: the stack animates, closing pops.
    KYPhotoBrowserTransitionPush = 2,
};

// One medium of the full-screen photo browser: a picture (or a video) by
// address or stored file id, a picture to show at once while the large one
// loads, and the view on the opening page the zoom starts from and returns
// to (held weakly: the page owns it). Addresses are normalised as they are
// set: a text without "/" is a stored file id.
class KYPhotoBrowserModel : public KYBaseModel {
public:
    // A video's poster: a picture, a picture's address, or none.
    using Poster = std::variant<std::monostate, platform::Image, QString>;

    // The size code of the pictures the browser shows for a stored file id.
    static constexpr int kImageSizeCode = 3;

    static std::shared_ptr<KYPhotoBrowserModel> photoWithImage(const platform::Image& image, const QString& url,
                                                               const std::shared_ptr<platform::View>& containerView);
    static std::shared_ptr<KYPhotoBrowserModel>
    videoWithImageElement(const Poster& poster, const QString& url,
                          const std::shared_ptr<platform::View>& containerView);
    static std::shared_ptr<KYPhotoBrowserModel> modelWithImage(const Poster& image, const QString& url,
                                                               const std::shared_ptr<platform::View>& containerView,
                                                               KYPhotoBrowserMediaType mediaType);

    // The picture the image loader holds for the address; null when none.
    static platform::Image cachedImageForURL(const QUrl& url);
    // The video cache: "Video" in the app's private temporary folder
    // (owner-only), made when missing.
    static QString videoBasePath();
    static QUrl videoURLWithIdentifier(const QString& identifier);
    // The cache file of a video address or stored file id.
    static QUrl videoURLWithUrl(const QString& url);
    // The cache file when a complete download is there; empty otherwise.
    static QUrl cachedVideoWithIdentifier(const QString& identifier);

    KYPhotoBrowserMediaType mediaType() const { return mediaType_; }
    void setMediaType(KYPhotoBrowserMediaType type) { mediaType_ = type; }
    const platform::Image& image() const { return image_; }
    void setImage(const platform::Image& image);
    const QString& imageUrl() const { return imageUrl_; }
    void setImageUrl(const QString& url);
    const QString& videoUrl() const { return videoUrl_; }
    void setVideoUrl(const QString& url);
    const QString& videoIdentifier() const { return videoIdentifier_; }
    std::shared_ptr<platform::View> containerView() const { return containerView_.lock(); }
    void setContainerView(const std::shared_ptr<platform::View>& view);
    // Worked out on every read: for an http(s) video, its cache file once
    // the download is complete (empty before); any other video address as
    // it is; empty without a video.
    QUrl videoPlayableURL() const;

private:
    KYPhotoBrowserMediaType mediaType_ = KYPhotoBrowserMediaTypeImage;
    platform::Image image_;
    QString imageUrl_;
    QString videoUrl_;
    QString videoIdentifier_;
    std::weak_ptr<platform::View> containerView_;
};
