// The image-and-text class page and the guide page against the embedded
// service: the first-use guide across pages, and one voice and one video at
// a time on the real players.

#include "courses/KYClassContentPlayers.h"
#include "courses/KYClassInfoGuideController.h"
#include "courses/KYClassInfoImageController.h"
#include "courses/KYClassInfoVideoController.h"
#include "courses/KYStructureAudioView.h"
#include "courses/KYStructureImageView.h"
#include "courses/KYStructureVideoView.h"
#include "media/KYAudioPlayer.h"
#include "media/KYPhotoBrowser.h"
#include "media/KYPlayerController.h"
#include "media/KYPlayerView.h"
#include "platform/media/Player.h"
#include "platform/toolkit/controls/ActivityIndicatorView.h"
#include "platform/toolkit/controls/HeadsUpView.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/text/TextEngine.h"
#include "tests/courses/ClassPagesFixture.h"
#include "tests/media/ScriptedMediaEngine.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

namespace ky_class_content_pages_test {

using namespace class_pages;
using testing_support::waitUntil;
using Overlay = KYClassInfoPageController::Overlay;

namespace {

class KYClassContentPagesTest : public ClassPagesTest {
protected:
    std::shared_ptr<KYClassInfoGuideController> openGuide(quint64 guideID, quint64 seriesID) {
        auto guide = std::make_shared<KYClassInfoGuideController>(qint64(guideID), qint64(seriesID));
        navigation->push(guide, false);
        driver.window().layoutIfNeededNow();
        EXPECT_TRUE(waitUntil([&] { return !guide->loading(); }));
        driver.window().layoutIfNeededNow();
        return guide;
    }
    // Which overlay of a class page shows, as its name; "" for none.
    static QString overlayOf(const KYClassInfoPageController& page) {
        const auto shown = page.shownOverlay();
        for (const auto& [which, name] : {std::pair{Overlay::Catalogue, "catalogue"}, std::pair{Overlay::Join, "join"},
                                          std::pair{Overlay::Finish, "finish"}}) {
            if (shown && shown == page.overlay(which)) {
                return QString::fromLatin1(name);
            }
        }
        return QString();
    }
    void tapOverlay() {
        driver.tapAt(driver.window().bounds().center());
        driver.window().layoutIfNeededNow();
    }

    // Lets the players run until `done`, on the manual clock.
    bool play(const std::function<bool()>& done) {
        return waitUntil([&] {
            driver.advance(0.05);
            return done();
        });
    }
    // A voice either plays or, where no sound output exists, fails and its
    // row goes back to rest: what a person sees is one of the two.
    static bool playingOrFailed(const KYClassContentPlayers& players) {
        const auto status = players.audioPlayer()->status();
        return status == KYAudioPlayerStatusPlaying || status == KYAudioPlayerStatusFailed;
    }
    static qint64 expectedRowWhilePlaying(const KYClassContentPlayers& players) {
        return players.audioPlayer()->status() == KYAudioPlayerStatusPlaying ? KYStructureAudioStatusPlaying
                                                                             : KYStructureAudioStatusIdle;
    }
    // How many notices say that a voice cannot play.
    int voiceNotices() const {
        return int(driver
                       .findAll([](const platform::View& view) {
                           const auto* hud = dynamic_cast<const platform::HeadsUpView*>(&view);
                           return hud && hud->detailsText() == KYClassContentPlayers::kVoiceFailedNotice;
                       })
                       .size());
    }
    // Lets the notices fade; a notice takes the touches across its band.
    bool voiceNoticesGone() {
        for (int i = 0; i < 50 && voiceNotices() > 0; ++i) {
            driver.advance(0.1);
        }
        return voiceNotices() == 0;
    }
    // A tapped row loads, unless the player already knows that nothing can
    // sound here: then the tap itself fails and the row stays at rest.
    static qint64 expectedRowOnTap(const KYClassContentPlayers& players) {
        return players.audioPlayer()->status() == KYAudioPlayerStatusFailed ? KYStructureAudioStatusIdle
                                                                            : KYStructureAudioStatusLoading;
    }
};

} // namespace

TEST_F(KYClassContentPagesTest, TheFirstUseGuideFollowsItsKeysAcrossPages) {
    struct Case {
        const char* name;
        bool allClass, joinTask, finished;
        enum Kind { Video, Image } page;
        QStringList overlays; // shown at load, then after each tap
    };
    const Case cases[] = {
        {"fresh install", false, false, false, Case::Video, {"catalogue", "join", "finish", ""}},
        {"join seen on a series page", false, true, false, Case::Video, {"catalogue", "finish", ""}},
        {"catalogue and join seen", true, true, false, Case::Video, {"finish", ""}},
        {"all seen", true, true, true, Case::Video, {""}},
        {"the first page is an image-and-text page", false, false, false, Case::Image, {"join", "finish", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setGuideKeys(c.allClass, c.joinTask, c.finished);
        const auto container =
            openClass(c.page == Case::Video ? kLoneClass : kSecondClass, c.page == Case::Video ? 0 : kPlan);
        const auto page = std::dynamic_pointer_cast<KYClassInfoPageController>(container->page());
        ASSERT_TRUE(page);
        ASSERT_TRUE(picturesSettled());
        for (int step = 0; step < c.overlays.size(); ++step) {
            EXPECT_EQ(overlayOf(*page), c.overlays[step]) << "step " << step;
            if (c.overlays[step].isEmpty()) {
                break;
            }
            driver.snapshotPng(QStringLiteral("ClassGuide.%1.%2.png")
                                   .arg(c.page == Case::Video ? "video" : "image", c.overlays[step]));
            tapOverlay();
        }
        EXPECT_EQ(KYClassGuideKeys::isSet(KYClassGuideKeys::kAllClass), c.allClass || c.page == Case::Video);
        EXPECT_TRUE(KYClassGuideKeys::isSet(KYClassGuideKeys::kJoinTask));
        EXPECT_TRUE(KYClassGuideKeys::isSet(KYClassGuideKeys::kFinished));
        navigation->popToRoot(false);
        driver.finishTransitions();
    }
}

TEST_F(KYClassContentPagesTest, TheCatalogueOverlayOfAVideoPageFramesTheCatalogueButtonUnderTheCover) {
    setGuideKeys(false, true, true);
    const auto container = openClass(kFirstClass, kPlan);
    const auto page = std::dynamic_pointer_cast<KYClassInfoVideoController>(container->page());
    ASSERT_TRUE(page);
    const auto mask = page->overlay(Overlay::Catalogue);
    ASSERT_TRUE(mask && mask->superview());
    const double v = KYClassInfoVideoController::coverHeight(page->view()->bounds().width());
    EXPECT_EQ(mask->squareView()->frame().size(), QSizeF(80, 45));
    EXPECT_EQ(mask->squareView()->frame().center(), QRectF(5, v + 10, 80, 45).center());
    EXPECT_DOUBLE_EQ(mask->imageView()->frame().top(), v + 60);
}

TEST_F(KYClassContentPagesTest, TheGuidePagesOverlayFramesTheCatalogueButtonWithItsPictureRightUnderTheRow) {
    setGuideKeys(false, false, false);
    const auto guide = openGuide(kPlanGuide, kPlan);
    const auto mask = guide->userGuideView();
    ASSERT_TRUE(mask && mask->superview());
    // Where the page's title row and its button are on the screen.
    const auto& row = guide->titleView();
    const QRectF rowOnScreen = row->convertRectTo(row->bounds(), nullptr);
    const auto button = row->viewWithTag(KYClassInfoGuideController::kSectionButtonTag);
    ASSERT_TRUE(button);
    const QRectF buttonOnScreen = button->convertRectTo(button->bounds(), nullptr);
    EXPECT_EQ(mask->imageView()->frame().topLeft(), QPointF(10, rowOnScreen.bottom()));
    const QRectF highlight = mask->squareView()->frame();
    EXPECT_EQ(highlight.size(), QSizeF(80, 45));
    EXPECT_TRUE(highlight.contains(QRectF(buttonOnScreen.topLeft(), QSizeF(30, buttonOnScreen.height()))))
        << "the frame goes round the button's left end";
}

TEST_F(KYClassContentPagesTest, TheGuidePageStoresTheSharedKeySoNoClassPageShowsTheCatalogueOverlay) {
    setGuideKeys(false, false, false);
    const auto guide = openGuide(kPlanGuide, kPlan);
    ASSERT_TRUE(guide->model());
    ASSERT_TRUE(guide->userGuideView() && guide->userGuideView()->superview());
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(KYClassGuideKeys::kAllClass),
              KYClassGuideKeys::kAllClass);
    ASSERT_TRUE(picturesSettled());
    driver.snapshotPng(QStringLiteral("ClassGuide.guide.catalogue.png"));
    tapOverlay();
    EXPECT_FALSE(guide->userGuideView()->superview());

    const auto container = openClass(kFirstClass, kPlan);
    const auto page = std::dynamic_pointer_cast<KYClassInfoPageController>(container->page());
    ASSERT_TRUE(page);
    EXPECT_EQ(overlayOf(*page), "join");
}

// A long page at rest has the texts of a screen below and above the shown
// part made already: a drag from there of less than a screen brings texts
// in, and the frames that show them only blend what was made. Further than
// that they are made as they come.
TEST_F(KYClassContentPagesTest, ALongPageAtRestHasTheTextsAScreenAwayMadeForTheDrag) {
    const auto container = openClass(kLongClass, kPlan);
    const auto page = std::dynamic_pointer_cast<KYClassInfoImageController>(container->page());
    ASSERT_TRUE(page);
    ASSERT_TRUE(picturesSettled());
    const auto list = page->tableView();
    const double height = list->bounds().height();
    ASSERT_GT(list->contentSize().height(), 4 * height);
    driver.advance(0.5);
    (void)driver.window().renderImage();
    const auto shownTexts = [&] {
        int shown = 0;
        for (const auto& label : driver.findAllByType<platform::Label>()) {
            const QRectF inList = label->convertRectTo(label->bounds(), list.get());
            shown += !label->text().isEmpty() && inList.intersects(list->bounds()) ? 1 : 0;
        }
        return shown;
    };

    // Up by more than half the list, whole points a step.
    const quint64 made = platform::TextEngine::textPictureCount();
    const QPointF start(std::round(driver.centerOf(*list).x()), 500);
    driver.drag(start, start - QPointF(0, 360));
    (void)driver.window().renderImage();
    EXPECT_GT(list->contentOffset().y(), height / 2) << list->contentOffset().y();
    EXPECT_GT(shownTexts(), 0);
    EXPECT_EQ(platform::TextEngine::textPictureCount(), made) << "texts made in the drag's frames";

    // Far down without a rest: made as they come.
    list->setContentOffset(QPointF(0, list->contentSize().height() - height));
    (void)driver.window().renderImage();
    EXPECT_GT(platform::TextEngine::textPictureCount(), made);
}

TEST_F(KYClassContentPagesTest, OneVoiceAtATimeOnTheImageAndTextPage) {
    const auto container = openClass(kSecondClass, kPlan);
    const auto page = std::dynamic_pointer_cast<KYClassInfoImageController>(container->page());
    ASSERT_TRUE(page);
    const auto rows = driver.findAllByType<KYStructureAudioView>();
    ASSERT_GE(rows.size(), 2u);
    const auto& a = rows[0];
    const auto& b = rows[1];
    const auto& players = *page->players();

    driver.tap(*a);
    EXPECT_EQ(players.audioView(), a);
    EXPECT_EQ(a->status(), expectedRowOnTap(players));
    ASSERT_TRUE(play([&] { return playingOrFailed(players); }));
    EXPECT_EQ(a->status(), expectedRowWhilePlaying(players));
    const bool sounding = players.audioPlayer()->status() == KYAudioPlayerStatusPlaying;
    RecordProperty("voice", sounding ? "played" : "failed: no sound output");

    // Again: stopped and rewound.
    driver.tap(*a);
    EXPECT_EQ(a->status(), KYStructureAudioStatusIdle);
    if (sounding) {
        EXPECT_EQ(players.audioPlayer()->status(), KYAudioPlayerStatusStopped);
        EXPECT_DOUBLE_EQ(players.audioPlayer()->player()->currentTime(), 0);
        // A third time: from the start.
        driver.tap(*a);
        ASSERT_TRUE(play([&] { return players.audioPlayer()->status() == KYAudioPlayerStatusPlaying; }));
        EXPECT_EQ(a->status(), KYStructureAudioStatusPlaying);
    }

    // B while A plays: A rests, B loads, then plays.
    ASSERT_TRUE(voiceNoticesGone());
    driver.tap(*b);
    EXPECT_EQ(a->status(), KYStructureAudioStatusIdle);
    EXPECT_EQ(players.audioView(), b);
    EXPECT_EQ(b->status(), expectedRowOnTap(players));
    ASSERT_TRUE(play([&] { return playingOrFailed(players); }));
    EXPECT_EQ(b->status(), expectedRowWhilePlaying(players));
    EXPECT_EQ(a->status(), KYStructureAudioStatusIdle);
}

TEST_F(KYClassContentPagesTest, AVoiceRowShowsItLoadsAndPlaysAndAVoiceThatCannotPlaySaysSoAndRests) {
    ScriptedMediaModule media;
    // The page, and the player in it, go before the scripted engine does.
    const auto popPage = qScopeGuard([&] {
        navigation->popToRoot(false);
        driver.finishTransitions();
        platform::Scheduler::main().runUntilIdle();
    });
    const auto container = openClass(kSecondClass, kPlan);
    const auto page = std::dynamic_pointer_cast<KYClassInfoImageController>(container->page());
    ASSERT_TRUE(page);
    const auto rows = driver.findAllByType<KYStructureAudioView>();
    ASSERT_GE(rows.size(), 2u);
    const auto& guide = rows[0]; // "玩法讲解", 8 s
    const auto& tip = rows[1];   // "小提示", 5 s
    const auto settle = [&] {
        platform::Scheduler::main().runUntilIdle();
        driver.window().layoutIfNeededNow();
    };
    struct Shown {
        qint64 status;
        bool spinner;
        QString time;
    };
    const auto shown = [](const KYStructureAudioView& row) {
        EXPECT_EQ(row.icon()->isHidden(), row.status() == KYStructureAudioStatusLoading);
        return Shown{row.status(), !row.indicator()->isHidden() && row.indicator()->isAnimating(),
                     row.timeLabel()->text()};
    };
    const auto expectShown = [&](const KYStructureAudioView& row, const Shown& want) {
        const Shown got = shown(row);
        EXPECT_EQ(got.status, want.status);
        EXPECT_EQ(got.spinner, want.spinner);
        EXPECT_EQ(got.time, want.time);
    };

    // With a sound output: the spinner at once, the length kept while the
    // player knows none, then the waves and the player's length.
    media.engine->audioDevice = true;
    driver.tap(*guide);
    expectShown(*guide, {KYStructureAudioStatusLoading, true, "0:08"});
    driver.snapshotPng(QStringLiteral("VoiceRow.loading.png"));
    media.engine->last()->ready(12.4, true, false);
    settle();
    expectShown(*guide, {KYStructureAudioStatusPlaying, false, "0:12"});
    EXPECT_TRUE(guide->icon()->isAnimating());
    driver.snapshotPng(QStringLiteral("VoiceRow.playing.png"));

    // An address that fails: the row rests with its length and the page
    // says so, as soon as the player reports it.
    driver.tap(*tip);
    expectShown(*guide, {KYStructureAudioStatusIdle, false, "0:12"});
    expectShown(*tip, {KYStructureAudioStatusLoading, true, "0:05"});
    EXPECT_EQ(voiceNotices(), 0);
    media.engine->last()->fail();
    settle();
    expectShown(*tip, {KYStructureAudioStatusIdle, false, "0:05"});
    EXPECT_EQ(voiceNotices(), 1);
    driver.advance(0.5); // the notice fades in
    driver.snapshotPng(QStringLiteral("VoiceRow.failed.png"));
    ASSERT_TRUE(voiceNoticesGone());

    // No sound output: the tap itself says so, and nothing is loaded.
    media.engine->audioDevice = false;
    media.engine->take();
    for (const auto& row : {guide, guide, tip}) {
        // A row that could not play tries again when tapped again.
        driver.tap(*row);
        expectShown(*row, {KYStructureAudioStatusIdle, false, row == guide ? "0:08" : "0:05"});
        EXPECT_EQ(voiceNotices(), 1);
        settle();
        EXPECT_EQ(voiceNotices(), 1);
        ASSERT_TRUE(voiceNoticesGone());
    }
    EXPECT_FALSE(media.engine->take().join(' ').contains("source")) << "nothing was loaded";
}

TEST_F(KYClassContentPagesTest, OneVideoAtATimeAndLeavingSilencesThePageForGood) {
    const auto guide = openGuide(kPlanGuide, kPlan);
    ASSERT_TRUE(guide->model());
    const auto videos = driver.findAllByType<KYStructureVideoView>();
    ASSERT_EQ(videos.size(), 2u);
    const auto& players = *guide->players();
    const auto playing = [](const std::shared_ptr<KYPlayerController>& video) {
        return video->playerView()->isPlaying();
    };

    reveal(*guide->tableView(), *videos[0]);
    driver.tap(*videos[0]);
    ASSERT_EQ(players.videos().size(), 1u);
    const auto first = players.videos()[0];
    EXPECT_EQ(first->view()->superview(), videos[0]);
    ASSERT_TRUE(play([&] { return playing(first); }));

    reveal(*guide->tableView(), *videos[1]);
    driver.tap(*videos[1]);
    ASSERT_EQ(players.videos().size(), 2u);
    const auto second = players.videos()[1];
    EXPECT_FALSE(playing(first));
    ASSERT_TRUE(play([&] { return playing(second); }));

    // The first one, started again, pauses the second; a player of another
    // page pauses both.
    first->playerView()->play();
    ASSERT_TRUE(play([&] { return playing(first); }));
    EXPECT_FALSE(playing(second));
    KYPlayerView::playingNotification().post(KYPlayerViewEvent{}); // a player of no video here
    EXPECT_FALSE(playing(first));
    EXPECT_FALSE(playing(second));

    // A voice, then a picture: the picture pauses the videos, not the voice.
    second->playerView()->play();
    ASSERT_TRUE(play([&] { return playing(second); }));
    const auto voice = driver.findAllByType<KYStructureAudioView>().front();
    reveal(*guide->tableView(), *voice);
    driver.tap(*voice);
    EXPECT_FALSE(playing(second)) << "a voice pauses the videos";
    ASSERT_TRUE(play([&] { return playingOrFailed(players); }));
    const auto voiceStatus = players.audioPlayer()->status();
    second->playerView()->play();
    EXPECT_EQ(players.audioPlayer()->status(), voiceStatus)
        << "a video starting elsewhere on the page leaves the voice";
    ASSERT_TRUE(play([&] { return playing(second); }));
    const auto picture = driver.findAllByType<KYStructureImageView>().front();
    reveal(*guide->tableView(), *picture);
    driver.tap(*picture->imageView());
    driver.finishTransitions();
    EXPECT_TRUE(std::dynamic_pointer_cast<KYPhotoBrowser>(navigation->presentedViewController()));
    EXPECT_FALSE(playing(second));
    EXPECT_EQ(players.audioPlayer()->status(), voiceStatus);
    navigation->presentedViewController()->dismissViewController(false);
    driver.finishTransitions();

    // Leaving stops the voice and pauses the videos; coming back resumes nothing.
    second->playerView()->play();
    ASSERT_TRUE(play([&] { return playing(second); }));
    navigation->push(std::make_shared<RootScreen>(), false);
    EXPECT_FALSE(playing(second));
    EXPECT_EQ(voice->status(), KYStructureAudioStatusIdle);
    navigation->pop(false);
    driver.advanceInStepsAndLayOut(0.5);
    EXPECT_FALSE(playing(first));
    EXPECT_FALSE(playing(second));
    EXPECT_EQ(voice->status(), KYStructureAudioStatusIdle);
}

TEST_F(KYClassContentPagesTest, APoppedPageGoesWithEverythingItPlayed) {
    std::vector<std::weak_ptr<platform::ViewController>> gone;
    {
        const auto container = openClass(kFirstClass, kPlan);
        const auto page = std::dynamic_pointer_cast<KYClassInfoVideoController>(container->page());
        ASSERT_TRUE(page);
        driver.tap(*page->videoCover());
        ASSERT_TRUE(page->playController());
        gone.push_back(container);
        gone.push_back(page);
        gone.push_back(page->playController());
    }
    navigation->popToRoot(false);
    {
        const auto container = openClass(kSecondClass, kPlan);
        const auto page = std::dynamic_pointer_cast<KYClassInfoImageController>(container->page());
        ASSERT_TRUE(page);
        driver.tap(*driver.findAllByType<KYStructureAudioView>().front());
        const auto video = driver.findAllByType<KYStructureVideoView>().front();
        reveal(*page->tableView(), *video);
        driver.tap(*video);
        ASSERT_EQ(page->players()->videos().size(), 1u);
        gone.push_back(container);
        gone.push_back(page);
        gone.push_back(page->players()->videos().front());
    }
    navigation->popToRoot(false);
    {
        const auto guide = openGuide(kPlanGuide, kPlan);
        ASSERT_TRUE(guide->model());
        gone.push_back(guide);
    }
    navigation->popToRoot(false);
    driver.finishTransitions();
    platform::Scheduler::main().runUntilIdle();
    for (size_t i = 0; i < gone.size(); ++i) {
        EXPECT_TRUE(gone[i].expired()) << i;
    }
}

} // namespace ky_class_content_pages_test
