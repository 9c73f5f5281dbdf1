/*
 * Draws the two privacy screens with the toolkit: a question card that asks once, and a page of
 * per-resource toggles. Both are presented over the screen in view, found by following the key
 * window's root through its chain of presented screens. The card waits, by retrying, until the
 * screen under it is settled, and it reports the tap only once, after it has dismissed itself. The
 * page reads and writes the kept answers through PrivacyAccess on every tap, and sets its toggle
 * titles from them.
 */
#include "platform/photos/PrivacyPrompt.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/navigation/ViewController.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

#include <cmath>

namespace platform {

namespace {

// Texts.
const QString kPhotoLibraryQuestion = QStringLiteral("“彩云梯”想访问您的照片");
const QString kCameraQuestion = QStringLiteral("“彩云梯”想访问您的相机");
const QString kRefuse = QStringLiteral("不允许");
const QString kAllow = QStringLiteral("好");
const QString kPageTitle = QStringLiteral("隐私");
const QString kPhotoLibraryRow = QStringLiteral("照片");
const QString kCameraRow = QStringLiteral("相机");
const QString kAllowed = QStringLiteral("已允许");
const QString kRefused = QStringLiteral("未允许");
const QString kDone = QStringLiteral("完成");

// Look.
constexpr double kMargin = 20;
constexpr double kRowHeight = 50;
constexpr double kTextSize = 16;
// The question: a card centred over the dimmed screen it asks over, as the
// app's own alerts show, its two answers side by side below a hairline.
constexpr double kDimAlpha = 0.5;
constexpr double kCardWidth = 260;
constexpr double kCardCornerRadius = 15;
constexpr double kQuestionInset = 15;
constexpr double kQuestionGap = 30; // above and below the question
constexpr double kAnswerHeight = 44;
constexpr double kAnswerTextSize = 15;
constexpr double kHairline = 0.5;
// How often a prompt waiting for its screen looks again.
constexpr double kWaitForScreenSeconds = 0.05;
const Color kBackground = Color::white();
const Color kText = Color::rgb(0x32 / 255.0, 0x33 / 255.0, 0x32 / 255.0);
const Color kAccent = Color::rgb(0x6A / 255.0, 0xDD / 255.0, 0xC0 / 255.0);
const Color kRefuseText = Color::rgb(0x81 / 255.0, 0x81 / 255.0, 0x81 / 255.0);
const Color kHairlineColor = Color::rgb(0xBD / 255.0, 0xBD / 255.0, 0xBD / 255.0);

// Walks from the key window's root screen down through each presented screen to the last one, the
// one in view. Null when there is no key window or the window has no root.
std::shared_ptr<ViewController> frontScreen() {
    Window* window = Window::keyWindow();
    std::shared_ptr<ViewController> front = window ? window->rootViewController() : nullptr;
    while (front) {
        auto presented = front->presentedViewController();
        if (!presented) {
            break;
        }
        front = presented;
    }
    return front;
}

// Zero lines allows any number of lines, so the question wraps within its width and sizeThatFits
// reports the wrapped height.
std::shared_ptr<Label> makeLabel(const QString& text) {
    auto label = View::create<Label>();
    label->setText(text);
    label->setFont(Font::system(kTextSize));
    label->setTextColor(kText);
    label->setNumberOfLines(0);
    return label;
}

// The buttons get the accent colour here; callers recolour them where needed, as the refuse answer
// does.
std::shared_ptr<Button> makeButton(const QString& title) {
    auto button = View::create<Button>(ButtonType::System);
    button->setTitle(title);
    button->setTitleColor(kAccent);
    return button;
}

// Asks once: a question and two answers on a card. Presented over the
// screen that asked, which stays in view behind the dim.
class PromptController final : public ViewController {
public:
    PromptController(PrivacyResource resource, std::function<void(bool)> answer)
        : resource_(resource), answer_(std::move(answer)) {
        setModalPresentationStyle(ModalPresentationStyle::Custom);
    }

    // Where the card and its parts go on a screen of `bounds`, for a
    // question `questionHeight` high.
    struct Layout {
        QRectF card;
        QRectF question;
        QRectF rule;
        QRectF refuse;
        QRectF divider;
        QRectF allow;
    };
    // The card's height is both gaps, the question, the hairline and the answer row. The card is
    // centred in `bounds`, and its parts use card coordinates. For a 20-high question on 375×667
    // bounds: the height is 124.5 and the card sits at (57.5, 271.25); the question is at (15, 30,
    // 230, 20); the rule is at y 80; the answers start at y 80.5, with refuse over x 0–130, the
    // divider 0.5 wide at x 129.75, and allow from x 130.
    static Layout layout(const QRectF& bounds, double questionHeight) {
        Layout l;
        const double height = 2 * kQuestionGap + questionHeight + kHairline + kAnswerHeight;
        l.card = QRectF(bounds.center().x() - kCardWidth / 2, bounds.center().y() - height / 2, kCardWidth, height);
        l.question = QRectF(kQuestionInset, kQuestionGap, kCardWidth - 2 * kQuestionInset, questionHeight);
        l.rule = QRectF(0, l.question.bottom() + kQuestionGap, kCardWidth, kHairline);
        const double answers = l.rule.bottom();
        l.refuse = QRectF(0, answers, kCardWidth / 2, kAnswerHeight);
        l.divider = QRectF(kCardWidth / 2 - kHairline / 2, answers, kHairline, kAnswerHeight);
        l.allow = QRectF(kCardWidth / 2, answers, kCardWidth / 2, kAnswerHeight);
        return l;
    }

    // Builds the card once and leaves its frames to viewDidLayoutSubviews, because the question's
    // height depends on the wrapped text.
    void viewDidLoad() override {
        ViewController::viewDidLoad();
        view()->setBackgroundColor(Color::black().withAlpha(kDimAlpha));
        card_ = View::create();
        card_->setBackgroundColor(kBackground);
        card_->setCornerRadius(kCardCornerRadius);
        card_->setClipsToBounds(true);
        view()->addSubview(card_);
        // Any resource other than Camera gets the photo library question.
        question_ = makeLabel(resource_ == PrivacyResource::Camera ? kCameraQuestion : kPhotoLibraryQuestion);
        question_->setTextAlignment(TextAlignment::Center);
        refuse_ = makeButton(kRefuse);
        refuse_->setTitleColor(kRefuseText);
        allow_ = makeButton(kAllow);
        for (const auto& button : {refuse_, allow_}) {
            button->titleLabel()->setFont(Font::system(kAnswerTextSize));
        }
        rule_ = View::create();
        divider_ = View::create();
        for (const auto& line : {rule_, divider_}) {
            line->setBackgroundColor(kHairlineColor);
        }
        for (const auto& subview :
             std::initializer_list<std::shared_ptr<View>>{question_, rule_, refuse_, divider_, allow_}) {
            card_->addSubview(subview);
        }
        // Both answers end in decide(). The captured `this` is the controller that holds both
        // buttons.
        refuse_->addTarget(weak_from_this(), ControlEvent::TouchUpInside, [this](Control&) { decide(false); });
        allow_->addTarget(weak_from_this(), ControlEvent::TouchUpInside, [this](Control&) { decide(true); });
    }

    void viewDidLayoutSubviews() override {
        ViewController::viewDidLayoutSubviews();
        const double questionWidth = kCardWidth - 2 * kQuestionInset;
        // Rounded up to whole points so that the question's frame is never shorter than its
        // wrapped text.
        const double questionHeight = std::ceil(question_->sizeThatFits(QSizeF(questionWidth, 0)).height());
        const Layout l = layout(view()->bounds(), questionHeight);
        card_->setFrame(l.card);
        question_->setFrame(l.question);
        rule_->setFrame(l.rule);
        refuse_->setFrame(l.refuse);
        divider_->setFrame(l.divider);
        allow_->setFrame(l.allow);
    }

private:
    // Runs the answer at most once: the first tap takes it out of answer_, so a later tap, even
    // one made during the dismissal, stops at the guard. The answer runs in the dismissal's
    // completion, without animation, so the screen that asked is in front again when it hears the
    // answer.
    void decide(bool allowed) {
        if (!answer_) {
            return; // answered already
        }
        auto answer = std::exchange(answer_, nullptr);
        dismissViewController(false, [answer, allowed] { answer(allowed); });
    }

    PrivacyResource resource_;
    std::function<void(bool)> answer_;
    std::shared_ptr<View> card_;
    std::shared_ptr<Label> question_;
    std::shared_ptr<View> rule_;
    std::shared_ptr<Button> refuse_;
    std::shared_ptr<View> divider_;
    std::shared_ptr<Button> allow_;
};

// Where the answers are changed: one row per resource, a tap turns it.
class PageController final : public ViewController {
public:
    void viewDidLoad() override {
        ViewController::viewDidLoad();
        setTitle(kPageTitle);
        view()->setBackgroundColor(kBackground);
        title_ = makeLabel(kPageTitle);
        done_ = makeButton(kDone);
        view()->addSubview(title_);
        view()->addSubview(done_);
        done_->addTarget(weak_from_this(), ControlEvent::TouchUpInside,
                         [this](Control&) { dismissViewController(false); });
        for (PrivacyResource resource : {PrivacyResource::PhotoLibrary, PrivacyResource::Camera}) {
            Row row{resource, makeLabel(resource == PrivacyResource::Camera ? kCameraRow : kPhotoLibraryRow),
                    makeButton(QString())};
            view()->addSubview(row.label);
            view()->addSubview(row.toggle);
            // A tap flips the kept answer. Authorized becomes Denied, and any other state,
            // NotDetermined or Restricted included, becomes Authorized; then every row's title is
            // read back.
            row.toggle->addTarget(weak_from_this(), ControlEvent::TouchUpInside, [this, resource](Control&) {
                const bool allowed = PrivacyAccess::status(resource) == AuthorizationStatus::Authorized;
                PrivacyAccess::setStatus(resource,
                                         allowed ? AuthorizationStatus::Denied : AuthorizationStatus::Authorized);
                refresh();
            });
            rows_.push_back(std::move(row));
        }
        refresh();
    }

    // Two columns, each half the width between the margins, with rows kRowHeight high: the title
    // row at y 50, the resource rows from y 100. On a 375-wide view the width is 335, so the
    // labels sit at x 20 and the buttons at x 187.5, each 167.5 wide.
    void viewDidLayoutSubviews() override {
        ViewController::viewDidLayoutSubviews();
        const double width = view()->bounds().width() - 2 * kMargin;
        title_->setFrame(QRectF(kMargin, kRowHeight, width / 2, kRowHeight));
        done_->setFrame(QRectF(kMargin + width / 2, kRowHeight, width / 2, kRowHeight));
        double y = 2 * kRowHeight;
        for (const Row& row : rows_) {
            row.label->setFrame(QRectF(kMargin, y, width / 2, kRowHeight));
            row.toggle->setFrame(QRectF(kMargin + width / 2, y, width / 2, kRowHeight));
            y += kRowHeight;
        }
    }

private:
    struct Row {
        PrivacyResource resource;
        std::shared_ptr<Label> label;
        std::shared_ptr<Button> toggle;
    };

    // The titles follow PrivacyAccess, not a flag kept by this page: only Authorized shows as
    // allowed, and every other state shows as refused.
    void refresh() {
        for (const Row& row : rows_) {
            row.toggle->setTitle(PrivacyAccess::status(row.resource) == AuthorizationStatus::Authorized ? kAllowed
                                                                                                        : kRefused);
        }
    }

    std::shared_ptr<Label> title_;
    std::shared_ptr<Button> done_;
    std::vector<Row> rows_;
};

} // namespace

namespace {

// Whether a screen can be presented over the front screen now: one on its
// way in or out, or not yet in its window, refuses a presentation.
bool canPresentOver(ViewController& front) {
    // A screen that is not loaded or not in a window, or that is being presented or dismissed, is
    // passed over for now, and presentPrompt tries again later.
    return front.isViewLoaded() && front.view()->window() && !front.isBeingPresented() && !front.isBeingDismissed();
}

// The prompt over the front screen as soon as it can take it. A screen
// asks as it loads, while it is still on its way in; the system's prompt
// shows whatever the screens are doing, so this one waits for them.
void presentPrompt(std::shared_ptr<PromptController> prompt) {
    // Looked up again on every try, because the front screen may change between tries. If the
    // window is gone, the prompt is dropped and its answer never runs.
    const auto front = frontScreen();
    if (!front) {
        return; // the window went: nobody to ask
    }
    if (!canPresentOver(*front)) {
        // Tries again after kWaitForScreenSeconds (0.05 s). Until then the prompt is held only by
        // this capture.
        Scheduler::main().after(kWaitForScreenSeconds, noOwner,
                                [prompt = std::move(prompt)]() mutable { presentPrompt(std::move(prompt)); });
        return;
    }
    // Without animation, just as decide() dismisses it.
    front->presentViewController(prompt, false);
}

} // namespace

// True as soon as there is a front screen, even when the prompt must still wait for it; the answer
// then comes from the prompt's tap.
bool PrivacyPrompt::show(PrivacyResource resource, std::function<void(bool)> answer) {
    if (!frontScreen()) {
        return false;
    }
    presentPrompt(std::make_shared<PromptController>(resource, std::move(answer)));
    return true;
}

bool PrivacyPrompt::canShowPage() {
    return frontScreen() != nullptr;
}

bool PrivacyPrompt::showPage() {
    auto front = frontScreen();
    if (!front) {
        return false;
    }
    // Presented at once, with animation, without the readiness check that the prompt makes.
    front->presentViewController(std::make_shared<PageController>(), true);
    return true;
}

} // namespace platform
