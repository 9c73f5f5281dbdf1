/*
 * Builds and runs the phone-and-code form. buildSubviews creates every control once, and
 * layoutSubviews stacks them top-down in a centred column. viewHeight adds up the same heights, so
 * a screen can size the form before layout. Field edits flow through textFieldDidChanged, which
 * enables the send-code and sign-in buttons, and presses go to the weakly held delegate. A send
 * press starts a 30-second KYCountDown: its ticks retitle the send button, and its end restores
 * the button and shows the voice-code hint again.
 */
#include "accounts/KYLoginView.h"

#include "kit/KYPalette.h"
#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "kit/UILabelKYAdditions.h"
#include "controls/KYButton.h"
#include "controls/KYTextField.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Keyboard.h"
#include "platform/toolkit/text/Label.h"

using platform::ControlEvent;
using platform::Font;
using UIColorKYAdditions::colorWithHex;

namespace {

std::shared_ptr<platform::Label> makeLabel(const QString& text, double fontSize, quint32 color) {
    auto label = std::make_shared<platform::Label>();
    label->setText(text);
    label->setFont(Font::system(fontSize));
    label->setTextColor(colorWithHex(color));
    return label;
}

// Both fields take digits through the number pad and clip their content to their bounds.
std::shared_ptr<KYTextField> makeField(const QString& placeholder) {
    auto field = std::make_shared<KYTextField>();
    field->setPlaceholder(placeholder);
    field->setKeyboardType(platform::KeyboardType::NumberPad);
    field->setClipsToBounds(true);
    return field;
}

} // namespace

std::shared_ptr<KYLoginView> KYLoginView::initWithLoginViewType(KYLoginViewType type) {
    auto view = std::make_shared<KYLoginView>(type);
    // The fields hold their delegate weakly: the form, through its owner.
    const std::weak_ptr<platform::TextFieldDelegate> delegate =
        std::shared_ptr<platform::TextFieldDelegate>(view, static_cast<platform::TextFieldDelegate*>(view.get()));
    view->mobileField_->setDelegate(delegate);
    view->authField_->setDelegate(delegate);
    return view;
}

KYLoginView::KYLoginView(KYLoginViewType type) : loginType_(type) {
    buildSubviews();
}

KYLoginView::~KYLoginView() = default;

void KYLoginView::buildSubviews() {
    // VerifyPhone adds the title on top and drops the agreement line; Login does the reverse.
    const bool verifying = loginType_ == KYLoginViewType::VerifyPhone;
    if (verifying) {
        titleLabel_ = makeLabel(kVerifyTitle, kTitleFontSize, KYPalette::kBodyText);
        titleLabel_->setTextAlignment(platform::TextAlignment::Center);
        addSubview(titleLabel_);
    }

    mobileField_ = makeField(kPhonePlaceholder);
    authField_ = makeField(kCodePlaceholder);
    authField_->setReturnKeyType(platform::ReturnKeyType::Done);
    // Both fields report every edit to textFieldDidChanged, which decides when the buttons turn
    // on.
    for (const auto& field : {mobileField_, authField_}) {
        field->addTarget(owner(), ControlEvent::EditingChanged, [this](platform::Control& control) {
            textFieldDidChanged(static_cast<platform::TextField&>(control));
        });
        addSubview(field);
    }

    sendAuthButton_ = std::make_shared<KYButton>();
    sendAuthButton_->setButtonStyle(KYButtonStyleMediumFilled);
    sendAuthButton_->setCornerRadius(kSendButtonCornerRadius);
    sendAuthButton_->setTitle(kSendCodeTitle);
    // Starts disabled; only a valid phone typed into the field enables it.
    sendAuthButton_->setEnabled(false);
    sendAuthButton_->addTarget(owner(), ControlEvent::TouchUpInside,
                               [this](platform::Control&) { clickSmsAuthButton(); });
    addSubview(sendAuthButton_);

    // The hint: a grey question with the voice-code link at its end.
    const Font hintFont = Font::system(kHintFontSize);
    hintWidth_ = NSStringKYAdditions::widthWithFont(kHintText, hintFont);
    voiceWidth_ = NSStringKYAdditions::widthWithFont(kVoiceCodeTitle, hintFont);
    desLabel_ = makeLabel(kHintText, kHintFontSize, KYPalette::kSecondaryText);
    // Interaction is turned on so the voice button nested in the label can take taps. The hint
    // stays hidden until a valid phone is typed.
    desLabel_->setUserInteractionEnabled(true);
    desLabel_->setHidden(true);
    voiceAuthButton_ = std::make_shared<platform::Button>();
    voiceAuthButton_->setTitle(kVoiceCodeTitle);
    voiceAuthButton_->setTitleColor(colorWithHex(KYPalette::kAccent));
    voiceAuthButton_->titleLabel()->setFont(hintFont);
    voiceAuthButton_->addTarget(owner(), ControlEvent::TouchUpInside,
                                [this](platform::Control&) { clickVoiceAuthButton(); });
    // As a subview of the label, the voice button is placed in the label's coordinates, right
    // after the hint text.
    desLabel_->addSubview(voiceAuthButton_);
    addSubview(desLabel_);

    loginButton_ = std::make_shared<KYButton>();
    loginButton_->setCornerRadius(kLoginButtonCornerRadius);
    loginButton_->setTitle(verifying ? kVerifyDoneTitle : kLoginTitle);
    // Enabled only once both a mobile number and a non-empty code are present.
    loginButton_->setEnabled(false);
    loginButton_->addTarget(owner(), ControlEvent::TouchUpInside, [this](platform::Control&) { clickLoginButton(); });
    addSubview(loginButton_);

    if (!verifying) {
        footDescribeLabel_ = makeLabel(kAgreementText, kAgreementFontSize, KYPalette::kSecondaryText);
        footLinkLabel_ = makeLabel(kAgreementLinkText, kAgreementFontSize, KYPalette::kBodyText);
        agreementWidth_ = UILabelKYAdditions::widthForLabelWithHeight(*footDescribeLabel_, kAgreementHeight);
        linkWidth_ = UILabelKYAdditions::widthForLabelWithHeight(*footLinkLabel_, kAgreementHeight);
        registerDelegateButton_ = std::make_shared<platform::Button>();
        registerDelegateButton_->addTarget(owner(), ControlEvent::TouchUpInside,
                                           [this](platform::Control&) { clickRegisterButton(); });
        addSubview(footDescribeLabel_);
        addSubview(footLinkLabel_);
        addSubview(registerDelegateButton_);
    }
}

double KYLoginView::loginButtonGap() const {
    // Signing in on a short phone: the screen's height, which the form's
    // own height follows rather than sets.
    const platform::Window* screen = window();
    // Having no window yet, as before the form is added, counts as tall, giving a gap of 40. A
    // 568-point window while signing in gives 20.
    const bool shortScreen = screen && screen->bounds().height() < kTallScreenHeight;
    return loginType_ == KYLoginViewType::Login && shortScreen ? kShortScreenLoginButtonGap : kLoginButtonGap;
}

double KYLoginView::viewHeight() const {
    // The same sum that layoutSubviews walks. Signing in on a 568-point window gives 35 + 15 + 35
    // + 15 + 13 + 20 + 40 = 173, plus 15 + 13 for the agreement line, for 201 points.
    double height = (titleLabel_ ? kTitleHeight + kTitleGap : 0) + kFieldHeight + kFieldGap + kFieldHeight + kHintGap
                    + kHintHeight + loginButtonGap() + kLoginButtonHeight;
    if (footDescribeLabel_) {
        height += kAgreementGap + kAgreementHeight;
    }
    return height;
}

void KYLoginView::layoutSubviews() {
    View::layoutSubviews();
    const double width = bounds().width();
    // The column is centred: on a 375-point width, x0 is 57.5. The 130-point code field, the
    // 20-point gap and the 110-point send button fill the same 260 points.
    const double x0 = (width - kColumnWidth) / 2;

    double top = 0;
    if (titleLabel_) {
        titleLabel_->setFrame(QRectF(x0, 0, kColumnWidth, kTitleHeight));
        top = titleLabel_->frame().bottom() + kTitleGap;
    }
    mobileField_->setFrame(QRectF(x0, top, kColumnWidth, kFieldHeight));
    authField_->setFrame(QRectF(x0, mobileField_->frame().bottom() + kFieldGap, kCodeFieldWidth, kFieldHeight));
    const QRectF code = authField_->frame();
    sendAuthButton_->setFrame(QRectF(code.right() + kSendButtonGap, code.top(), kSendButtonWidth, kSendButtonHeight));
    desLabel_->setFrame(QRectF(x0, code.bottom() + kHintGap, hintWidth_ + voiceWidth_, kHintHeight));
    voiceAuthButton_->setFrame(QRectF(hintWidth_, 0, voiceWidth_, kHintHeight));
    loginButton_->setFrame(
        QRectF(x0, desLabel_->frame().bottom() + loginButtonGap(), kColumnWidth, kLoginButtonHeight));

    if (footDescribeLabel_) {
        const double y = loginButton_->frame().bottom() + kAgreementGap;
        footDescribeLabel_->setFrame(
            QRectF((width - (agreementWidth_ + linkWidth_)) / 2, y, agreementWidth_ + linkWidth_, kAgreementHeight));
        // The describe label spans both texts. The link label and the untitled register button sit
        // over its last linkWidth_ points, so the tap area matches the link.
        const QRectF link(footDescribeLabel_->frame().right() - linkWidth_, y, linkWidth_, kAgreementHeight);
        footLinkLabel_->setFrame(link);
        registerDelegateButton_->setFrame(link);
    }
}

KYCountDown& KYLoginView::countDown() {
    // Made on first use. shared_from_this requires the form to be held by a shared_ptr, as
    // initWithLoginViewType ensures.
    if (!countDown_) {
        countDown_ = std::make_unique<KYCountDown>();
        auto self = std::static_pointer_cast<KYLoginView>(shared_from_this());
        countDown_->setDelegate(std::shared_ptr<KYCountDownDelegate>(self, static_cast<KYCountDownDelegate*>(this)));
    }
    return *countDown_;
}

QString KYLoginView::trimmedMobile() const {
    return NSStringKYAdditions::trim(mobileField_->text());
}

QString KYLoginView::trimmedCode() const {
    return NSStringKYAdditions::trim(authField_->text());
}

// Both checks trim first, so a number with surrounding blanks counts here, unlike in
// textFieldDidChanged.
bool KYLoginView::isMobile() const {
    return NSStringKYAdditions::isMobile(trimmedMobile());
}

bool KYLoginView::isAuth() const {
    return !trimmedCode().isEmpty();
}

void KYLoginView::resetValidationCodeButton() {
    sendAuthButton_->setTitle(kSendCodeTitle);
    // Re-enabled only if the current phone still qualifies; the hint's visibility is left as it
    // is.
    sendAuthButton_->setEnabled(isMobile());
    if (countDown_) {
        countDown_->stop();
    }
}

void KYLoginView::startCodeWait() {
    sendAuthButton_->setEnabled(false);
    // Hiding the hint removes the voice link too, so neither kind of code can be requested again
    // during the wait.
    desLabel_->setHidden(true);
    countDown().runWithTime(kCodeWaitSeconds);
}

void KYLoginView::clickSmsAuthButton() {
    // The wait starts before the delegate is asked, so the button locks even with no delegate.
    // Focus then moves to the code field.
    startCodeWait();
    if (auto delegate = delegate_.lock()) {
        delegate->KYLoginViewClickSmsAuthButton(*this, *sendAuthButton_, trimmedMobile());
    }
    authField_->becomeFirstResponder();
}

void KYLoginView::clickVoiceAuthButton() {
    startCodeWait();
    if (auto delegate = delegate_.lock()) {
        delegate->KYLoginViewClickVoiceAuthButton(*this, *voiceAuthButton_, trimmedMobile());
    }
}

void KYLoginView::clickLoginButton() {
    if (auto delegate = delegate_.lock()) {
        delegate->KYLoginViewClickLoginButton(*this, *loginButton_, trimmedMobile(), trimmedCode());
    }
}

void KYLoginView::clickRegisterButton() {
    if (auto delegate = delegate_.lock()) {
        delegate->KYLoginViewClickRegisterButton(*this, *registerDelegateButton_);
    }
}

void KYLoginView::textFieldDidChanged(platform::TextField& field) {
    if (&field == mobileField_.get()) {
        // The untrimmed text decides: a number with blanks around it does
        // not offer a code.
        const bool mobile = NSStringKYAdditions::isMobile(mobileField_->text());
        // While a countdown runs, a valid phone leaves the button and hint as they are; an invalid
        // phone still disables and hides them.
        const bool counting = countDown_ && countDown_->running();
        if (!mobile) {
            sendAuthButton_->setEnabled(false);
            desLabel_->setHidden(true);
        } else if (!counting) {
            sendAuthButton_->setEnabled(true);
            desLabel_->setHidden(false);
        }
    }
    // Checked after every edit of either field, on trimmed text.
    loginButton_->setEnabled(isMobile() && isAuth());
}

bool KYLoginView::textFieldShouldReturn(platform::TextField& field) {
    // Done on the code field closes the keyboard and is consumed; other fields get the default
    // return handling.
    if (&field == authField_.get()) {
        field.resignFirstResponder();
        return false;
    }
    return true;
}

void KYLoginView::KYCountDownTime(double time, bool stop) {
    // The wait has ended: the button is reset and the voice hint is shown again, whatever the
    // phone field holds.
    if (stop) {
        resetValidationCodeButton();
        desLabel_->setHidden(false);
        return;
    }
    // The remaining time is truncated to whole seconds, so 29.7 shows as 29s.
    sendAuthButton_->setTitle(QStringLiteral("%1s").arg(qint64(time)));
}
