/*
 * Checks the empty-state view: a picture above a centred multi-line label, plus a button that
 * exists only once a title is set. Frames are checked against one layout. The picture sits 75
 * points down, centred. The text starts 30 points below it and takes 20 points per line, and the
 * button sits 10 points below the text. Two tests render PNG snapshots. Others read frames
 * straight from views that are in no window, which shows that each setter lays the view out at
 * once.
 */
#include "controls/KYNoDataView.h"

#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "platform/toolkit/core/Window.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>

namespace ky_no_data_view_test {

using namespace platform;
using testing_support::UiDriver;

namespace {

// The view's width; expected x positions are derived from it, e.g. an 80-point picture starts at
// (375 − 80) / 2 = 147.5.
constexpr double kWidth = 375;

// A picture of the given size in points.
Image card(double width, double height) {
    // Pixels are twice the points, so with scale 2 the Image measures width by height points.
    QImage bitmap(int(width * 2), int(height * 2), QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(QColor(0x30, 0x60, 0xE0));
    return Image(bitmap, 2);
}

std::shared_ptr<KYNoDataView> makeView() {
    return View::create<KYNoDataView>(QRectF(0, 0, kWidth, 500));
}

} // namespace

TEST(KYNoDataViewTest, ANewViewShowsTheDefaultPictureWithTheTextBelowIt) {
    UiDriver driver;
    auto screen = View::create(driver.window().bounds());
    screen->setBackgroundColor(Color::white());
    // The view starts 64 points down the screen, but frames are checked in the view's own
    // coordinates, so the picture's top is still 75.
    auto view = View::create<KYNoDataView>(QRectF(0, 64, kWidth, 500));
    screen->addSubview(view);
    driver.setRootView(screen);

    const Image nodata = Image::named(QStringLiteral("image_nodata"));
    // Every later frame depends on this picture's size, so the test stops here if it cannot be
    // loaded.
    ASSERT_FALSE(nodata.isNull()) << "the artwork ships with the app";
    EXPECT_EQ(view->image(), nodata);
    EXPECT_EQ(view->headImageView()->image(), nodata);
    EXPECT_EQ(view->headImageView()->contentMode(), ContentMode::ScaleAspectFit);
    const QSizeF size = nodata.size();
    EXPECT_EQ(view->headImageView()->frame(), QRectF((kWidth - size.width()) / 2, 75, size.width(), size.height()));

    const auto& tips = *view->tipsLabel();
    EXPECT_EQ(view->tips(), "暂无数据");
    EXPECT_EQ(tips.text(), "暂无数据");
    // Full width, 30 below the picture's bottom, and one line of 20 points for the default text.
    EXPECT_EQ(tips.frame(), QRectF(0, 75 + size.height() + 30, kWidth, 20));
    EXPECT_EQ(tips.textColor(), UIColorKYAdditions::colorWithHex(0x6ADDC0));
    EXPECT_EQ(tips.font(), Font::system(15));
    EXPECT_EQ(tips.textAlignment(), TextAlignment::Center);
    EXPECT_EQ(tips.numberOfLines(), 0);
    EXPECT_TRUE(tips.adjustsFontSizeToFitWidth());

    // Only the image view and the label.
    EXPECT_EQ(view->subviews().size(), 2u) << "no button until one is asked for";
    driver.snapshotPng(QStringLiteral("KYNoDataView.png"));

    // With a button, the same screen again.
    view->setTips(QStringLiteral("还没有任务\n去课程里加一些吧"));
    view->setButtonTitle(QStringLiteral("去看看"), Image(), [] {});
    // Forces the layout of the new text and button before the second snapshot.
    driver.window().layoutIfNeededNow();
    driver.snapshotPng(QStringLiteral("KYNoDataView-button.png"));
}

TEST(KYNoDataViewTest, ThePlainInitialiserBuildsTheContentOnce) {
    auto view = std::make_shared<KYNoDataView>();
    // The plain constructor must add the image view first and the label second, with no
    // duplicates.
    ASSERT_EQ(view->subviews().size(), 2u);
    EXPECT_EQ(view->subviews()[0], view->headImageView());
    EXPECT_EQ(view->subviews()[1], view->tipsLabel());
    EXPECT_EQ(view->tips(), "暂无数据");
    EXPECT_EQ(view->image(), Image::named(QStringLiteral("image_nodata")));
    EXPECT_EQ(view->tipsLabel()->text(), "暂无数据");
}

TEST(KYNoDataViewTest, TheTextTakesTwentyPointsALineAndTheButtonSitsTenBelowIt) {
    const Font buttonFont = Font::system(14);
    const QString longTitle = QStringLiteral("邀请另一位家长一起来陪伴宝宝成长");
    // Measured with the 14-point font the button uses; the assertion makes sure the last case
    // really needs more than the 150-point minimum.
    const double longWidth = NSStringKYAdditions::widthWithFont(longTitle, buttonFont);
    ASSERT_GT(longWidth, 150);
    struct Case {
        QString tips;
        // An empty, non-null title still calls setButtonTitle; the table expects a 0 by 0 button
        // for it.
        QString title; // null: no button asked for
        double textHeight;
        QSizeF buttonSize;
    } cases[] = {
        {QStringLiteral("暂无消息"), QString(), 20, QSizeF()},
        {QStringLiteral("第一行\n第二行"), QString(), 40, QSizeF()},
        {QStringLiteral("一\n二\n三"), QString(), 60, QSizeF()},
        {QStringLiteral("暂无任务"), QStringLiteral(""), 20, QSizeF(0, 0)},
        {QStringLiteral("暂无任务"), QStringLiteral("邀请"), 20, QSizeF(150, 30)},
        {QStringLiteral("第一行\n第二行"), longTitle, 40, QSizeF(longWidth, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tips.toStdString() + " / " + c.title.toStdString());
        auto view = makeView();
        view->setImage(card(80, 60));
        view->setTips(c.tips);
        if (!c.title.isNull()) {
            view->setButtonTitle(c.title, Image(), {});
        }
        // The static height is 20 points per line: one line gives 20, three lines give 60.
        EXPECT_EQ(KYNoDataView::heightWithText(c.tips), c.textHeight);
        EXPECT_EQ(view->headImageView()->frame(), QRectF((kWidth - 80) / 2, 75, 80, 60));
        const QRectF tips = view->tipsLabel()->frame();
        EXPECT_EQ(tips, QRectF(0, 75 + 60 + 30, kWidth, c.textHeight));
        if (c.title.isNull()) {
            EXPECT_EQ(view->subviews().size(), 2u);
            continue;
        }
        const auto& button = view->button();
        EXPECT_EQ(button->superview(), view);
        EXPECT_EQ(button->buttonStyle(), KYButtonStyleMediumFilled);
        EXPECT_EQ(button->titleForState(ControlState::Normal), c.title);
        // Centred, 10 below the label: with one line the label ends at 75 + 60 + 30 + 20 = 185, so
        // the button's top is 195.
        EXPECT_EQ(button->frame(), QRectF((kWidth - c.buttonSize.width()) / 2, tips.bottom() + 10, c.buttonSize.width(),
                                          c.buttonSize.height()));
    }
}

TEST(KYNoDataViewTest, TheButtonRunsItsHandlerAndWithoutOneDoesNothing) {
    UiDriver driver;
    auto view = View::create<KYNoDataView>(driver.window().bounds());
    view->setBackgroundColor(Color::white());
    driver.setRootView(view);
    const Image picture = card(20, 20);
    // A null handler; the tap below must do nothing and must not fail.
    view->setButtonTitle(QStringLiteral("去看看"), picture, {});
    driver.window().layoutIfNeededNow();
    EXPECT_EQ(view->button()->imageForState(ControlState::Normal), picture);
    driver.tap(*view->button()); // no handler: nothing happens

    int taps = 0;
    // Setting the title again replaces the null handler with the counter.
    view->setButtonTitle(QStringLiteral("去看看"), Image(), [&] { ++taps; });
    driver.tap(*view->button());
    EXPECT_EQ(taps, 1);

    // A handler may take the view away.
    view->setHandler([&] {
        ++taps;
        driver.setRootView(View::create());
    });
    std::weak_ptr<KYNoDataView> weak = view;
    auto button = view->button();
    // Only the button is kept; after the tap and a frame the view must be freed, so neither the
    // button nor its handler may keep the view alive.
    view.reset();
    driver.tap(*button);
    EXPECT_EQ(taps, 2);
    driver.advance(0.1);
    EXPECT_TRUE(weak.expired());
}

TEST(KYNoDataViewTest, ChangingTheTextOrPictureLaysTheViewOutAtOnce) {
    auto view = makeView();
    view->setButtonTitle(QStringLiteral("邀请"), Image(), {});
    // Setting the picture with a button present lays out all three: the label top is 75 + 120 + 30
    // = 225 and the button top is 225 + 20 + 10 = 255.
    view->setImage(card(200, 120));
    EXPECT_EQ(view->headImageView()->frame(), QRectF((kWidth - 200) / 2, 75, 200, 120));
    EXPECT_EQ(view->tipsLabel()->frame().top(), 75 + 120 + 30);
    EXPECT_EQ(view->button()->frame().top(), 75 + 120 + 30 + 20 + 10);

    view->setTips(QStringLiteral("一\n二"));
    EXPECT_EQ(view->tipsLabel()->text(), "一\n二");
    // Two lines give 40 points, so the button moves to 225 + 40 + 10 = 275.
    EXPECT_EQ(view->tipsLabel()->frame().height(), 40);
    EXPECT_EQ(view->button()->frame().top(), 75 + 120 + 30 + 40 + 10);
}

} // namespace ky_no_data_view_test
