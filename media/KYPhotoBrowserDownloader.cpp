#include "media/KYPhotoBrowserDownloader.h"

#include "kit/NSStringKYAdditions.h"
#include "kit/NSURLKYAdditions.h"

#include "platform/foundation/Settings.h"
#include "platform/net/HttpClient.h"

namespace {

const QString kMaxBytesSetting = QStringLiteral("video_download_max_bytes");

} // namespace

KYPhotoBrowserDownloader& KYPhotoBrowserDownloader::defaultLoader() {
    // Lives for the whole process, like the downloads it keeps.
    static auto* const loader = new KYPhotoBrowserDownloader();
    return *loader;
}

QString KYPhotoBrowserDownloader::identifierForUrl(const QUrl& url) {
    return NSStringKYAdditions::MD5Hash(url.toString());
}

bool KYPhotoBrowserDownloader::isDownloading(const QUrl& url) const {
    return downloadQueue_.count(identifierForUrl(url)) > 0;
}

void KYPhotoBrowserDownloader::downloadWithUrl(const QUrl& url, const QUrl& destination, Progress progress,
                                               Complete complete) {
    const QString identifier = identifierForUrl(url);
    if (auto running = downloadQueue_.find(identifier); running != downloadQueue_.end()) {
        running->second->progress = std::move(progress);
        running->second->complete = std::move(complete);
        return;
    }
    auto entry = std::make_shared<KYPhotoBrowserDownloaderModel>();
    entry->identifier = identifier;
    entry->progress = std::move(progress);
    entry->complete = std::move(complete);
    entry->serial = nextSerial_++;
    downloadQueue_[identifier] = entry;

    // A plain GET: none of the API's headers go to wherever a video lives.
    platform::net::HttpRequest request = platform::net::HttpRequest::get(url);
    request.maxBodyBytes = qint64(platform::Settings::shared().number(kMaxBytesSetting, double(kDefaultMaxBytes)));
    // A whole video over a slow network: the bound is for a transfer that
    // stalled for good, not for a long one.
    request.timeoutSeconds = kTimeoutSeconds;
    const quint64 serial = entry->serial;
    request.progress = [this, identifier, serial](const platform::net::HttpProgress& progress) {
        reportProgress(identifier, serial, progress.fraction());
    };
    entry->task = platform::net::HttpClient::shared().download(
        request, destination.toLocalFile(),
        [this, identifier, serial, destination](const platform::net::HttpResponse& response) {
            finish(identifier, serial, response, destination);
        });
}

void KYPhotoBrowserDownloader::reportProgress(const QString& identifier, quint64 serial, double fraction) {
    const auto found = downloadQueue_.find(identifier);
    if (found == downloadQueue_.end() || found->second->serial != serial || !found->second->progress) {
        return;
    }
    // A copy: the block may ask for the same address again and replace it.
    Progress progress = found->second->progress;
    progress(fraction);
}

void KYPhotoBrowserDownloader::finish(const QString& identifier, quint64 serial,
                                      const platform::net::HttpResponse& response, const QUrl& destination) {
    const auto found = downloadQueue_.find(identifier);
    if (found == downloadQueue_.end() || found->second->serial != serial) {
        return;
    }
    // Out of the queue before the block runs, which may start it again.
    const std::shared_ptr<KYPhotoBrowserDownloaderModel> entry = found->second;
    downloadQueue_.erase(found);
    std::optional<platform::Error> error = response.error;
    if (!error && (response.status < 200 || response.status > 299)) {
        error = platform::Error{NSURLKYAdditions::serviceBaseURL(), kHttpStatusError,
                                QStringLiteral("the server answered %1").arg(response.status)};
    }
    if (entry->complete) {
        entry->complete(response, error ? QUrl() : destination, error);
    }
}

void KYPhotoBrowserDownloader::cancelAll() {
    // Each cancel removes its ".part"; nothing reports.
    std::map<QString, std::shared_ptr<KYPhotoBrowserDownloaderModel>> cancelled = std::move(downloadQueue_);
    downloadQueue_.clear();
    for (auto& [identifier, entry] : cancelled) {
        entry->task.reset();
    }
}
