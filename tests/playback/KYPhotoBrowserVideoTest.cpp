// A video page of the photo browser: the play button, the download into the
// video cache with the wheel, playback with the control bar, and the bar
// after the end, with a lesson video of the local service.

#include "media/KYFanProgressBar.h"
#include "media/KYPhotoBrowser.h"
#include "media/KYPhotoBrowserCell.h"
#include "media/KYPhotoBrowserDownloader.h"
#include "media/KYPhotoBrowserVideoPlayback.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Player.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/text/Label.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"

#include <QFile>

#include <gtest/gtest.h>

namespace ky_photo_browser_video_test {

using testing_support::UiDriver;
using testing_support::waitUntil;

namespace {

class OpeningScreen : public platform::ViewController {
public:
    void viewDidLoad() override { view()->setBackgroundColor(platform::Color::white()); }
};

TEST(KYPhotoBrowserVideo, APageDownloadsItsVideoWithTheWheelAndPlaysItWithTheBar) {
    QFile clip(platform::Image::resourceRoot() + "/media/clip-play.mp4");
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QByteArray video = clip.readAll();
    LocalService service;
    service.route("video/clip.mp4", [video](const LocalService::Request&) {
        LocalService::Answer answer;
        answer.body = video;
        answer.contentType = "video/mp4";
        return answer;
    });
    const QString address = service.baseUrl() + "/video/clip.mp4";
    QFile::remove(KYPhotoBrowserModel::videoURLWithUrl(address).toLocalFile());

    UiDriver driver;
    auto opening = std::make_shared<OpeningScreen>();
    driver.window().setRootViewController(opening);
    driver.window().layoutIfNeededNow();
    const platform::Image poster = platform::Image::withColor(platform::Color::grey(0.5), QSizeF(320, 180));
    auto media = KYPhotoBrowserModel::videoWithImageElement(poster, address, nullptr);
    auto photo = KYPhotoBrowserModel::photoWithImage(poster, "", nullptr);
    auto browser = KYPhotoBrowser::initWithModelArray({media, photo}, 0);
    opening->presentViewController(browser, true);
    driver.advance(0.31);
    auto page = std::dynamic_pointer_cast<KYPhotoBrowserCell>(
        browser->collectionView()->cellForItemAtIndexPath(platform::IndexPath{0, 0}));
    ASSERT_TRUE(page && page->videoPlayback());
    KYPhotoBrowserVideoPlayback& playback = *page->videoPlayback();

    // Not downloaded yet: the play button waits for the user.
    ASSERT_TRUE(playback.playButton()->superview());
    EXPECT_FALSE(playback.playButton()->isHidden());
    EXPECT_TRUE(media->videoPlayableURL().isEmpty());
    driver.tap(*playback.playButton());
    // The page's double tap holds the lift until it can no longer be one.
    driver.advance(0.4);
    EXPECT_TRUE(playback.playButton()->isHidden());
    EXPECT_TRUE(page->isLoading());
    EXPECT_FALSE(page->progressBar()->isHidden());
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(page->progressBar()->progress(), 100);
    EXPECT_TRUE(page->progressBar()->isHidden());
    EXPECT_FALSE(media->videoPlayableURL().isEmpty()) << "the complete download is in the cache";

    // Playing: the bar takes touches once the player knows the video, and
    // the poster goes 0.3 s later.
    ASSERT_TRUE(playback.controlPanel()->superview());
    ASSERT_TRUE(waitUntil([&] { return playback.controlPanel()->isUserInteractionEnabled(); }));
    EXPECT_FALSE(page->imageView()->isHidden());
    driver.advance(0.31);
    EXPECT_TRUE(page->imageView()->isHidden());
    const auto duration = std::dynamic_pointer_cast<platform::Label>(
        playback.controlPanel()->viewWithTag(KYPhotoBrowserVideoPlayback::kDurationTag));
    EXPECT_EQ(duration->text(), "00:03");

    // Dragging the thumb stops paging until the finger lifts.
    const auto thumb = playback.controlPanel()->viewWithTag(KYPhotoBrowserVideoPlayback::kThumbTag);
    const QPointF from = driver.centerOf(*thumb);
    driver.touchDown(from);
    for (int step = 1; step <= 5; ++step) {
        driver.advance(0.016);
        driver.touchMove(from + QPointF(step * 20, 0));
    }
    EXPECT_FALSE(browser->collectionView()->isScrollEnabled());
    EXPECT_EQ(browser->currentIndex(), 0u);
    driver.touchUp();
    EXPECT_TRUE(browser->collectionView()->isScrollEnabled());
    EXPECT_GT(playback.player()->currentTime(), 0.2);

    // The end: a second later the bar and the time go back to the start.
    bool ended = false;
    auto endObserver = platform::NotificationCenter::defaultCenter().addObserver(
        platform::PlayerItem::kDidPlayToEndTimeNotification, [&](const platform::Notification&) { ended = true; });
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    driver.advance(1.01);
    const auto elapsed = std::dynamic_pointer_cast<platform::Label>(
        playback.controlPanel()->viewWithTag(KYPhotoBrowserVideoPlayback::kElapsedTag));
    EXPECT_EQ(elapsed->text(), "00:00");
    const auto remaining = playback.controlPanel()->viewWithTag(KYPhotoBrowserVideoPlayback::kRemainingTag);
    EXPECT_EQ(remaining->frame().x(), 0);
    const auto toggle = std::dynamic_pointer_cast<platform::Button>(
        playback.controlPanel()->viewWithTag(KYPhotoBrowserVideoPlayback::kPlayTag));
    EXPECT_TRUE(toggle->imageForState(platform::ControlState::Normal) == platform::Image::named("icon_player_play"));
    driver.snapshotPng("video-page-ended.png");
    QFile::remove(KYPhotoBrowserModel::videoURLWithUrl(address).toLocalFile());
}

} // namespace

} // namespace ky_photo_browser_video_test
