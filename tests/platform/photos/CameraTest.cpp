/*
 * Tests camera capture and the privacy permission flow. The camera is available only when a
 * setting names a file, and capture reads that file by content: a photo comes back upright by its
 * EXIF orientation, a movie is accepted only in video mode, and anything else is a kUnreadable
 * error. PrivacyAccess asks once per resource through a prompt the test can replace, answers every
 * waiting caller on the main queue, and keeps the answer. A setting overrides the kept answer, and
 * answers to owners that died are dropped. Without a test prompt, a modal card is presented over
 * the root view controller and driven by UiDriver taps.
 */
#include "platform/photos/Camera.h"

#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/photos/PrivacyAccess.h"
#include "tests/platform/photos/PhotoFixtures.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/navigation/ViewController.h"
#include "platform/toolkit/text/Label.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <optional>

namespace camera_test {

using namespace platform;
using namespace photo_fixtures;

namespace {

// Puts the settings and the kept answers back as they were.
class PrivacyAndCamera : public ::testing::Test {
protected:
    // Removing the kept answers makes every resource start NotDetermined, which the prompt tests
    // rely on.
    void SetUp() override {
        for (const char* key : {"privacy.photoLibrary", "privacy.camera"}) {
            UserDefaults::standard().removeObjectForKey(QString::fromLatin1(key));
        }
    }
    // Restores the settings copied when the fixture was built and drops any test prompt so the
    // built-in one returns. It then clears the kept answers again so none reach the next test.
    void TearDown() override {
        Settings::shared() = saved_;
        PrivacyAccess::setPromptForTesting({});
        SetUp();
    }

private:
    // Copied when the fixture is built, before a test body sets a capture file or an authorization
    // setting.
    Settings saved_ = Settings::shared();
};

} // namespace

TEST_F(PrivacyAndCamera, TheStandInFileIsCapturedAsAPhotoOrAMovie) {
    // photo.jpg is stored 60 wide and 20 high with orientation 6, so upright it is 20 by 60.
    // page.jpg is HTML under a picture name, to check that capture goes by content.
    const QString folder = testing_support::makeTestFolder(QStringLiteral("camera"));
    writeFile(folder + "/photo.jpg", jpegWithExif(halves({60, 20}), 6));
    writeFile(folder + "/page.jpg", "<html>no</html>");
    const QString movie = clip(Clip::Small);

    // No capture file is set yet, so the camera is unavailable and capture fails with
    // kUnavailable.
    EXPECT_FALSE(Camera::isAvailableNow());
    auto none = Camera::capture(CameraMode::Photo);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().code, Camera::kUnavailable);

    struct Case {
        QString file;
        CameraMode mode;
        std::optional<CameraCapture::Kind> kind; // empty: refused
    };
    // A photo file is captured as a photo in either mode, a movie file only in video mode, and the
    // HTML file in neither.
    const Case cases[] = {
        {folder + "/photo.jpg", CameraMode::Photo, CameraCapture::Kind::Photo},
        {folder + "/photo.jpg", CameraMode::Video, CameraCapture::Kind::Photo},
        {movie, CameraMode::Video, CameraCapture::Kind::Movie},
        {movie, CameraMode::Photo, std::nullopt},
        {folder + "/page.jpg", CameraMode::Photo, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString() + (c.mode == CameraMode::Photo ? " photo" : " video"));
        // Setting the capture file is also what makes isAvailableNow turn true.
        Settings::shared().set(Camera::kCaptureFileSetting, c.file);
        EXPECT_TRUE(Camera::isAvailableNow());
        const auto captured = Camera::capture(c.mode);
        ASSERT_EQ(captured.ok(), c.kind.has_value());
        if (!c.kind) {
            EXPECT_EQ(captured.error().code, Camera::kUnreadable);
            continue;
        }
        EXPECT_EQ(captured->kind, *c.kind);
        if (*c.kind == CameraCapture::Kind::Photo) {
            EXPECT_EQ(captured->image.size(), QSize(20, 60)); // upright
        } else {
            EXPECT_EQ(captured->movieFile, movie);
        }
    }
    // No queue is run before the check, so checkAvailable must have answered by the time it
    // returns.
    bool answered = false;
    auto owner = std::make_shared<int>(0);
    Camera::checkAvailable(owner, [&answered](bool available) { answered = available; });
    EXPECT_TRUE(answered);
}

TEST_F(PrivacyAndCamera, TheUserIsAskedOnceAndTheAnswerIsKeptUnlessASettingPresetsIt) {
    // The test prompt only stores each question with its answer callback, so the test decides when
    // and how each prompt is answered.
    std::vector<std::pair<PrivacyResource, std::function<void(bool)>>> prompts;
    PrivacyAccess::setPromptForTesting([&prompts](PrivacyResource resource, std::function<void(bool)> answer) {
        prompts.emplace_back(resource, std::move(answer));
    });
    auto owner = std::make_shared<int>(0);
    std::vector<AuthorizationStatus> answers;
    auto record = [&answers](AuthorizationStatus status) { answers.push_back(status); };

    EXPECT_EQ(PrivacyAccess::status(PrivacyResource::PhotoLibrary), AuthorizationStatus::NotDetermined);
    PrivacyAccess::requestAccess(PrivacyResource::PhotoLibrary, owner, record);
    // A second request while the first prompt is open must not prompt again; both callers wait for
    // the one answer.
    PrivacyAccess::requestAccess(PrivacyResource::PhotoLibrary, owner, record);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].first, PrivacyResource::PhotoLibrary);
    // Answering true stores Authorized, but both callers are answered on the main queue, so the
    // list stays empty until it runs.
    prompts[0].second(true);
    EXPECT_TRUE(answers.empty()); // on the main queue
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(answers, (std::vector<AuthorizationStatus>(2, AuthorizationStatus::Authorized)));

    // Once an answer is kept, a new request is answered from it without another prompt.
    PrivacyAccess::requestAccess(PrivacyResource::PhotoLibrary, owner, record);
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(prompts.size(), 1u);
    EXPECT_EQ(answers.back(), AuthorizationStatus::Authorized);
    // Answers are kept per resource, so the camera is still undecided.
    EXPECT_EQ(PrivacyAccess::status(PrivacyResource::Camera), AuthorizationStatus::NotDetermined);

    // A refusal is kept as Denied; a setting wins over what was kept.
    PrivacyAccess::requestAccess(PrivacyResource::Camera, owner, record);
    ASSERT_EQ(prompts.size(), 2u);
    prompts[1].second(false);
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(answers.back(), AuthorizationStatus::Denied);
    EXPECT_EQ(PrivacyAccess::status(PrivacyResource::Camera), AuthorizationStatus::Denied);
    // The setting value restricted overrides the kept Authorized for the photo library.
    Settings::shared().set("photoLibraryAuthorization", "restricted");
    EXPECT_EQ(PrivacyAccess::status(PrivacyResource::PhotoLibrary), AuthorizationStatus::Restricted);

    // An owner that died hears nothing.
    auto gone = std::make_shared<int>(0);
    bool heard = false;
    // The camera is already Denied, so no prompt is shown. The answer is queued, and the owner is
    // reset before the queue runs, so the callback is skipped.
    PrivacyAccess::requestAccess(PrivacyResource::Camera, gone, [&heard](AuthorizationStatus) { heard = true; });
    gone.reset();
    Scheduler::main().runUntilIdle();
    EXPECT_FALSE(heard);
}

TEST_F(PrivacyAndCamera, ThePlatformPromptAsksOnceAndThePrivacyPageChangesTheAnswer) {
    // With no test prompt installed, requestAccess presents the built-in card on the window's root
    // view controller.
    testing_support::UiDriver driver;
    auto root = std::make_shared<ViewController>();
    driver.window().setRootViewController(root);
    auto button = [&driver](const QString& title) {
        return std::dynamic_pointer_cast<Button>(driver.find([&title](const View& view) {
            const auto* button = dynamic_cast<const Button*>(&view);
            return button && button->currentTitle() == title;
        }));
    };
    auto owner = std::make_shared<int>(0);
    std::optional<AuthorizationStatus> answer;
    PrivacyAccess::requestAccess(PrivacyResource::PhotoLibrary, owner,
                                 [&answer](AuthorizationStatus status) { answer = status; });
    ASSERT_TRUE(root->presentedViewController());
    ASSERT_TRUE(button("好"));
    // Tapping 好 answers Authorized; advancing the driver's clock by a second lets the dismissal
    // and the queued answer run.
    driver.tap(*button("好"));
    driver.advance(1);
    EXPECT_EQ(answer, AuthorizationStatus::Authorized);
    EXPECT_FALSE(root->presentedViewController());

    // "去设置": the page shows the kept answers; a tap turns one.
    ASSERT_TRUE(PrivacyAccess::canOpenSettings());
    // openSettings presents a page with one button per resource, titled by that resource's kept
    // answer.
    ASSERT_TRUE(PrivacyAccess::openSettings());
    driver.advance(1);
    ASSERT_TRUE(button("已允许"));
    ASSERT_TRUE(button("未允许")); // the camera, never asked
    // The tap turns the photo library's kept answer to Denied at once, with no queue run; the
    // camera stays NotDetermined.
    driver.tap(*button("已允许"));
    EXPECT_EQ(PrivacyAccess::status(PrivacyResource::PhotoLibrary), AuthorizationStatus::Denied);
    EXPECT_EQ(PrivacyAccess::status(PrivacyResource::Camera), AuthorizationStatus::NotDetermined);
    // 完成 closes the settings page, which the next advance lets finish.
    driver.tap(*button("完成"));
    driver.advance(1);
    EXPECT_FALSE(root->presentedViewController());
}

// The question is a card over the screen that asked, dimmed, as the app's
// alerts show: the screen stays in view behind it, and the card is centred.
TEST_F(PrivacyAndCamera, ThePromptIsACardCentredOverTheDimmedScreenThatAsked) {
    testing_support::UiDriver driver;
    auto root = std::make_shared<ViewController>();
    driver.window().setRootViewController(root);
    // A known screen colour lets the dimmed pixels be checked against half of each channel: 0x40,
    // 0x80 and 0xF0 should read near 32, 64 and 120, within 8.
    const QColor screenColour(0x40, 0x80, 0xF0);
    root->view()->setBackgroundColor(Color::rgb(screenColour.redF(), screenColour.greenF(), screenColour.blueF()));
    driver.window().layoutIfNeededNow();
    auto button = [&driver](const QString& title) {
        return std::dynamic_pointer_cast<Button>(driver.find([&title](const View& view) {
            const auto* button = dynamic_cast<const Button*>(&view);
            return button && button->currentTitle() == title;
        }));
    };
    const struct {
        PrivacyResource resource;
        const char* question;
    } cases[] = {
        {PrivacyResource::PhotoLibrary, "“彩云梯”想访问您的照片"},
        {PrivacyResource::Camera, "“彩云梯”想访问您的相机"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        auto owner = std::make_shared<int>(0);
        std::optional<AuthorizationStatus> answer;
        PrivacyAccess::requestAccess(c.resource, owner, [&answer](AuthorizationStatus status) { answer = status; });
        // A tenth of a second lets the presentation settle before layout and measuring.
        driver.advance(0.1);
        driver.window().layoutIfNeededNow();
        ASSERT_TRUE(root->presentedViewController());
        // The asking screen is still in the window, so the card is laid over it rather than
        // replacing it.
        EXPECT_EQ(root->view()->window(), &driver.window()) << "the screen that asked stays in view";

        const auto question = driver.findByText<Label>(QString::fromUtf8(c.question));
        ASSERT_TRUE(question);
        EXPECT_EQ(question->textAlignment(), TextAlignment::Center);
        // The question label's superview is the card. Its bounds are converted to window
        // coordinates so it can be checked: centred within 1 point, narrower than the window less
        // 60, shorter than half the window.
        const QRectF card = question->superview()->convertRectTo(question->superview()->bounds(), nullptr);
        const QRectF window = driver.window().bounds();
        EXPECT_NEAR(card.center().x(), window.center().x(), 1);
        EXPECT_NEAR(card.center().y(), window.center().y(), 1);
        EXPECT_LT(card.width(), window.width() - 60);
        EXPECT_LT(card.height(), window.height() / 2);
        // Both answer buttons must sit inside the card.
        for (const QString& title : {QStringLiteral("不允许"), QStringLiteral("好")}) {
            const auto answerButton = button(title);
            ASSERT_TRUE(answerButton) << title.toStdString();
            EXPECT_TRUE(answerButton->isDescendantOf(question->superview().get()));
        }

        // Around the card the screen shows through, darker; the card is white.
        const QImage shown = driver.window().renderImage();
        // Writes the rendering to a PNG named by the resource's number; nothing is asserted on the
        // file.
        driver.snapshotPng(QStringLiteral("privacy-prompt-%1.png").arg(int(c.resource)));
        // The rendered image is in pixels, so points are multiplied by the window's scale. The
        // point (10, 10) lies outside the centred card.
        const double scale = driver.window().scale();
        const QColor around = shown.pixelColor((QPointF(10, 10) * scale).toPoint());
        EXPECT_NEAR(around.red(), screenColour.red() / 2, 8);
        EXPECT_NEAR(around.green(), screenColour.green() / 2, 8);
        EXPECT_NEAR(around.blue(), screenColour.blue() / 2, 8);
        // Eight points in from the card's top-left corner lies inside the card, where the
        // background must be pure white.
        const QColor inCard = shown.pixelColor((QPointF(card.left() + 8, card.top() + 8) * scale).toPoint());
        EXPECT_EQ(inCard, QColor(Qt::white));

        // Refusing each prompt stores Denied for that resource and dismisses the card before the
        // next case.
        driver.tap(*button(QStringLiteral("不允许")));
        driver.advance(1);
        EXPECT_EQ(answer, AuthorizationStatus::Denied);
        EXPECT_FALSE(root->presentedViewController());
    }
}

} // namespace camera_test
