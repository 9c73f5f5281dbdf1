/*
 * Builds the data of one browser page: media kind, picture, picture address, video address and
 * source view, and maps video addresses to files in a private temp folder. The factories set the
 * media kind first, because setImage and setImageUrl behave by it. An address without '/' is taken
 * as a file id and expanded through NSURLKYAdditions. An HTTP video plays from a file named by the
 * MD5 of its expanded address, and only once that file exists.
 */
#include "media/KYPhotoBrowserModel.h"

#include "kit/NSStringKYAdditions.h"
#include "kit/NSURLKYAdditions.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Files.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/ImageLoader.h"

#include <QFileInfo>

namespace {

const QString kVideoFolder = QStringLiteral("Video");

// Any text with a '/' counts as a full address; anything else, including an empty string, is a
// file id.
bool isFileId(const QString& text) {
    return !text.contains(QLatin1Char('/'));
}

} // namespace

std::shared_ptr<KYPhotoBrowserModel>
KYPhotoBrowserModel::photoWithImage(const platform::Image& image, const QString& url,
                                    const std::shared_ptr<platform::View>& containerView) {
    // A null image becomes an empty poster.
    return modelWithImage(image ? Poster(image) : Poster(), url, containerView, KYPhotoBrowserMediaTypeImage);
}

std::shared_ptr<KYPhotoBrowserModel>
KYPhotoBrowserModel::videoWithImageElement(const Poster& poster, const QString& url,
                                           const std::shared_ptr<platform::View>& containerView) {
    return modelWithImage(poster, url, containerView, KYPhotoBrowserMediaTypeVideo);
}

std::shared_ptr<KYPhotoBrowserModel>
KYPhotoBrowserModel::modelWithImage(const Poster& image, const QString& url,
                                    const std::shared_ptr<platform::View>& containerView,
                                    KYPhotoBrowserMediaType mediaType) {
    auto model = std::make_shared<KYPhotoBrowserModel>();
    // Set before the setters below, which read it.
    model->setMediaType(mediaType);
    if (mediaType == KYPhotoBrowserMediaTypeImage) {
        if (const auto* picture = std::get_if<platform::Image>(&image)) {
            model->setImage(*picture);
        }
        // For a picture, url is the picture's address; for a video, url is the video's address and
        // the poster is a picture or an address.
        model->setImageUrl(url);
    } else {
        if (const auto* picture = std::get_if<platform::Image>(&image)) {
            model->setImage(*picture);
        } else if (const auto* address = std::get_if<QString>(&image)) {
            model->setImageUrl(*address);
        }
        model->setVideoUrl(url);
    }
    model->setContainerView(containerView);
    return model;
}

void KYPhotoBrowserModel::setImage(const platform::Image& image) {
    // A video shows its poster picture or its poster address, never both.
    if (image && mediaType_ == KYPhotoBrowserMediaTypeVideo) {
        imageUrl_.clear();
    }
    image_ = image;
}

void KYPhotoBrowserModel::setImageUrl(const QString& url) {
    // Empty, or a video that already has a poster picture, leaves no address.
    if (url.isEmpty() || (mediaType_ == KYPhotoBrowserMediaTypeVideo && image_)) {
        imageUrl_.clear();
    } else if (!isFileId(url)) {
        imageUrl_ = url;
    } else {
        imageUrl_ = NSURLKYAdditions::imageURLWithUUID(url, kImageSizeCode).toString();
    }
}

void KYPhotoBrowserModel::setVideoUrl(const QString& url) {
    if (url.isEmpty()) {
        videoUrl_.clear();
        return;
    }
    // Hashes the expanded address, the same way videoURLWithUrl does, so both name the same file.
    videoUrl_ = isFileId(url) ? NSURLKYAdditions::videoDownloadURLWithUUID(url).toString() : url;
    videoIdentifier_ = NSStringKYAdditions::MD5Hash(videoUrl_);
}

void KYPhotoBrowserModel::setContainerView(const std::shared_ptr<platform::View>& view) {
    // A source image view lends its picture when the model has none.
    if (const auto imageView = std::dynamic_pointer_cast<platform::ImageView>(view); imageView && !image_) {
        setImage(imageView->image());
    }
    containerView_ = view;
}

QUrl KYPhotoBrowserModel::videoPlayableURL() const {
    if (videoUrl_.isEmpty()) {
        return {};
    }
    // An HTTP video plays only from its downloaded file, else the result is empty. Any other
    // address is used as given.
    if (NSURLKYAdditions::isHttpURL(videoUrl_)) {
        return cachedVideoWithIdentifier(videoIdentifier_);
    }
    return QUrl(videoUrl_);
}

platform::Image KYPhotoBrowserModel::cachedImageForURL(const QUrl& url) {
    if (url.isEmpty()) {
        return {};
    }
    return platform::ImageLoader::shared().cachedImage(url);
}

QString KYPhotoBrowserModel::videoBasePath() {
    const QString temp = platform::AppDirs::tempDir();
    const QString path = temp + QLatin1Char('/') + kVideoFolder;
    // A failure shows later as a download that cannot be written.
    (void)platform::files::ensurePrivateFolder(path, temp);
    return path;
}

QUrl KYPhotoBrowserModel::videoURLWithIdentifier(const QString& identifier) {
    // Gives <temp>/Video/<identifier>.mp4; videoBasePath creates the folder if needed.
    return QUrl::fromLocalFile(videoBasePath() + QStringLiteral("/%1.mp4").arg(identifier));
}

QUrl KYPhotoBrowserModel::videoURLWithUrl(const QString& url) {
    const QString address = isFileId(url) ? NSURLKYAdditions::videoDownloadURLWithUUID(url).toString() : url;
    return videoURLWithIdentifier(NSStringKYAdditions::MD5Hash(address));
}

QUrl KYPhotoBrowserModel::cachedVideoWithIdentifier(const QString& identifier) {
    const QUrl file = videoURLWithIdentifier(identifier);
    // Only a download that completed is ever renamed to this name.
    return QFileInfo(file.toLocalFile()).isFile() ? file : QUrl();
}
