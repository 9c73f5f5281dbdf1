/*
 * Exercises KYAlertController and its transition object through a shared UiDriver that owns a
 * window, a clock and simulated touches. Each test builds an alert with a few helpers, presents it
 * over a fixed root controller, lets the transition run by advancing time, then checks frames,
 * colours, visibility and handler calls. Layout expectations are absolute point values that follow
 * from a 260-point card, so a change to the alert's metrics surfaces here as concrete numbers.
 * Tests that present more than one alert dismiss the first before presenting the next, because the
 * root can show only one presented controller at a time.
 */
#include "controls/KYAlertController.h"

#include "controls/KYAlertControllerAnimationController.h"

#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/scroll/ScrollView.h"
#include "platform/toolkit/navigation/ViewController.h"
#include "platform/toolkit/navigation/ViewControllerTransitioning.h"
#include "platform/toolkit/core/Window.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <memory>
#include <vector>

namespace ky_alert_controller_test {

using namespace platform;
using testing_support::UiDriver;
using UIColorKYAdditions::colorWithHex;

namespace {

// Frames built from sums of doubles are compared within this tolerance; values set directly, such
// as widths, are compared exactly.
constexpr double kEpsilon = 1e-6;
// The transition's delay and spring, and a frame to spare.
constexpr double kTransition = 0.4 + 0.02;

// The three colours the alert's buttons, hairlines and footer border are expected to use, built
// the same way the alert builds them so equality checks match exactly.
const Color kAccent = colorWithHex(0x6ADDC0);
const Color kGrey = colorWithHex(0x818181);
const Color kHairline = colorWithHex(0xBDBDBD);

// Repeats one fixed sentence `sentences` times; zero gives an empty string. A single sentence fits
// on the card, while a hundred are long enough to force the body to scroll.
QString message(int sentences) {
    QString text;
    for (int i = 0; i < sentences; ++i) {
        text += QStringLiteral("宝宝今天完成了所有的任务，真棒！");
    }
    return text;
}

// A solid-colour image of the requested size, used as an icon whose frame size the tests then
// assert on.
Image picture(const QSizeF& size) {
    return Image::withColor(Color::rgb(1, 0.5, 0), size);
}

// The default text is evaluated on every call, so each alert gets its own one-sentence message
// unless a caller supplies another.
std::shared_ptr<KYAlertController> alertWith(const QString& title, KYAlertControllerStyle style,
                                             const QString& text = message(1)) {
    auto alert = KYAlertController::alertControllerWithTitle(title, style);
    alert->setMessage(text);
    return alert;
}

// Keeps the footer's subview order and skips any subview that is not a Button, so indices match
// the order in which actions were added.
std::vector<std::shared_ptr<Button>> footerButtons(KYAlertController& alert) {
    std::vector<std::shared_ptr<Button>> buttons;
    for (const auto& view : alert.footerView()->subviews()) {
        if (auto button = std::dynamic_pointer_cast<Button>(view)) {
            buttons.push_back(button);
        }
    }
    return buttons;
}

// The hairline a text button carries on its left edge, if any.
std::shared_ptr<View> dividerOf(const Button& button) {
    for (const auto& view : button.subviews()) {
        // Matches the first subview exactly 0.5 points wide; the exact comparison holds because
        // 0.5 is representable in a double.
        if (view->frame().width() == 0.5) {
            return view;
        }
    }
    return nullptr;
}

// A presentation of `screen` into `container` that records how it ended.
class RecordingTransitionContext : public TransitionContext {
public:
    // Both the from and to controller are the same screen, so an animator that reads either one
    // gets the alert under test.
    RecordingTransitionContext(std::shared_ptr<View> container, std::shared_ptr<ViewController> screen)
        : container_(std::move(container)), screen_(std::move(screen)) {}
    std::shared_ptr<View> containerView() const override { return container_; }
    std::shared_ptr<ViewController> fromViewController() const override { return screen_; }
    std::shared_ptr<ViewController> toViewController() const override { return screen_; }
    bool isAnimated() const override { return true; }
    // Each call is appended rather than stored as a flag, so a test can tell completing once from
    // completing twice.
    void completeTransition(bool didComplete) override { completions.push_back(didComplete); }

    std::vector<bool> completions;

private:
    std::shared_ptr<View> container_;
    std::shared_ptr<ViewController> screen_;
};

class KYAlertControllerTest : public ::testing::Test {
protected:
    // Installing the root makes it part of the driver's window, which presentation needs before
    // any alert can be shown over it.
    KYAlertControllerTest() { driver.window().setRootViewController(root); }

    // A fatal assertion inside this helper ends only the helper, so the calling test carries on
    // after a failed dismissal.
    void dismiss(const std::shared_ptr<KYAlertController>& alert) {
        alert->dismissController();
        driver.advance(kTransition);
        ASSERT_EQ(root->presentedViewController(), nullptr);
    }
    double screenHeight() const { return driver.window().bounds().height(); }

    UiDriver driver;
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
};

} // namespace

// Checks that the card height always equals the visible body plus a fixed chrome. The chrome is 98
// points without a title and 129 points with one, and the body top moves from 30 to 61 by the same
// 31 points.
TEST_F(KYAlertControllerTest, CardFitsAShortMessageAndScrollsALongOneWithinTheScreen) {
    struct Case {
        QString title;
        int sentences;
        double chrome; // the card less its body
        double bodyTop;
    };
    const Case cases[] = {
        {QString(), 1, 98, 30},
        {QStringLiteral("提示"), 1, 129, 61},
        {QString(), 100, 98, 30},
        {QStringLiteral("提示"), 100, 129, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString() + " " + std::to_string(c.sentences));
        auto alert = alertWith(c.title, KYAlertControllerStyle::Alert, message(c.sentences));
        driver.presentOver(*root, alert, kTransition);
        const QRectF card = driver.frameOf(*alert->alertView());
        const QRectF body = alert->bodyView()->frame();
        const bool scrolls = c.sentences > 1;
        // A long message is capped so the card stands 60 points shorter than the screen. Without a
        // title that gives a body of h - 60 - 98 = h - 158, matching the limit in the next test.
        const double visible = scrolls ? screenHeight() - 60 - c.chrome : alert->contentHeight();
        EXPECT_NEAR(card.height(), visible + c.chrome, kEpsilon);
        if (scrolls) {
            EXPECT_NEAR(card.height(), screenHeight() - 60, kEpsilon);
            EXPECT_GT(alert->bodyView()->contentSize().height(), body.height());
        }
        EXPECT_EQ(card.width(), 260);
        EXPECT_NEAR(card.center().x(), driver.window().bounds().center().x(), kEpsilon);
        EXPECT_NEAR(card.center().y(), driver.window().bounds().center().y(), kEpsilon);
        EXPECT_NEAR(body.top(), c.bodyTop, kEpsilon);
        EXPECT_NEAR(body.height(), visible, kEpsilon);
        EXPECT_EQ(body.left(), 15);
        EXPECT_EQ(body.width(), 230);
        // The scrolling body's content stays 230 wide and as tall as the whole content, even when
        // its frame is shorter.
        EXPECT_EQ(alert->bodyView()->contentSize(), QSizeF(230, alert->contentHeight()));
        EXPECT_EQ(alert->headerLabel()->isHidden(), c.title.isEmpty());
        dismiss(alert);
    }
}

// The first call uses a content height of 10000, which exceeds every case, so it returns the cap
// itself. The second call shows that content one point below the cap comes back unchanged.
TEST_F(KYAlertControllerTest, VisibleBodyLimitFollowsStyleTitleAndIcon) {
    const double h = screenHeight();
    struct Case {
        KYAlertControllerStyle style;
        bool title;
        bool icon;
        double limit;
    };
    const Case cases[] = {
        {KYAlertControllerStyle::Alert, false, false, h - 158},
        {KYAlertControllerStyle::Alert, true, false, h - 189},
        {KYAlertControllerStyle::Alert, false, true, h - 282},
        {KYAlertControllerStyle::Alert, true, true, h - 313},
        {KYAlertControllerStyle::Icon, false, false, h - 158},
        {KYAlertControllerStyle::Icon, true, false, h - 189},
        {KYAlertControllerStyle::Icon, false, true, h - 295},
        {KYAlertControllerStyle::Icon, true, true, h - 321},
        {KYAlertControllerStyle::Closeable, false, false, h - 178},
        {KYAlertControllerStyle::Closeable, true, true, h - 178},
    };
    for (const Case& c : cases) {
        auto alert = KYAlertController::alertControllerWithTitle(c.title ? QStringLiteral("提示") : QString(), c.style);
        if (c.icon) {
            alert->setIcon(picture(QSizeF(60, 62)));
        }
        EXPECT_EQ(alert->contentMaxHeight(10000, h), c.limit)
            << "style " << int(c.style) << " title " << c.title << " icon " << c.icon;
        EXPECT_EQ(alert->contentMaxHeight(c.limit - 1, h), c.limit - 1) << "content below the limit shows whole";
    }
}

// 260 split three ways is not whole, so each button is 86 points wide at x = 0, 86 and 172,
// leaving the last two points of the card uncovered.
TEST_F(KYAlertControllerTest, ThreeActionsMakeThreeWholePointButtonsDividedByHairlines) {
    auto alert = alertWith(QStringLiteral("提示"), KYAlertControllerStyle::Alert);
    const KYAlertActionStyle styles[] = {KYAlertActionStyle::Cancel, KYAlertActionStyle::Default,
                                         KYAlertActionStyle::Default};
    for (const KYAlertActionStyle style : styles) {
        alert->addAction(KYAlertAction::actionWithTitle(QStringLiteral("选项"), style));
    }
    driver.presentOver(*root, alert, kTransition);

    const QRectF card = alert->alertView()->bounds();
    // The 38-point footer sits flush with the card's bottom, and its border colour is the hairline
    // grey.
    EXPECT_NEAR(alert->footerView()->frame().top(), card.height() - 38, kEpsilon) << "the footer's top line shows";
    EXPECT_EQ(alert->footerView()->borderColor(), kHairline);
    const auto buttons = footerButtons(*alert);
    ASSERT_EQ(buttons.size(), 3u);
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->frame(), QRectF(86.0 * double(i), 0, 86, 38)) << i;
        EXPECT_EQ(buttons[i]->currentTitle(), QStringLiteral("选项"));
        // The Cancel action is grey and Default actions use the accent colour, whatever their
        // position.
        EXPECT_EQ(buttons[i]->currentTitleColor(), i == 0 ? kGrey : kAccent) << i;
        const auto divider = dividerOf(*buttons[i]);
        ASSERT_TRUE(divider) << i;
        EXPECT_EQ(divider->frame(), QRectF(0, 0, 0.5, 38));
        EXPECT_EQ(divider->backgroundColor(), kHairline);
    }
}

// With no actions added, one full-width grey button is shown, yet the actions list stays empty;
// tapping that button still dismisses the alert.
TEST_F(KYAlertControllerTest, AlertWithoutActionsOffersOneButtonThatOnlyCloses) {
    auto alert = alertWith(QString(), KYAlertControllerStyle::Alert);
    driver.presentOver(*root, alert, kTransition);
    const auto buttons = footerButtons(*alert);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->currentTitle(), QStringLiteral("确定"));
    EXPECT_EQ(buttons[0]->currentTitleColor(), kGrey);
    EXPECT_EQ(buttons[0]->frame(), QRectF(0, 0, 260, 38));
    EXPECT_EQ(dividerOf(*buttons[0]), nullptr);
    EXPECT_TRUE(alert->actions().empty());

    driver.tap(*buttons[0]);
    driver.advance(kTransition);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// Timeline: at 0.09 s the alert is still fully transparent; by 0.29 s it has begun fading in, but
// the completion has not run; at kTransition (0.42 s) it is opaque and the completion has fired.
TEST_F(KYAlertControllerTest, AlertFadesInAfterAShortDelay) {
    auto alert = alertWith(QString(), KYAlertControllerStyle::Alert);
    bool presented = false;
    root->presentViewController(alert, true, [&] { presented = true; });
    driver.advance(0.09);
    EXPECT_EQ(alert->view()->appearance().alpha, 0) << "still waiting";
    driver.advance(0.2);
    EXPECT_GT(alert->view()->appearance().alpha, 0);
    EXPECT_FALSE(presented);
    driver.advance(kTransition - 0.29);
    EXPECT_TRUE(presented);
    EXPECT_EQ(alert->view()->appearance().alpha, 1);
}

// Buttons are in insertion order, so index 0 is the Cancel action and index 1 is the confirm
// action.
TEST_F(KYAlertControllerTest, HandlerRunsOnceAfterTheDismissalHasCompleted) {
    auto alert = alertWith(QStringLiteral("提示"), KYAlertControllerStyle::Alert);
    std::vector<std::string> calls;
    bool goneWhenCalled = false;
    const auto confirm =
        KYAlertAction::actionWithTitle(QStringLiteral("确定"), KYAlertActionStyle::Default, [&](KYAlertAction& action) {
            calls.push_back(action.title().toStdString());
            goneWhenCalled = !root->presentedViewController();
        });
    alert->addAction(KYAlertAction::actionWithTitle(QStringLiteral("取消"), KYAlertActionStyle::Cancel,
                                                    [&](KYAlertAction&) { calls.push_back("cancel"); }));
    alert->addAction(confirm);
    driver.presentOver(*root, alert, kTransition);
    const auto buttons = footerButtons(*alert);
    ASSERT_EQ(buttons.size(), 2u);

    // Two fingers, one on each button: both lift inside their buttons.
    driver.touchDown(driver.centerOf(*buttons[1]), 0);
    // Finger 0 presses confirm and finger 1 presses cancel; both are held for a full tap before
    // lifting.
    driver.touchDown(driver.centerOf(*buttons[0]), 1);
    driver.advance(UiDriver::kTapHoldTime);
    // The first lift closes the alert, and closedAt marks that moment. The cancel lift and the
    // double tap that follow while the alert is leaving must not run any handler.
    driver.touchUp(0);
    const double closedAt = driver.now();
    driver.touchUp(1);
    driver.doubleTapAt(driver.centerOf(*buttons[1]));
    // At 0.38 s after closing, the transition is still running, so no handler has run yet.
    driver.advance(closedAt + 0.38 - driver.now());
    EXPECT_TRUE(calls.empty()) << "not while the alert is still leaving";
    EXPECT_EQ(root->presentedViewController(), alert);

    // The extra 0.04 s reaches 0.42 s, which is kTransition, so the confirm handler runs exactly
    // once and sees no presented controller.
    driver.advance(0.04);
    EXPECT_EQ(calls, (std::vector<std::string>{"确定"}));
    EXPECT_TRUE(goneWhenCalled);

    std::weak_ptr<KYAlertController> weak = alert;
    alert.reset();
    // Advancing by zero lets any pending work settle before the weak reference is checked.
    driver.advance(0);
    EXPECT_TRUE(weak.expired()) << "nothing keeps a dismissed alert";
}

// Tapping a disabled action neither dismisses the alert nor calls the handler.
TEST_F(KYAlertControllerTest, DisabledActionSwallowsTheTap) {
    auto alert = alertWith(QStringLiteral("提示"), KYAlertControllerStyle::Alert);
    int calls = 0;
    const auto action = KYAlertAction::actionWithTitle(QStringLiteral("确定"), KYAlertActionStyle::Default,
                                                       [&](KYAlertAction&) { ++calls; });
    action->setEnabled(false);
    alert->addAction(action);
    driver.presentOver(*root, alert, kTransition);

    driver.tap(*footerButtons(*alert).front());
    driver.advance(kTransition);
    EXPECT_EQ(root->presentedViewController(), alert);
    EXPECT_EQ(calls, 0);

    // The button list is read again after re-enabling: enabling the same action takes effect on
    // the alert already shown, with no second presentation.
    action->setEnabled(true);
    driver.tap(*footerButtons(*alert).front());
    driver.advance(kTransition);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(calls, 1);
}

// In the Alert style a 60x62 icon sits centred on the card with its bottom on the card's top edge.
// The close button stays hidden.
TEST_F(KYAlertControllerTest, IconStandsOnTheCardOrSitsInItWithPillButtons) {
    auto small = alertWith(QString(), KYAlertControllerStyle::Alert);
    small->setIcon(picture(QSizeF(60, 62)));
    driver.presentOver(*root, small, kTransition);
    const QRectF smallCard = driver.frameOf(*small->alertView());
    const QRectF smallIcon = driver.frameOf(*small->iconView());
    EXPECT_FALSE(small->iconView()->isHidden());
    EXPECT_EQ(smallIcon.size(), QSizeF(60, 62));
    EXPECT_NEAR(smallIcon.center().x(), smallCard.center().x(), kEpsilon);
    EXPECT_NEAR(smallIcon.bottom(), smallCard.top(), kEpsilon);
    EXPECT_TRUE(small->closeButton()->isHidden());
    dismiss(small);

    auto large = alertWith(QStringLiteral("提示"), KYAlertControllerStyle::Icon);
    large->setIcon(picture(QSizeF(120, 120)));
    large->addAction(KYAlertAction::actionWithTitle(QStringLiteral("好"), KYAlertActionStyle::Default));
    large->addAction(KYAlertAction::actionWithTitle(QStringLiteral("不"), KYAlertActionStyle::Cancel));
    driver.presentOver(*root, large, kTransition);
    const QRectF card = driver.frameOf(*large->alertView());
    const QRectF icon = driver.frameOf(*large->iconView());
    // In the Icon style, 261 points of chrome surround the content. The 120-point icon ends 145
    // points below the card top, so the header starts 15 points lower at 160.
    EXPECT_NEAR(card.height(), large->contentHeight() + 261, kEpsilon);
    EXPECT_EQ(icon.size(), QSizeF(120, 120));
    EXPECT_NEAR(icon.center().x(), card.center().x(), kEpsilon);
    EXPECT_NEAR(icon.bottom(), card.top() + 145, kEpsilon);
    EXPECT_NEAR(large->headerLabel()->frame().top(), 160, kEpsilon);
    EXPECT_NEAR(large->footerView()->frame().top(), card.height() - 60, kEpsilon);
    const auto pills = footerButtons(*large);
    ASSERT_EQ(pills.size(), 2u);
    // The two pills account for the whole width: 10 + 110 + 20 + 110 + 10 = 260. Each is 30 tall,
    // centred in the 60-point footer.
    EXPECT_EQ(pills[0]->frame(), QRectF(10, 15, 110, 30));
    EXPECT_EQ(pills[1]->frame(), QRectF(140, 15, 110, 30));
    EXPECT_EQ(pills[0]->cornerRadius(), 15);
    // The first action, Default, is filled with the accent colour; the second, Cancel, is white
    // with an accent-coloured title. Pills carry no hairline divider.
    EXPECT_EQ(pills[0]->backgroundColor(), kAccent);
    EXPECT_EQ(pills[0]->currentTitleColor(), Color::white());
    EXPECT_EQ(pills[1]->backgroundColor(), Color::white());
    EXPECT_EQ(pills[1]->currentTitleColor(), kAccent);
    EXPECT_EQ(dividerOf(*pills[1]), nullptr);
}

TEST_F(KYAlertControllerTest, CloseableCardDropsInAndClosesOnlyByItsButton) {
    auto alert = alertWith(QString(), KYAlertControllerStyle::Closeable);
    int calls = 0;
    alert->addAction(KYAlertAction::actionWithTitle(QStringLiteral("确定"), KYAlertActionStyle::Default,
                                                    [&](KYAlertAction&) { ++calls; }));
    // Forcing layout before presentation shows the card's resting place above the screen, with its
    // bottom at y = 0. Its height is the content plus 93 points.
    alert->view()->layoutIfNeeded();
    const QRectF waiting = alert->alertView()->frame();
    EXPECT_NEAR(waiting.bottom(), 0, kEpsilon) << "above the screen until presented";
    EXPECT_NEAR(waiting.height(), alert->contentHeight() + 93, kEpsilon);

    driver.presentOver(*root, alert, kTransition);
    const QRectF card = driver.frameOf(*alert->alertView());
    EXPECT_NEAR(card.center().y(), driver.window().bounds().center().y(), kEpsilon);
    EXPECT_FALSE(alert->headerLabel()->isHidden()) << "the coloured band shows without a title";
    EXPECT_EQ(alert->headerLabel()->frame(), QRectF(0, 0, 260, 33));
    EXPECT_EQ(alert->headerLabel()->backgroundColor(), colorWithHex(0xF0F0F0));
    EXPECT_TRUE(alert->footerView()->isHidden());
    EXPECT_TRUE(footerButtons(*alert).empty()) << "actions are ignored";
    EXPECT_TRUE(alert->iconView()->isHidden());
    // The 25-point close button sticks out past the card, 7 points above its top and 3 points
    // beyond its right edge.
    const QRectF close = driver.frameOf(*alert->closeButton());
    EXPECT_FALSE(alert->closeButton()->isHidden());
    EXPECT_FALSE(alert->closeButton()->currentImage().isNull());
    EXPECT_EQ(close.size(), QSizeF(25, 25));
    EXPECT_NEAR(close.top(), card.top() - 7, kEpsilon);
    EXPECT_NEAR(close.right(), card.right() + 3, kEpsilon);

    // Closing moves the card back above the screen, and the added action's handler never runs.
    driver.tap(*alert->closeButton());
    driver.advance(kTransition);
    EXPECT_LT(alert->alertView()->frame().bottom(), 0) << "gone back up";
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(calls, 0);
}

// The default is centred. setMessage may replace contentView, so the label is fetched again to
// check that the alignment carries over.
TEST_F(KYAlertControllerTest, TextAlignmentRealignsTheMessage) {
    auto alert = alertWith(QString(), KYAlertControllerStyle::Alert);
    const auto label = std::dynamic_pointer_cast<Label>(alert->contentView());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->textAlignment(), TextAlignment::Center);
    alert->setTextAlignment(TextAlignment::Left);
    EXPECT_EQ(label->textAlignment(), TextAlignment::Left);
    alert->setMessage(message(2));
    EXPECT_EQ(std::dynamic_pointer_cast<Label>(alert->contentView())->textAlignment(), TextAlignment::Left)
        << "a new message keeps the alignment";
}

TEST_F(KYAlertControllerTest, RendersAWhiteCardOverTheDimmedScreen) {
    // The root's colour (0.2, 0.6, 1) makes the dimming measurable: a half-strength dark overlay
    // gives green 0.3 and blue 0.5 at a corner outside the card.
    root->view()->setBackgroundColor(Color::rgb(0.2, 0.6, 1));
    auto alert = alertWith(QStringLiteral("温馨提示"), KYAlertControllerStyle::Alert,
                           QStringLiteral("确定要删除这条记录吗？删除后将无法恢复。"));
    alert->addAction(KYAlertAction::actionWithTitle(QStringLiteral("取消"), KYAlertActionStyle::Cancel));
    alert->addAction(KYAlertAction::actionWithTitle(QStringLiteral("删除"), KYAlertActionStyle::Default));
    driver.presentOver(*root, alert, kTransition);
    driver.snapshotPng(QStringLiteral("KYAlertController.png"));

    const QImage image = driver.window().renderImage();
    const double scale = driver.window().scale();
    // Points are multiplied by the window scale to find the device pixel, so the checks hold at
    // any scale.
    auto pixel = [&](const QPointF& point) { return image.pixelColor((point * scale).toPoint()); };
    const QColor corner = pixel(QPointF(5, 5));
    EXPECT_NEAR(corner.blueF(), 0.5, 0.02) << "the screen shows dimmed by half";
    EXPECT_NEAR(corner.greenF(), 0.3, 0.02);
    const QRectF card = driver.frameOf(*alert->alertView());
    EXPECT_EQ(pixel(QPointF(card.left() + 8, card.center().y())), QColor(Qt::white));
    // A pixel one point inside the card's corner shows the dimmed backdrop, which is only possible
    // if the corner is rounded.
    EXPECT_EQ(pixel(QPointF(card.left() + 1, card.top() + 1)), corner) << "rounded corners";
}

TEST_F(KYAlertControllerTest, ATransitionOfNoKnownStyleCompletesAtOnceAndMovesNothing) {
    // Left open, it would block every later presentation in the window.
    for (const auto style : {KYAlertControllerStyle::Alert, KYAlertControllerStyle::Closeable}) {
        SCOPED_TRACE(int(style));
        auto alert = alertWith(QString(), style);
        const auto container = View::create();
        const auto context = std::make_shared<RecordingTransitionContext>(container, alert);
        // With these constructor arguments, the transition must finish synchronously, call
        // completeTransition once with true and leave the container empty. Advancing past the
        // normal duration confirms that no delayed second completion arrives.
        KYAlertControllerAnimationController transition(2, style);
        transition.animateTransition(context);
        EXPECT_EQ(context->completions, (std::vector<bool>{true}));
        EXPECT_TRUE(container->subviews().empty());
        driver.advance(kTransition);
        EXPECT_EQ(context->completions.size(), 1u);
    }
}

} // namespace ky_alert_controller_test
