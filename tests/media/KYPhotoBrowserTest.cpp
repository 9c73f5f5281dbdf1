/*
 * Drives the photo browser through a UI driver whose clock only moves when a test advances it. The
 * fixture serves three 800x600 PNG pictures from a local service, empties the shared image
 * loader's memory and disk caches so each picture is fetched again, and makes a lesson screen of
 * three placeholder pictures the window's root, so tests can present the browser from it with
 * models built from those pictures. Tests then step time and touches to check the entrance and
 * exit transitions, the page title, swiping, zooming, the loading wheel, the error picture, video
 * reuse and the status bar. A few standalone tests check the progress wheel's drawing, picture
 * fitting and time text.
 */
#include "media/KYFanProgressBar.h"
#include "media/KYPhotoBrowser.h"
#include "media/KYPhotoBrowserCell.h"
#include "media/KYPhotoBrowserDownloader.h"
#include "media/KYPhotoBrowserModel.h"
#include "media/KYPhotoBrowserVideoPlayback.h"

#include "courses/KYStructureImageView.h"
#include "courses/KYStructureModel.h"
#include "courses/KYStructureView.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/testing/StreamingHttpServer.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/ImageLoader.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/text/Label.h"
#include "service/server/LocalService.h"
#include "tests/platform/toolkit/TestImages.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace ky_photo_browser_test {

using testing_support::UiDriver;
using testing_support::waitUntil;

namespace {

// Fills the picture with one colour and draws a translucent white circle with a radius of a
// quarter of the shorter side, so an 800x600 picture gets a circle of radius 150 in its centre.
QByteArray pngOf(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.setPen(Qt::NoPen);
    const int r = std::min(size.width(), size.height()) / 4;
    painter.drawEllipse(QPoint(size.width() / 2, size.height() / 2), r, r);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Moves the manual clock in frames until `done` holds (at most a second).
bool waitUntilAdvancing(UiDriver& driver, const std::function<bool()>& done) {
    // Sixty steps of a sixtieth of a second give one second at most; the final done() decides, so
    // running out of frames gives false.
    for (int frame = 0; frame < 60 && !done(); ++frame) {
        driver.advance(1.0 / 60);
    }
    return done();
}

// A page with pictures the browser opens from.
class LessonScreen : public platform::ViewController {
public:
    // Three 105x80 placeholders side by side, 115 points apart from x 20, each filled with its own
    // colour and cropped to its frame.
    void viewDidLoad() override {
        view()->setBackgroundColor(platform::Color::white());
        const QColor colours[] = {QColor("#6ADDC0"), QColor("#FFC600"), QColor("#8EC5FC")};
        for (int i = 0; i < 3; ++i) {
            QImage placeholder(QSize(160, 120), QImage::Format_ARGB32);
            placeholder.fill(colours[i]);
            auto picture = platform::View::create<platform::ImageView>(platform::Image(placeholder, 2));
            picture->setFrame(QRectF(20 + i * 115, 120, 105, 80));
            picture->setContentMode(platform::ContentMode::ScaleAspectFill);
            picture->setClipsToBounds(true);
            view()->addSubview(picture);
            pictures.push_back(picture);
        }
    }
    // Kept so tests can use each placeholder as a browser model's source view and take its
    // picture.
    std::vector<std::shared_ptr<platform::ImageView>> pictures;
};

// A lesson's content, as the service gives it, that opens the browser when
// one of its pictures is tapped, as the class pages do.
class LessonContentScreen : public platform::ViewController, public KYStructureViewDelegate {
public:
    explicit LessonContentScreen(platform::Json body) : body_(std::move(body)) {}
    void viewDidLoad() override {
        view()->setBackgroundColor(platform::Color::white());
        content = platform::View::create<::KYStructureView>(QRectF(20, 64, 200, 0));
        // shared_from_this needs the screen to be owned by a shared pointer already, which holds
        // because the window loads its view after make_shared.
        content->setDelegate(std::dynamic_pointer_cast<KYStructureViewDelegate>(shared_from_this()));
        content->setData(KYStructureModel::dataWithArray(body_));
        view()->addSubview(content);
    }
    // KYStructureViewDelegate:
    void KYStructureView(::KYStructureView&, ::KYStructureImageView&,
                         const std::vector<std::shared_ptr<KYPhotoBrowserModel>>& models,
                         quint64 selectedIndex) override {
        // The browser is kept so the test can reach it after the tap; presenting is animated, so
        // the zoom entrance runs.
        browser = KYPhotoBrowser::initWithModelArray(models, selectedIndex);
        presentViewController(browser, true);
    }

    std::shared_ptr<::KYStructureView> content;
    std::shared_ptr<KYPhotoBrowser> browser;

private:
    platform::Json body_;
};

class KYPhotoBrowserTest : public ::testing::Test {
protected:
    KYPhotoBrowserTest() {
        EXPECT_TRUE(service.isListening());
        const QColor colours[] = {QColor("#2E7D6B"), QColor("#FF5757"), QColor("#3A5BA0")};
        for (int i = 0; i < 3; ++i) {
            const QByteArray png = pngOf(QSize(800, 600), colours[i]);
            // Each route captures its own PNG by value, so the loop's later pictures do not
            // replace earlier ones.
            service.route(QStringLiteral("img/large%1.png").arg(i), [png](const LocalService::Request&) {
                LocalService::Answer answer;
                answer.body = png;
                answer.contentType = "image/png";
                return answer;
            });
        }
        // Purging both caches makes every test fetch its pictures from the service rather than
        // find them from an earlier test.
        platform::ImageLoader::shared().purgeMemory();
        platform::ImageLoader::shared().clearDisk();
        driver.window().setRootViewController(lesson);
        driver.window().layoutIfNeededNow();
    }

    QString largeUrl(int i) const { return service.baseUrl() + QStringLiteral("/img/large%1.png").arg(i); }

    // Without sources the models carry no view to zoom from, so the browser slides in instead.
    std::vector<std::shared_ptr<KYPhotoBrowserModel>> lessonModels(bool withSources = true) {
        std::vector<std::shared_ptr<KYPhotoBrowserModel>> models;
        for (int i = 0; i < 3; ++i) {
            models.push_back(KYPhotoBrowserModel::photoWithImage(
                lesson->pictures[size_t(i)]->image(), largeUrl(i),
                withSources ? std::shared_ptr<platform::View>(lesson->pictures[size_t(i)]) : nullptr));
        }
        return models;
    }

    std::shared_ptr<KYPhotoBrowser> open(std::vector<std::shared_ptr<KYPhotoBrowserModel>> models, quint64 index) {
        auto browser = KYPhotoBrowser::initWithModelArray(std::move(models), index);
        lesson->presentViewController(browser, true);
        // Laying out at once makes the browser's pages exist, so pageAt can find them straight
        // after opening.
        driver.window().layoutIfNeededNow();
        return browser;
    }

    // Pages live in section 0 of the collection view; the cast gives null if the page at that
    // index has not been made.
    std::shared_ptr<KYPhotoBrowserCell> pageAt(KYPhotoBrowser& browser, int index) {
        return std::dynamic_pointer_cast<KYPhotoBrowserCell>(
            browser.collectionView()->cellForItemAtIndexPath(platform::IndexPath{0, index}));
    }

    QString title(KYPhotoBrowser& browser) {
        // The title counts as empty while the title view is not in the view tree, so a test can
        // see when it appears.
        return browser.titleView()->superview() ? browser.pageLabel()->text() : QString();
    }

    LocalService service;
    UiDriver driver;
    std::shared_ptr<LessonScreen> lesson = std::make_shared<LessonScreen>();
};

// Draws the wheel over a dark backdrop and reads back pixels: a lightness above 200 counts as
// filled, with points taken in view units and multiplied by the window's scale.
TEST(KYFanProgressBarTest, TheWheelFillsClockwiseFromTheTop) {
    UiDriver driver;
    auto backdrop = platform::View::create(QRectF(0, 0, 375, 667));
    backdrop->setBackgroundColor(platform::Color::grey(0.2));
    driver.setRootView(backdrop);
    auto bar = platform::View::create<KYFanProgressBar>();
    bar->displayInView(*backdrop);
    backdrop->addSubview(bar);
    const QPointF centre = bar->frame().center();
    struct Case {
        double progress;
        double shown;
        bool rightHalfFilled; // a point right of the centre, a little down
        bool leftHalfFilled;  // the same on the left
        bool topRightFilled;  // up and right
    };
    // Progress below 0 shows 0 and above 100 shows 100; at 25 only the point up and to the right
    // is filled, since filling starts at the top and goes clockwise.
    const Case cases[] = {
        {0, 0, false, false, false},  {25, 25, false, false, true}, {100, 100, true, true, true},
        {-5, 0, false, false, false}, {150, 100, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        bar->setProgress(c.progress);
        EXPECT_EQ(bar->progress(), c.shown);
        const QImage image = driver.window().renderImage();
        const double scale = driver.window().scale();
        const auto white = [&](QPointF p) {
            return QColor(image.pixel(int(p.x() * scale), int(p.y() * scale))).lightness() > 200;
        };
        EXPECT_EQ(white(centre + QPointF(8, 4)), c.rightHalfFilled);
        EXPECT_EQ(white(centre + QPointF(-8, 4)), c.leftHalfFilled);
        EXPECT_EQ(white(centre + QPointF(6, -8)), c.topRightFilled);
        // The ring shows whatever the value.
        EXPECT_TRUE(white(centre + QPointF(0, -19.3)));
        // Each value is also saved as a PNG for a look by eye.
        driver.snapshotPng(QStringLiteral("fan-progress-%1.png").arg(c.progress));
    }
}

// The picture is scaled to the screen's width, or to its height when it is taller than the screen,
// and centred. The maximum zoom is the picture's width over its fitted width, with 2 as the least,
// and a video never zooms.
TEST(KYPhotoBrowserCellFit, APictureFitsTheScreenAndZoomsToItsOwnPoints) {
    struct Case {
        QSizeF picture;
        bool video;
        QRectF frame;
        double maximumZoom;
    };
    // For 2000x1000 the height is 375 / 2 = 187.5, shown as 188 at y 239; for 500x2000 the width
    // is 2000 into 667 points, giving 167 at x 104 and a zoom of 500 / 167. A 300x300 picture
    // would zoom below 1, so it gets 2.
    const Case cases[] = {
        {{2000, 1000}, false, {0, 239, 375, 188}, 2000.0 / 375},
        {{300, 300}, false, {0, 146, 375, 375}, 2.0},
        {{500, 2000}, false, {104, 0, 167, 667}, 500.0 / 167},
        {{2000, 1000}, true, {0, 239, 375, 188}, 1.0},
    };
    for (const auto& c : cases) {
        const auto fit = KYPhotoBrowserCell::fitPicture(c.picture, QSizeF(375, 667), c.video);
        EXPECT_EQ(fit.frame, c.frame);
        EXPECT_NEAR(fit.maximumZoomScale, c.maximumZoom, 1e-9);
    }
    // The same first case against the rounded figure, about 5.33.
    EXPECT_NEAR(KYPhotoBrowserCell::fitPicture({2000, 1000}, {375, 667}, false).maximumZoomScale, 5.33, 0.005);
}

TEST_F(KYPhotoBrowserTest, AnUncachedPictureShowsTheWheelByItsBytes) {
    struct Case {
        const char* name;
        qint64 contentLength;
        int sent;
        double shown;
    };
    // The wheel shows received bytes as a share of the declared length, with 2 as the least: 1000
    // of 4000 shows 25, 10 of 4000 shows 2, and with no length it stays at 2.
    const Case cases[] = {
        {"a quarter", 4000, 1000, 25},
        {"a sliver shows the least", 4000, 10, 2},
        {"an unknown length shows the least", -1, 10, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::net::StreamingHttpServer server({{}, c.contentLength, QByteArray(c.sent, 'p'), 1, "200 OK"});
        auto page = platform::View::create<KYPhotoBrowserCell>(QRectF(0, 0, 385, 667));
        page->setTransition(KYPhotoBrowserTransitionSlide);
        page->setModel(KYPhotoBrowserModel::photoWithImage({}, QString(server.baseUrl()) + "/p.png", nullptr));
        // Before any byte arrives the wheel already shows its least value and is visible.
        EXPECT_EQ(page->progressBar()->progress(), 2);
        EXPECT_FALSE(page->progressBar()->isHidden());
        ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
        EXPECT_EQ(page->progressBar()->progress(), c.shown);
        // When loading ends the wheel keeps its last value but is hidden.
        EXPECT_TRUE(page->progressBar()->isHidden());
    }
}

// Tapping the middle picture opens on page two with the zoom entrance; its title only appears
// after the 0.3 second entrance, so 0.31 seconds in it is there.
TEST_F(KYPhotoBrowserTest, ThreePicturesZoomOutOfTheTappedOneAndCountTheSwipe) {
    auto browser = open(lessonModels(), 1);
    EXPECT_EQ(browser->transtion(), KYPhotoBrowserTransitionZoom);
    EXPECT_EQ(title(*browser), "");
    driver.advance(0.31);
    EXPECT_EQ(title(*browser), "2 / 3");
    EXPECT_TRUE(driver.window().prefersStatusBarHidden());
    ASSERT_TRUE(waitUntil([&] { return !pageAt(*browser, 1)->isLoading(); }));

    // Past half a page, before the swipe ends.
    driver.touchDown(QPointF(300, 330));
    // A drag from 300 to 60 passes half a page, so the title counts the next page before the
    // finger lifts.
    for (int x = 280; x >= 60; x -= 20) {
        driver.advance(0.016);
        driver.touchMove(QPointF(x, 330));
    }
    EXPECT_EQ(title(*browser), "3 / 3");
    driver.touchUp();
    driver.advance(1);
    // After lifting and a second of animation the browser rests on the third page.
    EXPECT_EQ(browser->currentIndex(), 2u);
}

TEST_F(KYPhotoBrowserTest, AnIndexPastTheEndOpensTheLastAndOneMediumHasNoTitle) {
    // An index past the end opens on the last page, index 2.
    auto browser = open(lessonModels(), 7);
    EXPECT_EQ(browser->currentIndex(), 2u);
    driver.advance(0.31);
    EXPECT_EQ(title(*browser), "3 / 3");
    browser->dismissViewController(false);
    driver.advance(0.5);

    auto single = open({lessonModels()[0]}, 0);
    driver.advance(1);
    // A single medium never puts a title view on screen.
    EXPECT_EQ(title(*single), "");
    EXPECT_FALSE(single->titleView()->superview());
}

// With no source views the browser slides in from the right in under a third of a second, and a
// tap slides it out again and releases it.
TEST_F(KYPhotoBrowserTest, WithoutASourceViewItSlidesInAndOutInAThirdOfASecond) {
    const bool statusBarBefore = driver.window().prefersStatusBarHidden();
    std::weak_ptr<KYPhotoBrowser> weak;
    {
        auto browser = open(lessonModels(false), 0);
        weak = browser;
        EXPECT_EQ(browser->transtion(), KYPhotoBrowserTransitionSlide);
        driver.advance(0.15);
        // Halfway through, the browser's centre lies between the screen's centre and one screen to
        // the right of it, so it is still moving in from the right.
        EXPECT_GT(browser->view()->appearance().center.x(), 375 / 2.0 + 10);
        EXPECT_LT(browser->view()->appearance().center.x(), 375 + 375 / 2.0);
        driver.advance(0.16);
        // After the slide the browser sits at x 0 and the status bar is hidden.
        EXPECT_EQ(browser->view()->frame().x(), 0);
        EXPECT_TRUE(driver.window().prefersStatusBarHidden());
        ASSERT_TRUE(waitUntil([&] { return !pageAt(*browser, 0)->isLoading(); }));
        driver.advance(1);
        driver.tapAt(QPointF(187, 400));
        driver.advance(0.4); // the double tap's wait, then the slide starts
        driver.advance(0.31);
        EXPECT_FALSE(browser->presentingViewController());
    }
    // The browser is released once the scope's pointer is gone and the dismissal has finished, and
    // the status bar goes back to how it was.
    driver.advance(0.1);
    EXPECT_TRUE(weak.expired()) << "a closed browser is released";
    EXPECT_EQ(driver.window().prefersStatusBarHidden(), statusBarBefore);
}

TEST_F(KYPhotoBrowserTest, ARemovedSourceViewGivesTheSlide) {
    auto models = lessonModels();
    // The models keep the source view, but it is no longer in the view tree when the browser
    // opens.
    lesson->pictures[0]->removeFromSuperview();
    auto browser = open(models, 0);
    // A source view off the tree counts as no source, so the slide is used.
    EXPECT_EQ(browser->transtion(), KYPhotoBrowserTransitionSlide);
}

// Pushed on a navigation stack the browser uses the push transition and hides the bar; a tap pops
// it and the bar comes back.
TEST_F(KYPhotoBrowserTest, PushedTheBarHidesAndATapPops) {
    auto root = std::make_shared<LessonScreen>();
    auto navigation = std::make_shared<platform::NavigationController>(root);
    driver.window().setRootViewController(navigation);
    driver.window().layoutIfNeededNow();
    auto browser = KYPhotoBrowser::initWithModelArray(lessonModels(false), 0);
    navigation->push(browser, true);
    driver.advance(0.5);
    EXPECT_EQ(browser->transtion(), KYPhotoBrowserTransitionPush);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    ASSERT_TRUE(waitUntil([&] { return !pageAt(*browser, 0)->isLoading(); }));
    driver.tapAt(QPointF(187, 400));
    driver.advance(1);
    EXPECT_EQ(navigation->topViewController(), root);
    EXPECT_FALSE(navigation->isNavigationBarHidden());
}

TEST_F(KYPhotoBrowserTest, ADoubleTapZoomsToTheTappedPointAndBack) {
    auto browser = open(lessonModels(), 0);
    driver.advance(0.31);
    ASSERT_TRUE(waitUntil([&] { return !pageAt(*browser, 0)->isLoading(); }));
    auto page = pageAt(*browser, 0);
    const auto scroll = page->scrollView();
    // 800x600 fitted to 375 points wide is 281.25 high, shown as 282 at y 192.
    EXPECT_EQ(page->imageView()->frame(), QRectF(0, 192, 375, 282)); // 800x600 fitted
    driver.doubleTapAt(QPointF(100, 300));
    driver.advance(0.5);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), scroll->maximumZoomScale());
    // The tapped point of the picture came to the middle across; the
    // zoomed picture is still shorter than the screen, so it stays centred
    // up and down.
    const QPointF middle = scroll->contentOffset() + QPointF(187.5, 333.5);
    EXPECT_NEAR(middle.x() / scroll->zoomScale(), 100, 2);
    EXPECT_NEAR(page->imageView()->frame().center().y(), 333.5, 1);
    // A second double tap goes back to a zoom of 1.
    driver.doubleTapAt(QPointF(187, 333));
    driver.advance(0.5);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1.0);
}

// Builds lesson content from three image entries, lets the structure view open the browser when
// its middle picture is tapped, and checks the picture grows from its place on the page and
// shrinks back into it.
TEST_F(KYPhotoBrowserTest, ALessonPictureGrowsIntoTheBrowserAndShrinksBack) {
    // The entries name files only, so image_base_url points at the local service where they are
    // served.
    platform::Settings::shared().set("image_base_url", service.baseUrl() + "/img");
    platform::Json body = platform::Json::array();
    for (int i = 0; i < 3; ++i) {
        body.append(platform::Json::object({{"content_type", "image"},
                                            {"content", QStringLiteral("large%1.png").arg(i)},
                                            {"pic_width", 800},
                                            {"pic_height", "600"}}));
    }
    auto screen = std::make_shared<LessonContentScreen>(body);
    driver.window().setRootViewController(screen);
    driver.window().layoutIfNeededNow();
    // The test waits until every picture on the page has loaded, so the tap meets pictures that
    // are ready.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& picture : screen->content->imageViews()) {
            if (picture->imageView()->isLoadingImage()) {
                return false;
            }
        }
        return true;
    }));
    const auto& pictures = screen->content->imageViews();
    ASSERT_EQ(pictures.size(), 3u);
    driver.tap(*pictures[1]);
    // The tap reaches the delegate only after frames of the manual clock, so the clock is advanced
    // until the browser exists.
    ASSERT_TRUE(waitUntilAdvancing(driver, [&] { return screen->browser != nullptr; }));
    auto browser = screen->browser;
    EXPECT_EQ(browser->transtion(), KYPhotoBrowserTransitionZoom);
    driver.window().layoutIfNeededNow();
    driver.snapshotPng("zoom-entrance-0.png");
    auto page = pageAt(*browser, 1);
    ASSERT_TRUE(page);
    // The source picture's rectangle in window coordinates, which the entrance starts from and the
    // exit ends at.
    const QRectF source = pictures[1]->convertRectTo(pictures[1]->bounds(), nullptr);
    // The page's frame is already the final fitted one; only its appearance starts at the source,
    // its centre at the source's centre.
    EXPECT_EQ(page->imageView()->frame(), QRectF(0, 192, 375, 282));
    EXPECT_NEAR(page->imageView()->appearance().center.y(), source.center().y(), 1);
    driver.advance(0.15);
    driver.snapshotPng("zoom-entrance-0.15.png");
    // Halfway through, the picture is at least as wide as the source but not yet as tall as its
    // fitted 282 points.
    const QRectF halfway = page->imageView()->appearance().bounds;
    EXPECT_GT(halfway.width(), source.width() * 0.99);
    EXPECT_LT(halfway.height(), 282);
    driver.advance(0.16);
    driver.snapshotPng("zoom-entrance-0.3.png");
    EXPECT_EQ(title(*browser), "2 / 3");
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    driver.advance(0.5);

    // A tap in the middle closes the browser once the double tap's wait is over.
    driver.tapAt(QPointF(187, 333));
    // The single tap waits out a double tap's interval, then shrinks.
    ASSERT_TRUE(waitUntilAdvancing(driver, [&] { return page->isDismissing(); }));
    driver.advance(0.15);
    driver.snapshotPng("zoom-shrink-halfway.png");
    const QRectF halfShrunk = page->imageView()->appearance().bounds;
    EXPECT_LT(halfShrunk.width(), 375);
    EXPECT_GT(halfShrunk.width(), source.width());
    // The frame is set to the source at once, while the appearance is still on its way there.
    EXPECT_EQ(page->imageView()->frame(), source) << "it shrinks into the picture on the page";
    // The status bar is shown again as soon as the shrink starts, before the browser is gone.
    EXPECT_FALSE(driver.window().prefersStatusBarHidden());
    driver.advance(0.2);
    EXPECT_FALSE(browser->presentingViewController());
}

TEST_F(KYPhotoBrowserTest, ASourceViewScrolledOffFadesThePage) {
    auto browser = open(lessonModels(), 0);
    driver.advance(0.31);
    auto page = pageAt(*browser, 0);
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    // The lesson scrolled on underneath: its picture is above the screen.
    lesson->pictures[0]->setFrame(QRectF(20, -300, 105, 80));
    driver.tapAt(QPointF(187, 333));
    ASSERT_TRUE(waitUntilAdvancing(driver, [&] { return page->isDismissing(); }));
    driver.advance(0.15);
    driver.snapshotPng("zoom-fade-halfway.png");
    EXPECT_EQ(page->imageView()->frame(), QRectF(0, 192, 375, 282)) << "fades where it is";
    EXPECT_LT(page->imageView()->appearance().alpha, 0.9);
    driver.advance(0.2);
    EXPECT_FALSE(browser->presentingViewController());
}

TEST_F(KYPhotoBrowserTest, HostilePicturesShowTheErrorPicture) {
    // A GIF bomb of 959 bytes (forty frames of one dot on a screen of 60
    // megapixels each), a PNG that declares 30000x30000, a JPEG cut short
    // and an HTML page.
    const QByteArray gif = test_images::makeSparseGif({10000, 6000}, 40);
    // The size check makes sure the GIF is the one the comment describes.
    ASSERT_EQ(gif.size(), 959);
    QByteArray png;
    {
        QImage small(QSize(4, 4), QImage::Format_ARGB32);
        small.fill(Qt::red);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "PNG");
    }
    // The small PNG keeps its 4x4 pixels but now declares 30000x30000.
    png = test_images::withDeclaredPngSize(png, QSize(30000, 30000));
    QByteArray jpeg;
    {
        QImage photo(QSize(64, 64), QImage::Format_RGB32);
        photo.fill(Qt::blue);
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG");
        // Keeping only the first third of the JPEG leaves it cut short.
        jpeg.truncate(jpeg.size() / 3);
    }
    const QByteArray html("<html><body>not a picture</body></html>");
    const std::pair<const char*, QByteArray> bodies[] = {{"gif", gif}, {"png", png}, {"jpeg", jpeg}, {"html", html}};
    for (const auto& entry : bodies) {
        service.route(QStringLiteral("img/hostile-%1").arg(entry.first),
                      [body = entry.second](const LocalService::Request&) {
                          LocalService::Answer answer;
                          answer.body = body;
                          // Every body is sent as image/png whatever it holds, so only the bytes
                          // decide how it is read.
                          answer.contentType = "image/png";
                          return answer;
                      });
    }
    const platform::Image errorPicture = platform::Image::named("image_photoBrowser_loadError");
    ASSERT_FALSE(errorPicture.isNull());
    for (const auto& [name, body] : bodies) {
        SCOPED_TRACE(name);
        auto page = platform::View::create<KYPhotoBrowserCell>(QRectF(0, 0, 385, 667));
        page->setTransition(KYPhotoBrowserTransitionSlide);
        page->setModel(KYPhotoBrowserModel::photoWithImage(
            {}, service.baseUrl() + QStringLiteral("/img/hostile-%1").arg(name), nullptr));
        ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
        // Each of the four ends with the error picture, fitted to the screen like any loaded
        // picture.
        EXPECT_TRUE(page->imageView()->image() == errorPicture);
        EXPECT_EQ(page->imageView()->frame().size(), QSizeF(375, 282)) << "fitted like any picture";
    }
}

TEST_F(KYPhotoBrowserTest, LocalPathsOutsideTheAppCacheAreNeverRead) {
    for (const QString& path : {QStringLiteral("/etc/passwd"), QStringLiteral("file:///etc/hostname"),
                                QStringLiteral("../../../etc/passwd")}) {
        auto page = platform::View::create<KYPhotoBrowserCell>(QRectF(0, 0, 385, 667));
        page->setTransition(KYPhotoBrowserTransitionSlide);
        page->setModel(KYPhotoBrowserModel::photoWithImage({}, path, nullptr));
        // A read would go through the background pool and hand its picture
        // back on the main queue: both run dry before looking.
        platform::Scheduler::main().waitForBackground();
        EXPECT_TRUE(page->imageView()->image().isNull()) << path.toStdString();
    }
}

TEST(KYPhotoBrowserVideoTime, TheTimeRoundsHalvesUp) {
    // Seconds are rounded to the nearest whole one, halves going up: 65.4 shows one minute five,
    // 65.5 one minute six.
    EXPECT_EQ(KYPhotoBrowserVideoPlayback::timeText(65.4), "01:05");
    EXPECT_EQ(KYPhotoBrowserVideoPlayback::timeText(65.5), "01:06");
    EXPECT_EQ(KYPhotoBrowserVideoPlayback::timeText(0), "00:00");
}

} // namespace

namespace {

// A lesson screen that wants the status bar hidden from the start.
class HiddenStatusBarScreen : public LessonScreen {
public:
    bool prefersStatusBarHidden() const override { return true; }
};

TEST_F(KYPhotoBrowserTest, AStatusBarHiddenBeforeStaysHidden) {
    auto hidden = std::make_shared<HiddenStatusBarScreen>();
    driver.window().setRootViewController(hidden);
    driver.window().layoutIfNeededNow();
    ASSERT_TRUE(driver.window().prefersStatusBarHidden());
    auto browser = KYPhotoBrowser::initWithModelArray(lessonModels(false), 0);
    // The browser records at creation whether the status bar was hidden, so its dismissal can
    // leave it hidden.
    EXPECT_TRUE(browser->lastStatusBarHidden());
    hidden->presentViewController(browser, true);
    driver.advance(0.31);
    EXPECT_TRUE(driver.window().prefersStatusBarHidden());
    browser->dismissViewController(true);
    driver.advance(0.31);
    EXPECT_FALSE(hidden->presentedViewController());
    // After the dismissal the bar stays as it was before the browser opened: hidden.
    EXPECT_TRUE(driver.window().prefersStatusBarHidden());
}

// A page that starts a video download and is then reused for a picture must leave the old video
// alone once its download finishes.
TEST_F(KYPhotoBrowserTest, APageReusedForAnotherMediumIgnoresItsOldDownload) {
    service.route("video/old.mp4", [](const LocalService::Request&) {
        LocalService::Answer answer;
        answer.body = QByteArray(64 * 1024, 'v');
        answer.contentType = "video/mp4";
        return answer;
    });
    const QString old = service.baseUrl() + "/video/old.mp4";
    // Removing any cached copy makes the play button start a download.
    QFile::remove(KYPhotoBrowserModel::videoURLWithUrl(old).toLocalFile());
    auto page = platform::View::create<KYPhotoBrowserCell>(QRectF(0, 0, 385, 667));
    page->setTransition(KYPhotoBrowserTransitionSlide);
    page->setIsFirst(true);
    page->setModel(KYPhotoBrowserModel::videoWithImageElement({}, old, nullptr));
    ASSERT_TRUE(page->videoPlayback());
    page->videoPlayback()->playButtonClick();
    // The download for the old address is under way when the page is reused.
    EXPECT_TRUE(KYPhotoBrowserDownloader::defaultLoader().isDownloading(QUrl(old)));

    page->prepareForReuse();
    page->setModel(KYPhotoBrowserModel::photoWithImage(
        platform::Image::withColor(platform::Color::white(), QSizeF(300, 300)), "", nullptr));
    // The test waits until the old download ends, so its completion has had its chance to reach
    // the page.
    ASSERT_TRUE(waitUntil([&] { return !KYPhotoBrowserDownloader::defaultLoader().isDownloading(QUrl(old)); }));
    // The finished download makes no player on the reused page, which shows the new picture with
    // its wheel hidden.
    EXPECT_FALSE(page->videoPlayback()->player()) << "the old video never plays here";
    EXPECT_EQ(page->imageView()->image().size(), QSizeF(300, 300));
    EXPECT_TRUE(page->progressBar()->isHidden());
    QFile::remove(KYPhotoBrowserModel::videoURLWithUrl(old).toLocalFile());
}

} // namespace

} // namespace ky_photo_browser_test
