/*
 * Tests the image loader end to end against a LocalService, with a fresh cache folder per test and
 * a shared HttpClient. A load tries memory, then the disk, then the network, and decodes what it
 * gets; work off the main thread goes to an Executor. HeldWork queues that work so a test can
 * cancel a load, or destroy its view, between stages. fetch and settleEarlierAnswers poll with
 * waitUntil, draining background work on each round. Results arrive as Result<Image>, and a memory
 * hit is delivered before load returns.
 */
#include "platform/toolkit/core/ImageLoader.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Scheduler.h"
#include "platform/net/HttpClient.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <vector>

namespace image_loader_test {

using platform::Image;
using platform::ImageLoader;
using platform::Result;
using platform::Scheduler;
using platform::Subscription;
using testing_support::waitUntil;

namespace {

// Encodes a solid image as PNG bytes. The same bytes serve as route bodies and as the reference
// for the disk copy.
QByteArray pngOf(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Wraps the bytes as a PNG answer with content type image/png.
LocalService::Answer picture(const QByteArray& bytes) {
    LocalService::Answer answer;
    answer.body = bytes;
    answer.contentType = "image/png";
    return answer;
}

// Work handed off the main thread waits here until the test lets it run,
// so a test can act while a picture is being decoded.
struct HeldWork {
    std::vector<std::function<void()>> pieces;
    ImageLoader::Executor executor() {
        // The executor captures this, so HeldWork is declared before any loader that uses it.
        return [this](std::function<void()> work) { pieces.push_back(std::move(work)); };
    }
    void runAll() {
        while (!pieces.empty()) {
            // Moves the batch out first, so pieces queued while it runs are left for the next
            // round.
            auto batch = std::move(pieces);
            pieces.clear();
            for (auto& piece : batch) {
                piece();
            }
            // Delivers main-thread continuations, which can queue more pieces; the loop runs until
            // none remain.
            Scheduler::main().runUntilIdle();
        }
    }
};

class ImageLoaderTest : public ::testing::Test {
protected:
    ImageLoaderTest() {
        EXPECT_TRUE(service.isListening());
        // Routes for the red (40 x 30) and blue (20 x 20) pictures, bytes that decode to no
        // picture, and a path that answers 404.
        service.route("img/red.png", [this](const LocalService::Request&) { return picture(red); });
        service.route("img/blue.png", [this](const LocalService::Request&) { return picture(blue); });
        service.route("img/broken.png", [](const LocalService::Request&) { return picture("not a picture at all"); });
        service.setFault(LocalService::Fault::Http404, "img/missing.png");
    }

    QUrl url(const QString& path) const { return QUrl(service.baseUrl() + "/" + path); }

    // Without an executor argument, the loader is given an empty one.
    ImageLoader::Options options(ImageLoader::Executor executor = {}) {
        ImageLoader::Options o;
        o.diskFolder = folder;
        o.client = &client;
        o.executor = std::move(executor);
        return o;
    }

    // Loads and waits for the answer.
    Result<Image> fetch(ImageLoader& loader, const QUrl& address) {
        std::optional<Result<Image>> result;
        // The subscription lives until fetch returns, so the answer can still reach the callback.
        Subscription subscription = loader.load(address, [&](const Result<Image>& answer) { result = answer; });
        EXPECT_TRUE(waitUntil([&] {
            Scheduler::main().waitForBackground();
            return result.has_value();
        }));
        return result.value_or(Result<Image>(platform::Error{"test", -1, "no answer"}));
    }

    // Lets any late answer to an earlier request arrive: a fresh address
    // asked of the same service now is answered and delivered after it.
    void settleEarlierAnswers(ImageLoader& loader, HeldWork* work = nullptr) {
        // A static counter makes each barrier address new, so it is never answered from a cache.
        static int barriers = 0;
        std::optional<Result<Image>> result;
        Subscription subscription = loader.load(url(QStringLiteral("img/red.png?barrier=%1").arg(++barriers)),
                                                [&](const Result<Image>& answer) { result = answer; });
        EXPECT_TRUE(waitUntil([&] {
            if (work) {
                work->runAll();
            }
            Scheduler::main().waitForBackground();
            return result.has_value();
        }));
    }

    // Counts the requests the service received for that path.
    size_t requestsFor(const QString& path) const { return service.requestsTo("/" + path).size(); }

    const QByteArray red = pngOf(QSize(40, 30), Qt::red);
    const QByteArray blue = pngOf(QSize(20, 20), Qt::blue);
    // The loader must create the cache subfolder itself, and a later test checks the subfolder's
    // mode.
    const QString folder = testing_support::makeTestFolder("images") + "/cache";
    LocalService service;
    platform::net::HttpClient client;
};

TEST_F(ImageLoaderTest, ASecondLoadIsAMemoryHitDeliveredAtOnce) {
    ImageLoader loader(options());
    const Result<Image> first = fetch(loader, url("img/red.png"));
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first->size(), QSizeF(40, 30));
    EXPECT_EQ(requestsFor("img/red.png"), 1u);

    std::optional<Result<Image>> second;
    Subscription subscription = loader.load(url("img/red.png"), [&](const Result<Image>& r) { second = r; });
    // A memory hit is delivered synchronously, with the same image and no new request.
    ASSERT_TRUE(second.has_value()) << "a memory hit arrives before load() returns";
    EXPECT_TRUE(second->value() == first.value());
    EXPECT_EQ(requestsFor("img/red.png"), 1u);
}

TEST_F(ImageLoaderTest, APictureSurvivesARestartOnDiskInAPrivateFileNamedByItsAddress) {
    {
        // The block ends this loader, so the next one starts with an empty memory cache.
        ImageLoader loader(options());
        ASSERT_TRUE(fetch(loader, url("img/red.png")).ok());
    }
    const QString path = ImageLoader(options()).diskPath(url("img/red.png"));
    EXPECT_EQ(QFileInfo(path).fileName(), ImageLoader::cacheKey(url("img/red.png")));
    // The file name is the cache key and is 64 characters long.
    EXPECT_EQ(QFileInfo(path).fileName().size(), 64);
    struct stat file {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &file), 0);
    // Only the owner can read or write the file, mode 0600, and the folder, mode 0700.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    struct stat dir {};
    ASSERT_EQ(::stat(folder.toLocal8Bit().constData(), &dir), 0);
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
    // Nothing but the picture itself: no temporary was left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);

    ImageLoader restarted(options());
    EXPECT_TRUE(restarted.cachedImage(url("img/red.png")).isNull());
    const Result<Image> again = fetch(restarted, url("img/red.png"));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->size(), QSizeF(40, 30));
    // Memory starts empty after the restart, so this load came from the disk copy.
    EXPECT_EQ(requestsFor("img/red.png"), 1u) << "the second start read the disk, not the network";
}

TEST_F(ImageLoaderTest, ADamagedDiskCopyIsFetchedAgain) {
    ImageLoader loader(options());
    ASSERT_TRUE(fetch(loader, url("img/red.png")).ok());
    QFile damaged(loader.diskPath(url("img/red.png")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Overwrites the disk copy with bytes that do not decode.
    damaged.write("garbage");
    damaged.close();

    ImageLoader restarted(options());
    ASSERT_TRUE(fetch(restarted, url("img/red.png")).ok());
    EXPECT_EQ(requestsFor("img/red.png"), 2u);
    QFile repaired(loader.diskPath(url("img/red.png")));
    ASSERT_TRUE(repaired.open(QIODevice::ReadOnly));
    // Failing to decode the disk copy triggers a second request, and the rewritten file holds
    // exactly the served bytes.
    EXPECT_EQ(repaired.readAll(), red);
}

TEST_F(ImageLoaderTest, LoadsOfOneAddressShareOneRequestAndOnePicture) {
    ImageLoader loader(options());
    std::vector<Image> delivered;
    std::vector<Subscription> subscriptions;
    for (int i = 0; i < 3; ++i) {
        subscriptions.push_back(loader.load(url("img/red.png"), [&](const Result<Image>& r) {
            ASSERT_TRUE(r.ok());
            delivered.push_back(*r);
        }));
    }
    std::optional<Result<Image>> other;
    subscriptions.push_back(loader.load(url("img/blue.png"), [&](const Result<Image>& r) { other = r; }));
    // Three loads of red share one request, and blue has its own, making two in flight right after
    // load returns.
    EXPECT_EQ(loader.requestsInFlight(), 2u);
    ASSERT_TRUE(waitUntil([&] {
        Scheduler::main().waitForBackground();
        return delivered.size() == 3 && other.has_value();
    }));
    EXPECT_EQ(requestsFor("img/red.png"), 1u);
    EXPECT_EQ(requestsFor("img/blue.png"), 1u);
    // Every waiter on one address receives an equal image.
    EXPECT_TRUE(delivered[0] == delivered[1] && delivered[1] == delivered[2]);
    EXPECT_EQ(other->value().size(), QSizeF(20, 20));
    EXPECT_EQ(loader.requestsInFlight(), 0u);
}

TEST_F(ImageLoaderTest, FailuresAreReportedAndNothingIsCached) {
    struct Case {
        const char* name;
        QUrl address;
        QString domain;
        int code;
    };
    // A 404 reports kHttpStatus in the loader's domain, and undecodable bytes report in Image's
    // domain. An empty address and a file address both give kInvalidAddress.
    const Case cases[] = {
        {"a missing picture", url("img/missing.png"), ImageLoader::kErrorDomain, ImageLoader::kHttpStatus},
        {"bytes that are no picture", url("img/broken.png"), QString::fromLatin1(Image::kErrorDomain),
         Image::kUndecodable},
        {"no address", QUrl(), ImageLoader::kErrorDomain, ImageLoader::kInvalidAddress},
        {"a file address", QUrl("file:///etc/passwd"), ImageLoader::kErrorDomain, ImageLoader::kInvalidAddress},
    };
    ImageLoader loader(options());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<Image> result = fetch(loader, c.address);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().domain, c.domain);
        EXPECT_EQ(result.error().code, c.code);
        // A failed load leaves neither a disk file nor a memory entry.
        EXPECT_FALSE(QFileInfo::exists(loader.diskPath(c.address)));
        EXPECT_TRUE(loader.cachedImage(c.address).isNull());
    }
    // A failure is not remembered: the next load asks again.
    EXPECT_FALSE(fetch(loader, url("img/broken.png")).ok());
    // The broken path was asked twice, once per load, because failures are not kept.
    EXPECT_EQ(requestsFor("img/broken.png"), 2u);
}

TEST_F(ImageLoaderTest, ACancelledLoadNeverCallsBackWhenTheOthersStillGetThePicture) {
    HeldWork work;
    ImageLoader loader(options(work.executor()));
    int cancelledCalls = 0;
    std::optional<Result<Image>> kept;
    Subscription cancelled = loader.load(url("img/red.png"), [&](const Result<Image>&) { ++cancelledCalls; });
    Subscription keeper = loader.load(url("img/red.png"), [&](const Result<Image>& r) { kept = r; });
    // The first batch runs the disk lookup, which misses, so the load moves on to the network.
    work.runAll(); // the disk has nothing: off to the network
    ASSERT_TRUE(waitUntil([&] { return !work.pieces.empty(); })) << "the answer is waiting to be decoded";
    // Cancels one waiter while its shared picture is queued for decoding.
    cancelled.reset();
    work.runAll();
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(kept->ok());
    EXPECT_EQ(cancelledCalls, 0);
}

TEST_F(ImageLoaderTest, AViewThatGoesAwayMidLoadIsNeverCalledBack) {
    // Each stage a load can be at when its view is destroyed.
    enum class Stage { ReadingDisk, OnTheNetwork, Decoding };
    // ReadingDisk drops the view with the disk lookup still held. OnTheNetwork drops it after the
    // lookup has run, while the request is outstanding. Decoding drops it once a decode piece is
    // queued.
    for (Stage stage : {Stage::ReadingDisk, Stage::OnTheNetwork, Stage::Decoding}) {
        SCOPED_TRACE(int(stage));
        HeldWork work;
        ImageLoader loader(options(work.executor()));
        int calls = 0;
        auto view = std::make_shared<platform::ImageView>();
        view->setImageURL(
            url("img/blue.png"), Image(), [&](const Result<Image>&) { ++calls; }, loader);
        EXPECT_TRUE(view->isLoadingImage());
        if (stage != Stage::ReadingDisk) {
            work.runAll();
        }
        if (stage == Stage::Decoding) {
            ASSERT_TRUE(waitUntil([&] { return !work.pieces.empty(); }));
        }
        // Dropping the view drops the only waiter, so the loader ends the request.
        view.reset();
        EXPECT_EQ(loader.requestsInFlight(), 0u) << "nobody waits, so the request ends";
        work.runAll();
        // Runs leftover work and lets any late answer arrive, so a stray callback would be
        // counted.
        settleEarlierAnswers(loader, &work);
        EXPECT_EQ(calls, 0);
        // Clears both caches, so the next stage starts without a stored blue picture.
        loader.clearDisk();
        loader.purgeMemory();
    }
}

TEST_F(ImageLoaderTest, AnImageViewShowsItsPlaceholderThenThePicture) {
    ImageLoader loader(options());
    const Image placeholder(QImage(QSize(4, 4), QImage::Format_ARGB32));
    auto view = std::make_shared<platform::ImageView>();
    std::optional<bool> outcome;
    view->setImageURL(
        url("img/red.png"), placeholder, [&](const Result<Image>& r) { outcome = r.ok(); }, loader);
    // The placeholder shows synchronously while the load is under way.
    EXPECT_TRUE(view->image() == placeholder);
    ASSERT_TRUE(waitUntil([&] {
        Scheduler::main().waitForBackground();
        return outcome.has_value();
    }));
    EXPECT_TRUE(*outcome);
    EXPECT_EQ(view->image().size(), QSizeF(40, 30));
    EXPECT_FALSE(view->isLoadingImage());

    // A failure keeps the placeholder; a memory hit shows at once.
    outcome.reset();
    view->setImageURL(
        url("img/missing.png"), placeholder, [&](const Result<Image>& r) { outcome = r.ok(); }, loader);
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(*outcome);
    EXPECT_TRUE(view->image() == placeholder);
    // Red is now in memory, so it shows before setImageURL returns, with no callback needed.
    view->setImageURL(url("img/red.png"), placeholder, {}, loader);
    EXPECT_EQ(view->image().size(), QSizeF(40, 30));
}

TEST_F(ImageLoaderTest, AButtonShowsItsPlaceholderThenThePictureForOneState) {
    ImageLoader loader(options());
    const Image placeholder(QImage(QSize(4, 4), QImage::Format_ARGB32));
    const Image selected(QImage(QSize(6, 6), QImage::Format_ARGB32));
    auto button = std::make_shared<platform::Button>();
    // A selected-state image, used to check that loading the normal state leaves other states
    // alone.
    button->setImage(selected, platform::ControlState::Selected);
    std::optional<bool> outcome;
    button->setImageURL(
        url("img/red.png"), platform::ControlState::Normal, placeholder,
        [&](const Result<Image>& r) { outcome = r.ok(); }, loader);
    EXPECT_TRUE(button->imageForState(platform::ControlState::Normal) == placeholder);
    ASSERT_TRUE(waitUntil([&] {
        Scheduler::main().waitForBackground();
        return outcome.has_value();
    }));
    EXPECT_TRUE(*outcome);
    EXPECT_EQ(button->imageForState(platform::ControlState::Normal).size(), QSizeF(40, 30));
    EXPECT_TRUE(button->imageForState(platform::ControlState::Selected) == selected) << "other states keep theirs";

    // A failure keeps the placeholder.
    outcome.reset();
    button->setImageURL(
        url("img/missing.png"), platform::ControlState::Normal, placeholder,
        [&](const Result<Image>& r) { outcome = r.ok(); }, loader);
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(*outcome);
    EXPECT_TRUE(button->imageForState(platform::ControlState::Normal) == placeholder);

    // An image set by hand ends the load under way; so does the button's end.
    int late = 0;
    button->setImageURL(
        url("img/blue.png"), platform::ControlState::Normal, placeholder, [&](const Result<Image>&) { ++late; },
        loader);
    // Setting an image for the normal state by hand ends the pending blue load.
    button->setImage(selected);
    auto other = std::make_shared<platform::Button>();
    other->setImageURL(
        url("img/blue.png"), platform::ControlState::Normal, placeholder, [&](const Result<Image>&) { ++late; },
        loader);
    // Destroying the other button ends its load, so no request for blue is left in flight.
    other.reset();
    EXPECT_EQ(loader.requestsInFlight(), 0u) << "nobody waits, so the request ends";
    settleEarlierAnswers(loader);
    EXPECT_EQ(late, 0);
    EXPECT_TRUE(button->imageForState(platform::ControlState::Normal) == selected);
}

TEST_F(ImageLoaderTest, TheMemoryCacheStaysWithinItsBoundDroppingTheLeastRecentlyUsed) {
    ImageLoader::Options bounded = options();
    // Four bytes per pixel: red takes 4800 bytes and blue 1600. A bound of 6399 fits only one of
    // them.
    const qint64 redBytes = 40 * 30 * 4;
    const qint64 blueBytes = 20 * 20 * 4;
    bounded.memoryBytes = redBytes + blueBytes - 1;
    ImageLoader loader(bounded);
    ASSERT_TRUE(fetch(loader, url("img/red.png")).ok());
    ASSERT_TRUE(fetch(loader, url("img/blue.png")).ok());
    EXPECT_LE(loader.memoryBytesUsed(), bounded.memoryBytes);
    // Red was used least recently, so it was dropped when blue was stored.
    EXPECT_TRUE(loader.cachedImage(url("img/red.png")).isNull());
    EXPECT_FALSE(loader.cachedImage(url("img/blue.png")).isNull());
    loader.purgeMemory();
    EXPECT_EQ(loader.memoryBytesUsed(), 0);
    EXPECT_TRUE(loader.cachedImage(url("img/blue.png")).isNull());
}

} // namespace

// Plants a symbolic link, pointing at a 0755 folder, where the app's cache folder holds an images
// folder. The loader is built with no disk folder in its options. The picture must still load,
// while the link's target keeps its mode and gets no files, and the link stays a link.
TEST_F(ImageLoaderTest, ThePictureCacheNeverFollowsALinkPlantedInItsPlace) {
    // Where a link planted as the app's picture cache leads.
    const QString target = testing_support::makeTestFolder("planted-images");
    ASSERT_EQ(::chmod(target.toLocal8Bit().constData(), 0755), 0);
    const QString images = platform::AppDirs::cacheDir() + "/images";
    // Removes any existing images folder so the link can be created in its place.
    QDir(images).removeRecursively();
    ASSERT_TRUE(QFile::link(target, images));

    ImageLoader::Options o;
    o.client = &client;
    ImageLoader loader(o);
    const Result<Image> image = fetch(loader, url("img/red.png"));
    EXPECT_TRUE(image.ok()) << "the picture is shown all the same";
    loader.clearDisk();
    struct stat st {};
    ASSERT_EQ(::stat(target.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << "its mode is left alone";
    EXPECT_TRUE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << "nothing is written there";
    EXPECT_TRUE(QFileInfo(images).isSymLink());
    // Removes the link so it does not affect later runs.
    ASSERT_TRUE(QFile::remove(images));
}

} // namespace image_loader_test
