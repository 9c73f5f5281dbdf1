#include "platform/photos/PhotoLibrary.h"

namespace platform {

struct PhotoLibrary::State {
    QString root;
    QString thumbnails;
    ObserverList<> observers;
};

PhotoLibrary& PhotoLibrary::shared() {
    static PhotoLibrary* library = new PhotoLibrary(defaultRootFolder());
    return *library;
}

void PhotoLibrary::setSharedForTesting(std::shared_ptr<PhotoLibrary>) {}

QString PhotoLibrary::defaultRootFolder() {
    return {};
}

PhotoLibrary::PhotoLibrary(QString rootFolder, QString thumbnailFolder) : state_(std::make_unique<State>()) {
    state_->root = std::move(rootFolder);
    state_->thumbnails = std::move(thumbnailFolder);
}

PhotoLibrary::~PhotoLibrary() = default;

QString PhotoLibrary::rootFolder() const {
    return state_->root;
}

std::vector<PhotoCollection> PhotoLibrary::smartAlbums() const {
    return {};
}

std::vector<PhotoCollection> PhotoLibrary::userAlbums() const {
    return {};
}

std::vector<PhotoAsset> PhotoLibrary::fetchAssets(const PhotoCollection&, const PhotoFetchOptions&) const {
    return {};
}

std::optional<PhotoAsset> PhotoLibrary::keyAsset(const PhotoCollection&) const {
    return std::nullopt;
}

std::optional<PhotoAsset> PhotoLibrary::asset(const QString&) const {
    return std::nullopt;
}

QImage PhotoLibrary::requestImage(const PhotoAsset&, QSize, PhotoContentMode) const {
    return {};
}

void PhotoLibrary::prepareThumbnails(const std::vector<PhotoAsset>&, QSize, PhotoContentMode) {}

bool PhotoLibrary::hasThumbnail(const PhotoAsset&, QSize, PhotoContentMode) const {
    return false;
}

void PhotoLibrary::waitForThumbnails() {}

Result<PhotoAsset> PhotoLibrary::createVideoAsset(const QString&) {
    return Error{kErrorDomain, kCopyFailed, QStringLiteral("not yet")};
}

void PhotoLibrary::reload() {}

Subscription PhotoLibrary::observeChanges(std::function<void()> changed) {
    return state_->observers.add([changed = std::move(changed)] { changed(); });
}

} // namespace platform
