/*
 * Tests how KYUploader spends upload keys (its uuids) fetched from the upload-config endpoint. It
 * covers the refills it requests as keys run low and the waiting list (toUploadFiles) of pictures
 * taken before a key is at hand. It also covers when its overlay is shown, how failed config
 * requests keep waiting files, and how long an uploader outlives its last reference.
 * RecordingDelegate logs every start, success and error in call order with the task ID and key.
 * The tests count config requests and set service faults to hold answers back or refuse them.
 */
#include "media/KYUploader.h"
#include "kit/KYRequest.h"

#include "service/uploads/UploadEndpoints.h"
#include "tests/accounts/FamilyScreensFixture.h"

#include <QImage>

#include <set>

namespace ky_uploader_test {

using namespace family_screens;
using platform::Json;

namespace {

// What the uploader told its delegate, in order.
class RecordingDelegate : public KYUploaderDelegate {
public:
    struct Event {
        // key is the file's UUID, the upload key it went up with; code and message are filled for
        // "error" events only.
        QString kind; // "start", "success", "error"
        QString taskID;
        QString key;
        int code = 0;
        QString message = {}; // an error's only
    };
    std::vector<Event> events;

    // Events of one kind, kept in the order they were recorded.
    std::vector<Event> of(const QString& kind) const {
        std::vector<Event> found;
        std::copy_if(events.begin(), events.end(), std::back_inserter(found),
                     [&](const Event& event) { return event.kind == kind; });
        return found;
    }

    // KYUploaderDelegate:
    void uploadWillStart(KYUploader&, const KYUploaderFile& file) override {
        events.push_back({QStringLiteral("start"), file.taskID, file.UUID});
    }
    void uploadDidSuccess(KYUploader&, const KYUploaderFile& file) override {
        events.push_back({QStringLiteral("success"), file.taskID, file.UUID});
    }
    void uploadDidError(KYUploader&, const KYUploaderFile& file, const KYUploaderError& error) override {
        events.push_back({QStringLiteral("error"), file.taskID, file.UUID, error.code, error.message});
    }
};

// A small 64x48 picture filled with a colour derived from shade, so each call with a different
// shade gives a different picture.
platform::Image photo(int shade) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(shade, 120, 200 - shade));
    return platform::Image(image);
}

class KYUploaderTest : public FamilyScreensFixture {
protected:
    void SetUp() override {
        FamilyScreensFixture::SetUp();
        UploadEndpoints::install(service, accounts);
        signIn(AccountEndpoints::kMotherPhone);
        screen = show(std::make_shared<RootScreen>());
    }
    // Avatar by default; tests pass another bucket to reach the refusal case.
    std::shared_ptr<KYUploader> uploader(qint64 bucket = KYUploader::Avatar) {
        auto made = KYUploader::initWithBucket(bucket, delegate);
        made->setTarget(screen);
        return made;
    }
    // Counts the requests the local service received at the upload-config path.
    size_t configRequests() const { return requestCount(KYRequest::path(api::uploadConfig)); }

    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<RootScreen> screen;
};

TEST_F(KYUploaderTest, TwelveKeysServeTwelveUploadsFromTheEndAndEachTakeBelowFiveRefills) {
    auto subject = uploader();
    // The uploader requests its keys on creation; the first answer brings twelve.
    ASSERT_TRUE(testing_support::waitUntil([&] { return subject->uuids().size() == 12; }));
    const QStringList answered = subject->uuids();
    // The refills stay unanswered, so that each one can be counted.
    service.setFault(LocalService::Fault::Timeout, KYRequest::path(api::uploadConfig));
    QStringList tasks;
    for (int i = 1; i <= 12; ++i) {
        tasks.push_back(subject->uploadImage(photo(i * 10)));
        // Each upload uses one key, so i uploads leave 12 - i.
        EXPECT_EQ(subject->uuids().size(), 12 - i);
        // Upload 7 leaves five keys and asks for nothing. Upload 8 leaves four, and from then on a
        // refill is under way.
        EXPECT_EQ(subject->isFetchingConfig(), i >= 8) << "after upload " << i;
    }
    ASSERT_TRUE(testing_support::waitUntil([&] { return delegate->of("success").size() == 12; }));
    // One first request, then one refill for each of the uploads 8 to 12.
    ASSERT_TRUE(testing_support::waitUntil([&] { return configRequests() == 6; }));
    const auto starts = delegate->of("start");
    ASSERT_EQ(starts.size(), 12u);
    std::set<QString> keys;
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(starts[i].taskID, tasks[i]);
        // Keys are taken from the end: the first upload uses answered[11], the twelfth
        // answered[0].
        EXPECT_EQ(starts[i].key, answered[11 - i]);
        keys.insert(starts[i].key);
    }
    // Twelve distinct keys, so no key went up twice.
    EXPECT_EQ(keys.size(), 12u);
    EXPECT_TRUE(delegate->of("error").empty());
}

TEST_F(KYUploaderTest, PicturesTakenDuringTheQuietFirstRequestWaitWithoutOverlayAndGoInOrder) {
    auto subject = uploader();
    // All three are taken before the first answer arrives, so they wait in toUploadFiles.
    const QStringList tasks = {subject->uploadImage(photo(10)), subject->uploadImage(photo(20)),
                               subject->uploadImage(photo(30))};
    EXPECT_EQ(subject->toUploadFiles().size(), 3u);
    EXPECT_FALSE(overlayShown());
    ASSERT_TRUE(testing_support::waitUntil([&] { return delegate->of("success").size() == 3; }));
    // The single first request serves all three waiting pictures.
    EXPECT_EQ(configRequests(), 1u);
    const auto starts = delegate->of("start");
    ASSERT_EQ(starts.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(starts[i].taskID, tasks[i]);
    }
    EXPECT_TRUE(subject->toUploadFiles().empty());
    EXPECT_FALSE(overlayShown());
}

TEST_F(KYUploaderTest, FailedRequestsKeepTheWaitingFilesForTheNextAnswer) {
    // A kind the service does not know: no "resource_type" is sent, and
    // the service refuses.
    auto subject = uploader(5);
    EXPECT_TRUE(subject->bucketName().isEmpty());
    QStringList tasks = {subject->uploadImage(photo(10)), subject->uploadImage(photo(20))};
    // Waits for the notice the service's refusal produces.
    driver.waitUntilAndLayOut([&] { return driver.noticeShown(QStringLiteral("不支持的资源类型")); });
    EXPECT_FALSE(service.requestsTo(KYRequest::path(api::uploadConfig)).front()->query.hasQueryItem("resource_type"));
    // A refused request ends the fetch but keeps both waiting files.
    EXPECT_FALSE(subject->isFetchingConfig());
    EXPECT_EQ(subject->toUploadFiles().size(), 2u);

    // A request that never reaches the service keeps them too.
    subject->setBucket(KYUploader::Avatar);
    service.setFault(LocalService::Fault::Http500, KYRequest::path(api::uploadConfig));
    tasks.push_back(subject->uploadImage(photo(30)));
    // Once a request has failed, a new picture asks again with the overlay shown, unlike the quiet
    // first request.
    EXPECT_TRUE(overlayShown());
    driver.waitUntilAndLayOut([&] { return configRequests() == 2 && !subject->isFetchingConfig(); });
    EXPECT_EQ(subject->toUploadFiles().size(), 3u);
    EXPECT_TRUE(delegate->events.empty());

    // The next picture's answer sends every one of them, in order.
    service.clearFaults();
    tasks.push_back(subject->uploadImage(photo(40)));
    driver.waitUntilAndLayOut([&] { return delegate->of("success").size() == 4; });
    // The third request, made for the fourth picture, sends all four waiting files in order.
    EXPECT_EQ(configRequests(), 3u);
    const auto starts = delegate->of("start");
    ASSERT_EQ(starts.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(starts[i].taskID, tasks[i]);
    }
    EXPECT_TRUE(delegate->of("error").empty());
    EXPECT_TRUE(subject->toUploadFiles().empty());
}

TEST_F(KYUploaderTest, AfterAFailedRequestTheNextPictureAsksWithTheOverlayAndTheWaitingOnesFollowInOrder) {
    service.setFault(LocalService::Fault::Http500, KYRequest::path(api::uploadConfig));
    auto subject = uploader();
    // The first request fails on creation; the faults are cleared only after it has ended.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !subject->isFetchingConfig(); }));
    service.clearFaults();
    const QStringList tasks = {subject->uploadImage(photo(10)), subject->uploadImage(photo(20))};
    EXPECT_TRUE(overlayShown());
    EXPECT_EQ(subject->toUploadFiles().size(), 2u);
    driver.waitUntilAndLayOut([&] { return delegate->of("success").size() == 2; });
    // Two requests in all: the failed first one and the one made for the first new picture.
    EXPECT_EQ(configRequests(), 2u);
    const auto starts = delegate->of("start");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].taskID, tasks[0]);
    EXPECT_EQ(starts[1].taskID, tasks[1]);
}

TEST_F(KYUploaderTest, AnUploadUnderWayKeepsTheUploaderButAGoneDelegateHearsNothing) {
    auto subject = uploader();
    ASSERT_TRUE(testing_support::waitUntil([&] { return subject->uuids().size() == 12; }));
    const std::weak_ptr<KYUploader> weak = subject;
    // An upload under way keeps the uploader alive after the test's own reference is dropped.
    subject->uploadImage(photo(10));
    subject.reset();
    EXPECT_FALSE(weak.expired());
    // With the delegate gone the uploader has no one to report to, and it is freed once its work
    // ends.
    delegate.reset();
    ASSERT_TRUE(testing_support::waitUntil([&] { return weak.expired(); }));
}

} // namespace

} // namespace ky_uploader_test
