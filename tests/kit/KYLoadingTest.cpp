/*
 * Checks the shared KYLoading overlay over a list screen hosted in a navigation controller in the
 * driver's window. The tests cover the card's size and picture, and where the card goes over a
 * scrolled table. They also check that touches are blocked and that hiding restores scrolling. The
 * overlay keeps the host's previous scroll setting in its tag and restores it when it moves to
 * another host or hides. The fixture hides the overlay afterwards, because the shared instance
 * outlives each test.
 */
#include "kit/KYLoading.h"

#include "kit/UIViewControllerKYHUD.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/scroll/TableViewCell.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <memory>

namespace ky_loading_test {

using namespace platform;
using testing_support::UiDriver;

namespace {

// 40 rows of 44 points give 1760 points of content, taller than the 667-point table.
constexpr int kRows = 40;
constexpr double kRowHeight = 44;

// A list screen whose view is its table; it counts row selections and taps
// that reach its view's own recogniser.
class ListScreen : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    void loadView() override {
        auto table = View::create<TableView>(QRectF(0, 0, 375, 667));
        table->setRowHeight(kRowHeight);
        table->registerCellFactory(QStringLiteral("row"), [] { return std::make_shared<TableViewCell>(); });
        auto tap = std::make_shared<TapGestureRecognizer>();
        tap->setCancelsTouchesInView(false); // rows still hear their taps
        tap->addTarget([this](GestureRecognizer&) { ++taps; });
        table->addGestureRecognizer(tap);
        setView(table);
    }
    std::shared_ptr<TableView> table() { return std::static_pointer_cast<TableView>(view()); }

    // TableViewDataSource:
    int numberOfRowsInSection(TableView&, int) override { return kRows; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) override {
        auto cell = table.dequeueReusableCell(QStringLiteral("row"), indexPath);
        cell->textLabel()->setText(QString::number(indexPath.row));
        return cell;
    }
    // TableViewDelegate:
    void didSelectRowAtIndexPath(TableView&, const IndexPath&) override { ++selections; }

    int selections = 0;
    int taps = 0;
};

class KYLoadingTest : public ::testing::Test {
protected:
    // The data source and delegate are set here because the list must already be owned by a
    // shared_ptr; layout gives the table its bounds.
    KYLoadingTest() {
        list->table()->setDataSource(list);
        list->table()->setDelegate(list);
        driver.window().setRootViewController(std::make_shared<NavigationController>(list));
        driver.window().layoutIfNeededNow();
    }
    ~KYLoadingTest() override { KYLoading::hideLoading(); }

    const std::shared_ptr<KYLoading>& overlay() const { return KYLoading::sharedInstance(); }

    UiDriver driver;
    std::shared_ptr<ListScreen> list = std::make_shared<ListScreen>();
};

} // namespace

TEST_F(KYLoadingTest, TheCardShowsTheLoadingPictureInItsMiddle) {
    const auto& card = overlay()->wrapperView();
    EXPECT_EQ(card->bounds().size(), QSizeF(100, 75));
    EXPECT_EQ(card->cornerRadius(), 10);
    EXPECT_TRUE(card->clipsToBounds());
    // Centred in the 100x75 card: (100 - 50) / 2 = 25 and (75 - 20) / 2 = 27.5.
    EXPECT_EQ(overlay()->imageView()->frame(), QRectF(25, 27.5, 50, 20));
    const Image& picture = overlay()->imageView()->image();
    EXPECT_TRUE(picture.isAnimated());
    EXPECT_EQ(picture.scale(), 2); // the screen's scale wins
    EXPECT_EQ(picture.size(), QSizeF(50, 20));
}

TEST_F(KYLoadingTest, OverAScrolledListTheCardIsInTheVisibleMiddleAndHidingGivesScrollingBack) {
    for (const bool scrollable : {true, false}) {
        SCOPED_TRACE(scrollable ? "scrollable" : "not scrollable");
        const auto table = list->table();
        table->setScrollEnabled(scrollable);
        // Scrolled 300 points down, so the visible middle differs from the content's middle.
        table->setContentOffset(QPointF(0, 300));
        driver.window().layoutIfNeededNow();
        const QSizeF size = table->bounds().size();

        UIViewControllerKYHUD::showLoading(*list, QStringLiteral("加载中"));
        EXPECT_EQ(overlay()->superview(), table);
        // The overlay covers the whole content, 40 * 44 = 1760 points tall, not just the visible
        // part.
        EXPECT_EQ(overlay()->frame(), QRectF(0, 0, size.width(), kRows * kRowHeight));
        // The tag records whether the host could scroll before the overlay came, 1 or 0; hiding
        // restores that value.
        EXPECT_EQ(overlay()->tag(), scrollable ? 1 : 0);
        EXPECT_FALSE(table->isScrollEnabled());
        // The card sits in the middle of the visible area, raised 32 points: y = 300 + height / 2
        // - 32.
        EXPECT_EQ(overlay()->wrapperView()->center(), QPointF(size.width() / 2, 300 + size.height() / 2 - 32));

        // Touches over it reach neither the rows nor the screen's recognisers.
        driver.tap(*overlay()->wrapperView());
        driver.tapAt(QPointF(40, 100));
        driver.drag(QPointF(200, 500), QPointF(200, 200));
        EXPECT_EQ(list->selections, 0);
        EXPECT_EQ(list->taps, 0);
        // The drag moved nothing: the offset is still 300.
        EXPECT_EQ(table->contentOffset(), QPointF(0, 300));

        KYLoading::hideLoading();
        EXPECT_EQ(overlay()->superview(), nullptr);
        EXPECT_EQ(table->isScrollEnabled(), scrollable);
        driver.tapAt(QPointF(40, 100));
        // After hiding, one tap reaches both the row and the screen's recogniser.
        EXPECT_EQ(list->selections, 1);
        EXPECT_EQ(list->taps, 1);
        list->selections = 0;
        list->taps = 0;
    }
}

TEST_F(KYLoadingTest, MovingToAnotherHostGivesTheFirstItsScrollingBack) {
    const auto table = list->table();
    auto other = View::create<ScrollView>(QRectF(0, 0, 200, 100));
    // The content is 50 points tall, shorter than the 100-point view.
    other->setContentSize(QSizeF(200, 50));
    table->addSubview(other);

    KYLoading::showLoading(QString(), table);
    // Again on the same host: what it had before any overlay still counts.
    KYLoading::showLoading(QString(), table);
    // Scrolling was off after the first show, yet the tag keeps 1, the host's setting from before
    // any overlay.
    EXPECT_EQ(overlay()->tag(), 1);

    KYLoading::showLoading(QString(), other);
    // Moving the overlay gives the first host its saved setting back before it takes over the new
    // one.
    EXPECT_TRUE(table->isScrollEnabled());
    EXPECT_FALSE(other->isScrollEnabled());
    EXPECT_EQ(overlay()->superview(), other);
    EXPECT_EQ(overlay()->frame(), QRectF(0, 0, 200, 100)); // the view, as it is taller than its content
    // Middle of the 100-point view raised 32 points: 50 - 32 = 18.
    EXPECT_EQ(overlay()->wrapperView()->center(), QPointF(100, 50 - 32));

    KYLoading::hideLoading();
    EXPECT_TRUE(other->isScrollEnabled());
    KYLoading::hideLoading(); // not shown: nothing happens
    EXPECT_EQ(overlay()->superview(), nullptr);
}

TEST_F(KYLoadingTest, InTheWindowTheCardIsInTheMiddleOfTheScreen) {
    // In the window the overlay fills the window bounds, and the card sits at the exact centre
    // with no 32-point lift.
    UIViewControllerKYHUD::showLoadingInWindow(*list, QString());
    const QRectF window = driver.window().bounds();
    EXPECT_EQ(overlay()->superview().get(), &driver.window());
    EXPECT_EQ(overlay()->frame(), window);
    EXPECT_EQ(overlay()->wrapperView()->center(), window.center());
    // A hit test near the top-left corner lands inside the overlay, so it takes touches across the
    // whole window.
    EXPECT_EQ(driver.window().hitTest(QPointF(10, 30), nullptr)->isDescendantOf(overlay().get()), true);
}

} // namespace ky_loading_test
