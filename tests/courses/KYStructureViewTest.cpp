/*
 * These tests exercise KYStructureView, which builds one row view per item handed to setData and
 * stacks the rows vertically, together with its text, link, picture, voice and video rows. The
 * fixture starts a local service, points image_base_url at it and serves ten generated PNGs of
 * known pixel sizes at img/pic0 to img/pic9. It also clears the image loader's memory and disk
 * caches, so every picture is fetched afresh. The tests check frames against text heights and
 * picture sizes, that those frames stay put once pictures arrive, that taps reach a recording
 * delegate with the tapped item, which links become link rows, and how the voice row formats and
 * animates. The last test saves a long body as PNG snapshots for a person to look at.
 */
#include "courses/KYStructureAudioView.h"
#include "courses/KYStructureImageView.h"
#include "courses/KYStructureLinkView.h"
#include "courses/KYStructureTextView.h"
#include "courses/KYStructureVideoView.h"
#include "courses/KYStructureView.h"

#include "kit/NSStringKYAdditions.h"
#include "kit/NSURLKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "media/KYPhotoBrowserModel.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/toolkit/controls/ActivityIndicatorView.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/ImageLoader.h"
#include "platform/toolkit/text/Label.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace ky_structure_view_test {

using platform::Json;
using testing_support::UiDriver;
using testing_support::waitUntil;

namespace {

// The gap between stacked rows. A stack of n rows is their heights plus 15 × (n − 1) high.
constexpr double kSpacing = 15;

// Draws a diagonal gradient with a translucent white circle whose radius is a quarter of the
// shorter side; for 750×500 the radius is 125. The result is returned as PNG bytes, so each served
// picture has distinct content and exact pixel dimensions.
QByteArray pngOf(QSize size, QColor from, QColor to) {
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 160));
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

// hyperlink is added only when link is non-null. A default call sends no key, while "" sends an
// empty hyperlink.
Json textItem(const QString& text, const QString& link = QString()) {
    Json item = Json::object({{"content_type", "text"}, {"content", text}});
    if (!link.isNull()) {
        item.set("hyperlink", link);
    }
    return item;
}

// A size is sent only when width > 0, with the height as text. Without a width, the item carries
// no size at all.
Json imageItem(const QString& key, int width = 0, int height = 0) {
    Json item = Json::object({{"content_type", "image"}, {"content", key}});
    if (width > 0) {
        item.set("pic_width", width);
        item.set("pic_height", QString::number(height));
    }
    return item;
}

Json voiceItem(const QString& title, int seconds) {
    return Json::object({{"content_type", "voice"},
                         {"content", "https://media.kylum.example/v.m4a"},
                         {"duration", seconds},
                         {"resource_name", title}});
}

// A video item with a fixed address and a 30-second duration; its cover is a picture key served by
// the fixture.
Json videoItem(const QString& cover) {
    return Json::object({{"content_type", "video"},
                         {"content", "https://media.kylum.example/v.mp4"},
                         {"duration", 30},
                         {"cover", cover}});
}

// What the page would hear.
class RecordingDelegate : public KYStructureViewDelegate {
public:
    // One recorded callback: which kind fired, the item, the row view, and, for pictures, the
    // browser models and the tapped index.
    struct Tap {
        QString kind;
        std::shared_ptr<KYStructureModel> item;
        platform::View* itemView = nullptr;
        std::vector<std::shared_ptr<KYPhotoBrowserModel>> photos;
        quint64 index = 0;
    };

    void KYStructureView(::KYStructureView&, ::KYStructureLinkView& view,
                         const std::shared_ptr<KYStructureTextModel>& model) override {
        taps.push_back({"link", model, &view, {}, 0});
    }
    void KYStructureView(::KYStructureView&, ::KYStructureImageView& view,
                         const std::vector<std::shared_ptr<KYPhotoBrowserModel>>& models, quint64 index) override {
        // The picture callback passes no item model, so the record takes it from the tapped view's
        // model.
        taps.push_back({"image", view.model(), &view, models, index});
    }
    void KYStructureView(::KYStructureView&, ::KYStructureAudioView& view,
                         const std::shared_ptr<KYStructureAudioModel>& model) override {
        taps.push_back({"voice", model, &view, {}, 0});
    }
    void KYStructureView(::KYStructureView&, ::KYStructureVideoView& view,
                         const std::shared_ptr<KYStructureVideoModel>& model) override {
        taps.push_back({"video", model, &view, {}, 0});
    }

    // Callbacks are appended in the order they arrive.
    std::vector<Tap> taps;
};

class KYStructureViewTest : public ::testing::Test {
protected:
    // Each of the ten sizes is paired with one of five colour gradients (i % 5). pixelSizes[i]
    // keeps the size of picture i so tests can compare it with what arrives.
    KYStructureViewTest() {
        EXPECT_TRUE(service.isListening());
        platform::Settings::shared().set("image_base_url", service.baseUrl() + "/img");
        // Each picture key is served at its own path; the query (the width
        // asked for) does not matter to the test service.
        const QColor colours[][2] = {{"#6ADDC0", "#2E7D6B"},
                                     {"#FFC600", "#FF5757"},
                                     {"#8EC5FC", "#E0C3FC"},
                                     {"#F6D365", "#FDA085"},
                                     {"#84FAB0", "#8FD3F4"}};
        const QSize sizes[] = {{750, 500}, {200, 100},  {640, 640}, {1080, 720}, {300, 400},
                               {100, 60},  {750, 1000}, {500, 250}, {960, 540},  {400, 400}};
        for (int i = 0; i < 10; ++i) {
            const QByteArray png = pngOf(sizes[i], colours[i % 5][0], colours[i % 5][1]);
            pixelSizes.push_back(sizes[i]);
            // The handler captures the bytes by value, so it keeps them after the loop's local
            // goes away.
            service.route(QStringLiteral("img/pic%1").arg(i), [png](const LocalService::Request&) {
                LocalService::Answer answer;
                answer.body = png;
                answer.contentType = "image/png";
                return answer;
            });
        }
        // Clearing both caches means no picture is already present from an earlier test. The tests
        // rely on this when they expect a picture to still be loading right after setData.
        platform::ImageLoader::shared().purgeMemory();
        platform::ImageLoader::shared().clearDisk();
    }

    // The view starts at (10, 20) with zero height. setData gives it its height, and tests check
    // that the origin and width are left unchanged.
    std::shared_ptr<KYStructureView> contentOf(const Json& body, double width) {
        auto view = platform::View::create<KYStructureView>(QRectF(10, 20, width, 0));
        view->setData(KYStructureModel::dataWithArray(body));
        return view;
    }

    // Lets every picture the content asked for arrive.
    bool picturesArrived(const KYStructureView& view) {
        // Drains background work on each poll and succeeds once no picture view is still loading.
        return waitUntil([&] {
            platform::Scheduler::main().waitForBackground();
            for (const auto& image : view.imageViews()) {
                if (image->imageView()->isLoadingImage()) {
                    return false;
                }
            }
            return true;
        });
    }

    // The height a plain-text row is expected to have: system font 15 at the given width, with 6
    // as the last argument.
    static double textHeight(const QString& text, double width) {
        return NSStringKYAdditions::heightWithFont(text, platform::Font::system(15), width, 6);
    }

    // Serves the picture bytes for the whole test.
    LocalService service;
    std::vector<QSize> pixelSizes;
};

// Long enough to wrap onto several lines at these widths.
const QString kParagraph = QStringLiteral(
    "宝宝在一岁前后开始学走路，每个孩子的节奏都不一样。爸爸妈妈可以在地板上多留一些空间，让宝宝扶着沙发慢慢挪步。");
const QString kShort = QStringLiteral("今天的练习只要五分钟。");

// Expected row heights: text uses textHeight. A picture of unknown size is a square at full width
// (355). A known 750×500 scales to 355 × 500 / 750 ≈ 236.67. A 200×100 picture fits and keeps 100.
// A voice row is 55. A 320-wide video is 320 × 9 / 16 = 180. A link uses font 12 in the width left
// after the icon and 5 points, with 4 as the last argument.
TEST_F(KYStructureViewTest, TheStackIsTheItemsHeightsFifteenPointsApart) {
    // Read from the asset, so the expected link text width follows the icon's size.
    const double linkIcon = platform::Image::named("icon_link").size().width();
    struct Case {
        const char* name;
        Json body;
        double width;
        std::vector<double> heights; // each item's, in order
    };
    const Case cases[] = {
        {"nothing", Json::array(), 355, {}},
        {"text only",
         Json::array({textItem(kParagraph), textItem(kShort)}),
         355,
         {textHeight(kParagraph, 355), textHeight(kShort, 355)}},
        {"text and a picture of unknown size",
         Json::array({textItem(kShort), imageItem("pic2")}),
         355,
         {textHeight(kShort, 355), 355}},
        {"text and a wide picture of known size",
         Json::array({textItem(kShort), imageItem("pic0", 750, 500)}),
         355,
         {textHeight(kShort, 355), 355.0 * 500 / 750}},
        {"a narrow picture keeps its own width", Json::array({imageItem("pic1", 200, 100)}), 355, {100}},
        {"text then voice",
         Json::array({textItem(kParagraph), voiceItem("睡前故事", 95)}),
         355,
         {textHeight(kParagraph, 355), 55}},
        {"a video is 16:9", Json::array({videoItem("pic3")}), 320, {180}},
        {"a link and a plain text",
         Json::array({textItem(kShort, "kylum://course_list"), textItem(kShort, "")}),
         355,
         {NSStringKYAdditions::heightWithFont(kShort, platform::Font::system(12), 355 - linkIcon - 5, 4),
          textHeight(kShort, 355)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = contentOf(c.body, c.width);
        ASSERT_EQ(view->subviews().size(), c.heights.size());
        double y = 0;
        for (size_t i = 0; i < c.heights.size(); ++i) {
            const QRectF frame = view->subviews()[i]->frame();
            EXPECT_NEAR(frame.y(), y, 1e-9) << i;
            EXPECT_NEAR(frame.height(), c.heights[i], 1e-9) << i;
            EXPECT_EQ(frame.width(), c.width) << i;
            y += c.heights[i] + kSpacing;
        }
        // The stack's height stops at the last row's bottom, so the trailing gap is taken off; an
        // empty stack is 0 high.
        EXPECT_NEAR(view->frame().height(), c.heights.empty() ? 0 : y - kSpacing, 1e-9);
        EXPECT_EQ(view->frame().topLeft(), QPointF(10, 20)) << "the view keeps its place";
        EXPECT_EQ(view->frame().width(), c.width);
    }
}

// Pictures wider than 355 are scaled to full width, and narrower ones keep their pixel size and
// are centred: (355 − 200) / 2 = 77.5 and (355 − 100) / 2 = 127.5. While loading, every case shows
// the placeholder except the 100×60 picture, which is expected to show no image at all.
TEST_F(KYStructureViewTest, PicturesAreSizedFromTheirPixelsAndCentred) {
    struct Case {
        Json item;
        QRectF frame;
        bool placeholder;
    };
    const Case cases[] = {
        {imageItem("pic0", 750, 500), QRectF(0, 0, 355, 355.0 * 500 / 750), true},
        {imageItem("pic1", 200, 100), QRectF(77.5, 0, 200, 100), true},
        {imageItem("pic2"), QRectF(0, 0, 355, 355), true},
        {imageItem("pic5", 100, 60), QRectF(127.5, 0, 100, 60), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.dump().toStdString());
        auto view = contentOf(Json::array({c.item}), 355);
        ASSERT_EQ(view->imageViews().size(), 1u);
        const auto& picture = view->imageViews()[0]->imageView();
        EXPECT_EQ(picture->frame(), c.frame);
        EXPECT_EQ(picture->contentMode(), platform::ContentMode::ScaleAspectFill);
        EXPECT_TRUE(picture->clipsToBounds());
        // Every picture is still loading at this point, because the fixture cleared the caches.
        EXPECT_TRUE(picture->isLoadingImage());
        EXPECT_EQ(picture->image() == platform::Image::named("image_placeholder"), c.placeholder);
        EXPECT_EQ(picture->image().isNull(), !c.placeholder);
    }
}

// The body alternates pictures with short texts. Pictures at even indices send their pixel size;
// those at odd ones send none and are laid out as squares. Each frame and the total height are
// recorded before loading and must be unchanged afterwards, so the layout does not depend on when
// pictures arrive.
TEST_F(KYStructureViewTest, TheHeightIsFinalOncePicturesArrive) {
    Json body = Json::array({textItem(kParagraph)});
    for (int i = 0; i < 10; ++i) {
        // Half of them without a size: those are squares, before and after.
        body.append(i % 2 ? imageItem(QStringLiteral("pic%1").arg(i))
                          : imageItem(QStringLiteral("pic%1").arg(i), pixelSizes[i].width(), pixelSizes[i].height()));
        body.append(textItem(kShort));
    }
    body.append(voiceItem("儿歌", 61));
    body.append(videoItem("pic3"));
    auto view = contentOf(body, 355);
    std::vector<QRectF> before;
    for (const auto& item : view->subviews()) {
        before.push_back(item->frame());
    }
    const double height = view->frame().height();

    ASSERT_TRUE(picturesArrived(*view));
    // imageViews keeps body order, so picture i must arrive at pixelSizes[i].
    for (size_t i = 0; i < view->imageViews().size(); ++i) {
        const auto& picture = view->imageViews()[i]->imageView();
        EXPECT_EQ(picture->image().size(), QSizeF(pixelSizes[i])) << "picture " << i << " arrived";
    }
    EXPECT_EQ(view->frame().height(), height);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(view->subviews()[i]->frame(), before[i]) << i;
    }
}

// Taps go to the link row, the second picture, the voice row and the video row, and the first and
// third pictures are left alone. That gives four callbacks, in tap order, and itemIndex maps each
// to its position in the body.
TEST_F(KYStructureViewTest, ATapOnEachKindReachesTheDelegateWithItsItem) {
    UiDriver driver;
    auto page = platform::View::create(driver.window().bounds());
    page->setBackgroundColor(platform::Color::white());
    auto view = platform::View::create<KYStructureView>(QRectF(10, 10, 355, 0));
    auto delegate = std::make_shared<RecordingDelegate>();
    view->setDelegate(delegate);
    view->setData(KYStructureModel::dataWithArray(Json::array({
        textItem(kShort, "https://kylum.example/article"),
        imageItem("pic1", 200, 100),
        imageItem("pic5", 100, 60),
        imageItem("pic8", 160, 90),
        voiceItem("睡前故事", 95),
        videoItem("pic3"),
    })));
    page->addSubview(view);
    driver.setRootView(page);
    ASSERT_TRUE(picturesArrived(*view));
    // Every row has to lie inside the window for the taps to land.
    ASSERT_LT(view->frame().bottom(), driver.window().bounds().height()) << "all on screen";
    const auto& items = view->data();
    const auto& rows = view->subviews();

    driver.tap(*rows[0]);
    // The picture view itself is tapped, not its row.
    driver.tap(*view->imageViews()[1]->imageView());
    driver.tap(*rows[4]);
    auto video = std::dynamic_pointer_cast<KYStructureVideoView>(rows[5]);
    ASSERT_TRUE(video);
    // Waits for the cover so that the tap below is known to have cleared a picture that was really
    // shown.
    ASSERT_TRUE(waitUntil([&] {
        platform::Scheduler::main().waitForBackground();
        return !video->imageView()->isLoadingImage();
    }));
    EXPECT_FALSE(video->imageView()->image().isNull()) << "the cover arrived";
    driver.tap(*video);

    ASSERT_EQ(delegate->taps.size(), 4u);
    const char* kinds[] = {"link", "image", "voice", "video"};
    const size_t itemIndex[] = {0, 2, 4, 5};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(delegate->taps[i].kind, kinds[i]);
        EXPECT_EQ(delegate->taps[i].item, items[itemIndex[i]]) << kinds[i];
        EXPECT_EQ(delegate->taps[i].itemView, rows[itemIndex[i]].get()) << kinds[i];
    }

    // The browser gets every picture, the tapped one's index, and the
    // tapped picture to show while each large one loads.
    const auto& image = delegate->taps[1];
    // Index 1 is the position among the three pictures, not among all the rows.
    EXPECT_EQ(image.index, 1u);
    ASSERT_EQ(image.photos.size(), 3u);
    const platform::Image shown = view->imageViews()[1]->imageView()->image();
    const char* keys[] = {"pic1", "pic5", "pic8"};
    for (size_t i = 0; i < 3; ++i) {
        // Each browser model is expected to carry the image shown by the tapped picture and a
        // larger address built with 3, and its container is that photo's own picture row.
        EXPECT_TRUE(image.photos[i]->image() == shown) << i;
        EXPECT_EQ(image.photos[i]->imageUrl(), NSURLKYAdditions::imageURLWithUUID(Json(keys[i]), 3).toString()) << i;
        EXPECT_EQ(image.photos[i]->containerView(), view->imageViews()[i]) << i;
    }

    // The video row makes room for the page's player.
    EXPECT_TRUE(video->imageView()->image().isNull());
    EXPECT_EQ(video->playIcon()->superview(), nullptr);
}

// Links with this scheme, http or https in any letter case, and a JSON object text are expected to
// become link rows. An empty link and the other schemes listed are expected to become plain text
// rows.
TEST_F(KYStructureViewTest, LinksThatLeadNowhereSafeAreShownAsPlainText) {
    struct Case {
        QString link;
        bool isLink;
    };
    const Case cases[] = {
        {"kylum://course_detail?id=3&sid=9", true},
        {"https://kylum.example/a", true},
        {"HTTP://kylum.example/a", true},
        {R"({"view": "course_list"})", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:a@kylum.example", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        auto view = contentOf(Json::array({textItem(kShort, c.link)}), 355);
        ASSERT_EQ(view->subviews().size(), 1u);
        // Exactly one of the two casts is expected to succeed for each row.
        EXPECT_EQ(bool(std::dynamic_pointer_cast<KYStructureLinkView>(view->subviews()[0])), c.isLink);
        EXPECT_EQ(bool(std::dynamic_pointer_cast<KYStructureTextView>(view->subviews()[0])), !c.isLink);
    }
}

// Taps with no delegate do nothing. The view holds its delegate weakly, so dropping the only
// strong reference leaves delegate() empty. Taps made then are dropped, not queued: a delegate set
// afterwards hears nothing until the next tap.
TEST_F(KYStructureViewTest, WithoutADelegateTapsAreIgnored) {
    UiDriver driver;
    auto view = platform::View::create<KYStructureView>(QRectF(0, 0, 375, 0));
    view->setData(KYStructureModel::dataWithArray(Json::array(
        {textItem(kShort, "kylum://course_list"), imageItem("pic1", 200, 100), voiceItem("a", 3), videoItem("pic3")})));
    driver.setRootView(view);
    for (const auto& row : view->subviews()) {
        driver.tap(*row);
    }
    auto delegate = std::make_shared<RecordingDelegate>();
    view->setDelegate(delegate);
    const std::weak_ptr<RecordingDelegate> departed = delegate;
    delegate.reset();
    EXPECT_TRUE(departed.expired()) << "the view does not keep its delegate alive";
    EXPECT_FALSE(view->delegate());
    for (const auto& row : view->subviews()) {
        driver.tap(*row);
    }
    // Nothing was kept for a later delegate, and the rows still answer: one
    // set now hears the next tap alone.
    const auto listener = std::make_shared<RecordingDelegate>();
    view->setDelegate(listener);
    // Advancing the clock gives any deferred delivery a chance to happen before the check that
    // nothing was queued.
    driver.advance(1.0);
    EXPECT_TRUE(listener->taps.empty());
    driver.tap(*view->subviews()[0]);
    ASSERT_EQ(listener->taps.size(), 1u);
    EXPECT_EQ(listener->taps[0].kind, "link");
}

TEST_F(KYStructureViewTest, AVoiceRowShowsItsTitleLengthAndState) {
    auto row = platform::View::create<KYStructureAudioView>(QRectF(0, 0, 355, 10));
    EXPECT_EQ(row->frame().height(), 55) << "a voice row is always 55 high";
    auto item = KYBaseModel::withJSON<KYStructureAudioModel>(voiceItem("睡前故事", 95));
    row->setModel(item);
    EXPECT_EQ(row->titleLabel()->text(), "睡前故事");
    EXPECT_EQ(row->timeLabel()->text(), "1:35");

    const double iconWidth = row->icon()->frame().width();
    const double timeWidth = row->timeLabel()->frame().width();
    EXPECT_EQ(row->icon()->frame().x(), 10);
    EXPECT_NEAR(row->icon()->frame().center().y(), 27.5, 1e-9);
    EXPECT_NEAR(row->timeLabel()->frame().right(), 345, 1e-9);
    EXPECT_EQ(row->titleLabel()->frame(), QRectF(10 + iconWidth + 13, 20, 355 - iconWidth - timeWidth - 46, 15));
    EXPECT_EQ(row->indicator()->frame(), QRectF(8, 17, 20, 20));
    EXPECT_EQ(row->voiceButton()->frame(), QRectF(0, 0, 355, 55));

    struct Time {
        double seconds;
        QString text;
    };
    for (const Time& t : {Time{95, "1:35"}, Time{0, ""}, Time{59.5, "1:00"}, Time{0.4, ""}, Time{3600, "60:00"},
                          Time{-3, ""}, Time{std::nan(""), ""}}) {
        row->setSecond(t.seconds);
        EXPECT_EQ(row->timeLabel()->text(), t.text) << t.seconds;
    }

    // Loading hides the icon and spins the indicator. Playing hides the indicator and animates the
    // icon through three frames. An unknown status such as 7 stops the animation and shows the
    // still play icon.
    EXPECT_TRUE(row->indicator()->isHidden());
    row->setStatus(KYStructureAudioStatusLoading);
    EXPECT_TRUE(row->icon()->isHidden());
    EXPECT_FALSE(row->indicator()->isHidden());
    EXPECT_TRUE(row->indicator()->isAnimating());
    row->setStatus(KYStructureAudioStatusPlaying);
    EXPECT_FALSE(row->icon()->isHidden());
    EXPECT_TRUE(row->indicator()->isHidden());
    EXPECT_FALSE(row->indicator()->isAnimating());
    EXPECT_EQ(row->icon()->animationImages().size(), 3u);
    EXPECT_TRUE(row->icon()->isAnimating());
    row->setStatus(7);
    EXPECT_FALSE(row->icon()->isAnimating());
    EXPECT_TRUE(row->icon()->image() == platform::Image::named("icon_voice_play"));
    EXPECT_TRUE(row->indicator()->isHidden());
}

// Colour and font are set before setData here, and the plain text row is expected to use both. The
// stack's height must then match the paragraph measured in font 18 at width 300.
TEST_F(KYStructureViewTest, PlainTextTakesTheContainersColourAndFont) {
    auto view = platform::View::create<KYStructureView>(QRectF(0, 0, 300, 0));
    view->setTextColor(UIColorKYAdditions::colorWithHex(0x323332));
    view->setTextFont(platform::Font::system(18));
    view->setData(KYStructureModel::dataWithArray(Json::array({textItem(kParagraph)})));
    auto text = std::dynamic_pointer_cast<KYStructureTextView>(view->subviews().at(0));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->titleLabel()->font(), platform::Font::system(18));
    EXPECT_EQ(text->titleLabel()->textColor(), UIColorKYAdditions::colorWithHex(0x323332));
    EXPECT_NEAR(view->frame().height(),
                NSStringKYAdditions::heightWithFont(kParagraph, platform::Font::system(18), 300, 6), 1e-9);
    // The label shows every line of it.
    const auto layout = text->titleLabel()->layoutForRect(text->titleLabel()->bounds());
    EXPECT_FALSE(layout->isTruncated());
    EXPECT_GT(layout->lines().size(), 1u);
}

// A long class body for a person to look at: 50 items with 10 pictures.
TEST_F(KYStructureViewTest, ALongBodyForReview) {
    // Items are added until ten pictures are placed and the body holds 50 items. A picture takes
    // every i with i % 5 == 2, ahead of the other branches; the voice comes at 6 and the video at
    // 11, links at i % 7 == 3, and text fills the rest. Picture 2 is sent without a size.
    Json body = Json::array();
    int picture = 0;
    for (int i = 0; picture < 10 || body.size() < 50; ++i) {
        if (i % 5 == 2 && picture < 10) {
            const QSize size = pixelSizes[picture];
            body.append(picture == 2 ? imageItem(QStringLiteral("pic%1").arg(picture))
                                     : imageItem(QStringLiteral("pic%1").arg(picture), size.width(), size.height()));
            ++picture;
        } else if (i == 6) {
            body.append(voiceItem("睡前故事：小熊的星星", 95));
        } else if (i == 11) {
            body.append(videoItem("pic3"));
        } else if (i % 7 == 3) {
            body.append(
                textItem(i % 2 ? QStringLiteral("延伸阅读：宝宝学步的五个小建议")
                               : QStringLiteral("专家答疑：宝宝走路总是踮着脚尖，需要去医院检查吗？什么时候该担心，"
                                                "什么时候只是暂时的习惯？"),
                         "kylum://course_detail?id=3&sid=9"));
        } else {
            body.append(textItem(i % 2 ? kParagraph : kShort));
        }
    }
    ASSERT_EQ(body.size(), 50);
    auto view = contentOf(body, 355);
    ASSERT_TRUE(picturesArrived(*view));
    // The page adds 20 below the content, and its snapshot is taken at scale 2.
    auto page = platform::View::create(QRectF(0, 0, 375, view->frame().bottom() + 20));
    page->setBackgroundColor(platform::Color::white());
    page->addSubview(view);
    page->layoutIfNeeded();
    const QImage image = page->snapshot(2);
    // The output folder comes from this environment variable, falling back to a fresh test folder
    // when it is unset.
    QString folder = qEnvironmentVariable("KYLUM_UI_SNAPSHOTS");
    if (folder.isEmpty()) {
        folder = testing_support::makeTestFolder("snapshots");
    }
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + "/KYStructureViewLongBody.png", "PNG"));

    // The top of it on a real screen too.
    UiDriver driver;
    // The page is detached before it becomes the driver's root view for the on-screen snapshot.
    page->removeFromSuperview();
    driver.setRootView(page);
    driver.snapshotPng("KYStructureViewLongBodyScreen.png");
}

} // namespace

} // namespace ky_structure_view_test
