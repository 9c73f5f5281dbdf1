/*
 * Lists the current user's avatar, nickname, phone and baby info in two sections, rebuilding the
 * rows whenever the shared user's name or baby info changes. One avatar image view is shared
 * across cells and placed only in the avatar row. Tapping that row opens the photo picker; the
 * clipped image goes to a lazily made avatar uploader, and on a successful upload the new key is
 * recorded through avatarUpdate_, after which the avatar view loads the new URL and a success
 * notice is shown.
 */
#include "accounts/KYPersonalInfoController.h"

#include "accounts/KYBabyInfoController.h"
#include "accounts/KYRenameController.h"
#include "kit/KYOutcome.h"
#include "kit/KYSchemeMap.h"
#include "kit/KYUserInfo.h"
#include "kit/KYUserInfoRequests.h"
#include "kit/NSURLKYAdditions.h"
#include "platform/foundation/AppInfo.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/scroll/TableViewCell.h"

using namespace platform;

namespace {

// The rows, by section and row.
constexpr int kAvatarRow = 0;
// The first section holds avatar, nickname and phone in that order, matching setupUIData.
constexpr int kPhoneRow = 2;

} // namespace

KYPersonalInfoController::KYPersonalInfoController() : KYProfileListController(kCellIdentifier) {}

KYPersonalInfoController::~KYPersonalInfoController() = default;

std::shared_ptr<KYViewController> KYPersonalInfoController::initWithParams(const Json&) {
    return std::make_shared<KYPersonalInfoController>();
}

void KYPersonalInfoController::viewDidLoad() {
    KYProfileListController::viewDidLoad();
    setTitle(kTitle);
    setupUIData();
    KYUserInfo& user = KYUserInfo::sharedUserInfo();
    // Both observers rebuild every row from KYUserInfo, not just the changed one; they are tied to
    // this screen's lifetime.
    lifetime().add(user.userNameProperty().observe([this](const QString&, const QString&) { reloadTable(); }));
    lifetime().add(user.babyInfoProperty().observe([this](const QString&, const QString&) { reloadTable(); }));
}

const std::shared_ptr<ImageView>& KYPersonalInfoController::avatarImageView() {
    if (!avatarImageView_) {
        avatarImageView_ = View::create<ImageView>();
        avatarImageView_->setCornerRadius(kAvatarSize / 2);
        avatarImageView_->setClipsToBounds(true);
        avatarImageView_->setContentMode(ContentMode::ScaleAspectFill);
        // The placeholder shows until the current avatar URL loads.
        avatarImageView_->setImageURL(KYUserInfo::sharedUserInfo().userAvatar(), Image::named(kAvatarPlaceholder));
    }
    return avatarImageView_;
}

void KYPersonalInfoController::setupUIData() {
    const KYUserInfo& user = KYUserInfo::sharedUserInfo();
    KYProfileToolModel avatar;
    avatar.title = QStringLiteral("头像");
    KYProfileToolModel name;
    name.title = QStringLiteral("昵称");
    name.detailText = user.userName();
    // Avatar and phone get no destination, so their taps reach didSelectRowWithoutDestination.
    name.destination = [] { return std::make_shared<KYRenameController>(); };
    KYProfileToolModel phone;
    phone.title = QStringLiteral("手机");
    phone.detailText = user.mobilePhone();
    KYProfileToolModel baby;
    baby.title = QStringLiteral("宝宝信息");
    baby.detailText = user.babyInfo();
    baby.destination = [] { return std::make_shared<KYBabyInfoController>(); };
    setSections({{avatar, name, phone}, {baby}});
}

void KYPersonalInfoController::reloadTable() {
    setupUIData();
    tableView()->reloadData();
}

KYProfileToolModel::Arrow KYPersonalInfoController::arrowAt(const IndexPath& indexPath) const {
    // The phone row has no destination and no action, so it alone hides the arrow.
    return indexPath.section == 0 && indexPath.row == kPhoneRow ? KYProfileToolModel::Arrow::Hidden
                                                                : KYProfileToolModel::Arrow::Shown;
}

std::shared_ptr<TableViewCell> KYPersonalInfoController::cellForRowAtIndexPath(TableView& table,
                                                                               const IndexPath& indexPath) {
    auto cell = KYProfileListController::cellForRowAtIndexPath(table, indexPath);
    // Fetched for every row so that a reused cell can give the avatar up below.
    const auto& avatar = avatarImageView();
    if (indexPath.section == 0 && indexPath.row == kAvatarRow) {
        if (avatar->superview() != cell) {
            cell->addSubview(avatar);
            // Before the arrow, however wide the row.
            Constraints::remake(avatar, [&](ConstraintMaker& make) {
                // The left edge sits 70 points in from the cell's right, so the 35-point avatar
                // ends 35 points before that edge.
                make.left().equalTo(cell->right()).offset(-kAvatarRightInset);
                make.top().equalToSuperview().offset(kAvatarTop);
                make.size().equalTo(QSizeF(kAvatarSize, kAvatarSize));
            });
        }
    } else if (avatar->superview() == cell) {
        // A reused cell keeps no avatar of the row it showed before.
        avatar->removeFromSuperview();
    }
    return cell;
}

void KYPersonalInfoController::didSelectRowWithoutDestination(const IndexPath& indexPath) {
    if (indexPath.section == 0 && indexPath.row == kAvatarRow) {
        showImagePicker();
    }
}

void KYPersonalInfoController::showImagePicker() {
    // The picker gets this controller as its delegate through an aliasing pointer that shares the
    // controller's ownership.
    KYSchemeMap::open(KYRoutes::PhotoPicker{std::shared_ptr<KYPhotoPickerDelegate>(
                          shared_from_this(), static_cast<KYPhotoPickerDelegate*>(this))},
                      *this);
}

void KYPersonalInfoController::KYPhotoPickerDidClipImage(KYPhotoPicker&, const Image& image) {
    photoPickerDidClipImage(image);
}

void KYPersonalInfoController::photoPickerDidClipImage(const Image& image) {
    // A cancelled or empty pick uploads nothing.
    if (image.isNull()) {
        return;
    }
    // The uploader is made at the first pick and reused after, with this controller as both
    // delegate and target.
    if (!uploader_) {
        uploader_ = KYUploader::initWithBucket(
            KYUploader::Avatar,
            std::shared_ptr<KYUploaderDelegate>(shared_from_this(), static_cast<KYUploaderDelegate*>(this)));
        uploader_->setTarget(shared_from_this());
    }
    uploader_->uploadImage(image);
}

// KYUploaderDelegate:

void KYPersonalInfoController::uploadWillStart(KYUploader&, const KYUploaderFile&) {
    // The overlay stays up from the upload to the record of its key.
    avatarUpdate_.hold();
}

void KYPersonalInfoController::uploadDidSuccess(KYUploader&, const KYUploaderFile& file) {
    const QString key = file.UUID;
    avatarUpdate_.send([&] {
        // The key is captured by value because the done callback runs after the request answers.
        return KYUserInfoRequests::updateUserAvatar(KYUserInfo::sharedUserInfo(), key, avatarUpdate_.done([this, key] {
            const auto& avatar = avatarImageView();
            // The current image stays up as the placeholder while the new avatar URL loads.
            avatar->setImageURL(NSURLKYAdditions::userAvatarWithUUID(Json(key), 0), avatar->image());
            KYOutcome::success(kUpdatedNotice).show(*this);
        }),
                                                    avatarUpdate_.failed(KYOutcome::Kind::Nothing));
    });
}

void KYPersonalInfoController::uploadDidError(KYUploader&, const KYUploaderFile&, const KYUploaderError&) {
    // A failed upload ends the hold taken in uploadWillStart, and no avatar update is sent.
    avatarUpdate_.cancel();
}
