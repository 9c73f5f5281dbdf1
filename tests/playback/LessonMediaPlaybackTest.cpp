// The lessons' own recordings and videos, as the local service serves
// them, played over loopback HTTP through the media module.
//
// Qt's player opens a network source on the calling thread and waits for
// its first bytes there, so the service runs on a thread of its own here:
// on the player's thread it could never answer.

#include "platform/media/Player.h"
#include "service/AccountEndpoints.h"
#include "service/CourseEndpoints.h"
#include "service/LocalService.h"
#include "service/ServiceStore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>

using namespace platform;
using testing_support::waitUntil;

namespace {

constexpr int kPlaybackMilliseconds = testing_support::kHangMilliseconds;

// The service with its store, made, run and ended on its own thread.
class ServiceThread : public QThread {
public:
    explicit ServiceThread(QString folder) : folder_(std::move(folder)) {}
    ~ServiceThread() override {
        quit();
        wait();
    }

    // The service's address once it listens; empty until then or when it
    // could not start.
    QString baseUrl() {
        std::lock_guard lock(mutex_);
        return baseUrl_;
    }
    bool failed() const { return failed_; }

protected:
    void run() override {
        {
            LocalService service;
            auto accounts = AccountEndpoints::install(service);
            auto opened = ServiceStore::open(folder_ + "/service.sqlite", service.now());
            if (!opened.ok()) {
                failed_ = true;
                return;
            }
            auto courses =
                CourseEndpoints::install(service, accounts, std::shared_ptr<ServiceStore>(std::move(opened).value()));
            {
                std::lock_guard lock(mutex_);
                baseUrl_ = service.baseUrl();
            }
            exec();
        }
    }

private:
    QString folder_;
    std::mutex mutex_;
    QString baseUrl_;
    std::atomic<bool> failed_{false};
};

TEST(LessonMediaPlayback, TheServedVideosAndVoicesPlay) {
    ServiceThread thread(testing_support::makeTestFolder(QStringLiteral("lesson-media")));
    thread.start();
    ASSERT_TRUE(waitUntil([&] { return thread.failed() || !thread.baseUrl().isEmpty(); }));
    ASSERT_FALSE(thread.failed()) << "the service's store could not be opened";
    const QString base = thread.baseUrl() + CourseEndpoints::kMediaFolder + '/';

    struct Case {
        const char* name;
        bool video;
        double seconds;
    };
    const Case cases[] = {
        {"video-warmup.mp4", true, 4}, {"video-jump.mp4", true, 3}, {"clip-play.mp4", true, 3},
        {"voice-guide.m4a", false, 8}, {"voice-tip.m4a", false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = PlayerItem::create(QUrl(base + c.name));
        auto player = Player::create(item);
        player->play();
        ASSERT_TRUE(waitUntil([&] { return item->status() != PlayerItem::Status::Unknown; }, kPlaybackMilliseconds));
        ASSERT_EQ(item->status(), PlayerItem::Status::ReadyToPlay);
        EXPECT_NEAR(item->duration(), c.seconds, 0.2);
        EXPECT_EQ(item->hasVideo(), c.video);
        EXPECT_EQ(item->hasAudio(), !c.video);
        if (c.video) {
            ASSERT_TRUE(waitUntil([&] { return !player->currentFrame().isNull(); }, kPlaybackMilliseconds));
            EXPECT_EQ(player->presentationSize(), QSize(320, 180));
        }
        player->pause();
    }
}

} // namespace
