/*
 * Shows the linked spouse's avatar, nickname and phone as one section of KYProfileToolModel rows.
 * The rows are read once from KYUserInfo at load, and an unlink button sits in the footer. The
 * button asks for confirmation in an alert; confirming sends the request through divorce_, whose
 * success shows a notice and pops. When the stored spouse id is 0, the rows are still built, but
 * an error shows and the screen pops.
 */
#include "accounts/KYSpouseAccountController.h"

#include "kit/KYOutcome.h"
#include "accounts/KYSpouseAccountModel.h"
#include "kit/KYUserInfo.h"
#include "controls/KYAlertController.h"
#include "controls/KYButton.h"

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/scroll/TableView.h"

using namespace platform;

KYSpouseAccountController::KYSpouseAccountController() = default;

KYSpouseAccountController::~KYSpouseAccountController() = default;

std::shared_ptr<KYViewController> KYSpouseAccountController::initWithParams(const Json&) {
    return std::make_shared<KYSpouseAccountController>();
}

void KYSpouseAccountController::viewDidLoad() {
    KYTableViewController::viewDidLoad();
    // Uses the row height shared with the other profile lists (65).
    tableView()->setRowHeight(KYProfileToolModel::kRowHeight);
    tableView()->setTableFooterView(footView());
    setTitle(kTitle);
    setupUIData();
    // Checked after setupUIData, so the rows already hold the store's empty spouse fields when the
    // error shows.
    if (KYUserInfo::sharedUserInfo().spouseUserID() == 0) {
        KYOutcome::error(kNoSpouseNotice).thenPop().show(*this);
    }
}

const std::shared_ptr<View>& KYSpouseAccountController::footView() {
    if (!footView_) {
        footView_ = View::create(QRectF(0, 0, 0, kFootHeight));
        auto button = View::create<KYButton>();
        button->setButtonStyle(KYButtonStyleLargeOutlined);
        button->setTitle(kUnlinkTitle);
        button->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { clickRemoveRelationShip(); });
        footView_->addSubview(button);
        Constraints::make(button, [](ConstraintMaker& make) {
            make.centerX().equalToSuperview();
            // With its top at 74 and a height of 40, the button spans 74 to 114 of the 200-tall
            // footer.
            make.top().equalToSuperview().offset(kButtonTop);
            make.size().equalTo(QSizeF(kButtonWidth, kButtonHeight));
        });
    }
    return footView_;
}

void KYSpouseAccountController::setupUIData() {
    const KYUserInfo& user = KYUserInfo::sharedUserInfo();
    KYProfileToolModel avatar;
    avatar.title = QStringLiteral("头像");
    auto avatarView = View::create<ImageView>();
    avatarView->setFrame(QRectF(0, 0, kAvatarSize, kAvatarSize));
    // A radius of half the 35-point side makes a circle; without the clipping on the next line,
    // the corners would not cut the image.
    avatarView->setCornerRadius(kAvatarSize / 2);
    avatarView->setClipsToBounds(true);
    avatarView->setContentMode(ContentMode::ScaleAspectFill);
    // The bundled placeholder shows until the spouse's avatar URL loads, or instead of it.
    avatarView->setImageURL(user.spouseUserAvatar(), Image::named(QStringLiteral("image_user_avatar")));
    avatar.accessoryView = avatarView;
    KYProfileToolModel name;
    name.title = QStringLiteral("昵称");
    name.detailText = user.spouseUserName();
    KYProfileToolModel phone;
    phone.title = QStringLiteral("手机");
    phone.detailText = user.spouseMobilePhone();
    // Replaces the sections wholesale, so another call rebuilds them from the current store.
    sections_ = {{avatar, name, phone}};
}

void KYSpouseAccountController::clickRemoveRelationShip() {
    // The alert has an empty title; its message carries the whole question.
    auto alert = KYAlertController::alertControllerWithTitle(QString(), KYAlertControllerStyle::Alert);
    alert->setMessage(kConfirmMessage);
    // Only this action calls divorceAccount; the keep action has no handler.
    alert->addAction(KYAlertAction::actionWithTitle(kConfirmTitle, KYAlertActionStyle::Cancel,
                                                    guarded(owner(), [this](KYAlertAction&) { divorceAccount(); })));
    alert->addAction(KYAlertAction::actionWithTitle(kKeepTitle, KYAlertActionStyle::Default));
    presentViewController(alert, true);
}

void KYSpouseAccountController::divorceAccount() {
    divorce_.send([&] {
        // The spouse id is read when the request is sent. On success the notice shows and the
        // screen pops; failed() handles the failure.
        return KYSpouseAccountModel::divorceAccountWithSpouseID(
            KYUserInfo::sharedUserInfo().spouseUserID(),
            divorce_.done([this] { KYOutcome::success(kUnlinkedNotice).thenPop().show(*this); }), divorce_.failed());
    });
}

// TableViewDataSource:

int KYSpouseAccountController::numberOfRowsInSection(TableView&, int section) {
    // at() throws on a section index outside sections_.
    return int(sections_.at(section).size());
}

std::shared_ptr<TableViewCell> KYSpouseAccountController::cellForRowAtIndexPath(TableView& table,
                                                                                const IndexPath& indexPath) {
    // Every row uses "infoCell" with no arrow, since no row here opens anything.
    return sections_.at(indexPath.section)
        .at(indexPath.row)
        .cell(table, QStringLiteral("infoCell"), KYProfileToolModel::Arrow::Hidden);
}
