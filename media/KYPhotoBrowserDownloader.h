#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Lifetime.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace platform::net {
struct HttpResponse;
}

// One running download of the shared video downloader.
struct KYPhotoBrowserDownloaderModel {
    using Progress = std::function<void(double fraction)>;
    using Complete = std::function<void(const platform::net::HttpResponse& response, const QUrl& file,
                                        const std::optional<platform::Error>& error)>;

    QString identifier; // the MD5 of the address
    platform::Subscription task;
    // Replaced when a later caller asks for the same address.
    Progress progress;
    Complete complete;
    // Tells this download's reports from those of a later one of the same
    // address (after cancelAll).
    quint64 serial = 0;
};

// The one downloader of the videos the photo browser plays: an address is
// downloaded once into a given file, a later request for the same address
// takes the running download over, and progress and completion come on the
// main queue. The file appears only whole, after a complete 2xx answer.
class KYPhotoBrowserDownloader {
public:
    // The largest video it downloads, in bytes: the setting
    // "video_download_max_bytes", else this.
    static constexpr qint64 kDefaultMaxBytes = 200LL * 1024 * 1024;
    static constexpr double kTimeoutSeconds = 30 * 60;
    // The error domain is the service base URL; these are its codes for
    // failures the downloader finds itself.
    static constexpr int kHttpStatusError = -1;

    using Progress = KYPhotoBrowserDownloaderModel::Progress;
    using Complete = KYPhotoBrowserDownloaderModel::Complete;

    static KYPhotoBrowserDownloader& defaultLoader();

    KYPhotoBrowserDownloader() = default;
    KYPhotoBrowserDownloader(const KYPhotoBrowserDownloader&) = delete;
    KYPhotoBrowserDownloader& operator=(const KYPhotoBrowserDownloader&) = delete;

    // The key of an address: the MD5 of its absolute text.
    static QString identifierForUrl(const QUrl& url);

    bool isDownloading(const QUrl& url) const;
    // Starts a download of `url` to the local file `destination`, or gives
    // the running one of the same address these blocks instead of its own.
    void downloadWithUrl(const QUrl& url, const QUrl& destination, Progress progress, Complete complete);
    // Cancels every download; none reports to anybody, and no partial file
    // remains.
    void cancelAll();

    size_t downloadCount() const { return downloadQueue_.size(); }

private:
    void reportProgress(const QString& identifier, quint64 serial, double fraction);
    void finish(const QString& identifier, quint64 serial, const platform::net::HttpResponse& response,
                const QUrl& destination);

    std::map<QString, std::shared_ptr<KYPhotoBrowserDownloaderModel>> downloadQueue_;
    quint64 nextSerial_ = 1;
};
