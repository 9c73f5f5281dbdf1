/*
 * Lets the user take or choose one photo and uploads it through its own KYUploader, passing the
 * uploader's events on to an outside delegate. It can only be built through initWithBucket,
 * because the constructor is private and only initWithBucket sets self_, which the sheet's
 * actions, the picker's delegate and the main-queue call all use. Control runs showUploader, then
 * showActionSheet, then loadFromCamera or loadFromPhotoLibrary, then pick; the picker then calls
 * imagePickerDidFinishPicking, which uploads. The target screen and the delegate are held only
 * weakly, so each step that shows something first checks that the screen still exists.
 */
#include "media/KYUploaderController.h"

#include "kit/KYOutcome.h"
#include "controls/KYActionSheet.h"
#include "controls/KYAlertAction.h"
#include "controls/KYAlertController.h"

#include "platform/foundation/Scheduler.h"
#include "platform/photos/Camera.h"
#include "platform/photos/PrivacyAccess.h"

using namespace platform;

std::shared_ptr<KYUploaderController>
KYUploaderController::initWithBucket(qint64 bucket, const std::shared_ptr<ViewController>& target) {
    // std::make_shared cannot reach the private constructor, so the object is built with new.
    std::shared_ptr<KYUploaderController> controller(new KYUploaderController());
    // Only a weak reference to itself, so later callbacks can share ownership without the
    // controller owning itself.
    controller->self_ = controller;
    controller->target_ = target;
    // The controller becomes the uploader's delegate through its KYUploaderDelegate base, and the
    // uploader gets the same target screen.
    controller->uploader_ = KYUploader::initWithBucket(bucket, std::shared_ptr<KYUploaderDelegate>(controller));
    controller->uploader_->setTarget(target);
    return controller;
}

void KYUploaderController::showUploader() {
    // The sheet appears on a later turn of the main queue, not inside the caller; the task is
    // queued together with self_.
    Scheduler::main().async(self_, [this] { showActionSheet(); });
}

void KYUploaderController::showActionSheet() {
    auto screen = target();
    if (!screen) {
        return;
    }
    auto sheet = KYActionSheet::actionSheetWithTitle(QString());
    // The actions capture only a weak reference, so the sheet does not keep the controller alive;
    // a tap after the controller is gone does nothing.
    const std::weak_ptr<KYUploaderController> weak = self_;
    sheet->addAction(kCameraTitle, KYActionSheet::Style::Default, [weak] {
        if (auto self = weak.lock()) {
            self->loadFromCamera();
        }
    });
    sheet->addAction(kLibraryTitle, KYActionSheet::Style::Default, [weak] {
        if (auto self = weak.lock()) {
            self->loadFromPhotoLibrary();
        }
    });
    // Cancel has no handler and only closes the sheet.
    sheet->addAction(kCancelTitle, KYActionSheet::Style::Cancel);
    screen->presentViewController(sheet, true);
}

bool KYUploaderController::isCameraAvailable() {
    return ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera);
}

void KYUploaderController::loadFromCamera() {
    const auto types = ImagePickerController::availableMediaTypes(ImagePickerSourceType::Camera);
    // A camera can exist yet offer no still images; both conditions are needed, or the failure
    // message is shown instead.
    const bool stills = std::find(types.begin(), types.end(), ImagePickerController::kMediaTypeImage) != types.end();
    if (!isCameraAvailable() || !stills) {
        if (auto screen = target()) {
            KYOutcome::error(kCameraFailed).show(*screen);
        }
        return;
    }
    // Only an explicit Denied is stopped here; any other status goes on to the picker.
    if (Camera::authorizationStatus() == AuthorizationStatus::Denied) {
        explainRefusal(kCameraDenied);
        return;
    }
    pick(ImagePickerSourceType::Camera);
}

void KYUploaderController::loadFromPhotoLibrary() {
    if (PhotoLibrary::authorizationStatus() == AuthorizationStatus::Denied) {
        explainRefusal(kLibraryDenied);
        return;
    }
    pick(ImagePickerSourceType::PhotoLibrary);
}

void KYUploaderController::pick(ImagePickerSourceType source) {
    auto screen = target();
    if (!screen) {
        return;
    }
    auto picker = ImagePickerController::create(source);
    // Pictures only, with editing on; this is what makes imagePickerDidFinishPicking take the
    // edited image.
    picker->setMediaTypes({ImagePickerController::kMediaTypeImage});
    picker->setAllowsEditing(true);
    // Aliasing constructor: the pointer shares ownership with the controller but points at its
    // ImagePickerControllerDelegate part.
    picker->setDelegate(std::shared_ptr<ImagePickerControllerDelegate>(self_.lock(), this));
    screen->presentViewController(picker, true);
}

void KYUploaderController::explainRefusal(const QString& message) {
    auto screen = target();
    if (!screen) {
        return;
    }
    auto alert = KYAlertController::alertControllerWithTitle(QString(), KYAlertControllerStyle::Alert);
    alert->setMessage(message);
    alert->addAction(KYAlertAction::actionWithTitle(kCancelTitle, KYAlertActionStyle::Cancel));
    // The settings action opens the privacy settings only when the platform reports that it can.
    alert->addAction(KYAlertAction::actionWithTitle(kSettingsTitle, KYAlertActionStyle::Default, [](KYAlertAction&) {
        if (PrivacyAccess::canOpenSettings()) {
            PrivacyAccess::openSettings();
        }
    }));
    screen->presentViewController(alert, true);
}

void KYUploaderController::uploadImage(const Image& image) {
    uploader_->uploadImage(image);
}

// ImagePickerControllerDelegate:

void KYUploaderController::imagePickerDidFinishPicking(ImagePickerController& picker, const ImagePickerResult& result) {
    // A result of any other media type is not uploaded, but the picker is still dismissed below.
    if (result.mediaType == ImagePickerController::kMediaTypeImage) {
        // This follows the picker's own flag, so a picker made by pick() gives the edited image; a
        // null image is skipped.
        const Image& image = picker.allowsEditing() ? result.editedImage : result.originalImage;
        if (!image.isNull()) {
            uploadImage(image);
        }
    }
    picker.dismissViewController(true);
}

void KYUploaderController::imagePickerDidCancel(ImagePickerController& picker) {
    picker.dismissViewController(true);
}

// KYUploaderDelegate:

void KYUploaderController::uploadWillStart(KYUploader&, const KYUploaderFile& file) {
    // The delegate is weak: if it is gone, the event is dropped.
    if (auto delegate = delegate_.lock()) {
        delegate->uploadWillStart(*this, file.imageData, file.UUID);
    }
}

void KYUploaderController::uploadProgress(KYUploader&, const KYUploaderFile& file, const QString& key, float percent) {
    if (auto delegate = delegate_.lock()) {
        // Progress reports the storage key it was given, not the file's UUID as the other three
        // events do.
        delegate->uploadProgress(*this, file.imageData, key, percent);
    }
}

void KYUploaderController::uploadDidSuccess(KYUploader&, const KYUploaderFile& file) {
    if (auto delegate = delegate_.lock()) {
        delegate->uploadDidSuccess(*this, file.imageData, file.UUID);
    }
}

void KYUploaderController::uploadDidError(KYUploader&, const KYUploaderFile& file, const KYUploaderError& error) {
    if (auto delegate = delegate_.lock()) {
        delegate->uploadDidError(*this, file.imageData, file.UUID, error);
    }
}
