#pragma once

#include "accounts/KYProfileListController.h"
#include "kit/KYScreenRequest.h"
#include "media/KYPhotoPicker.h"
#include "media/KYUploader.h"
#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/Image.h"

#include <functional>
#include <memory>

namespace platform {
class ImageView;
}

// The basic-info list: the avatar (a tap opens the photo picker, and the
// picked square is uploaded and made the avatar), the nickname, the phone
// number and the baby. The rows follow the current user's name and baby
// as they change; a new avatar shows at once.
class KYPersonalInfoController : public KYProfileListController,
                                 public KYUploaderDelegate,
                                 public KYPhotoPickerDelegate {
public:
    static inline const QString kTitle = QStringLiteral("基本信息");
    static inline const QString kUpdatedNotice = QStringLiteral("已更新");
    static inline const QString kCellIdentifier = QStringLiteral("infoCell");
    static inline const QString kAvatarPlaceholder = QStringLiteral("image_user_avatar");
    // The avatar: its size, its top, and its left edge from the row's right.
    static constexpr double kAvatarSize = 35;
    static constexpr double kAvatarTop = 15;
    static constexpr double kAvatarRightInset = 70;

    KYPersonalInfoController();
    ~KYPersonalInfoController() override;
    // Routing: needs no parameters and always opens.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json&);

    const std::shared_ptr<platform::ImageView>& avatarImageView();
    // Made at the first picked picture.
    const std::shared_ptr<KYUploader>& uploader() const { return uploader_; }

    void setupUIData();
    void reloadTable();
    void showImagePicker();
    void photoPickerDidClipImage(const platform::Image& image);
    // KYPhotoPickerDelegate:
    void KYPhotoPickerDidClipImage(KYPhotoPicker& picker, const platform::Image& image) override;

    // ViewController:
    void viewDidLoad() override;
    // TableViewDataSource:
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                   const platform::IndexPath& indexPath) override;
    // KYUploaderDelegate:
    void uploadWillStart(KYUploader&, const KYUploaderFile&) override;
    void uploadDidSuccess(KYUploader&, const KYUploaderFile& file) override;
    void uploadDidError(KYUploader&, const KYUploaderFile&, const KYUploaderError&) override;

protected:
    // KYProfileListController:
    KYProfileToolModel::Arrow arrowAt(const platform::IndexPath& indexPath) const override;
    void didSelectRowWithoutDestination(const platform::IndexPath& indexPath) override;

private:
    std::shared_ptr<platform::ImageView> avatarImageView_;
    std::shared_ptr<KYUploader> uploader_;
    KYScreenRequest avatarUpdate_{*this, KYScreenRequest::Overlay::Screen};
};
