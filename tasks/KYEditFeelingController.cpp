/*
 * The feeling editor: the text view is made lazily and filled from content_, and the navigation
 * bar's save and cancel buttons drive the flow. Save trims the text and closes the editor's whole
 * stack, and only in that dismissal's completion is the weakly held delegate looked up and told.
 * Cancel closes at once when the trimmed text is empty and otherwise asks first with an alert
 * whose confirm closes without telling the delegate.
 */
#include "tasks/KYEditFeelingController.h"

#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "controls/KYAlertAction.h"
#include "controls/KYAlertController.h"
#include "controls/KYTextView.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"

#include <algorithm>

using namespace platform;
using UIColorKYAdditions::colorWithHex;

KYEditFeelingController::KYEditFeelingController() = default;

KYEditFeelingController::~KYEditFeelingController() = default;

void KYEditFeelingController::viewDidLoad() {
    KYViewController::viewDidLoad();
    setTitle(kTitle);
    navigationItem().setRightBarButtonItem(
        BarButtonItem::withTitle(kSaveTitle, guarded(owner(), [this](BarButtonItem&) { save(); })));
    navigationItem().setLeftBarButtonItem(
        BarButtonItem::withTitle(kCancelTitle, guarded(owner(), [this](BarButtonItem&) { cancel(); })));
    view()->addSubview(textView());
    // Focus comes kFocusDelay (0.5 s) after loading, scheduled against owner().
    Scheduler::main().after(kFocusDelay, owner(), [this] { textView()->becomeFirstResponder(); });
}

void KYEditFeelingController::viewDidLayoutSubviews() {
    KYViewController::viewDidLayoutSubviews();
    // Across the screen, down to where the keyboard comes.
    const QSizeF screen = view()->bounds().size();
    // On a 375 by 667 view the text view is 345 wide at x 15 and 389 high (667 - 20 - 258); a
    // short view gets zero height, not negative.
    textView()->setFrame(QRectF(kSideInset, kTop, screen.width() - 2 * kSideInset,
                                std::max(0.0, screen.height() - kTop - kKeyboardRoom)));
}

const std::shared_ptr<KYTextView>& KYEditFeelingController::textView() {
    // Created on first use from content_, so setContent before the view loads still shows up.
    if (!textView_) {
        textView_ = View::create<KYTextView>();
        textView_->setTextColor(colorWithHex(kTextColor));
        textView_->setFont(Font::system(kFontSize));
        textView_->setPlaceholder(kPlaceholder);
        textView_->setText(content_);
    }
    return textView_;
}

void KYEditFeelingController::setContent(const QString& content) {
    content_ = content;
    // Also creates the text view if it does not exist yet.
    textView()->setText(content);
}

void KYEditFeelingController::dismissStack(std::function<void()> completion) {
    const auto stack = navigationController();
    // Inside a navigation controller the whole stack is dismissed; otherwise this controller
    // itself.
    ViewController& presented = stack ? static_cast<ViewController&>(*stack) : *this;
    presented.dismissViewController(true, std::move(completion));
}

void KYEditFeelingController::save() {
    textView()->resignFirstResponder();
    const QString text = NSStringKYAdditions::trim(textView()->text());
    // The delegate hears of it once the editor has gone, so that it can
    // present again at once; it is asked for then, not now.
    dismissStack([delegate = delegate_, text] {
        if (const auto listener = delegate.lock()) {
            listener->KYEditFeelingControllerCompleteEdit(text);
        }
    });
}

void KYEditFeelingController::cancel() {
    textView()->resignFirstResponder();
    // Whitespace-only text trims to empty and closes without asking.
    if (!NSStringKYAdditions::trim(textView()->text()).isEmpty()) {
        showAlertController();
        return;
    }
    dismissStack();
}

void KYEditFeelingController::showAlertController() {
    auto alert = KYAlertController::alertControllerWithTitle(QString(), KYAlertControllerStyle::Alert);
    alert->setMessage(kDiscardQuestion);
    // Keeping the text just closes the alert; only the discard action dismisses the editor.
    alert->addAction(KYAlertAction::actionWithTitle(kKeepTitle, KYAlertActionStyle::Cancel));
    alert->addAction(KYAlertAction::actionWithTitle(kDiscardTitle, KYAlertActionStyle::Default,
                                                    guarded(owner(), [this](KYAlertAction&) { dismissStack(); })));
    presentViewController(alert, true);
}
