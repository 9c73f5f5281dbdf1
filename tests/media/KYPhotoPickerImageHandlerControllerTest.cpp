/*
 * Tests for the photo editor controller, driven through a UI driver. They cover opening on a
 * library asset whose full-size rendition is held back until the test allows it, and check that
 * the controls stay disabled while only the quick screen-wide rendition is present. They then
 * check layout, filters, zoom, reduction of camera photos and every way back. The fixture shares
 * one promise across openOnAsset, finishLoading and the destructor: the asset loader blocks on it
 * for any request wider than 375, and teardown releases it if the test did not, so no loader
 * thread is left waiting. A separate test checks the static clip-frame geometry and the cover
 * view's veil rectangles.
 */
#include "media/KYPhotoPickerImageHandlerController.h"

#include "media/KYPhotoPickerCoverView.h"
#include "media/KYPhotoPickerMatrix.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/controls/ActivityIndicatorView.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/WindowHost.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WaysBack.h"

#include <QImage>

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace ky_photo_picker_image_handler_controller_test {

using testing_support::UiDriver;

namespace {

// Four coloured quarters with a grid of dots, so that any cut shows
// where it came from.
QImage quarters(QSize size) {
    // Red depends only on the half across, green only on the half down, and blue is a sideways
    // gradient shifted by the row, so a crop or scale can be traced back to its place in the
    // source.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const bool right = x >= size.width() / 2;
            const bool bottom = y >= size.height() / 2;
            const int r = right ? 220 : 40;
            const int g = bottom ? 200 : 60;
            // std::max keeps a one-pixel-wide image from dividing by zero; at width 3000, x = 2999
            // gives (255 + y) % 256.
            const int b = (x * 255 / std::max(1, size.width() - 1) + y) % 256;
            image.setPixel(x, y, qRgb(r, g, b));
        }
    }
    return image;
}

// Keeps every image the editor hands to its delegate, so an empty list proves that Next sent
// nothing.
class Recorder : public KYPhotoPickerImageHandlerControllerDelegate {
public:
    void KYPhotoPickerImageHandlerControllerDidSelectImage(KYPhotoPickerImageHandlerController&,
                                                           const platform::Image& image) override {
        results.push_back(image);
    }
    std::vector<platform::Image> results;
};

class KYPhotoPickerImageHandlerControllerTest : public ::testing::Test {
protected:
    // An editor over a library photo whose full-size image comes only when
    // the test lets it.
    std::shared_ptr<KYPhotoPickerImageHandlerController> openOnAsset(QSize pixels) {
        auto editor = std::make_shared<KYPhotoPickerImageHandlerController>();
        editor->setDelegate(recorder);
        // A promise's future can be taken only once, so each fixture instance can call openOnAsset
        // only once; share() gives a copyable future that the loader lambda can hold and wait on.
        auto gate = release.get_future().share();
        const QImage full = quarters(pixels);
        editor->setImageAsset({pixels, [full, gate](const QSizeF& size) {
                                   // Requests up to 375 wide are the quick rendition and return at
                                   // once; any wider request is the full image and waits for the
                                   // test.
                                   if (size.width() > 375) {
                                       gate.wait();
                                   }
                                   // Like the library: fitted, never enlarged.
                                   if (size.width() >= full.width()) {
                                       return platform::Image(full, 1);
                                   }
                                   return platform::Image(
                                       full.scaled(size.toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation), 1);
                               }});
        show(editor);
        return editor;
    }

    void show(const std::shared_ptr<KYPhotoPickerImageHandlerController>& editor) {
        navigation = std::make_shared<platform::NavigationController>(editor);
        driver.window().setRootViewController(navigation);
        driver.window().layoutIfNeededNow();
    }

    // The order matters: the released flag stops the destructor from setting the promise a second
    // time, which would throw. waitForBackground lets the unblocked load finish, and advancing the
    // clock runs the main-thread steps that follow it.
    void finishLoading() {
        release.set_value();
        released = true;
        platform::Scheduler::main().waitForBackground();
        driver.advance(0.5);
    }

    ~KYPhotoPickerImageHandlerControllerTest() override {
        // Without this, a loader still blocked on the gate would make waitForBackground below
        // hang.
        if (!released) {
            release.set_value();
        }
        platform::Scheduler::main().waitForBackground();
    }

    UiDriver driver;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<platform::NavigationController> navigation;
    std::promise<void> release;
    bool released = false;
};

} // namespace

// Each case maps a screen and a clip size to the frame. On the 320 × 480 screen the square frame
// shrinks to 245 and is centred: (320 − 245) / 2 = 37.5.
TEST(KYPhotoPickerClipFrame, TheFrameSitsAboveThePanelOrFitsAShortScreen) {
    const struct {
        QSizeF screen;
        QSizeF clip;
        QRectF frame;
    } cases[] = {
        {{320, 480}, {320, 320}, {37.5, 5, 245, 245}},
        {{375, 667}, {375, 375}, {0, 33.5, 375, 375}},
        {{320, 480}, {320, 160}, {0, 47.5, 320, 160}}, // a landscape clip on a short screen
        {{414, 736}, {414, 414}, {0, 48.5, 414, 414}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KYPhotoPickerImageHandlerController::clipFrameFor(c.screen, c.clip), c.frame);
    }
    // The veil is traced over a 375 × 442 cover, with the frame laid out as on the 375-wide
    // screen.
    const auto veil = KYPhotoPickerCoverView::veilRects({375, 442}, {0, 33.5, 375, 375});
    // The first veil fills the space above the frame, down to its top at 33.5.
    EXPECT_EQ(veil[0], QRectF(0, 0, 375, 33.5));
    // The fourth veil starts at the frame's bottom edge: 33.5 + 375 = 408.5.
    EXPECT_EQ(veil[3], QRectF(0, 408.5, 375, 33.6));
}

TEST_F(KYPhotoPickerImageHandlerControllerTest, NextAndTheStripWaitForTheFullPhoto) {
    auto editor = openOnAsset(QSize(3000, 2000));
    // The quick rendition is read off the main thread, screen wide.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !editor->image().isNull(); }));
    // 3000 × 2000 fitted to a width of 375 keeps the 3:2 ratio, which gives 250 high.
    EXPECT_EQ(editor->image().size(), QSizeF(375, 250));
    EXPECT_EQ(editor->lazyLoadType(), 1);
    // The quick rendition is laid out under the frame after one hop.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !editor->selectImageView()->image().isNull(); }));
    EXPECT_EQ(editor->selectImageView()->image(), editor->image());
    // Lets the laid-out state settle before the disabled controls are checked.
    driver.advance(0.1);
    EXPECT_FALSE(editor->nextButton()->isEnabled());
    EXPECT_FALSE(editor->filterScrollView()->isUserInteractionEnabled());
    EXPECT_FALSE(editor->scrollView()->isUserInteractionEnabled());
    EXPECT_FALSE(editor->indicator()->isHidden());
    // A tap on a filter reaches nothing, and "下一步" sends nothing.
    driver.tap(*editor->filterViews()[3]);
    driver.tap(*editor->nextButton());
    driver.advance(0.5);
    EXPECT_TRUE(recorder->results.empty());
    EXPECT_EQ(editor->selectImageView()->image(), editor->image());

    finishLoading();
    EXPECT_EQ(editor->lazyLoadType(), 2);
    // The full rendition is 3000 × 2000 fitted to 1242 wide: 2000 × 1242 / 3000 = 828.
    EXPECT_EQ(editor->image().size(), QSizeF(1242, 828));
    EXPECT_TRUE(editor->nextButton()->isEnabled());
    EXPECT_TRUE(editor->filterScrollView()->isUserInteractionEnabled());
    EXPECT_TRUE(editor->indicator()->isHidden());
    // The photo covers the frame: 375 high, centred sideways.
    EXPECT_EQ(editor->selectImageView()->frame(), QRectF(0, 0, 562.5, 375));
    // It is centred by scrolling (562.5 − 375) / 2 = 93.75 points.
    EXPECT_EQ(editor->scrollView()->contentOffset(), QPointF(93.75, 0));
    // Zoom is capped where the 562.5-point width reaches the 1242 pixel width.
    EXPECT_DOUBLE_EQ(editor->scrollView()->maximumZoomScale(), 1242 / 562.5);
    driver.snapshotPng(QStringLiteral("picker-editor-loaded.png"));
}

TEST_F(KYPhotoPickerImageHandlerControllerTest, AFilterIsComputedOnceAndTheResultIsTheFilteredCut) {
    auto editor = openOnAsset(QSize(1242, 1242));
    finishLoading();
    const platform::Image full = editor->image();

    driver.tap(*editor->filterViews()[3]); // "午茶"
    // The filter runs in the background, so the test waits for it and then for the main-thread
    // update.
    platform::Scheduler::main().waitForBackground();
    driver.advance(0.1);
    const platform::Image shown = editor->selectImageView()->image();
    // The expected image applies the same matrix straight to the full photo; both sides are
    // compared as RGB32 so that pixel format cannot cause a mismatch.
    const auto expected = KYPhotoPickerMatrix::imageWithImage(full, *KYPhotoPickerMatrix::matrixForFilter(3));
    EXPECT_EQ(shown.bitmap().convertToFormat(QImage::Format_RGB32),
              expected.bitmap().convertToFormat(QImage::Format_RGB32));
    // The selected look moved to the tapped item.
    EXPECT_EQ(editor->filterViews()[3]->shadow().offset, QSizeF(3, 3));
    EXPECT_EQ(editor->filterViews()[0]->shadow().offset, QSizeF(0, 0));
    // Tapping it again serves the same image; "原图" is the photo itself.
    driver.tap(*editor->filterViews()[3]);
    platform::Scheduler::main().waitForBackground();
    driver.advance(0.1);
    EXPECT_EQ(editor->selectImageView()->image(), shown);
    EXPECT_EQ(editor->switchImageWithSourceImage(full, 0), full);
    // Index 9 lies outside the filters that exist, so the source comes back unchanged.
    EXPECT_EQ(KYPhotoPickerImageHandlerController::imageWithSourceImage(full, 9), full);

    // Filter 3 is reselected and its background work finished before Next, so the cut carries the
    // filter.
    driver.tap(*editor->filterViews()[3]);
    platform::Scheduler::main().waitForBackground();
    driver.tap(*editor->nextButton());
    ASSERT_EQ(recorder->results.size(), 1u);
    const platform::Image cut = recorder->results[0];
    // At zoom 1 the frame shows the whole square photo at 375 points.
    ASSERT_EQ(cut.bitmap().size(), QSize(1242, 1242));
    EXPECT_EQ(cut.bitmap().convertToFormat(QImage::Format_RGB32), shown.bitmap().convertToFormat(QImage::Format_RGB32));
    // The editor stays: the picker decides what comes next.
    EXPECT_EQ(navigation->topViewController(), editor);
}

TEST_F(KYPhotoPickerImageHandlerControllerTest, PinchAndDoubleTapZoomThePhoto) {
    auto editor = openOnAsset(QSize(300, 600)); // narrower than the frame
    finishLoading();
    auto& scroll = *editor->scrollView();
    EXPECT_EQ(editor->image().size(), QSizeF(300, 600)); // never enlarged
    // A photo narrower than the frame still gets a maximum zoom of 2.
    EXPECT_EQ(scroll.maximumZoomScale(), 2.0);
    const QPointF middle = driver.centerOf(scroll);
    // The first double tap zooms to 1.5 and the second returns to 1.
    driver.doubleTapAt(middle);
    driver.advance(1);
    EXPECT_DOUBLE_EQ(scroll.zoomScale(), 1.5);
    driver.doubleTapAt(middle);
    driver.advance(1);
    EXPECT_DOUBLE_EQ(scroll.zoomScale(), 1.0);
    // Two fingers moving apart to half again their distance.
    driver.pinch(middle, 80, 120, 4);
    driver.advance(1);
    EXPECT_NEAR(scroll.zoomScale(), 1.5, 0.01);
}

TEST_F(KYPhotoPickerImageHandlerControllerTest, ACameraPhotoIsReducedToTheWidthLimit) {
    const struct {
        QSize pixels;
        double width;
    } cases[] = {{{2000, 1000}, 1242}, {{800, 1200}, 800}};
    for (const auto& c : cases) {
        // This test uses setImage rather than an asset, so no gate is involved; the loaded state
        // (type 2) follows the first background pass.
        auto editor = std::make_shared<KYPhotoPickerImageHandlerController>();
        const platform::Image photo(quarters(c.pixels), 1);
        editor->setImage(photo);
        show(editor);
        platform::Scheduler::main().waitForBackground();
        driver.advance(0.1);
        EXPECT_EQ(editor->lazyLoadType(), 2);
        EXPECT_EQ(editor->image().size().width(), c.width);
        if (c.width == c.pixels.width()) {
            // When no reduction is needed, the editor keeps the given image as it is.
            EXPECT_EQ(editor->image(), photo);
        }
    }
}

// The editor hides the bar and draws its own arrow, back to the grid: the
// desktop's ways back go the same way.
TEST_F(KYPhotoPickerImageHandlerControllerTest, EveryWayBackLeavesTheEditorAsItsArrowDoes) {
    // Wraps the shared window so that each desktop way back can be delivered to it.
    platform::WindowHost host(driver.sharedWindow());
    // A plain controller sits at the root, so popping the editor has a place to land and every
    // iteration starts from the same stack.
    auto grid = std::make_shared<platform::ViewController>();
    navigation = std::make_shared<platform::NavigationController>(grid);
    driver.window().setRootViewController(navigation);
    for (const testing_support::WayBack& way : testing_support::kWaysBack) {
        SCOPED_TRACE(way.name);
        auto editor = std::make_shared<KYPhotoPickerImageHandlerController>();
        editor->setImage(platform::Image(quarters(QSize(800, 600)), 1));
        // The push is not animated, so half a second is enough for the editor to hide the
        // navigation bar.
        navigation->push(editor, false);
        platform::Scheduler::main().waitForBackground();
        driver.advance(0.5);
        ASSERT_TRUE(navigation->isNavigationBarHidden());
        way.use(host);
        driver.advance(1);
        EXPECT_EQ(navigation->topViewController(), grid);
    }
}

} // namespace ky_photo_picker_image_handler_controller_test
