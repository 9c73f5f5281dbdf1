// The lessons' own recordings and videos, as the local service serves
// them, played over loopback HTTP through the media module.
//
// Qt's player opens a network source and waits for its first bytes on the
// thread it lives on: the media module's own thread, never the main one. So
// they play from the app's embedded service on its thread, and from a test
// service that the main thread itself serves, whose answers need the main
// thread free while the player waits.

#include "platform/media/Player.h"
#include "platform/toolkit/core/Image.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/EmbeddedService.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace lesson_media_playback_test {

using namespace platform;
using testing_support::waitUntil;

namespace {

constexpr int kPlaybackMilliseconds = testing_support::kHangMilliseconds;

struct Clip {
    const char* name;
    bool video;
    double seconds;
};

QString mediaPath(const Clip& clip) {
    return CourseEndpoints::kMediaFolder + '/' + QString::fromLatin1(clip.name);
}

// Plays the clip from `address` until it is ready (and, for a video, its
// first picture is in), then pauses.
void play(const QString& address, const Clip& clip) {
    SCOPED_TRACE(clip.name);
    auto item = PlayerItem::create(QUrl(address));
    auto player = Player::create(item);
    player->play();
    ASSERT_TRUE(waitUntil([&] { return item->status() != PlayerItem::Status::Unknown; }, kPlaybackMilliseconds));
    ASSERT_EQ(item->status(), PlayerItem::Status::ReadyToPlay) << item->error()->message.toStdString();
    EXPECT_NEAR(item->duration(), clip.seconds, 0.2);
    EXPECT_EQ(item->hasVideo(), clip.video);
    EXPECT_EQ(item->hasAudio(), !clip.video);
    if (clip.video) {
        ASSERT_TRUE(waitUntil([&] { return !player->currentFrame().isNull(); }, kPlaybackMilliseconds));
        EXPECT_EQ(player->presentationSize(), QSize(320, 180));
    }
    player->pause();
}

TEST(LessonMediaPlayback, TheEmbeddedServicesVideosAndVoicesPlay) {
    const QString folder = testing_support::makeTestFolder(QStringLiteral("embedded-media"));
    EmbeddedService service(EmbeddedService::Options{folder + QStringLiteral("/service.sqlite"),
                                                     QStringLiteral("secret"),
                                                     Image::resourceRoot() + CourseEndpoints::kMediaFolder});
    ASSERT_TRUE(service.isListening());
    service.start();
    const Clip clips[] = {
        {"video-warmup.mp4", true, 4}, {"video-jump.mp4", true, 3}, {"clip-play.mp4", true, 3},
        {"voice-guide.m4a", false, 8}, {"voice-tip.m4a", false, 5},
    };
    for (const Clip& clip : clips) {
        play(service.mediaAddress(mediaPath(clip)), clip);
    }
}

TEST(LessonMediaPlayback, AServiceOnTheMainThreadAnswersAWaitingPlayer) {
    LocalService service;
    auto accounts = AccountEndpoints::install(service);
    auto opened = ServiceStore::open(testing_support::makeTestFolder(QStringLiteral("main-thread-media"))
                                         + QStringLiteral("/service.sqlite"),
                                     service.now());
    ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
    auto courses =
        CourseEndpoints::install(service, accounts, std::shared_ptr<ServiceStore>(std::move(opened).value()));
    for (const Clip& clip : {Clip{"clip-play.mp4", true, 3}, Clip{"voice-tip.m4a", false, 5}}) {
        play(service.baseUrl() + mediaPath(clip), clip);
    }
    EXPECT_FALSE(service.requestsTo(CourseEndpoints::kMediaFolder + QStringLiteral("/clip-play.mp4")).empty());
}

} // namespace

} // namespace lesson_media_playback_test
