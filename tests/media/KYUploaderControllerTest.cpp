/*
 * Drives KYUploaderController against the fixture's local service, with the upload endpoints
 * installed, the mother's account signed in and a RootScreen shown. Each test builds one
 * controller for the TaskRecord bucket over that screen. A recording delegate collects the uuid of
 * every start and success. The tests step through the action sheet, the image picker and the
 * delegate's callbacks. They advance the driver's clock so that each presentation or dismissal
 * lands before it is checked.
 */
#include "media/KYUploaderController.h"

#include "service/uploads/UploadEndpoints.h"
#include "tests/accounts/FamilyScreensFixture.h"
#include "controls/KYActionSheet.h"

#include <QImage>

namespace ky_uploader_controller_test {

using namespace family_screens;

namespace {

// Keeps the uuids of starts and successes in the order they arrive, so a success can be matched to
// its start, and the bitmap size of the image that went up.
class RecordingControllerDelegate : public KYUploaderControllerDelegate {
public:
    std::vector<QString> started;
    std::vector<QString> uploaded;
    // Overwritten by every success, so it holds the size of the last uploaded image only.
    QSize uploadedSize;

    // KYUploaderControllerDelegate:
    void uploadWillStart(KYUploaderController&, const platform::Image&, const QString& uuid) override {
        started.push_back(uuid);
    }
    void uploadDidSuccess(KYUploaderController&, const platform::Image& image, const QString& uuid) override {
        uploaded.push_back(uuid);
        uploadedSize = image.bitmap().size();
    }
};

class KYUploaderControllerTest : public FamilyScreensFixture {
protected:
    void SetUp() override {
        FamilyScreensFixture::SetUp();
        // The upload endpoints are installed before signing in and presenting, so every request
        // the controller makes has an answer on the local service.
        UploadEndpoints::install(service, accounts);
        signIn(AccountEndpoints::kMotherPhone);
        screen = show(std::make_shared<RootScreen>());
        component = KYUploaderController::initWithBucket(KYUploader::TaskRecord, screen);
        component->setDelegate(delegate);
    }
    void TearDown() override {
        // The controller is dropped before the fixture tears down the screen and service it was
        // built over.
        component.reset();
        FamilyScreensFixture::TearDown();
    }
    template <class Screen>
    std::shared_ptr<Screen> presented() const {
        return std::dynamic_pointer_cast<Screen>(screen->presentedViewController());
    }

    std::shared_ptr<RootScreen> screen;
    std::shared_ptr<KYUploaderController> component;
    std::shared_ptr<RecordingControllerDelegate> delegate = std::make_shared<RecordingControllerDelegate>();
};

TEST_F(KYUploaderControllerTest, TheSheetOffersCameraAndLibraryAndALibraryPictureGoesUpAsItsCentredSquare) {
    component->showUploader();
    // The sheet is not up straight after showUploader; it appears only once the driver has
    // advanced.
    EXPECT_FALSE(presented<KYActionSheet>());
    driver.advance(1.0);
    const auto sheet = presented<KYActionSheet>();
    ASSERT_TRUE(sheet);
    // Exactly three actions: camera, library, and a cancel action last.
    ASSERT_EQ(sheet->actions().size(), 3u);
    EXPECT_EQ(sheet->actions()[0].title, KYUploaderController::kCameraTitle);
    EXPECT_EQ(sheet->actions()[1].title, KYUploaderController::kLibraryTitle);
    EXPECT_EQ(sheet->actions()[2].style, KYActionSheet::Style::Cancel);

    sheet->choose(1);
    driver.advance(1.0);
    const auto picker = presented<platform::ImagePickerController>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType(), platform::ImagePickerSourceType::PhotoLibrary);
    EXPECT_TRUE(picker->allowsEditing());

    // A 400x300 picture whose edited version is its centred square, 300x300, the shorter side. The
    // expected upload size of 300x300 shows that the edited image goes up, not the original.
    QImage wide(400, 300, QImage::Format_RGB32);
    wide.fill(QColor(20, 90, 200));
    platform::ImagePickerResult result;
    result.mediaType = platform::ImagePickerController::kMediaTypeImage;
    result.originalImage = platform::Image(wide);
    result.editedImage = platform::Image(platform::ImagePickerController::centredSquare(wide));
    component->imagePickerDidFinishPicking(*picker, result);
    driver.advance(1.0);
    EXPECT_FALSE(presented<platform::ImagePickerController>());
    // Uploading is asynchronous, so the test waits for the first success before reading the
    // recorded size.
    driver.waitUntilAndLayOut([&] { return !delegate->uploaded.empty(); });
    EXPECT_EQ(delegate->uploadedSize, QSize(300, 300));
    ASSERT_EQ(delegate->started.size(), 1u);
    // One upload, traced by the same uuid from its start to its success.
    EXPECT_EQ(delegate->uploaded.front(), delegate->started.front());
}

TEST_F(KYUploaderControllerTest, AMissingCameraSaysSoAndACancelledPickerUploadsNothing) {
    // The camera branch runs only where no camera is available: a notice is shown and nothing is
    // presented. The library half runs everywhere.
    if (!KYUploaderController::isCameraAvailable()) {
        component->loadFromCamera();
        EXPECT_TRUE(driver.noticeShown(KYUploaderController::kCameraFailed));
        EXPECT_FALSE(screen->presentedViewController());
    }
    component->loadFromPhotoLibrary();
    driver.advance(1.0);
    const auto picker = presented<platform::ImagePickerController>();
    ASSERT_TRUE(picker);
    // Cancelling dismisses the picker without any upload starting.
    picker->cancel();
    driver.advance(1.0);
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_TRUE(delegate->started.empty());
}

} // namespace

} // namespace ky_uploader_controller_test
