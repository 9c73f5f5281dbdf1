/*
 * Runs the shared video downloader against a local service: one route serves a 300 KiB body and
 * counts its hits, another answers 404, and service_base_url points at the service. Each test
 * clears the cache folder, calls downloadWithUrl with a progress block and a completion block, and
 * waits until the completion arrives on the main queue. The fixture's destructor cancels every
 * transfer on the shared downloader and clears the byte cap, so neither a transfer nor a cap
 * carries into the next test.
 */
#include "media/KYPhotoBrowserDownloader.h"
#include "media/KYPhotoBrowserModel.h"

#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/net/HttpClient.h"
#include "platform/testing/StreamingHttpServer.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ky_photo_browser_downloader_test {

using testing_support::waitUntil;

namespace {

// What a completion block was given: the file it names and the error, if any.
struct Outcome {
    QUrl file;
    std::optional<platform::Error> error;
};

class KYPhotoBrowserDownloaderTest : public ::testing::Test {
protected:
    KYPhotoBrowserDownloaderTest() {
        EXPECT_TRUE(service.isListening());
        // The route counts each request it serves, so a test can tell how many transfers reached
        // the service.
        service.route("video/clip.mp4", [this](const LocalService::Request&) {
            ++served;
            LocalService::Answer answer;
            answer.body = video;
            answer.contentType = "video/mp4";
            return answer;
        });
        service.setFault(LocalService::Fault::Http404, "video/missing.mp4");
        platform::Settings::shared().set("service_base_url", service.baseUrl());
    }
    ~KYPhotoBrowserDownloaderTest() override {
        KYPhotoBrowserDownloader::defaultLoader().cancelAll();
        platform::Settings::shared().set("video_download_max_bytes", platform::Json());
    }

    QUrl url(const QString& path) const { return QUrl(service.baseUrl() + "/" + path); }
    // The destination is derived the same way the browser model derives a video's cache file, from
    // the identifier of the address.
    static QUrl destinationFor(const QUrl& url) {
        return KYPhotoBrowserModel::videoURLWithIdentifier(KYPhotoBrowserDownloader::identifierForUrl(url));
    }
    static QStringList cacheFiles() { return QDir(KYPhotoBrowserModel::videoBasePath()).entryList(QDir::Files); }
    // Removes every plain file in the video folder, finished files and .part files alike, so each
    // test starts from an empty cache.
    static void clearCache() {
        for (const QString& name : cacheFiles()) {
            QFile::remove(KYPhotoBrowserModel::videoBasePath() + "/" + name);
        }
    }

    LocalService service;
    QByteArray video = QByteArray(300 * 1024, 'v');
    int served = 0;
};

// Two requests for one address while the first is under way: the second joins the first transfer
// instead of starting another, and only the later request's progress and completion blocks run.
TEST_F(KYPhotoBrowserDownloaderTest, TwoRequestsForOneAddressMakeOneTransferAndOnlyTheLaterBlocksRun) {
    clearCache();
    auto& downloader = KYPhotoBrowserDownloader::defaultLoader();
    const QUrl address = url("video/clip.mp4");
    const QUrl destination = destinationFor(address);
    std::vector<QString> heard;
    std::optional<Outcome> outcome;
    downloader.downloadWithUrl(
        address, destination, [&](double) { heard.push_back("first progress"); },
        [&](const platform::net::HttpResponse&, const QUrl&, const std::optional<platform::Error>&) {
            heard.push_back("first complete");
        });
    EXPECT_TRUE(downloader.isDownloading(address));
    double lastFraction = 0;
    downloader.downloadWithUrl(
        address, destination, [&](double fraction) { lastFraction = fraction; },
        [&](const platform::net::HttpResponse&, const QUrl& file, const std::optional<platform::Error>& error) {
            outcome = Outcome{file, error};
        });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    // One hit on the route proves the second request did not make a second transfer.
    EXPECT_EQ(served, 1);
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(outcome->error.has_value());
    EXPECT_EQ(outcome->file, destination);
    // The later progress block last saw 1.0, the whole body.
    EXPECT_DOUBLE_EQ(lastFraction, 1.0);
    EXPECT_FALSE(downloader.isDownloading(address));
    QFile file(destination.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), video);
    // The download is written to a .part file and moved into place, so only the final file
    // remains.
    EXPECT_EQ(cacheFiles(), QStringList{destination.fileName()}) << "no .part left";
}

TEST_F(KYPhotoBrowserDownloaderTest, CancelAllCallsNoBlockAndLeavesNoPart) {
    clearCache();
    // Never answers: the download stays under way until it is cancelled.
    service.setFault(LocalService::Fault::Timeout, "video/held.mp4");
    auto& downloader = KYPhotoBrowserDownloader::defaultLoader();
    const QUrl held = url("video/held.mp4");
    const QUrl clip = url("video/clip.mp4");
    int calls = 0;
    const auto count = [&](const platform::net::HttpResponse&, const QUrl&, const std::optional<platform::Error>&) {
        ++calls;
    };
    downloader.downloadWithUrl(
        held, destinationFor(held), [&](double) { ++calls; }, count);
    downloader.downloadWithUrl(
        clip, destinationFor(clip), [&](double) { ++calls; }, count);
    // The .part file exists as soon as the download starts.
    EXPECT_TRUE(QFile::exists(destinationFor(held).toLocalFile() + ".part"));
    // Waiting until the service has the request makes sure the cancel hits a transfer already on
    // the wire.
    ASSERT_TRUE(waitUntil([&] { return service.requestsTo("/video/held.mp4").size() == 1; }));
    downloader.cancelAll();
    EXPECT_FALSE(downloader.isDownloading(held));
    EXPECT_FALSE(downloader.isDownloading(clip));
    // Cancelling removes both .part files and leaves nothing in the cache.
    EXPECT_TRUE(cacheFiles().isEmpty()) << cacheFiles().join(",").toStdString();
    // Whatever was already on its way to the main queue stays unheard: the
    // held connection is seen closed, and the main queue is run dry.
    ASSERT_TRUE(waitUntil([&] { return service.heldRequestCount() == 0; }));
    // Waiting for the background pool and the main queue gives any late progress or completion the
    // chance to run; none may.
    platform::Scheduler::main().waitForBackground();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(cacheFiles().isEmpty());
}

TEST_F(KYPhotoBrowserDownloaderTest, AFailedDownloadLeavesNothingAtTheDestinationAndReportsAnError) {
    // Declares 200 KiB but sends only 50 KiB, so the transfer ends short.
    platform::net::StreamingHttpServer cut({{}, 200 * 1024, QByteArray(50 * 1024, 'c'), 1, "200 OK"});
    struct Case {
        const char* name;
        QUrl address;
        // Only a nonzero cap is written to video_download_max_bytes; zero clears the setting
        // instead.
        qint64 cap; // 0: the default
    };
    const Case cases[] = {
        {"a 404", url("video/missing.mp4"), 0},
        {"a connection cut halfway", QUrl(cut.baseUrl() + "/cut.mp4"), 0},
        {"an answer over the cap", url("video/clip.mp4"), 100 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearCache();
        platform::Settings::shared().set("video_download_max_bytes",
                                         c.cap ? platform::Json(double(c.cap)) : platform::Json());
        const QUrl destination = destinationFor(c.address);
        std::optional<Outcome> outcome;
        KYPhotoBrowserDownloader::defaultLoader().downloadWithUrl(
            c.address, destination, {},
            [&](const platform::net::HttpResponse&, const QUrl& file, const std::optional<platform::Error>& error) {
                outcome = Outcome{file, error};
            });
        // Every failure must still call the completion block, or this wait would time out.
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        EXPECT_TRUE(outcome->error.has_value());
        // A failure names no file and leaves neither a final file nor a .part behind.
        EXPECT_TRUE(outcome->file.isEmpty());
        EXPECT_TRUE(cacheFiles().isEmpty()) << cacheFiles().join(",").toStdString();
    }
}

} // namespace

} // namespace ky_photo_browser_downloader_test
