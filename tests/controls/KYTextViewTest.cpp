/*
 * Checks a text view's placeholder and its vertical centring by reading back the pixels the window
 * painted. The fixture puts one 280×120 view at (20,100) on a white window. inkIn scans the host's
 * backing image inside a rectangle given in view points, converting to pixels by the window scale,
 * and returns the bounding box and darkest colour of anything that is not white. Each test changes
 * the view and then asserts on that ink, so each reading depends on a frame having been painted
 * first. The last test makes its own view to check that its notification observation ends when the
 * view is freed.
 */
#include "controls/KYTextView.h"

#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/toolkit/core/Window.h"
#include "tests/platform/toolkit/TextInputTestSupport.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <optional>

namespace ky_text_view_test {

using namespace platform;
using testing_support::UiDriver;
using text_input_testing::Typist;
using UIColorKYAdditions::colorWithHex;

namespace {

const QString kPlaceholder = QStringLiteral("Write how it felt");
const QColor kDefaultGrey(0xC3, 0xC3, 0xC3);

// Where something other than the white background shows, in points from
// the view's top-left, and its darkest pixel.
struct Ink {
    // The union of every non-white pixel's square found, in view points, starting from the first
    // one.
    QRectF box;
    QColor darkest = Qt::white;
};

class KYTextViewTest : public ::testing::Test {
protected:
    KYTextViewTest() {
        driver.window().setBackgroundColor(Color::white());
        driver.window().addSubview(view);
        // Lets a first frame paint, so the first reading already sees the view laid out.
        driver.advance(0.01);
    }

    // The ink within `area` (view coordinates; the whole view when empty),
    // or nothing when it is all white, as the screen shows it: painted
    // frame by frame, so a change that asks for no redraw stays unseen.
    std::optional<Ink> inkIn(QRectF area = QRectF()) {
        // Paints a frame before reading; without it the image would not yet show the last change.
        driver.advance(0.01);
        const QImage& image = typist.host().backingImage();
        const double scale = driver.window().scale();
        const QRectF frame = view->frame();
        if (area.isEmpty()) {
            area = QRectF(QPointF(0, 0), frame.size());
        }
        // Offsets the area by the view's origin, then scales to pixels: at scale 2 the tail area
        // (40,0,240,40) becomes pixels at (120,200) sized 480×80.
        const QRect pixels = QRectF(area.translated(frame.topLeft()).topLeft() * scale, area.size() * scale).toRect();
        std::optional<Ink> ink;
        // The loops are inclusive because QRect's bottom() and right() name the last pixel, not
        // one past it.
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                if (colour == QColor(Qt::white)) {
                    continue;
                }
                // Back to view points, so each pixel covers a square 1/scale points wide.
                const QRectF pixel(x / scale - frame.left(), y / scale - frame.top(), 1 / scale, 1 / scale);
                if (!ink) {
                    ink = Ink{pixel, colour};
                }
                ink->box = ink->box.united(pixel);
                // The darkest pixel is chosen by qGray luminance, not by any single channel.
                if (qGray(colour.rgb()) < qGray(ink->darkest.rgb())) {
                    ink->darkest = colour;
                }
            }
        }
        return ink;
    }

    // The placeholder's width once drawn, past what a few typed letters cover.
    std::optional<Ink> placeholderTail() { return inkIn(QRectF(40, 0, 240, 40)); }

    UiDriver driver;
    Typist typist{driver.sharedWindow()};
    // These frame numbers, a width of 280 and a height of 120, are what the alignment and centring
    // tests derive their expected positions from.
    std::shared_ptr<KYTextView> view = View::create<KYTextView>(QRectF(20, 100, 280, 120));
};

TEST_F(KYTextViewTest, ThePlaceholderShowsOnlyWhileTheViewIsEmpty) {
    // With no placeholder, the empty view paints nothing but white.
    EXPECT_FALSE(inkIn()) << "no placeholder set";
    view->setPlaceholder(kPlaceholder);
    EXPECT_EQ(view->placeholderColor(), colorWithHex(0xC3C3C3));
    auto shown = placeholderTail();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->darkest, kDefaultGrey);

    ASSERT_TRUE(view->becomeFirstResponder());
    typist.type("a");
    EXPECT_EQ(view->text(), "a");
    EXPECT_FALSE(placeholderTail()) << "hidden by the first typed character";
    typist.press(Qt::Key_Backspace);
    EXPECT_EQ(view->text(), "");
    EXPECT_TRUE(placeholderTail()) << "back once the text is deleted";
    // Text still being composed, not yet committed, counts as content and hides the placeholder.
    typist.preedit("ni");
    EXPECT_FALSE(placeholderTail()) << "hidden by a word being composed";
    typist.preedit("");
    EXPECT_TRUE(placeholderTail());

    view->resignFirstResponder();
    view->setText("Hi");
    EXPECT_FALSE(placeholderTail()) << "hidden by text set from code";
    // Clearing through the base TextView must update the placeholder just as the subclass setter
    // does.
    static_cast<TextView&>(*view).setText("");
    EXPECT_TRUE(placeholderTail()) << "back when cleared, also through the platform type";

    view->setPlaceholderColor(colorWithHex(0x3366CC));
    shown = placeholderTail();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->darkest, QColor(0x33, 0x66, 0xCC));
}

TEST_F(KYTextViewTest, ANewPlaceholderReplacesTheOneShown) {
    view->setPlaceholder("Hi");
    ASSERT_TRUE(inkIn());
    // A two-letter placeholder leaves the tail area blank, so any tail ink seen next comes from
    // the new placeholder.
    EXPECT_FALSE(placeholderTail());
    view->setPlaceholder(kPlaceholder);
    EXPECT_EQ(view->lastPlaceholder(), kPlaceholder);
    EXPECT_TRUE(placeholderTail());
    view->setPlaceholder("");
    EXPECT_FALSE(inkIn()) << "no placeholder, nothing left of the last";
}

TEST_F(KYTextViewTest, ThePlaceholderIsInTheViewsFontOnceItHasOne) {
    EXPECT_EQ(view->myFont(), Font::system(14));
    view->setPlaceholder(kPlaceholder);
    // The ink width at the default 14-point font, the baseline for the ratio below.
    const double fourteen = inkIn()->box.width();

    static_cast<TextView&>(*view).setFont(Font::system(20));
    EXPECT_EQ(view->myFont(), Font::system(20));
    // The ink width should scale with the font size, 20/14 ≈ 1.43, within 0.1.
    EXPECT_NEAR(inkIn()->box.width() / fourteen, 20.0 / 14, 0.1);
}

TEST_F(KYTextViewTest, ThePlaceholderFollowsTheTextAlignment) {
    view->setPlaceholder(kPlaceholder);
    const double width = NSStringKYAdditions::widthWithFont(kPlaceholder, Font::system(14));
    const double viewWidth = view->frame().width();
    struct Case {
        TextAlignment alignment;
        double left; // where the placeholder's box starts
    };
    // Left, Natural and Right keep a 6-point inset from their edge; centred text uses none, so for
    // a text of width w its left is (280 − w)/2.
    const Case cases[] = {
        {TextAlignment::Natural, 6},
        {TextAlignment::Left, 6},
        {TextAlignment::Center, (viewWidth - width) / 2},
        {TextAlignment::Right, viewWidth - width - 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.alignment));
        view->setTextAlignment(c.alignment);
        const auto ink = inkIn();
        ASSERT_TRUE(ink);
        // Letters sit a little inside their advances.
        EXPECT_GE(ink->box.left(), c.left - 0.5);
        EXPECT_LE(ink->box.left(), c.left + 1.5);
        EXPECT_LE(ink->box.right(), c.left + width + 0.5);
        EXPECT_GE(ink->box.right(), c.left + width - 1.5);
    }
}

TEST_F(KYTextViewTest, ThePlaceholderSitsAtTheTopOrInTheMiddle) {
    view->setPlaceholder(kPlaceholder);
    const auto top = inkIn();
    ASSERT_TRUE(top);
    const Font font = Font::system(14);
    const double height =
        NSStringKYAdditions::heightWithFont(kPlaceholder, font, NSStringKYAdditions::widthWithFont(kPlaceholder, font));
    EXPECT_GE(top->box.top(), 8);
    // At the top, the ink starts at least 8 points down but within the first half of the text's
    // height.
    EXPECT_LT(top->box.top(), 8 + height / 2);

    view->setTextVerticalAlignment(KYTextVerticalAlignmentCenter);
    const auto middle = inkIn();
    ASSERT_TRUE(middle);
    const double middleY = (view->frame().height() - height) / 2;
    // Centring moves the box down by the centred top, (120 − height)/2, minus the top inset of 8,
    // within a point.
    EXPECT_NEAR(middle->box.top() - top->box.top(), middleY - 8, 1);
}

TEST_F(KYTextViewTest, CentringInsetsAShortTextAndKeepsTheInsetOnceTheTextOutgrowsTheView) {
    view->setText("One line");
    EXPECT_EQ(view->contentInset(), EdgeInsets{}) << "at the top unless centred";
    view->setTextVerticalAlignment(KYTextVerticalAlignmentCenter);
    const double frameHeight = view->frame().height();
    const auto expectCentred = [&] {
        // Centring uses a top content inset of half the spare height: 40 points of content in the
        // 120-point frame gives an inset of 40 and an offset of −40.
        const double contentHeight = view->contentSize().height();
        ASSERT_LE(contentHeight, frameHeight);
        const double top = (frameHeight - contentHeight) / 2;
        EXPECT_EQ(view->contentInset(), (EdgeInsets{top, 0, 0, 0}));
        EXPECT_EQ(view->contentOffset().y(), -top) << "the content shows below the inset";
        // Left of where a scroll indicator could show.
        const auto ink = inkIn(QRectF(0, 0, 200, frameHeight));
        ASSERT_TRUE(ink);
        EXPECT_NEAR(ink->box.center().y(), frameHeight / 2, 3);
    };

    expectCentred();
    view->setText("One line\nand another");
    expectCentred();

    // Lines typed one by one: centred while they fit, then the inset of
    // the last text that fitted stays.
    ASSERT_TRUE(view->becomeFirstResponder());
    EdgeInsets lastFitting;
    // Presses at most 20 returns, stopping once the content outgrows the frame, so lastFitting
    // holds the inset from just before the press that overflowed.
    for (int line = 0; line < 20 && view->contentSize().height() <= frameHeight; ++line) {
        lastFitting = view->contentInset();
        typist.press(Qt::Key_Return);
    }
    ASSERT_GT(view->contentSize().height(), frameHeight);
    EXPECT_GT(lastFitting.top, 0);
    // Once the text overflows, the inset stays at the last fitting value rather than falling to
    // zero.
    EXPECT_EQ(view->contentInset(), lastFitting);
    typist.type("more");
    typist.press(Qt::Key_Return);
    EXPECT_EQ(view->contentInset(), lastFitting);

    // Short again: back in the middle.
    view->resignFirstResponder();
    view->setText("Short");
    expectCentred();
}

// The view's own observation ends with it: a late notification from its
// address reaches nothing (the sanitizers would catch a handler on a freed view).
TEST(KYTextViewLifetime, TheTextObservationEndsWithTheView) {
    auto view = View::create<KYTextView>(QRectF(0, 0, 200, 100));
    view->setPlaceholder(kPlaceholder);
    // The address is taken as a TextView pointer, the sender the notification below is posted
    // from.
    const void* address = static_cast<const TextView*>(view.get());
    std::weak_ptr<KYTextView> weak = view;
    // Dropping the only strong reference frees the view, which the weak pointer then confirms.
    view.reset();
    ASSERT_TRUE(weak.expired());
    NotificationCenter::defaultCenter().post(Notification{TextView::kTextDidChangeNotification, {}, address, {}});
}

} // namespace

} // namespace ky_text_view_test
