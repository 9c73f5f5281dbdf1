// Lesson content at scale 2 (750x1334 device pixels): a class body of 50
// items with 10 pictures already in the image loader's memory cache, laid
// out whole (every paragraph measured, every item view made) and its first
// screen painted, as a person sees it when a class page opens. The
// reference measures the same texts with QTextLayout and paints the same
// texts and pictures straight with QPainter.
#include "courses/KYStructureModel.h"
#include "courses/KYStructureView.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/ImageLoader.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/text/Font.h"
#include "service/server/LocalService.h"
#include "support/FrameStats.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace platform;

// Points-to-pixels factor; with kScreen's 375x667 points it gives the 750x1334 device-pixel frame
// that frameImage allocates.
constexpr double kScale = 2;
constexpr QSizeF kScreen{375, 667};
constexpr double kMargin = 10;
// The content column: screen width minus kMargin on both sides, 375 - 2*10 = 355. The view under
// test and the reference both lay out in this width.
constexpr double kWidth = 355;
// makeBody puts a picture at each i with i % 5 == 1, which is i = 1, 6, …, 46. That is exactly ten
// slots, so with 50 items every one of the kPictures sizes is used once.
constexpr int kItems = 50;
constexpr int kPictures = 10;

const QString kParagraph = QStringLiteral(
    "宝宝在一岁前后开始学走路，每个孩子的节奏都不一样。爸爸妈妈可以在地板上多留一些空间，让宝宝扶着沙发慢慢挪步，"
    "走累了就抱一抱，不必着急。");
const QString kShort = QStringLiteral("今天的练习只要五分钟。");
const QString kLink = QStringLiteral("延伸阅读：宝宝学步的五个小建议");

// Draws a diagonal gradient whose hues come from seed, so each picture differs, and returns it
// encoded as PNG bytes. For example, seed 2 runs from hue 74 to hue 164.
QByteArray pngOf(QSize size, int seed) {
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 120, 230));
    gradient.setColorAt(1, QColor::fromHsv((seed * 37 + 90) % 360, 160, 160));
    painter.fillRect(image.rect(), gradient);
    // The painter is ended before the image is saved, so the saved bytes hold the finished fill.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Pixel sizes indexed by picture number. They are used both for the PNGs and as
// pic_width/pic_height. Widths over 355 are scaled down in the reference.
const QSize kPictureSizes[kPictures] = {{750, 500}, {200, 100},  {640, 640}, {1080, 720}, {300, 400},
                                        {100, 60},  {750, 1000}, {500, 250}, {960, 540},  {400, 400}};

// The body: every fifth item a picture (the first one on the first
// screen), a voice, a video and some links among paragraphs.
Json makeBody() {
    Json body = Json::array();
    int picture = 0;
    for (int i = 0; i < kItems; ++i) {
        // Branch order decides overlaps: i % 7 == 4 also matches 11 and 46, but those are picture
        // slots first. This leaves links at 4, 18, 25, 32 and 39.
        if (i % 5 == 1 && picture < kPictures) {
            const QSize size = kPictureSizes[picture];
            body.append(Json::object({{"content_type", "image"},
                                      {"content", QStringLiteral("pic%1").arg(picture)},
                                      {"pic_width", size.width()},
                                      {"pic_height", size.height()}}));
            // The running count becomes the key number in "picN", which the loopback routes serve
            // and the reference parses back.
            ++picture;
        } else if (i == 3) {
            body.append(Json::object({{"content_type", "voice"},
                                      {"content", "https://media.kylum.example/v.m4a"},
                                      {"duration", 95},
                                      {"resource_name", QStringLiteral("睡前故事：小熊的星星")}}));
        } else if (i == 8) {
            // The video's cover reuses picture 3, the 1080x720 one.
            body.append(Json::object(
                {{"content_type", "video"}, {"content", "https://media.kylum.example/v.mp4"}, {"cover", "pic3"}}));
        } else if (i % 7 == 4) {
            body.append(Json::object({{"content", kLink}, {"hyperlink", "kylum://course_list"}}));
        } else {
            // Odd positions get the long paragraph, even ones the short sentence.
            body.append(Json::object({{"content", i % 2 ? kParagraph : kShort}}));
        }
    }
    return body;
}

// Serves the pictures on loopback and loads each once, so that the
// benchmark finds them all in the shared loader's memory cache.
struct CachedPictures {
    LocalService service;
    std::vector<QImage> bitmaps; // for the reference, by key number

    CachedPictures() {
        // The base URL points at this service's /img path, matching the img/picN routes registered
        // below.
        Settings::shared().set("image_base_url", service.baseUrl() + "/img");
        int pending = 0;
        // The load subscriptions are held in this vector until the constructor returns, past the
        // wait loop.
        std::vector<Subscription> loads;
        for (int i = 0; i < kPictures; ++i) {
            const QByteArray png = pngOf(kPictureSizes[i], i);
            // Decoded once into the same premultiplied format as the benchmark frame, for the
            // reference to draw from.
            bitmaps.push_back(QImage::fromData(png).convertToFormat(QImage::Format_ARGB32_Premultiplied));
            // The handler captures the PNG bytes by value, so each route keeps serving its picture
            // after the loop iteration ends.
            service.route(QStringLiteral("img/pic%1").arg(i), [png](const LocalService::Request&) {
                LocalService::Answer answer;
                answer.body = png;
                answer.contentType = "image/png";
                return answer;
            });
        }
        // Models are built from the same body the benchmark uses, so the URLs loaded here are the
        // ones the view will ask for.
        const auto items = KYStructureModel::dataWithArray(makeBody());
        for (const auto& item : items) {
            if (auto image = std::dynamic_pointer_cast<KYStructureImageModel>(item)) {
                // Each started load adds one and its callback subtracts one whatever the result.
                // The by-reference capture of pending relies on the wait below not returning until
                // every callback has run.
                ++pending;
                loads.push_back(
                    ImageLoader::shared().load(image->imageURL(), [&pending](const Result<Image>&) { --pending; }));
            }
        }
        // Pumps Qt events in 5 ms slices and drains the scheduler's main queue, repeating until
        // every load has called back.
        while (pending > 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            Scheduler::main().runUntilIdle();
        }
    }
};

CachedPictures& cachedPictures() {
    // Built on first call and then shared by both benchmarks.
    static CachedPictures pictures;
    return pictures;
}

QImage frameImage() {
    // Left unfilled: the window render and the reference's white fill each cover it.
    QImage frame(int(kScreen.width() * kScale), int(kScreen.height() * kScale), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(kScale);
    return frame;
}

// Counts the view plus all its descendants recursively; a view with two leaf subviews gives 3.
int countViews(const View& view) {
    int count = 1;
    for (const auto& sub : view.subviews()) {
        count += countViews(*sub);
    }
    return count;
}

// The content view: made, filled (every item measured and made), and the
// first screen painted.
void BM_StructureBody(benchmark::State& state) {
    // Warms the memory cache before timing; only the first call does the loopback loading.
    cachedPictures();
    // Models are made once, so each iteration measures view creation, layout and paint, not
    // parsing.
    const auto items = KYStructureModel::dataWithArray(makeBody());
    auto window = std::make_shared<Window>(ScreenMetrics{kScreen.width(), kScreen.height(), kScale});
    window->setBackgroundColor(Color::white());
    QImage frame = frameImage();
    bench::FrameStats stats;
    int views = 0;
    double height = 0;
    for (auto _ : state) {
        auto sample = stats.sample();
        auto content = View::create<KYStructureView>(QRectF(kMargin, kMargin, kWidth, 0));
        content->setData(items);
        window->addSubview(content);
        // Forces layout synchronously, so measuring every paragraph and making every item view
        // falls inside the timed iteration.
        window->layoutIfNeededNow();
        {
            // The painter is scoped so it ends before the views are counted and the content is
            // removed.
            QPainter painter(&frame);
            window->render(painter, window->bounds());
        }
        // Counting and reading the height happen inside the loop, so their small cost is part of
        // each measurement.
        views = countViews(*content);
        height = content->frame().height();
        // Detaching leaves the window empty, so each iteration builds a fresh content view instead
        // of stacking them.
        content->removeFromSuperview();
    }
    stats.report(state);
    // The counters carry the values from the last iteration.
    state.counters["views"] = views;
    state.counters["body_height"] = height;
}
BENCHMARK(BM_StructureBody)->Unit(benchmark::kMillisecond);

// The reference: the same items measured with QTextLayout (6 and 4 points
// between lines) and the first screen painted with QPainter: texts,
// pictures cropped to fill their frames, the voice row and the video cover.
class Reference {
public:
    // Holds a reference into the function-local static, which lives until program exit.
    Reference() : pictures_(cachedPictures().bitmaps) {
        body_ = makeBody();
        icon_ = Image::named("icon_link").bitmap();
        voiceIcon_ = Image::named("icon_voice_play").bitmap();
        playIcon_ = Image::named("icon_video_play").bitmap();
    }

    void run(QPainter& painter) const {
        // One entry per body element. y is the offset within the content; kMargin is added only
        // when painting.
        struct Item {
            int kind = 0; // 0 text, 1 link, 2 picture, 3 voice, 4 video
            double y = 0;
            double height = 0;
            std::shared_ptr<QTextLayout> layout;
            int picture = -1;
            QSizeF shown;
        };
        std::vector<Item> items;
        items.reserve(size_t(body_.size()));
        double y = 0;
        // 15-point body text and 12-point link text.
        const QFont body = Font::system(15).qfont();
        const QFont small = Font::system(12).qfont();
        body_.forEach([&](const Json& element) {
            Item item;
            item.y = y;
            const QString type = element["content_type"].stringValue();
            if (type == QLatin1String("image")) {
                item.kind = 2;
                // mid(3) drops the "pic" prefix, so "pic7" becomes index 7 into pictures_.
                item.picture = element["content"].stringValue().mid(3).toInt();
                const double w = element["pic_width"].doubleValue();
                const double h = element["pic_height"].doubleValue();
                // Pictures are never enlarged. 750x500 becomes 355x236.67, while 200x100 stays
                // 200x100.
                const double shownWidth = std::min(w, kWidth);
                item.shown = QSizeF(shownWidth, shownWidth * h / w);
                item.height = item.shown.height();
            } else if (type == QLatin1String("voice")) {
                item.kind = 3;
                item.height = 55;
            } else if (type == QLatin1String("video")) {
                item.kind = 4;
                item.picture = element["cover"].stringValue().mid(3).toInt();
                // A 16:9 box across the column: 355 * 9 / 16 = 199.6875.
                item.height = kWidth * 9 / 16;
            } else {
                // Anything not image, voice or video is text. It counts as a link only when
                // hyperlink is non-empty.
                const bool link = !element["hyperlink"].stringValue().isEmpty();
                item.kind = link ? 1 : 0;
                item.layout = std::make_shared<QTextLayout>(element["content"].stringValue(), link ? small : body);
                // Link lines are narrower by the 14-point icon plus a 5-point gap, the same 19
                // points the text is shifted right when drawn.
                const double width = link ? kWidth - 14 - 5 : kWidth;
                const double spacing = link ? 4 : 6;
                double lineY = 0;
                item.layout->beginLayout();
                for (QTextLine line = item.layout->createLine(); line.isValid(); line = item.layout->createLine()) {
                    line.setLineWidth(width);
                    line.setPosition(QPointF(0, lineY));
                    lineY += line.height() + spacing;
                }
                item.layout->endLayout();
                // Drops the spacing added after the last line: three lines of height h at spacing
                // 6 give lineY = 3h + 18 and a height of 3h + 12.
                item.height = lineY - spacing;
            }
            items.push_back(std::move(item));
            // Items are separated by a 15-point gap.
            y += items.back().height + 15;
        });

        // The frame is reused across runs, so it is cleared to white each time.
        painter.fillRect(QRectF(QPointF(0, 0), kScreen), Qt::white);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QColor grey(0x81, 0x81, 0x81);
        for (const Item& item : items) {
            const QRectF frame(kMargin, kMargin + item.y, kWidth, item.height);
            // Items come in increasing y, so the first one starting below the screen ends the
            // loop; one cut off at the bottom is still drawn.
            if (frame.top() > kScreen.height()) {
                break;
            }
            switch (item.kind) {
            case 0:
                painter.setPen(grey);
                item.layout->draw(&painter, frame.topLeft());
                break;
            case 1:
                // The 14-point icon is centred on the text block's height, then raised 2 points.
                painter.drawImage(QRectF(frame.topLeft() + QPointF(0, frame.height() / 2 - 7 - 2), QSizeF(14, 14)),
                                  icon_);
                painter.setPen(QColor(0x6A, 0xDD, 0xC0));
                item.layout->draw(&painter, frame.topLeft() + QPointF(19, 0));
                break;
            case 2: {
                // Centred horizontally in the column; a 200-wide picture starts at 10 + 77.5.
                const QRectF target(frame.x() + (kWidth - item.shown.width()) / 2, frame.y(), item.shown.width(),
                                    item.shown.height());
                drawCropped(painter, pictures_[size_t(item.picture)], target);
                break;
            }
            case 3:
                painter.fillRect(frame, QColor(0xF3, 0xF3, 0xF3));
                // A 20-point icon at 17.5 is centred in the 55-point row, since 17.5 + 10 = 27.5.
                painter.drawImage(QRectF(frame.x() + 10, frame.y() + 17.5, 20, 20), voiceIcon_);
                painter.setFont(Font::system(14).qfont());
                painter.setPen(QColor(0x32, 0x33, 0x32));
                painter.drawText(QRectF(frame.x() + 43, frame.y() + 20, 250, 15), Qt::AlignVCenter,
                                 QStringLiteral("睡前故事：小熊的星星"));
                painter.setPen(grey);
                // The voice item's 95-second duration written as m:ss.
                painter.drawText(QRectF(frame.right() - 40, frame.y() + 20, 30, 15), Qt::AlignVCenter,
                                 QStringLiteral("1:35"));
                break;
            case 4: {
                painter.fillRect(frame, Qt::black);
                const QImage& cover = pictures_[size_t(item.picture)];
                // The cover fits inside the 16:9 box on black. 1080x720 is height-limited to about
                // 299.5x199.7.
                const QSizeF fitted = QSizeF(cover.size()).scaled(frame.size(), Qt::KeepAspectRatio);
                painter.drawImage(QRectF(frame.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted),
                                  cover);
                painter.drawImage(QRectF(frame.center() - QPointF(22, 22), QSizeF(44, 44)), playIcon_);
                break;
            }
            }
        }
    }

private:
    static void drawCropped(QPainter& painter, const QImage& image, const QRectF& target) {
        // Scales the picture to cover the target with its aspect kept and centres it. The clip
        // cuts the overflow, and save/restore keeps that clip from reaching later items.
        const QSizeF filled = QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
        painter.save();
        painter.setClipRect(target);
        painter.drawImage(QRectF(target.center() - QPointF(filled.width() / 2, filled.height() / 2), filled), image);
        painter.restore();
    }

    const std::vector<QImage>& pictures_;
    Json body_;
    QImage icon_;
    QImage voiceIcon_;
    QImage playIcon_;
};

void BM_StructureBodyReference(benchmark::State& state) {
    // Parsing and icon loading stay outside timing; the loop measures only run.
    const Reference reference;
    QImage frame = frameImage();
    bench::FrameStats stats;
    for (auto _ : state) {
        auto sample = stats.sample();
        // A new painter each iteration, ended at the iteration's close.
        QPainter painter(&frame);
        reference.run(painter);
    }
    stats.report(state);
}
BENCHMARK(BM_StructureBodyReference)->Unit(benchmark::kMillisecond);

} // namespace
