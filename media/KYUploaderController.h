#pragma once

#include "media/KYUploader.h"
#include "platform/photos/ImagePickerController.h"

#include <QString>

#include <memory>

namespace platform {
class ViewController;
}

class KYUploaderController;

// What the component tells about each upload, with the picture (the
// file's data) and its storage key.
class KYUploaderControllerDelegate {
public:
    virtual ~KYUploaderControllerDelegate() = default;
    virtual void uploadWillStart(KYUploaderController&, const platform::Image&, const QString& uuid) {}
    virtual void uploadProgress(KYUploaderController&, const platform::Image&, const QString& key, float percent) {}
    virtual void uploadDidSuccess(KYUploaderController&, const platform::Image&, const QString& uuid) {}
    virtual void uploadDidError(KYUploaderController&, const platform::Image&, const QString& uuid,
                                const KYUploaderError& error) {}
};

// Offers "拍照" and "从手机相册选择" in the system's action sheet, picks one
// picture with the system's image picker (editing allowed: the centred
// square) and uploads it with its own uploader. Access the user refused is
// explained in an alert that can open the privacy settings.
class KYUploaderController : public KYUploaderDelegate, public platform::ImagePickerControllerDelegate {
public:
    static inline const QString kCameraTitle = QStringLiteral("拍照");
    static inline const QString kLibraryTitle = QStringLiteral("从手机相册选择");
    static inline const QString kCancelTitle = QStringLiteral("取消");
    static inline const QString kSettingsTitle = QStringLiteral("去设置");
    static inline const QString kCameraFailed = QStringLiteral("相机初始化失败");
    static inline const QString kCameraDenied = QStringLiteral("请在\"设置-隐私-相机\"中，允许彩云梯使用您的相机");
    static inline const QString kLibraryDenied = QStringLiteral("请在\"设置-隐私-照片\"中，允许彩云梯使用您的照片");

    static std::shared_ptr<KYUploaderController>
    initWithBucket(qint64 bucket, const std::shared_ptr<platform::ViewController>& target);

    void setDelegate(std::weak_ptr<KYUploaderControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<KYUploader>& uploader() const { return uploader_; }
    std::shared_ptr<platform::ViewController> target() const { return target_.lock(); }

    // Shows the sheet on the main queue, not at once.
    void showUploader();
    void showActionSheet();
    void loadFromCamera();
    void loadFromPhotoLibrary();
    static bool isCameraAvailable();
    void uploadImage(const platform::Image& image);

    // ImagePickerControllerDelegate:
    void imagePickerDidFinishPicking(platform::ImagePickerController& picker,
                                     const platform::ImagePickerResult& result) override;
    void imagePickerDidCancel(platform::ImagePickerController& picker) override;
    // KYUploaderDelegate:
    void uploadWillStart(KYUploader&, const KYUploaderFile& file) override;
    void uploadProgress(KYUploader&, const KYUploaderFile& file, const QString& key, float percent) override;
    void uploadDidSuccess(KYUploader&, const KYUploaderFile& file) override;
    void uploadDidError(KYUploader&, const KYUploaderFile& file, const KYUploaderError& error) override;

private:
    KYUploaderController() = default;
    void pick(platform::ImagePickerSourceType source);
    void explainRefusal(const QString& message);

    std::weak_ptr<KYUploaderControllerDelegate> delegate_;
    std::shared_ptr<KYUploader> uploader_;
    std::weak_ptr<platform::ViewController> target_;
    std::weak_ptr<KYUploaderController> self_;
};
