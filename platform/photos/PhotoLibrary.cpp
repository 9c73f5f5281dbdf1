#include "platform/photos/PhotoLibrary.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/ThreadPriority.h"
#include "platform/photos/PhotoFileInfo.h"
#include "platform/photos/ThumbnailCache.h"
#include "platform/photos/VideoExport.h"
#include "platform/toolkit/core/Image.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <tuple>

namespace platform {

namespace {

const QString kCameraRollTitle = QStringLiteral("相机胶卷");
const QString kVideosTitle = QStringLiteral("视频");
const QString kHiddenTitle = QStringLiteral("已隐藏");
const QString kRecentlyDeletedTitle = QStringLiteral("最近删除");

// Thumbnails are made on this many threads at most, beside the app's own
// background work.
constexpr int kThumbnailThreads = 2;
// Names tried for a copy before giving up.
constexpr int kMaxCopySuffix = 1000;
// Pictures given back to be recycled that are kept for the next reads: a
// few rows of a grid.
constexpr size_t kMaxRecycledPictures = 12;

// What one file was found to be, kept while the file stays the same.
struct FileStamp {
    qint64 size = 0;
    qint64 modified = 0;
    bool operator==(const FileStamp&) const = default;
};

struct Known {
    FileStamp stamp;
    std::optional<PhotoAsset> asset; // empty: not an asset
};

FileStamp stampOf(const QFileInfo& info) {
    return FileStamp{info.size(), info.lastModified().toMSecsSinceEpoch()};
}

QString smartIdentifier(PhotoCollectionSubtype subtype) {
    return QStringLiteral("smart/%1").arg(static_cast<qint64>(subtype));
}

// The plain files of a folder (never links), by name.
QFileInfoList filesIn(const QString& folder) {
    return QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
}

std::shared_ptr<PhotoLibrary>& sharedOverride() {
    static std::shared_ptr<PhotoLibrary> library;
    return library;
}

// Keeps a picture for the next reads to decode into. Past what they can
// use, the older ones are let go at once, off this thread.
void keepForReuse(std::vector<QImage>& bin, QImage picture) {
    if (picture.isNull()) {
        return;
    }
    bin.push_back(std::move(picture));
    if (bin.size() <= 2 * kMaxRecycledPictures) {
        return;
    }
    const auto kept = bin.end() - qsizetype(kMaxRecycledPictures);
    std::vector<QImage> excess(std::make_move_iterator(bin.begin()), std::make_move_iterator(kept));
    bin.erase(bin.begin(), kept);
    Scheduler::main().background([excess = std::move(excess)]() mutable { excess.clear(); }, noOwner, [] {});
}

} // namespace

namespace {

// One read of the folder, made on a background thread from copies only:
// the library may be gone by the time it ends.
struct Scan {
    // By identifier; what was known going in, kept up to date.
    std::map<QString, Known> known;
    std::vector<PhotoAsset> cameraRoll;
    std::vector<PhotoAsset> hidden;
    std::vector<PhotoAsset> deleted;
    // By album name.
    std::map<QString, std::vector<PhotoAsset>> albums;

    std::optional<PhotoAsset> assetFor(const QFileInfo& info, const QString& identifier) {
        const FileStamp stamp = stampOf(info);
        if (auto found = known.find(identifier); found != known.end() && found->second.stamp == stamp) {
            return found->second.asset;
        }
        std::optional<PhotoAsset> asset = readAsset(info, identifier);
        known[identifier] = Known{stamp, asset};
        return asset;
    }

    static std::optional<PhotoAsset> readAsset(const QFileInfo& info, const QString& identifier) {
        PhotoAsset asset;
        asset.localIdentifier = identifier;
        asset.filePath = info.absoluteFilePath();
        asset.mediaType = photo_files::sniffMediaType(asset.filePath);
        asset.creationDate = Date::fromTimeIntervalSince1970(info.lastModified().toMSecsSinceEpoch() / 1000.0);
        switch (asset.mediaType) {
        case PhotoMediaType::Image: {
            const auto picture = photo_files::readPictureInfo(asset.filePath);
            if (!picture || qint64(picture->size.width()) * picture->size.height() > Image::kMaxPixels) {
                return std::nullopt;
            }
            asset.pixelWidth = picture->size.width();
            asset.pixelHeight = picture->size.height();
            if (picture->taken) {
                asset.creationDate = *picture->taken;
            }
            return asset;
        }
        case PhotoMediaType::Video:
            // A video that cannot be probed is still listed: it is the
            // export that tells the user it cannot be used.
            if (const auto video = VideoExport::probe(asset.filePath)) {
                asset.pixelWidth = video->size.width();
                asset.pixelHeight = video->size.height();
                asset.duration = video->duration;
            }
            return asset;
        case PhotoMediaType::Unknown:
            break;
        }
        return std::nullopt;
    }

    std::vector<PhotoAsset> scanFolder(const QString& folder, const QString& prefix) {
        std::vector<PhotoAsset> assets;
        for (const QFileInfo& info : filesIn(folder)) {
            if (info.fileName().startsWith('.')) {
                continue; // the system's and other programs' private files
            }
            if (auto asset = assetFor(info, prefix + info.fileName())) {
                assets.push_back(std::move(*asset));
            }
        }
        return assets;
    }

    void run(const QString& root) {
        cameraRoll = scanFolder(root, QString());
        const QFileInfoList folders =
            QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo& folder : folders) {
            const QString name = folder.fileName();
            if (name.startsWith('.')) {
                continue;
            }
            auto assets = scanFolder(folder.absoluteFilePath(), name + '/');
            if (name == QLatin1String(PhotoLibrary::kHiddenFolder)) {
                hidden = std::move(assets);
            } else if (name == QLatin1String(PhotoLibrary::kRecentlyDeletedFolder)) {
                deleted = std::move(assets);
            } else {
                cameraRoll.insert(cameraRoll.end(), assets.begin(), assets.end());
                albums[name] = std::move(assets);
            }
        }
        // Files that went away are forgotten.
        std::erase_if(known, [&root](const auto& entry) { return !QFileInfo::exists(root + '/' + entry.first); });
    }

    auto contents() const { return std::tie(cameraRoll, hidden, deleted, albums); }
};

} // namespace

struct PhotoLibrary::State {
    QString root;
    ThumbnailCache thumbnails;
    // The last read applied; its `known` travels with each read.
    Scan current;
    bool loaded = false;
    bool reading = false;
    // A reload came while a read was in flight.
    bool readAgain = false;
    // Answered when the reads in flight and asked for are applied.
    std::vector<std::function<void()>> waiting;
    std::function<void()> readHook;
    ObserverList<> observers;
    QThreadPool pool;
    // Pictures given back with recycle(), for the next reads to decode
    // into. Main thread only.
    std::shared_ptr<std::vector<QImage>> recycled = std::make_shared<std::vector<QImage>>();
    // Vouches for the library in the reads' completions. Last, so it ends
    // first.
    Lifetime lifetime;

    explicit State(QString rootFolder, QString thumbnailFolder)
        : root(std::move(rootFolder)), thumbnails(std::move(thumbnailFolder)) {}

    void startRead() {
        reading = true;
        std::function<Scan()> work = [root = root, known = std::move(current.known), hook = readHook]() mutable {
            Scan scan;
            scan.known = std::move(known);
            scan.run(root);
            if (hook) {
                hook();
            }
            return scan;
        };
        Scheduler::main().background<Scan>(std::move(work), lifetime.owner(),
                                           [this](Scan scan) { apply(std::move(scan)); });
    }

    void apply(Scan scan) {
        const bool changed = loaded && scan.contents() != current.contents();
        current = std::move(scan);
        loaded = true;
        if (changed) {
            observers.notify();
        }
        if (readAgain) {
            readAgain = false;
            startRead();
            return;
        }
        reading = false;
        auto answers = std::move(waiting);
        waiting.clear();
        for (auto& answer : answers) {
            answer();
        }
    }

    const std::vector<PhotoAsset>* assetsOf(const PhotoCollection& collection) const {
        if (collection.type == PhotoCollectionType::Album) {
            auto found = current.albums.find(collection.localIdentifier);
            return found == current.albums.end() ? nullptr : &found->second;
        }
        switch (collection.subtype) {
        case PhotoCollectionSubtype::SmartAlbumUserLibrary:
        case PhotoCollectionSubtype::SmartAlbumVideos:
            return &current.cameraRoll;
        case PhotoCollectionSubtype::SmartAlbumAllHidden:
            return &current.hidden;
        case PhotoCollectionSubtype::SmartAlbumRecentlyDeleted:
            return &current.deleted;
        case PhotoCollectionSubtype::AlbumRegular:
            break;
        }
        return nullptr;
    }
};

PhotoLibrary& PhotoLibrary::shared() {
    if (auto& library = sharedOverride()) {
        return *library;
    }
    static PhotoLibrary* library = new PhotoLibrary(defaultRootFolder()); // lives as long as the process
    return *library;
}

void PhotoLibrary::setSharedForTesting(std::shared_ptr<PhotoLibrary> library) {
    sharedOverride() = std::move(library);
}

QString PhotoLibrary::defaultRootFolder() {
    const QString configured = Settings::shared().string(QString::fromLatin1(kRootSetting));
    if (!configured.isEmpty()) {
        return configured;
    }
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

PhotoLibrary::PhotoLibrary(QString rootFolder, QString thumbnailFolder)
    : state_(std::make_unique<State>(QDir::cleanPath(rootFolder), std::move(thumbnailFolder))) {
    state_->pool.setMaxThreadCount(kThumbnailThreads);
}

PhotoLibrary::~PhotoLibrary() {
    state_->pool.clear();
    state_->pool.waitForDone();
}

QString PhotoLibrary::rootFolder() const {
    return state_->root;
}

std::vector<PhotoCollection> PhotoLibrary::smartAlbums() const {
    const Scan& state = state_->current;
    const auto videos = std::count_if(state.cameraRoll.begin(), state.cameraRoll.end(),
                                      [](const PhotoAsset& a) { return a.mediaType == PhotoMediaType::Video; });
    auto smart = [](PhotoCollectionSubtype subtype, const QString& title, qsizetype count) {
        return PhotoCollection{smartIdentifier(subtype), PhotoCollectionType::SmartAlbum, subtype, title, int(count)};
    };
    std::vector<PhotoCollection> collections = {
        smart(PhotoCollectionSubtype::SmartAlbumUserLibrary, kCameraRollTitle, qsizetype(state.cameraRoll.size())),
        smart(PhotoCollectionSubtype::SmartAlbumVideos, kVideosTitle, videos),
        smart(PhotoCollectionSubtype::SmartAlbumAllHidden, kHiddenTitle, qsizetype(state.hidden.size())),
        smart(PhotoCollectionSubtype::SmartAlbumRecentlyDeleted, kRecentlyDeletedTitle,
              qsizetype(state.deleted.size())),
    };
    std::stable_sort(collections.begin(), collections.end(), [](const PhotoCollection& a, const PhotoCollection& b) {
        return a.estimatedAssetCount > b.estimatedAssetCount;
    });
    return collections;
}

std::vector<PhotoCollection> PhotoLibrary::userAlbums() const {
    std::vector<PhotoCollection> collections;
    for (const auto& [name, assets] : state_->current.albums) {
        collections.push_back(PhotoCollection{name, PhotoCollectionType::Album, PhotoCollectionSubtype::AlbumRegular,
                                              name, int(assets.size())});
    }
    return collections;
}

std::vector<PhotoAsset> PhotoLibrary::fetchAssets(const PhotoCollection& collection,
                                                  const PhotoFetchOptions& options) const {
    const std::vector<PhotoAsset>* assets = state_->assetsOf(collection);
    if (!assets) {
        return {};
    }
    auto wanted = [&](const PhotoAsset& asset) {
        if (collection.subtype == PhotoCollectionSubtype::SmartAlbumVideos
            && asset.mediaType != PhotoMediaType::Video) {
            return false;
        }
        return options.mediaTypes.empty()
               || std::find(options.mediaTypes.begin(), options.mediaTypes.end(), asset.mediaType)
                      != options.mediaTypes.end();
    };
    std::vector<PhotoAsset> fetched;
    std::copy_if(assets->begin(), assets->end(), std::back_inserter(fetched), wanted);
    std::sort(fetched.begin(), fetched.end(), [&options](const PhotoAsset& a, const PhotoAsset& b) {
        if (a.creationDate != b.creationDate) {
            return options.newestFirst ? a.creationDate > b.creationDate : a.creationDate < b.creationDate;
        }
        return a.localIdentifier < b.localIdentifier;
    });
    return fetched;
}

std::optional<PhotoAsset> PhotoLibrary::keyAsset(const PhotoCollection& collection) const {
    auto assets = fetchAssets(collection);
    if (assets.empty()) {
        return std::nullopt;
    }
    return assets.front();
}

std::optional<PhotoAsset> PhotoLibrary::asset(const QString& localIdentifier) const {
    const Scan& state = state_->current;
    for (const auto* list : {&state.cameraRoll, &state.hidden, &state.deleted}) {
        auto found = std::find_if(list->begin(), list->end(),
                                  [&](const PhotoAsset& a) { return a.localIdentifier == localIdentifier; });
        if (found != list->end()) {
            return *found;
        }
    }
    return std::nullopt;
}

QImage PhotoLibrary::requestImage(const PhotoAsset& asset, QSize targetSize, PhotoContentMode mode) const {
    if (targetSize.isValid()) {
        QImage cached = state_->thumbnails.read(asset, targetSize, mode);
        if (!cached.isNull()) {
            return cached;
        }
    }
    return photo_files::renderImage(asset, targetSize, mode);
}

Subscription PhotoLibrary::requestImage(const PhotoAsset& asset, QSize targetSize, PhotoContentMode mode, Owner owner,
                                        std::function<void(QImage)> done) const {
    std::vector<Subscription> one =
        requestImages({asset}, targetSize, mode, std::move(owner),
                      [done = std::move(done)](std::vector<std::optional<QImage>> pictures) {
                          if (pictures.front()) {
                              done(std::move(*pictures.front()));
                          }
                      });
    return std::move(one.front());
}

std::vector<Subscription>
PhotoLibrary::requestImages(std::vector<PhotoAsset> assets, QSize targetSize, PhotoContentMode mode, Owner owner,
                            std::function<void(std::vector<std::optional<QImage>>)> done) const {
    expectOwner(owner);
    struct Request {
        PhotoAsset asset;
        std::atomic_bool cancelled{false};
        QImage image;
    };
    auto requests = std::make_shared<std::vector<Request>>(assets.size());
    std::vector<Subscription> subscriptions;
    subscriptions.reserve(assets.size());
    for (size_t i = 0; i < assets.size(); ++i) {
        (*requests)[i].asset = std::move(assets[i]);
        subscriptions.emplace_back([requests, i] { (*requests)[i].cancelled.store(true); });
    }
    // Pictures given back to be recycled go along, as many as there are
    // pictures to read, to be decoded into where they fit; any past what
    // the library keeps go along to be let go on the background thread.
    std::vector<QImage>& bin = *state_->recycled;
    const size_t keep = std::min(bin.size(), kMaxRecycledPictures);
    std::vector<QImage> excess(std::make_move_iterator(bin.begin()),
                               std::make_move_iterator(bin.end() - qsizetype(keep)));
    bin.erase(bin.begin(), bin.end() - qsizetype(keep));
    const size_t taken = std::min(keep, requests->size());
    // What the reads leave of them comes back with the pictures: a read
    // given up before it began (the grid moved past its row) leaves its
    // memory to the next reads instead of freeing it, which under load
    // would have each later read take fresh memory, slower still.
    auto spare = std::make_shared<std::vector<QImage>>(std::make_move_iterator(bin.end() - qsizetype(taken)),
                                                       std::make_move_iterator(bin.end()));
    bin.resize(bin.size() - taken);
    // The cache is copied: the work never reaches back into the library.
    Scheduler::main().background(
        [cache = state_->thumbnails, requests, targetSize, mode, spare, excess = std::move(excess)]() mutable {
            excess.clear();
            for (Request& request : *requests) {
                if (request.cancelled.load()) {
                    continue;
                }
                if (targetSize.isValid()) {
                    QImage into;
                    if (!spare->empty()) {
                        into = std::move(spare->back());
                        spare->pop_back();
                    }
                    request.image = cache.read(request.asset, targetSize, mode, std::move(into));
                }
                if (request.image.isNull()) {
                    request.image = photo_files::renderImage(request.asset, targetSize, mode);
                }
            }
            // Those given up while they were read come back as spare memory.
            for (Request& request : *requests) {
                if (request.cancelled.load() && !request.image.isNull()) {
                    spare->push_back(std::move(request.image));
                }
            }
        },
        std::move(owner),
        [requests, spare, done = std::move(done), recycled = std::weak_ptr<std::vector<QImage>>(state_->recycled)] {
            auto kept = recycled.lock();
            std::vector<std::optional<QImage>> pictures(requests->size());
            for (size_t i = 0; i < requests->size(); ++i) {
                Request& request = (*requests)[i];
                if (!request.cancelled.load()) {
                    pictures[i] = std::move(request.image);
                } else if (kept) {
                    // Given up after it was read: its memory serves the
                    // next picture instead of being freed now.
                    keepForReuse(*kept, std::move(request.image));
                }
            }
            for (QImage& picture : *spare) {
                if (kept) {
                    keepForReuse(*kept, std::move(picture));
                }
            }
            done(std::move(pictures));
        });
    return subscriptions;
}

void PhotoLibrary::recycle(QImage picture) {
    keepForReuse(*state_->recycled, std::move(picture));
}

void PhotoLibrary::prepareThumbnails(const std::vector<PhotoAsset>& assets, QSize targetSize, PhotoContentMode mode) {
    if (!targetSize.isValid() || targetSize.isEmpty()) {
        return;
    }
    // The last of the batch to end keeps the cache's folder within its
    // bounds, the batch's thumbnails being the ones used last.
    auto left = std::make_shared<std::atomic<size_t>>(assets.size());
    for (const PhotoAsset& asset : assets) {
        // The cache is copied: the task never reaches back into the library.
        // Whether the thumbnail is there already is asked there too: the
        // question reads files.
        state_->pool.start([cache = state_->thumbnails, asset, targetSize, mode, left] {
            giveWayToInterface();
            if (!cache.touch(asset, targetSize, mode)) {
                cache.write(asset, targetSize, mode, photo_files::renderImage(asset, targetSize, mode));
            }
            if (left->fetch_sub(1) == 1) {
                cache.trim();
            }
        });
    }
}

bool PhotoLibrary::hasThumbnail(const PhotoAsset& asset, QSize targetSize, PhotoContentMode mode) const {
    return state_->thumbnails.contains(asset, targetSize, mode);
}

void PhotoLibrary::waitForThumbnails() {
    state_->pool.waitForDone();
}

namespace {

// Copies `sourceFile` into `root` under a free name, which it returns.
Result<QString> copyIntoFolder(const QString& sourceFile, const QString& root) {
    const QString domain = QString::fromLatin1(PhotoLibrary::kErrorDomain);
    if (photo_files::sniffMediaType(sourceFile) != PhotoMediaType::Video) {
        return Error{domain, PhotoLibrary::kNotAVideo, QStringLiteral("the file is not a video")};
    }
    if (!QDir().mkpath(root)) {
        return Error{domain, PhotoLibrary::kCopyFailed, QStringLiteral("cannot make the library's folder")};
    }
    const QFileInfo source(sourceFile);
    const QString stem = source.completeBaseName().isEmpty() ? QStringLiteral("video") : source.completeBaseName();
    const QString suffix = source.suffix().isEmpty() ? QString() : '.' + source.suffix();
    // Copied beside its final place, then moved there without replacing
    // anything: a copy cut short is never an asset, and no file of the user
    // is ever overwritten.
    auto partial = files::childPath(root, QStringLiteral(".%1.copying").arg(stem));
    if (!partial) {
        return Error{domain, PhotoLibrary::kCopyFailed, partial.error().message};
    }
    QFile::remove(*partial);
    if (!QFile::copy(sourceFile, *partial)) {
        QFile::remove(*partial);
        return Error{domain, PhotoLibrary::kCopyFailed, QStringLiteral("cannot copy the video")};
    }
    for (int n = 0; n <= kMaxCopySuffix; ++n) {
        const QString name = n ? QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(suffix) : stem + suffix;
        auto target = files::childPath(root, name);
        if (!target) {
            break;
        }
        auto moved = files::moveWithoutReplacing(*partial, *target);
        if (moved) {
            return name;
        }
        if (moved.error().code != EEXIST) {
            break;
        }
    }
    QFile::remove(*partial);
    return Error{domain, PhotoLibrary::kCopyFailed, QStringLiteral("cannot name the copy")};
}

} // namespace

void PhotoLibrary::createVideoAsset(const QString& sourceFile, Owner owner,
                                    std::function<void(Result<PhotoAsset>)> done) {
    expectOwner(owner);
    using Copied = std::optional<Result<QString>>;
    std::function<Copied()> copy = [sourceFile, root = state_->root] {
        return Copied(copyIntoFolder(sourceFile, root));
    };
    auto answer = guarded(owner, std::move(done));
    Scheduler::main().background<Copied>(
        std::move(copy), state_->lifetime.owner(), [this, owner, answer](Copied copied) {
            const Result<QString>& name = *copied;
            if (!name.ok()) {
                answer(Result<PhotoAsset>(name.error()));
                return;
            }
            reload(owner, [this, answer, name = name.value()] {
                if (auto created = asset(name)) {
                    answer(Result<PhotoAsset>(*created));
                } else {
                    answer(Result<PhotoAsset>(Error{QString::fromLatin1(kErrorDomain), kCopyFailed,
                                                    QStringLiteral("the copy cannot be read")}));
                }
            });
        });
}

bool PhotoLibrary::isLoaded() const {
    return state_->loaded;
}

void PhotoLibrary::load(Owner owner, std::function<void()> ready) {
    expectOwner(owner);
    State& state = *state_;
    if (state.loaded) {
        Scheduler::main().async(std::move(owner), std::move(ready));
        return;
    }
    state.waiting.push_back(guarded(std::move(owner), std::move(ready)));
    if (!state.reading) {
        state.startRead();
    }
}

void PhotoLibrary::reload(Owner owner, std::function<void()> done) {
    expectOwner(owner);
    State& state = *state_;
    if (done) {
        state.waiting.push_back(guarded(std::move(owner), std::move(done)));
    }
    if (state.reading) {
        state.readAgain = true;
        return;
    }
    state.startRead();
}

void PhotoLibrary::setReadHookForTesting(std::function<void()> hook) {
    state_->readHook = std::move(hook);
}

Subscription PhotoLibrary::observeChanges(std::function<void()> changed) {
    return state_->observers.add([changed = std::move(changed)] { changed(); });
}

} // namespace platform
