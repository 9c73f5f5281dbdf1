#include "platform/toolkit/core/ImageLoader.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Scheduler.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Origin.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <cassert>
#include <optional>
#include <utility>

namespace platform {

namespace {

// An answer larger than this is no picture the app shows.
constexpr qint64 kMaxImageBytes = 32LL * 1024 * 1024;

qint64 costOf(const Image& image) {
    qint64 cost = 0;
    for (const Image::Frame& frame : image.frames()) {
        cost += frame.bitmap.sizeInBytes();
    }
    return cost;
}

Error loaderError(int code, const QString& message) {
    return Error{ImageLoader::kErrorDomain, code, message};
}

const QString kImagesFolder = QStringLiteral("images");

// Off the main thread: keeps bytes that decoded, whole or not at all, in a
// folder that is what it says (never a link planted in its place).
void writeToDisk(const QString& folder, bool inAppCache, const QString& path, const QByteArray& bytes) {
    const bool ready =
        inAppCache ? AppDirs::cacheSubfolder(kImagesFolder).ok() : files::ensurePrivateFolder(folder).ok();
    if (!ready) {
        return;
    }
    AtomicFile file(path);
    if (file.open() && file.write(bytes)) {
        (void)file.commit(Durability::Cache);
    }
}

} // namespace

// One address on its way: whoever waits for it, and the request.
struct ImageLoader::Task {
    QString key;
    QUrl url;
    QString path;
    // In the order they asked.
    std::map<std::uint64_t, Completion> waiters;
    std::map<std::uint64_t, Progress> progress;
    Subscription request;
};

// What work off the main thread hands back: nothing when the disk held no
// usable copy.
struct ImageLoader::Decoded {
    std::optional<Result<Image>> result;
};

ImageLoader& ImageLoader::shared() {
    // Never destroyed: loads may still be answered during shutdown.
    static auto* const loader = new ImageLoader();
    return *loader;
}

ImageLoader::ImageLoader(Options options) : options_(std::move(options)), memory_(options_.memoryBytes) {
    if (!options_.executor) {
        options_.executor = [](std::function<void()> work) {
            Scheduler::main().background(std::move(work), noOwner, [] {});
        };
    }
    folder_ = options_.diskFolder;
}

ImageLoader::~ImageLoader() = default;

QString ImageLoader::folder() const {
    return folder_.isEmpty() ? AppDirs::cacheDir() + QLatin1Char('/') + kImagesFolder : folder_;
}

QString ImageLoader::cacheKey(const QUrl& url) {
    return QString::fromLatin1(
        QCryptographicHash::hash(url.toString(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString ImageLoader::diskPath(const QUrl& url) const {
    return pathForKey(cacheKey(url));
}

QString ImageLoader::pathForKey(const QString& key) const {
    return folder() + QLatin1Char('/') + key;
}

Subscription ImageLoader::load(const QUrl& url, Completion completion, Progress progress) {
    assert(completion);
    if (!net::isHttpUrl(url)) {
        // Never before load() returns, like every other failure.
        auto pending = std::make_shared<char>(0);
        Scheduler::main().async(Owner(pending), [completion = std::move(completion)] {
            completion(loaderError(kInvalidAddress, QStringLiteral("not an http(s) address")));
        });
        return Subscription([pending]() mutable { pending.reset(); });
    }
    // Hashed once: every look-up below goes by the key.
    const QString key = cacheKey(url);
    if (Image image = memoryHit(key)) {
        completion(image);
        return {};
    }
    std::shared_ptr<Task>& slot = tasks_[key];
    const bool fresh = !slot;
    if (fresh) {
        slot = std::make_shared<Task>();
        slot->key = key;
        slot->url = url;
        slot->path = pathForKey(key);
    }
    std::shared_ptr<Task> task = slot;
    const std::uint64_t waiter = nextWaiter_++;
    task->waiters.emplace(waiter, std::move(completion));
    if (progress) {
        task->progress.emplace(waiter, std::move(progress));
    }
    if (fresh) {
        start(task);
    }
    return Subscription([this, weak = std::weak_ptr<Task>(task), alive = lifetime_.owner(), waiter] {
        if (alive.expired()) {
            return;
        }
        if (auto task = weak.lock()) {
            cancelWaiter(task, waiter);
        }
    });
}

void ImageLoader::start(const std::shared_ptr<Task>& task) {
    runOffMain(
        task,
        [path = task->path] {
            Decoded decoded;
            if (!files::exists(path)) {
                return decoded;
            }
            Result<QByteArray> bytes = files::read(path);
            if (!bytes) {
                return decoded;
            }
            Result<Image> image = Image::decode(*bytes);
            if (image) {
                decoded.result = std::move(image);
            } else {
                (void)files::remove(path); // a damaged copy; the network gives a new one
            }
            return decoded;
        },
        [this, weak = std::weak_ptr<Task>(task)](Decoded decoded) {
            auto task = weak.lock();
            if (!task) {
                return;
            }
            if (decoded.result) {
                finish(task, *decoded.result);
            } else {
                fetch(task);
            }
        });
}

void ImageLoader::fetch(const std::shared_ptr<Task>& task) {
    net::HttpRequest request = net::HttpRequest::get(task->url);
    request.maxBodyBytes = kMaxImageBytes;
    request.progress = [weak = std::weak_ptr<Task>(task)](const net::HttpProgress& progress) {
        // One waiter at a time, looked up again: one may cancel another.
        std::vector<std::uint64_t> waiters;
        if (auto task = weak.lock()) {
            for (const auto& [waiter, report] : task->progress) {
                waiters.push_back(waiter);
            }
        }
        for (std::uint64_t waiter : waiters) {
            auto task = weak.lock();
            if (!task) {
                return;
            }
            if (auto it = task->progress.find(waiter); it != task->progress.end()) {
                Progress report = it->second;
                report(progress.received, progress.expected);
            }
        }
    };
    net::HttpClient& client = options_.client ? *options_.client : net::HttpClient::shared();
    task->request = client.send(request, [this, weak = std::weak_ptr<Task>(task)](const net::HttpResponse& response) {
        auto task = weak.lock();
        if (!task) {
            return;
        }
        if (response.error) {
            finish(task, *response.error);
            return;
        }
        if (response.status < 200 || response.status >= 300) {
            finish(task, loaderError(kHttpStatus, QStringLiteral("the server answered %1").arg(response.status)));
            return;
        }
        runOffMain(
            task,
            [bytes = response.body, folder = folder(), inAppCache = folder_.isEmpty(), path = task->path] {
                Decoded decoded;
                decoded.result = Image::decode(bytes);
                if (decoded.result->ok()) {
                    writeToDisk(folder, inAppCache, path, bytes);
                }
                return decoded;
            },
            [this, weak](Decoded decoded) {
                if (auto task = weak.lock()) {
                    finish(task, *decoded.result);
                }
            });
    });
}

void ImageLoader::runOffMain(const std::shared_ptr<Task>& task, std::function<Decoded()> work,
                             std::function<void(Decoded)> done) {
    // The task is all the result is for: once nobody waits for it, it is
    // gone and the result is dropped unseen.
    Owner owner = std::weak_ptr<Task>(task);
    options_.executor([work = std::move(work), done = std::move(done), owner = std::move(owner)]() mutable {
        auto decoded = std::make_shared<Decoded>(work());
        Scheduler::main().async(owner, [done = std::move(done), decoded] { done(std::move(*decoded)); });
    });
}

void ImageLoader::finish(const std::shared_ptr<Task>& task, const Result<Image>& result) {
    if (auto it = tasks_.find(task->key); it != tasks_.end() && it->second == task) {
        tasks_.erase(it);
    }
    if (result) {
        remember(task->key, *result);
    }
    // One at a time: a completion may cancel another waiter (its view went
    // away), which then is not called.
    task->progress.clear();
    while (!task->waiters.empty()) {
        auto node = task->waiters.extract(task->waiters.begin());
        node.mapped()(result);
    }
}

void ImageLoader::cancelWaiter(const std::shared_ptr<Task>& task, std::uint64_t waiter) {
    task->waiters.erase(waiter);
    task->progress.erase(waiter);
    if (!task->waiters.empty()) {
        return;
    }
    if (auto it = tasks_.find(task->key); it != tasks_.end() && it->second == task) {
        tasks_.erase(it);
        task->request.reset();
    }
}

Subscription ImageLoader::loadFile(const QString& path, Completion completion) {
    assert(completion);
    // The pending result is all the work is for: once the caller lets go,
    // it is dropped unseen.
    auto pending = std::make_shared<Completion>(std::move(completion));
    std::weak_ptr<Completion> weak = pending;
    options_.executor([path, weak]() mutable {
        auto result =
            std::make_shared<Result<Image>>(Error{kErrorDomain, kInvalidAddress, QStringLiteral("no picture")});
        const QFileInfo info(path);
        if (info.isFile() && info.size() <= kMaxImageBytes) {
            if (Result<QByteArray> bytes = files::read(path)) {
                *result = Image::decode(*bytes);
            }
        }
        Scheduler::main().async(Owner(weak), [weak, result] {
            if (auto completion = weak.lock()) {
                (*completion)(*result);
            }
        });
    });
    return Subscription([pending]() mutable { pending.reset(); });
}

Image ImageLoader::cachedImage(const QUrl& url) {
    return memoryHit(cacheKey(url));
}

Image ImageLoader::memoryHit(const QString& key) {
    const Image* kept = memory_.find(key);
    return kept ? *kept : Image();
}

void ImageLoader::remember(const QString& key, const Image& image) {
    memory_.insert(key, image, costOf(image));
}

void ImageLoader::purgeMemory() {
    memory_.clear();
}

void ImageLoader::clearDisk() {
    // Never what a link planted in the folder's place leads to.
    if (QFileInfo(folder()).isSymLink()) {
        return;
    }
    QDir dir(folder());
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        (void)files::remove(dir.filePath(name));
    }
}

} // namespace platform
