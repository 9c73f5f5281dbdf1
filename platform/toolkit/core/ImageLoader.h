#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/LruCache.h"
#include "platform/toolkit/core/Image.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

namespace platform {

namespace net {
class HttpClient;
}

// How an ImageLoader is set up.
struct ImageLoaderOptions {
    static constexpr qint64 kDefaultMemoryBytes = 96LL * 1024 * 1024;
    // Runs a piece of work off the main thread; the default is the main
    // scheduler's background pool. What the work hands back is delivered
    // on the main queue.
    using Executor = std::function<void(std::function<void()> work)>;

    // The disk cache's folder; empty: "images" in the app's cache folder.
    QString diskFolder;
    // The most decoded bytes the memory cache keeps (least recently used
    // first out); a single picture larger than this is not kept.
    qint64 memoryBytes = kDefaultMemoryBytes;
    // Null: the shared client.
    net::HttpClient* client = nullptr;
    Executor executor;
};

// Loads pictures by address for the whole app: from a bounded memory cache,
// else a private disk cache, else the network (platform::net::HttpClient).
//
// - Decoding and disk reads and writes run off the main thread; results are
//   delivered on the main thread.
// - One request per address is in flight at a time: a load for an address
//   already on its way waits for that request instead of starting another.
// - Cancelling (resetting the returned Subscription, as a view does when it
//   goes away or shows another address) guarantees the completion never
//   runs; the request itself is aborted once nobody waits for it.
// - The disk cache is one folder, made owner-only (0700), holding one file
//   per address named by the SHA-256 of the address, written whole or not
//   at all and readable by the owner only (0600). Only bytes that decoded
//   are kept, so a broken answer is asked for again next time.
class ImageLoader {
public:
    // Errors of the loader itself have this domain; decoding fails with
    // Image's errors and the transport with HttpClient's.
    static inline const QString kErrorDomain = QStringLiteral("ImageLoader");
    static constexpr int kInvalidAddress = 1; // empty, or not http(s)
    static constexpr int kHttpStatus = 2;     // an answer other than 2xx

    using Executor = ImageLoaderOptions::Executor;
    using Options = ImageLoaderOptions;

    // The app's loader, made on first use with the default options.
    static ImageLoader& shared();

    explicit ImageLoader(Options options = {});
    ~ImageLoader();
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    using Completion = std::function<void(const Result<Image>& image)>;
    // Bytes of the answer received so far and expected (-1: not said),
    // while the picture comes over the network.
    using Progress = std::function<void(qint64 received, qint64 expected)>;

    // Delivers the picture at `url`, or why there is none. A picture in the
    // memory cache is delivered before load() returns (so a view never
    // flashes its placeholder for it); everything else later, on the main
    // queue. `progress`, if given, hears the network transfer (nothing for
    // a cached picture). Main thread only.
    [[nodiscard]] Subscription load(const QUrl& url, Completion completion, Progress progress = {});

    // Decodes the picture in a local file off the main thread, under the
    // same bounds as a downloaded one (file size and Image's pixel caps),
    // and delivers it later on the main queue. Nothing is cached.
    [[nodiscard]] Subscription loadFile(const QString& path, Completion completion);

    // The picture if the memory cache holds it.
    Image cachedImage(const QUrl& url);
    // Where the disk cache keeps (or would keep) the picture at `url`.
    QString diskPath(const QUrl& url) const;
    // The SHA-256 of the address, in hex: the name of its file.
    static QString cacheKey(const QUrl& url);

    // Empties the memory cache (as on a memory warning).
    void purgeMemory();
    // Removes every cached file; loads under way still finish.
    void clearDisk();

    // What the memory cache holds now.
    qint64 memoryBytesUsed() const { return memory_.bytesUsed(); }
    // Requests under way (one per address).
    size_t requestsInFlight() const { return tasks_.size(); }

private:
    struct Task;
    struct Decoded;

    void start(const std::shared_ptr<Task>& task);
    void fetch(const std::shared_ptr<Task>& task);
    void runOffMain(const std::shared_ptr<Task>& task, std::function<Decoded()> work,
                    std::function<void(Decoded)> done);
    void finish(const std::shared_ptr<Task>& task, const Result<Image>& result);
    void cancelWaiter(const std::shared_ptr<Task>& task, std::uint64_t waiter);
    void remember(const QString& key, const Image& image);
    // cachedImage and diskPath by an address's cache key.
    Image memoryHit(const QString& key);
    QString pathForKey(const QString& key) const;
    QString folder() const;

    Options options_;
    QString folder_;

    // By cache key.
    LruCache<QString, Image> memory_;

    // By cache key: the one request per address and whoever waits for it.
    std::unordered_map<QString, std::shared_ptr<Task>> tasks_;
    std::uint64_t nextWaiter_ = 1;
    Lifetime lifetime_;
};

} // namespace platform
