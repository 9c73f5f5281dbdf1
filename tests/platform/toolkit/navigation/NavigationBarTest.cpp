/*
 * Tests the navigation bar as shown by a navigation controller on a test window: the back button's
 * title and place, where the title and the bar items go, how item edits and taps reach the bar,
 * the bar's colours and images read back from rendered pixels, and the title cross-fade during an
 * animated push. The fixture puts a controller on screen over a titled root and keeps its bar. Its
 * push helper adds a screen without animation and lays the window out, so frames and bar views can
 * be read at once.
 */
#include "platform/toolkit/navigation/NavigationBar.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/core/Window.h"
#include "tests/platform/toolkit/TestImages.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <optional>

namespace navigation_bar_test {

using namespace platform;
using test_images::near;
using test_images::pixelAt;
using testing_support::UiDriver;

namespace {

// Window width in points assumed by the centring and edge checks.
constexpr double kWidth = 375;

std::shared_ptr<ViewController> screen(const QString& title) {
    auto controller = std::make_shared<ViewController>();
    controller->setTitle(title);
    return controller;
}

// A navigation controller on screen with a root and one screen pushed.
class NavigationBarTest : public ::testing::Test {
protected:
    NavigationBarTest() {
        // The root's title is what the back button shows once a screen is pushed over it.
        root = screen(QStringLiteral("首页"));
        nav = std::make_shared<NavigationController>(root);
        driver.window().setRootViewController(nav);
        bar = nav->navigationBar();
    }

    std::shared_ptr<ViewController> push(const QString& title) {
        auto top = screen(title);
        nav->push(top, false);
        // Laid out at once so the bar's views and frames are current when the caller reads them.
        driver.window().layoutIfNeededNow();
        return top;
    }

    // Finds the Label in the window showing exactly this text; null when there is none.
    std::shared_ptr<Label> label(const QString& text) const { return driver.findByText<Label>(text); }

    UiDriver driver;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<NavigationBar> bar;
};

} // namespace

TEST_F(NavigationBarTest, TheBackButtonIsNamedByTheScreenBelow) {
    struct Case {
        const char* name;
        QString belowTitle;
        std::optional<QString> backItemTitle;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"its title", QStringLiteral("首页"), std::nullopt, QStringLiteral("首页")},
        {"its back item", QStringLiteral("首页"), QStringLiteral("上一页"), QStringLiteral("上一页")},
        {"a bare indicator", QStringLiteral("首页"), QString(), QString()},
        {"no title", QString(), std::nullopt, NavigationBar::defaultBackTitle()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root->setTitle(c.belowTitle);
        // nullopt clears the back item, while an empty string still sets one with an empty title.
        root->navigationItem().setBackBarButtonItem(c.backItemTitle ? BarButtonItem::withTitle(*c.backItemTitle)
                                                                    : nullptr);
        push(QStringLiteral("详情"));
        auto back = bar->backButton();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->currentTitle(), c.expected);
        EXPECT_FALSE(back->currentImage().isNull()) << "the back indicator";
        EXPECT_EQ(driver.frameOf(*back).left(), 0);
        EXPECT_EQ(driver.frameOf(*back).top(), NavigationBar::kStatusBarHeight);
        // Back to the root so the next case pushes again with its own settings.
        nav->popToRoot(false);
    }
    EXPECT_EQ(bar->backButton(), nullptr) << "none at the root";
}

TEST_F(NavigationBarTest, ShowsTheTopTitleCentredAndTheItemsAtTheEdges) {
    auto top = push(QStringLiteral("详情"));
    auto share = BarButtonItem::withTitle(QStringLiteral("分享"));
    auto save = BarButtonItem::withTitle(QStringLiteral("保存"));
    // Items are listed rightmost first, so save ends at the right edge and share sits to its left.
    top->navigationItem().setRightBarButtonItems({save, share});
    driver.window().layoutIfNeededNow();

    auto title = label(QStringLiteral("详情"));
    ASSERT_TRUE(title);
    EXPECT_EQ(bar->titleView(), title);
    EXPECT_DOUBLE_EQ(driver.frameOf(*title).center().x(), kWidth / 2);
    EXPECT_DOUBLE_EQ(driver.frameOf(*title).center().y(),
                     NavigationBar::kStatusBarHeight + NavigationBar::kContentHeight / 2);
    EXPECT_EQ(title->font(), NavigationBar::defaultTitleFont());
    // The root's title label now belongs to the back button, so the label search finds it there.
    EXPECT_EQ(label(QStringLiteral("首页")), bar->backButton()->titleLabel()) << "the old title is gone";

    const auto right = bar->rightItemViews();
    ASSERT_EQ(right.size(), 2u);
    const QRectF saveFrame = driver.frameOf(*right[0]), shareFrame = driver.frameOf(*right[1]);
    EXPECT_DOUBLE_EQ(saveFrame.right(), kWidth - NavigationBar::kEdgeMargin) << "the first item is rightmost";
    // Neighbouring items touch, with no gap between them.
    EXPECT_DOUBLE_EQ(shareFrame.right(), saveFrame.left());
    EXPECT_EQ(label(QStringLiteral("保存"))->superview(), right[0]);

    // A long title keeps clear of the items rather than of the centre.
    top->setTitle(QStringLiteral("一个很长很长很长很长的标题文字"));
    driver.window().layoutIfNeededNow();
    const QRectF longTitle = driver.frameOf(*bar->titleView());
    EXPECT_GE(longTitle.left(), driver.frameOf(*bar->backButton()).right());
    EXPECT_LE(longTitle.right(), shareFrame.left());
}

TEST_F(NavigationBarTest, PlacesTheTitleClearOfTheItems) {
    struct Case {
        double leftEnd, rightStart, titleWidth;
        double x, width;
    };
    // placeTitle returns x and width: centred is x = (375 - 100) / 2 = 137.5; a title starting
    // before leftEnd moves to it (150); one running past rightStart ends there (200 - 100 = 100);
    // one wider than the gap is cut to rightStart - leftEnd (200 - 60 = 140); a negative gap gives
    // width 0 at leftEnd.
    const Case cases[] = {
        {60, 315, 100, 137.5, 100}, // fits centred
        {150, 315, 100, 150, 100},  // pushed right by a wide left side
        {60, 200, 100, 100, 100},   // pushed left by a wide right side
        {60, 200, 300, 60, 140},    // cut to the space between
        {200, 150, 50, 200, 0},     // no space at all
    };
    for (const Case& c : cases) {
        // A static function, so placement is checked without any views.
        const auto [x, width] = NavigationBar::placeTitle(kWidth, c.leftEnd, c.rightStart, c.titleWidth);
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_DOUBLE_EQ(width, c.width);
    }
}

TEST_F(NavigationBarTest, ItemChangesRebuildTheBarAndTapsRunTheActions) {
    auto top = push(QStringLiteral("详情"));
    int taps = 0;
    auto done = BarButtonItem::withTitle(QStringLiteral("完成"), [&](BarButtonItem&) { ++taps; });
    top->navigationItem().setRightBarButtonItem(done);
    driver.window().layoutIfNeededNow();
    // A titled item is shown as a Button; the cast yields null otherwise.
    auto button = std::dynamic_pointer_cast<Button>(bar->rightItemViews().at(0));
    ASSERT_TRUE(button);
    driver.tap(*button);
    EXPECT_EQ(taps, 1);

    // Edits to the item reach the same button object after layout rather than replacing it.
    done->setEnabled(false);
    done->setTitle(QStringLiteral("提交"));
    driver.window().layoutIfNeededNow();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->currentTitle(), QStringLiteral("提交"));
    driver.tap(*button);
    // The tap on the disabled button leaves the count at 1.
    EXPECT_EQ(taps, 1) << "a disabled item does nothing";

    auto cancel = BarButtonItem::withTitle(QStringLiteral("取消"));
    top->navigationItem().setLeftBarButtonItem(cancel);
    // Checked before any layout pass: setting a left item removes the back button at once.
    EXPECT_EQ(bar->backButton(), nullptr) << "left items replace the back button";
    top->navigationItem().setLeftItemsSupplementBackButton(true);
    driver.window().layoutIfNeededNow();
    ASSERT_TRUE(bar->backButton());
    // With both shown, the left item starts where the back button ends.
    EXPECT_DOUBLE_EQ(driver.frameOf(*bar->leftItemViews().at(0)).left(), driver.frameOf(*bar->backButton()).right());
    top->navigationItem().setHidesBackButton(true);
    // Hiding the back button wins even when left items supplement it.
    EXPECT_EQ(bar->backButton(), nullptr);

    auto custom = View::create(QRectF(0, 0, 30, 30));
    // The custom view itself is placed in the bar in place of a button.
    done->setCustomView(custom);
    driver.window().layoutIfNeededNow();
    EXPECT_EQ(bar->rightItemViews().at(0), custom);
    // A custom view is inset by the button padding as well as the edge margin, and centred in the
    // content area under the status bar.
    EXPECT_DOUBLE_EQ(driver.frameOf(*custom).right(),
                     kWidth - NavigationBar::kEdgeMargin - NavigationBar::kButtonPadding);
    EXPECT_DOUBLE_EQ(driver.frameOf(*custom).center().y(),
                     NavigationBar::kStatusBarHeight + NavigationBar::kContentHeight / 2);
}

TEST_F(NavigationBarTest, TheLookFollowsTheBarsSettings) {
    push(QStringLiteral("详情"));
    // Sample points inside the bar, on its bottom hairline a quarter point above its end, and just
    // below the bar.
    const QPointF inBar(300, 30);
    const QPointF bottomLine(300, NavigationBar::kHeight - 0.25);
    const QPointF underBar(300, NavigationBar::kHeight + 5);

    QImage image = driver.window().renderImage();
    EXPECT_TRUE(near(pixelAt(image, inBar), NavigationBar::defaultBarTintColor().qcolor()));
    // The hairline pixel differs from the tint by more than a tolerance of 10.
    EXPECT_FALSE(near(pixelAt(image, bottomLine), NavigationBar::defaultBarTintColor().qcolor(), 10))
        << "a hairline by default";

    bar->setBarTintColor(Color::rgb(1, 0, 0));
    bar->setShadowImage(Image());
    image = driver.window().renderImage();
    EXPECT_TRUE(near(pixelAt(image, inBar), Qt::red));
    EXPECT_TRUE(near(pixelAt(image, bottomLine), Qt::red)) << "a null shadow image takes the line away";
    EXPECT_FALSE(near(pixelAt(image, underBar), Qt::red)) << "the bar ends at its height";

    bar->setShadowImage(Image::withColor(Color::rgb(0, 0, 1), QSizeF(1, 1)));
    bar->setBackgroundImage(Image::withColor(Color::rgb(0, 1, 0)));
    image = driver.window().renderImage();
    EXPECT_TRUE(near(pixelAt(image, inBar), Qt::green)) << "the background image covers the colour";
    EXPECT_TRUE(near(pixelAt(image, bottomLine), Qt::blue));

    // The tint colours the back button's title; the title attributes set the title label's font
    // and colour.
    bar->setTintColor(Color::rgb(1, 0.5, 0));
    bar->setTitleTextAttributes({Font::system(20), Color::white()});
    EXPECT_EQ(bar->backButton()->currentTitleColor(), Color::rgb(1, 0.5, 0));
    auto title = std::dynamic_pointer_cast<Label>(bar->titleView());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->font(), Font::system(20));
    EXPECT_EQ(title->textColor(), Color::white());

    const Image indicator = Image::withColor(Color::black(), QSizeF(10, 20));
    bar->setBackIndicatorImage(indicator);
    EXPECT_EQ(bar->backButton()->currentImage(), indicator);
    // Pushing builds new bar content, which must still take the bar's settings.
    push(QStringLiteral("更多"));
    EXPECT_EQ(bar->backButton()->currentImage(), indicator) << "new content keeps the look";
    EXPECT_EQ(bar->backButton()->currentTitleColor(), Color::rgb(1, 0.5, 0));

    // A packaged picture by its name: opened for the back button it shows in.
    const Image packaged = Image::named(QStringLiteral("icon_back"));
    // The packaged image must load, or the comparisons below would compare null images.
    ASSERT_FALSE(packaged.isNull());
    bar->setBackIndicatorImageNamed(QStringLiteral("icon_back"));
    EXPECT_EQ(bar->backButton()->currentImage(), packaged);
    EXPECT_EQ(bar->backIndicatorImage(), packaged);
    bar->setBackIndicatorImage(indicator);
    EXPECT_EQ(bar->backButton()->currentImage(), indicator) << "the last one set wins";
}

TEST_F(NavigationBarTest, AnAnimatedPushCrossFadesTheTitles) {
    nav->push(screen(QStringLiteral("详情")), true);
    // Midway through the transition both titles are in the window; alpha is read from each title's
    // container as currently drawn.
    driver.advance(NavigationController::kTransitionDuration / 2);
    auto oldTitle = label(QStringLiteral("首页"));
    auto newTitle = label(QStringLiteral("详情"));
    ASSERT_TRUE(oldTitle && newTitle);
    const double oldAlpha = oldTitle->superview()->appearance().alpha;
    const double newAlpha = newTitle->superview()->appearance().alpha;
    EXPECT_GT(oldAlpha, 0.1);
    EXPECT_LT(oldAlpha, 0.9);
    // At the midpoint the fades are complementary: the two alphas add up to 1.
    EXPECT_NEAR(oldAlpha + newAlpha, 1, 1e-9);
    driver.advance(NavigationController::kTransitionDuration / 2);
    // After the transition the old title label is the back button's title label.
    EXPECT_EQ(label(QStringLiteral("首页")), bar->backButton()->titleLabel());
    EXPECT_EQ(bar->titleView(), newTitle);
    EXPECT_EQ(newTitle->superview()->appearance().alpha, 1);
}

} // namespace navigation_bar_test
