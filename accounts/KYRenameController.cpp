/*
 * Runs the nickname editor. The field is made lazily on first use and starts with the stored name.
 * Its edits are trimmed and cut to the service's length limit once the input method commits.
 * Saving goes through save_, whose success notice pops the screen. The field's delegate shares
 * this controller's ownership through shared_from_this(), so a shared_ptr must own the controller
 * before nameField() first runs.
 */
#include "accounts/KYRenameController.h"

#include "kit/KYCommonData.h"
#include "kit/KYOutcome.h"
#include "kit/KYUserInfo.h"
#include "kit/KYUserInfoRequests.h"
#include "controls/KYTextField.h"

#include "platform/foundation/Scheduler.h"
#include "platform/foundation/TextUtil.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/text/Keyboard.h"

using namespace platform;

KYRenameController::KYRenameController() = default;

KYRenameController::~KYRenameController() = default;

std::shared_ptr<KYViewController> KYRenameController::initWithParams(const Json&) {
    return std::make_shared<KYRenameController>();
}

void KYRenameController::viewDidLoad() {
    KYViewController::viewDidLoad();
    setTitle(kTitle);
    navigationItem().setRightBarButtonItem(
        BarButtonItem::withTitle(kSaveTitle, guarded(owner(), [this](BarButtonItem&) { updateUserName(); })));
    view()->addSubview(nameField());
    // Focus is delayed rather than taken here, and scheduled against owner(), the screen's
    // lifetime.
    Scheduler::main().after(kFocusDelay, owner(), [this] { nameField()->becomeFirstResponder(); });
}

void KYRenameController::viewDidLayoutSubviews() {
    KYViewController::viewDidLayoutSubviews();
    const double width = view()->bounds().width();
    // Example: a 375-wide view gives a field at x 10, y 20, 355 wide and 35 tall.
    nameField()->setFrame(QRectF(kFieldInset, kFieldTop, width - 2 * kFieldInset, kFieldHeight));
}

const std::shared_ptr<KYTextField>& KYRenameController::nameField() {
    if (!nameField_) {
        nameField_ = View::create<KYTextField>();
        nameField_->setPlaceholder(kPlaceholder);
        nameField_->setText(KYUserInfo::sharedUserInfo().userName());
        nameField_->setReturnKeyType(ReturnKeyType::Done);
        nameField_->setDelegate(
            std::shared_ptr<TextFieldDelegate>(shared_from_this(), static_cast<TextFieldDelegate*>(this)));
        nameField_->addTarget(owner(), ControlEvent::EditingChanged,
                              [this](Control& control) { textFieldDidChange(static_cast<TextField&>(control)); });
    }
    return nameField_;
}

QString KYRenameController::trimmedName() {
    return nameField()->text().trimmed();
}

void KYRenameController::dismissKeyBoard() {
    nameField()->resignFirstResponder();
}

void KYRenameController::textFieldDidChange(TextField& field) {
    // An input method's composition is cut only once it is committed.
    if (!field.markedText().isEmpty()) {
        return;
    }
    const QString trimmed = field.text().trimmed();
    // The limit comes from KYCommonData and is counted in UTF-16 units, the same unit the cut
    // uses.
    const auto limit = qsizetype(KYCommonData::shareInstance().maxUserNameLength());
    if (text::utf16Length(trimmed) > limit) {
        // Text within the limit keeps its spaces in the field; it is trimmed only when cut.
        // Example: limit 12 and 15 units after trimming leaves the first 12.
        field.setText(text::cutUtf16(trimmed, limit));
    }
}

bool KYRenameController::textFieldShouldReturn(TextField&) {
    // Unlike the save button, the return key ignores an empty name silently (no toast) and still
    // returns true.
    if (!trimmedName().isEmpty()) {
        updateUserName();
    }
    return true;
}

void KYRenameController::updateUserName() {
    const QString name = trimmedName();
    if (name.isEmpty()) {
        KYOutcome::toast(kEmptyNameToast).show(*this);
        return;
    }
    // The keyboard is dismissed inside the block given to send, together with the request it
    // starts, not before the call.
    save_.send([&] {
        dismissKeyBoard();
        // done() wraps the success notice, which lasts kSavedNoticeSeconds (2 s) and then pops;
        // failed() handles the failure.
        return KYUserInfoRequests::updateUserName(KYUserInfo::sharedUserInfo(), name, save_.done([this] {
            KYOutcome::success(kSavedNotice).lasting(kSavedNoticeSeconds).thenPop().show(*this);
        }),
                                                  save_.failed());
    });
}
