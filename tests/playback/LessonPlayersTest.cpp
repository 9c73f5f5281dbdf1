// The lesson page's players on the app's own embedded service, set up as
// the app sets it up: its thread, its per-run key, its store opened as it
// starts. The media are fetched with the capabilities the service puts in
// their addresses. How long the main thread goes without turning its loop
// while they play is a figure of the stall benchmark, not of this test.
#include "media/KYAudioPlayer.h"
#include "media/KYPlayerView.h"

#include "platform/media/Player.h"
#include "platform/net/Reachability.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/Window.h"
#include "service/courses/CourseEndpoints.h"
#include "service/EmbeddedService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace lesson_players_test {

using namespace platform;
using testing_support::waitUntil;

namespace {

struct Recorder : KYAudioPlayerDelegate {
    void KYAudioPlayer(::KYAudioPlayer&, qint64 status) override { seen.push_back(status); }
    std::vector<qint64> seen;
};

TEST(LessonPlayers, AVideoAndAVoiceFromTheEmbeddedServicePlay) {
    const QString folder = testing_support::makeTestFolder(QStringLiteral("lesson-players"));
    EmbeddedService service(EmbeddedService::Options{folder + QStringLiteral("/service.sqlite"),
                                                     QStringLiteral("secret"),
                                                     Image::resourceRoot() + CourseEndpoints::kMediaFolder});
    ASSERT_TRUE(service.isListening());
    service.start();
    net::Reachability::shared().setStatusForTesting(net::Reachability::Status::ReachableViaWWAN);

    testing_support::UiDriver driver;
    auto root = View::create();
    root->setBackgroundColor(Color::white());
    driver.setRootView(root);

    const QString video = service.mediaAddress(CourseEndpoints::kMediaFolder + QStringLiteral("/clip-play.mp4"));
    auto view = View::create<KYPlayerView>(QUrl(video), QRectF(0, 64, 375, 211));
    root->addSubview(view);
    EXPECT_TRUE(view->networkView()->isHidden()) << "the app's own service costs no cellular data";
    auto recorder = std::make_shared<Recorder>();
    auto audio = std::make_shared<KYAudioPlayer>();
    audio->setDelegate(recorder);
    audio->playWithURL(QUrl(service.mediaAddress(CourseEndpoints::kMediaFolder + QStringLiteral("/voice-tip.m4a"))));

    ASSERT_TRUE(waitUntil([&] { return view->isPlaying() && !view->player()->currentFrame().isNull(); }))
        << view->tipText().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] { return audio->status() == KYAudioPlayerStatusPlaying || audio->status() == KYAudioPlayerStatusFailed; }));
    // The first picture is painted in the view.
    const QImage shown = driver.window().renderImage();
    const QPoint centre = (driver.centerOf(*view) * driver.window().scale()).toPoint();
    EXPECT_NE(QColor(shown.pixel(centre)), QColor(Qt::black));
    EXPECT_NE(QColor(shown.pixel(centre)), QColor(Qt::white));
    // Playing where there is an audio device. Where there is none the
    // voice fails without being loaded: at once, or (while the media module
    // was still loading) after Loading, as soon as the module is in.
    EXPECT_EQ(recorder->seen.front(), KYAudioPlayerStatusStopped);
    if (audio->player()->isAudioAvailable()) {
        EXPECT_EQ(audio->status(), KYAudioPlayerStatusPlaying);
        EXPECT_EQ(recorder->seen[1], KYAudioPlayerStatusLoading);
        EXPECT_NEAR(audio->duration(), 5, 0.2);
    } else {
        EXPECT_EQ(audio->status(), KYAudioPlayerStatusFailed);
        EXPECT_EQ(recorder->seen.back(), KYAudioPlayerStatusFailed);
        EXPECT_EQ(recorder->seen.size(), recorder->seen[1] == KYAudioPlayerStatusLoading ? 3u : 2u);
    }

    view->shutdown();
    audio->shutdown();
    net::Reachability::shared().setStatusForTesting(net::Reachability::Status::Unknown);
}

} // namespace

} // namespace lesson_players_test
