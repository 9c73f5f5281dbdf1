/*
 * Tests the poster controller shown after a finished task. The tests cover the shared image with
 * its photo and a scannable code, the share buttons offered for each set of installed apps, the
 * headline and the fallback picture, how many text layouts a push costs with and without
 * prepare(), and how every way back closes the whole flow. SetUp saves the screen width and the
 * two installed-app settings for TearDown to restore. It also serves a solid-colour PNG as the
 * photo, empties the share outbox, and installs a LocalShareClient so each share lands there as a
 * file. showPoster pushes the controller, lays it out and waits for background work, so the share
 * image exists before a test reads it.
 */
#include "tests/tasks/FinishFlowFixture.h"

#include "tasks/KYEditFinishedController.h"
#include "kit/KYShareModel.h"
#include "controls/KYTraceLabel.h"

#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/services/ShareClient.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "tests/support/WaysBack.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/text/TextEngine.h"
#include "tests/support/QrCodeReader.h"

#include <QBuffer>
#include <QDir>

namespace ky_edit_finished_controller_test {

using namespace finish_flow;
using platform::Json;
using platform::Settings;

namespace {

// The address the poster's code is expected to decode to when the answer supplies one.
const QString kCourseUrl = QStringLiteral("https://kylum.example/course/103?from=poster");
// Fills the served photo, so that one pixel of the shared image can show the photo was drawn.
const QColor kPhotoColour(200, 90, 40);

class KYEditFinishedControllerTest : public FinishFlowFixture {
protected:
    void SetUp() override {
        FinishFlowFixture::SetUp();
        // Saves these three settings before any test changes them.
        for (const char* key : {"screen_width", platform::LocalShareClient::kWeChatInstalledSetting,
                                platform::LocalShareClient::kQQInstalledSetting}) {
            saved_.emplace_back(key, Settings::shared().value(key));
        }
        // Answers with a 300x300 PNG of the photo colour, encoded in memory through a QBuffer.
        service.route("/poster-photo.png", [](const LocalService::Request&) {
            QImage image(300, 300, QImage::Format_RGB32);
            image.fill(kPhotoColour);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            LocalService::Answer answer;
            answer.contentType = "image/png";
            answer.body = bytes;
            return answer;
        });
        // Empties the outbox, so the image found after a share can only be this test's own.
        QDir(platform::LocalShareClient::outboxDir()).removeRecursively();
        platform::ShareClient::setShared(std::make_shared<platform::LocalShareClient>(Settings::shared()));
    }
    void TearDown() override {
        for (const auto& [key, value] : saved_) {
            Settings::shared().set(key, value);
        }
        FinishFlowFixture::TearDown();
    }
    void setInstalled(bool weChat, bool qq) {
        Settings::shared().set(platform::LocalShareClient::kWeChatInstalledSetting, weChat);
        Settings::shared().set(platform::LocalShareClient::kQQInstalledSetting, qq);
    }
    // A fixed finish date keeps the poster's text independent of the clock. With a photo, the
    // picture URL points at the local route.
    static KYTargetFinishModel::Pointer model(const Json& answer, bool withPhoto, const QString& base) {
        auto made = KYBaseModel::withJSON<KYTargetFinishModel>(answer);
        made->setFinishDate(platform::Date::fromTimeIntervalSince1970(1'797'442'200));
        if (withPhoto) {
            made->setPictureURL(QUrl(base + "/poster-photo.png"));
        }
        return made;
    }
    KYTargetFinishModel::Pointer sampleModel(bool withPhoto) const {
        return model(Json::object({{"course_name", "亲子阅读计划"},
                                   {"consumed_minutes", 45},
                                   {"finish_rate", 0.5},
                                   {"equivalence_consumed_minutes", 120},
                                   {"course_url", kCourseUrl}}),
                     withPhoto, service.baseUrl());
    }
    std::shared_ptr<KYEditFinishedController> showPoster(KYTargetFinishModel::Pointer made) {
        auto poster = KYEditFinishedController::initWithModel(std::move(made));
        stack->push(poster, false);
        driver.window().layoutIfNeededNow();
        driver.advance(0.01);
        // The share picture's memory is made in the background.
        platform::Scheduler::main().waitForBackground();
        return poster;
    }
    // The text of the code in the footer of a poster's picture.
    static std::optional<QString> codeOn(const QImage& poster) {
        const double scale = platform::AppInfo::shared().screen().scale;
        const double side = poster.width() / scale;
        const QRect code(int((side - 60 - 5) * scale), int((side + 12.5) * scale), int(60 * scale), int(60 * scale));
        return testing_support::readQrCode(poster.copy(code));
    }
    // The frames of the share row's subviews, in subview order.
    std::vector<QRectF> shareButtons(KYEditFinishedController& poster) {
        std::vector<QRectF> frames;
        for (const auto& view : poster.shareView()->subviews()) {
            frames.push_back(view->frame());
        }
        return frames;
    }

    std::vector<std::pair<QString, Json>> saved_;
};

} // namespace

TEST_F(KYEditFinishedControllerTest, SharingToWeChatSendsThePosterWithThePhotoAndAReadableCode) {
    setInstalled(true, false);
    auto poster = showPoster(sampleModel(true));
    driver.waitUntilAndLayOut([&] { return !poster->picture()->isLoadingImage(); });
    snapshot("KYEditFinishedController-photo");
    const auto button = std::dynamic_pointer_cast<platform::Button>(
        driver.findByTag(int(KYSharePlatforms::WechatSession) + KYEditFinishedController::kShareTagBase));
    ASSERT_TRUE(button);
    ASSERT_FALSE(button->subviews().empty());
    // The button's last subview is expected to be its title label.
    const auto title = std::dynamic_pointer_cast<platform::Label>(button->subviews().back());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("微信好友"));
    driver.tap(*button);
    const QDir outbox(platform::LocalShareClient::outboxDir());
    // The share is written asynchronously, so the test waits until a PNG appears in the outbox.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !outbox.entryList({"*.png"}, QDir::Files).isEmpty(); }));

    const QImage shared(outbox.filePath(outbox.entryList({"*.png"}, QDir::Files).front()));
    // Saves a copy only when the snapshot folder variable is set.
    if (const QString folder = qEnvironmentVariable("KYLUM_UI_SNAPSHOTS"); !folder.isEmpty()) {
        shared.save(folder + QStringLiteral("/KYEditFinishedController-shared.png"));
    }
    const platform::ScreenMetrics screen = platform::AppInfo::shared().screen();
    // The poster is side points wide and side + 85 points tall, scaled to pixels. For width 375
    // this gives side = 375 - 2 * kPosterInset.
    const double side = screen.width - 2 * KYEditFinishedController::kPosterInset;
    ASSERT_EQ(shared.size(), QSize(qRound(side * screen.scale), qRound((side + 85) * screen.scale)));
    // The photo, above the box of minutes.
    EXPECT_EQ(shared.pixelColor(int(side / 2 * screen.scale), int(side / 3 * screen.scale)), kPhotoColour);
    // The code, with the footer's accent around it.
    EXPECT_EQ(codeOn(shared), kCourseUrl);
}

TEST_F(KYEditFinishedControllerTest, TheShareRowOffersWhatIsInstalledCentredOnTheScreen) {
    Settings::shared().set("screen_width", 320);
    driver.window().setScreenSize(QSizeF(320, driver.window().bounds().height()));
    struct Case {
        bool weChat, qq;
        std::vector<double> xs;
        double rowHeight;
    };
    // From the cases at width 320: buttons are 45 wide, 75 apart and centred. Four buttons start
    // at 25 and end at 295, leaving 25 on each side. Two buttons start at 100 and end at 220,
    // leaving 100 on each side. With neither app installed the row is only 10 tall.
    const Case cases[] = {
        {true, true, {25, 100, 175, 250}, 94},
        {false, true, {100, 175}, 94},
        {true, false, {100, 175}, 94},
        {false, false, {}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.weChat << c.qq);
        setInstalled(c.weChat, c.qq);
        auto poster = showPoster(sampleModel(false));
        std::vector<double> xs;
        for (const QRectF& frame : shareButtons(*poster)) {
            xs.push_back(frame.x());
            EXPECT_EQ(frame.size(), QSizeF(45, 65));
        }
        EXPECT_EQ(xs, c.xs);
        EXPECT_EQ(poster->shareView()->frame().height(), c.rowHeight);
        // The photo starts directly below the share row, whatever the row's height.
        EXPECT_EQ(poster->photoView()->frame().top(), poster->shareView()->frame().bottom());
        stack->pop(false);
    }
}

TEST_F(KYEditFinishedControllerTest, WithoutAPhotoThePosterShowsItsOwnPictureAndTheHeadlineItsNumbers) {
    setInstalled(true, true);
    struct Case {
        Json answer;
        QString headline;
    };
    // Missing values read as 0 minutes and 0%, and a finish rate of 1 reads as 100%.
    const Case cases[] = {
        {Json::object(), QStringLiteral("本周高效陪伴累计时长0分钟\n亲子任务完成率0%")},
        {Json::object({{"consumed_minutes", 320}, {"finish_rate", 1}}),
         QStringLiteral("本周高效陪伴累计时长320分钟\n亲子任务完成率100%")},
    };
    for (const Case& c : cases) {
        auto poster = showPoster(model(c.answer, false, service.baseUrl()));
        EXPECT_EQ(poster->titleLabel()->text(), c.headline);
        // With no picture URL the poster shows the named fallback image. The share image is still
        // made.
        EXPECT_EQ(poster->picture()->image().bitmap(),
                  platform::Image::named(KYEditFinishedController::kNoPhotoImage).bitmap());
        EXPECT_FALSE(poster->shareImage().isNull());
        stack->pop(false);
    }
    showPoster(sampleModel(false));
    snapshot("KYEditFinishedController-no-photo");
}

TEST_F(KYEditFinishedControllerTest, PreparedByTheFormThePushLaysOutOnlyTheTextsThatCarryTheAnswer) {
    setInstalled(true, true);
    // The same answer at widths no other poster here is laid out at: the
    // first push lays out every text, the second only those that span the
    // screen's width (the headline, the plan and the hint under it, the
    // bar's title); prepared by the form, the third finds the hint made.
    struct Case {
        double width;
        bool prepared;
    };
    // Each case uses a width that none of the earlier posters used.
    const Case cases[] = {{331, false}, {333, false}, {335, true}};
    std::vector<std::uint64_t> made;
    for (const Case& c : cases) {
        Settings::shared().set("screen_width", c.width);
        driver.window().setScreenSize(QSizeF(c.width, driver.window().bounds().height()));
        if (c.prepared) {
            // Prepares at this width, then waits half a second and for background work, so the
            // prepared layouts are done before the push.
            KYEditFinishedController::prepare();
            driver.advance(0.5);
            platform::Scheduler::main().waitForBackground();
        }
        // The difference in layoutCount covers the push, a window render and a snapshot of the
        // photo view.
        const std::uint64_t before = platform::TextEngine::layoutCount();
        auto poster = showPoster(sampleModel(false));
        (void)driver.window().renderImage();
        (void)poster->photoView()->snapshot(platform::AppInfo::shared().screen().scale);
        made.push_back(platform::TextEngine::layoutCount() - before);
        stack->pop(false);
        driver.advanceAndLayOut(0.01);
    }
    // Preparing must save exactly one layout compared with the unprepared second push.
    EXPECT_EQ(made[1] - made[2], 1u) << made[0] << " " << made[1] << " " << made[2];
}

TEST_F(KYEditFinishedControllerTest, WithoutAnAddressACodeCanHoldThePosterCodeLeadsToTheAppsOwnPage) {
    setInstalled(true, false);
    struct Case {
        const char* name;
        Json courseUrl; // missing: no key
    };
    // A missing key, a null and an address too long for any code all fall back to a code for the
    // service's base address with a trailing slash.
    const Case cases[] = {
        {"no address", Json()},
        {"null", Json::null()},
        {"too long for any code", Json("https://kylum.example/" + QString(8000, QLatin1Char('x')))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json answer = Json::object({{"course_name", "亲子阅读计划"}});
        if (!c.courseUrl.isMissing()) {
            answer.set("course_url", c.courseUrl);
        }
        auto poster = showPoster(model(answer, false, service.baseUrl()));
        EXPECT_EQ(codeOn(poster->shareImage().bitmap()), service.baseUrl() + "/");
        const QString folder = qEnvironmentVariable("KYLUM_UI_SNAPSHOTS");
        // Only the first case saves a snapshot, and only when the folder is set.
        if (&c == &cases[0] && !folder.isEmpty()) {
            poster->shareImage().bitmap().save(folder + QStringLiteral("/KYEditFinishedController-own-code.png"));
        }
        stack->pop(false);
    }
}

TEST_F(KYEditFinishedControllerTest, LeavingThePosterClosesTheWholeFlowAndRefusesThePop) {
    auto form = open(KYTargetFinishedController::initWithCourseID(103, 1));
    auto poster = KYEditFinishedController::initWithModel(sampleModel(false));
    form->navigationController()->push(poster, false);
    driver.window().layoutIfNeededNow();
    // The back button is refused, so the poster stays on top. After the presentation time, the
    // whole flow has closed instead.
    EXPECT_FALSE(poster->clickBackBarButton());
    EXPECT_EQ(form->navigationController()->topViewController(), poster) << "no pop back to the form";
    driver.advance(kPresent);
    EXPECT_FALSE(flowShown(*form));

    auto again = open(KYTargetFinishedController::initWithCourseID(103, 1));
    auto second = KYEditFinishedController::initWithModel(sampleModel(false));
    again->navigationController()->push(second, false);
    driver.window().layoutIfNeededNow();
    // The left bar item takes the same path as the back button and closes the flow.
    second->navigationItem().leftBarButtonItem()->trigger();
    driver.advance(kPresent);
    EXPECT_FALSE(flowShown(*again));
}

// The keys and the mouse's back button do what the poster's arrow does.
TEST_F(KYEditFinishedControllerTest, EveryWayBackLeavesThePosterAsItsArrowDoes) {
    // Each way back is sent through a host for the driver's shared window, and every one must
    // close the flow after kPresent.
    platform::WindowHost host(driver.sharedWindow());
    for (const testing_support::WayBack& way : testing_support::kWaysBack) {
        SCOPED_TRACE(way.name);
        auto form = open(KYTargetFinishedController::initWithCourseID(103, 1));
        auto poster = KYEditFinishedController::initWithModel(sampleModel(false));
        form->navigationController()->push(poster, false);
        driver.window().layoutIfNeededNow();
        way.use(host);
        driver.advance(kPresent);
        EXPECT_FALSE(flowShown(*form));
    }
}

} // namespace ky_edit_finished_controller_test
