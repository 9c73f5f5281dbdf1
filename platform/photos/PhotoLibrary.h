#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/ObserverList.h"
#include "platform/photos/PrivacyAccess.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// Numbered as the app's screens know them.
enum class PhotoMediaType {
    Unknown = 0,
    Image = 1,
    Video = 2,
};

enum class PhotoCollectionType {
    Album = 1,      // a folder of the user's
    SmartAlbum = 2, // computed by the library
};

enum class PhotoCollectionSubtype : qint64 {
    AlbumRegular = 2,
    SmartAlbumVideos = 202,
    SmartAlbumAllHidden = 205,
    SmartAlbumUserLibrary = 209, // the camera roll
    SmartAlbumRecentlyDeleted = 1000000201,
};

// One photo or video of the library: a file under the library's folder.
struct PhotoAsset {
    // The file's path below the library's folder ("/"-separated): stable as
    // long as the file stays where it is.
    QString localIdentifier;
    QString filePath;
    // From the file's content, never its name.
    PhotoMediaType mediaType = PhotoMediaType::Unknown;
    // As shown: upright, after the EXIF orientation or the video's rotation.
    int pixelWidth = 0;
    int pixelHeight = 0;
    // Seconds; 0 for photos, and for a video whose file cannot be read.
    double duration = 0;
    // The EXIF date when the photo has one, else the file's time.
    Date creationDate;

    bool operator==(const PhotoAsset&) const = default;
};

struct PhotoCollection {
    // "" for the smart albums' root; an album's folder path below the root.
    QString localIdentifier;
    PhotoCollectionType type = PhotoCollectionType::Album;
    PhotoCollectionSubtype subtype = PhotoCollectionSubtype::AlbumRegular;
    QString localizedTitle;
    // Assets of any type in it.
    int estimatedAssetCount = 0;

    bool operator==(const PhotoCollection&) const = default;
};

struct PhotoFetchOptions {
    // The types to keep; empty keeps all.
    std::vector<PhotoMediaType> mediaTypes;
    // By creation date (ties by identifier, so the order is stable).
    bool newestFirst = true;
};

enum class PhotoContentMode {
    AspectFit,  // inside the target size
    AspectFill, // covering the target size
};

// The photo library: a folder of albums, its root the "photoLibraryRoot"
// setting, else the user's Pictures folder (which may be missing or empty).
//
// - The camera roll (209) holds the files of the root and of every album.
// - Each sub-folder of the root is a user album (its files, not its own
//   sub-folders'), but for "Hidden" and "Recently Deleted".
// - "Hidden/" (205) and "Recently Deleted/" (1000000201) are smart albums
//   whose files belong to no other collection; the app's screens skip them.
// - Videos (202) are the camera roll's videos.
// Files whose content is neither a picture nor a video, and pictures larger
// than Image::kMaxPixels, are not assets.
//
// The folder is read on a background thread, by load() first, then again
// by reload() and after createVideoAsset(); the getters answer from the
// last read (an empty library before the first). Main thread only, but for
// the synchronous image request and hasThumbnail, which any thread may make
// (the main thread only outside its frames: they touch files).
class PhotoLibrary {
public:
    static constexpr const char* kErrorDomain = "PhotoLibrary";
    static constexpr int kCopyFailed = 1;
    static constexpr int kNotAVideo = 2;

    // The target size of a full-size image request.
    static constexpr QSize kMaximumSize{-1, -1};

    static constexpr const char* kRootSetting = "photoLibraryRoot";
    static constexpr const char* kHiddenFolder = "Hidden";
    static constexpr const char* kRecentlyDeletedFolder = "Recently Deleted";

    // Over the setting's root; made on first use. Tests and the app's own
    // set-up may replace it (null goes back to the default).
    static PhotoLibrary& shared();
    static void setSharedForTesting(std::shared_ptr<PhotoLibrary> library);
    // The setting's folder, else the user's Pictures folder.
    static QString defaultRootFolder();

    // `thumbnailFolder`: the private disk cache of thumbnails (made owner-
    // only); empty takes one in the app's cache folder.
    explicit PhotoLibrary(QString rootFolder, QString thumbnailFolder = {});
    ~PhotoLibrary();
    PhotoLibrary(const PhotoLibrary&) = delete;
    PhotoLibrary& operator=(const PhotoLibrary&) = delete;

    static AuthorizationStatus authorizationStatus() { return PrivacyAccess::status(PrivacyResource::PhotoLibrary); }
    static void requestAuthorization(Owner owner, std::function<void(AuthorizationStatus)> answer) {
        PrivacyAccess::requestAccess(PrivacyResource::PhotoLibrary, std::move(owner), std::move(answer));
    }

    QString rootFolder() const;

    // Whether a read of the folder has been applied.
    bool isLoaded() const;
    // Reads the folder unless it has been read. `ready` runs on the main
    // queue once a read has been applied, unless the owner died first.
    void load(Owner owner, std::function<void()> ready);

    // Camera roll, Videos, Hidden, Recently Deleted: by estimatedAssetCount,
    // most first (ties in that order).
    std::vector<PhotoCollection> smartAlbums() const;
    // The root's sub-folders, by name.
    std::vector<PhotoCollection> userAlbums() const;
    std::vector<PhotoAsset> fetchAssets(const PhotoCollection& collection, const PhotoFetchOptions& options = {}) const;
    // The collection's newest asset of any type.
    std::optional<PhotoAsset> keyAsset(const PhotoCollection& collection) const;
    std::optional<PhotoAsset> asset(const QString& localIdentifier) const;

    // The asset's picture, upright, scaled (never enlarged) to fit in or to
    // cover `targetSize` pixels, its aspect kept; kMaximumSize gives it
    // whole. A video gives its first frame. A thumbnail made ahead for that
    // size and mode is read from the disk cache. Null when the file cannot
    // be decoded. Synchronous and slow: any thread but the main one.
    QImage requestImage(const PhotoAsset& asset, QSize targetSize, PhotoContentMode mode) const;
    // The same on a background thread; `done` gets the picture on the main
    // queue unless the owner died or the subscription ended first (then
    // nothing is decoded if it had not started).
    Subscription requestImage(const PhotoAsset& asset, QSize targetSize, PhotoContentMode mode, Owner owner,
                              std::function<void(QImage)> done) const;
    // Several pictures as one piece of background work, handed back at
    // once: a grid asking for a row's or a screen's thumbnails at a time
    // wakes one thread and hears back once, not once per picture. One
    // subscription per asset, in the order given; ending one leaves that
    // picture out (not decoded if it had not started). `done` gets, in the
    // same order, each picture (null when it cannot be decoded), or none
    // for one whose subscription ended; not called if the owner died.
    std::vector<Subscription> requestImages(std::vector<PhotoAsset> assets, QSize targetSize, PhotoContentMode mode,
                                            Owner owner,
                                            std::function<void(std::vector<std::optional<QImage>>)> done) const;
    // A picture a request handed over that the caller no longer keeps (a
    // grid's thumbnail its memory let go): the next requests decode into
    // its memory where the size and format fit, and let go of it on their
    // background thread where not. Freeing a large picture's memory on the
    // main thread can hand it back to the system there and then, in the
    // middle of a frame. A picture shared elsewhere is only let go, never
    // written over. Main thread.
    void recycle(QImage picture);

    // Makes the thumbnails of `assets` at that size and mode on background
    // threads, into the disk cache, so that requestImage at that size is a
    // cache read. Earlier assets first. The calling thread touches no file.
    void prepareThumbnails(const std::vector<PhotoAsset>& assets, QSize targetSize, PhotoContentMode mode);
    // Whether the disk cache holds that thumbnail now.
    bool hasThumbnail(const PhotoAsset& asset, QSize targetSize, PhotoContentMode mode) const;
    // Waits until the thumbnails asked for so far are made (tests,
    // benchmarks).
    void waitForThumbnails();

    // Copies a video file into the camera roll (the root folder) under a new
    // name on a background thread, reads the folder again, and hands the
    // new asset to `done` on the main queue unless the owner died first.
    // Observers hear of the change.
    void createVideoAsset(const QString& sourceFile, Owner owner, std::function<void(Result<PhotoAsset>)> done);

    // Reads the folder again (after the read in flight, if any: it may have
    // missed the change); observers hear of it when something changed, then
    // `done` runs, unless its owner died.
    void reload(Owner owner = noOwner, std::function<void()> done = {});
    // Called after the library changed (created assets, reload), never for
    // the first read.
    Subscription observeChanges(std::function<void()> changed);

    // Tests: runs on the reading thread after each read of the folder,
    // before it is handed back.
    void setReadHookForTesting(std::function<void()> hook);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
