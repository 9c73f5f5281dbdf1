// Full repaint of a home-like screen at scale 2 (750x1334 device pixels):
// about 175 views, 80 Chinese labels, 30 rounded clipped images and 8
// views with shadows, as a person sees it after a push or a reload. The
// reference paints the same primitives straight with QPainter, with the
// work a view tree could keep between frames done up front: rounded
// paths, pre-rounded images, pre-blurred shadows and QStaticText.
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/text/Label.h"
#include "support/FrameStats.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace platform;

constexpr double kScale = 2;
constexpr QSizeF kScreen{375, 667};
constexpr int kCourseCards = 6;
constexpr int kGridItems = 8;
constexpr int kTabs = 5;
constexpr int kListRows = 4;

const Color kInk = Color::rgb(0x33 / 255.0, 0x33 / 255.0, 0x33 / 255.0);
const Color kGreyText = Color::rgb(0x81 / 255.0, 0x81 / 255.0, 0x81 / 255.0);
const Color kMint = Color::rgb(0x6A / 255.0, 0xDD / 255.0, 0xC0 / 255.0);
const Color kMintTint = Color::rgb(0x6A / 255.0, 0xDD / 255.0, 0xC0 / 255.0, 0.3);
const Color kTrack = Color::rgb(0xEE / 255.0, 0xEE / 255.0, 0xEE / 255.0);
const Color kPage = Color::rgb(0xF3 / 255.0, 0xF3 / 255.0, 0xF3 / 255.0);

Shadow cardShadow(bool on) {
    Shadow shadow;
    shadow.offset = QSizeF(0, 2);
    shadow.radius = 6;
    shadow.opacity = on ? 0.15 : 0;
    return shadow;
}

// Drawn in code as a 120x120 pixel diagonal gradient handed to Image with a scale of 2, so the
// benchmark reads no image files.
Image makePicture(QColor from, QColor to) {
    QImage bitmap(120, 120, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&bitmap);
    QLinearGradient gradient(0, 0, 120, 120);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    p.fillRect(bitmap.rect(), gradient);
    return Image(bitmap, 2);
}

// Builds the screen's view tree in the window; build() must be called once before the window is
// rendered or a Reference is made from it.
struct Builder {
    std::shared_ptr<Window> window = std::make_shared<Window>(ScreenMetrics{kScreen.width(), kScreen.height(), kScale});
    // card() reads this while building, so it must be set before build(); changing it afterwards
    // affects no card already made.
    bool shadows = true;
    Image cover = makePicture(QColor(0x6A, 0xDD, 0xC0), QColor(0xFF, 0xC6, 0x00));
    Image avatar = makePicture(QColor(0xFF, 0x8A, 0x80), QColor(0x80, 0x8A, 0xFF));

    // Each helper makes the view, styles it, attaches it to parent and returns it so callers can
    // nest further views in it; frames are in the parent's points.
    std::shared_ptr<View> box(View* parent, QRectF frame, Color color, double radius = 0) {
        auto view = View::create(frame);
        view->setBackgroundColor(color);
        view->setCornerRadius(radius);
        parent->addSubview(view);
        return view;
    }
    std::shared_ptr<Label> label(View* parent, QRectF frame, const QString& text, double size, Color color = kInk) {
        auto view = View::create<Label>(frame);
        view->setFont(Font::system(size));
        view->setTextColor(color);
        view->setText(text);
        parent->addSubview(view);
        return view;
    }
    // Aspect-fill with clipping to the rounded bounds: the picture covers the whole frame and its
    // overflow and corners are cut, which the Reference redoes ahead of time in roundedPicture.
    std::shared_ptr<ImageView> picture(View* parent, QRectF frame, const Image& image, double radius) {
        auto view = View::create<ImageView>(image);
        view->setFrame(frame);
        view->setContentMode(ContentMode::ScaleAspectFill);
        view->setCornerRadius(radius);
        view->setClipsToBounds(true);
        parent->addSubview(view);
        return view;
    }
    // A white rounded box with cardShadow(shadows); the banner, the course cards and the tab bar
    // are made this way.
    std::shared_ptr<View> card(View* parent, QRectF frame, double radius) {
        auto view = box(parent, frame, Color::white(), radius);
        view->setShadow(cardShadow(shadows));
        return view;
    }

    void build() {
        View* root = window.get();
        window->setBackgroundColor(kPage);
        // Navigation bar.
        auto nav = box(root, QRectF(0, 0, 375, 64), Color::white());
        label(nav.get(), QRectF(100, 30, 175, 24), QStringLiteral("宝宝成长首页"), 17);
        picture(nav.get(), QRectF(12, 30, 24, 24), avatar, 12);
        picture(nav.get(), QRectF(339, 30, 24, 24), avatar, 12);
        // Banner.
        auto banner = card(root, QRectF(12, 72, 351, 110), 8);
        picture(banner.get(), QRectF(8, 8, 94, 94), cover, 6);
        label(banner.get(), QRectF(112, 16, 230, 22), QStringLiteral("本周亲子共读计划"), 16);
        label(banner.get(), QRectF(112, 44, 230, 16), QStringLiteral("每天十五分钟，陪宝宝认识世界"), 12, kGreyText);
        // Quick entries.
        const QString entries[kGridItems] = {QStringLiteral("绘本"), QStringLiteral("儿歌"), QStringLiteral("动画"),
                                             QStringLiteral("游戏"), QStringLiteral("早教"), QStringLiteral("英语"),
                                             QStringLiteral("数学"), QStringLiteral("更多")};
        for (int i = 0; i < kGridItems; ++i) {
            // Four columns 88 points apart from x 12 and two rows 58 apart from y 188, so item 5
            // lands at (100, 246). The cells are clear, so the Reference makes no fill for them,
            // only their picture and label.
            auto cell = box(root, QRectF(12 + (i % 4) * 88, 188 + (i / 4) * 58, 88, 56), Color::clear());
            picture(cell.get(), QRectF(26, 2, 36, 36), cover, 10);
            label(cell.get(), QRectF(4, 40, 80, 14), entries[i], 12);
        }
        // Section header.
        auto header = box(root, QRectF(0, 304, 375, 26), Color::clear());
        label(header.get(), QRectF(12, 3, 200, 20), QStringLiteral("为你推荐的课程"), 15);
        label(header.get(), QRectF(283, 5, 80, 16), QStringLiteral("查看全部"), 12, kGreyText);
        // Course cards, two columns.
        for (int i = 0; i < kCourseCards; ++i) {
            // Two columns 180 apart and rows 78 apart from y 332: card 3 sits at (192, 410), and
            // the six cards fill three rows ending at y 560, just above the hairline at 562.
            auto c = card(root, QRectF(12 + (i % 2) * 180, 332 + (i / 2) * 78, 171, 72), 8);
            picture(c.get(), QRectF(6, 6, 40, 40), cover, 6);
            label(c.get(), QRectF(52, 6, 112, 16), QStringLiteral("第%1课：颜色与形状").arg(i + 1), 13);
            label(c.get(), QRectF(52, 24, 112, 12), QStringLiteral("十五分钟 · 今天"), 10, kGreyText);
            // Three chips 34 points apart inside the card, each a tinted pill whose 6-point radius
            // is half its 12-point height.
            for (int t = 0; t < 3; ++t) {
                auto chip = box(c.get(), QRectF(52 + t * 34, 38, 30, 12), kMintTint, 6);
                label(chip.get(), QRectF(3, 1, 24, 10), QStringLiteral("标签%1").arg(t + 1), 8);
            }
            picture(c.get(), QRectF(6, 50, 16, 16), avatar, 8);
            label(c.get(), QRectF(26, 52, 50, 12), QStringLiteral("妈妈"), 10, kGreyText);
            auto track = box(c.get(), QRectF(80, 56, 56, 4), kTrack, 2);
            // The progress fill grows 6 points per card inside the 56-point track: card 0 shows 18
            // points and card 5 shows 48, beside the labels 30% and 80%.
            box(track.get(), QRectF(0, 0, 18 + i * 6, 4), kMint, 2);
            label(c.get(), QRectF(140, 52, 26, 12), QStringLiteral("%1%").arg(30 + i * 10), 10, kGreyText);
        }
        // Recent records in a strip under the cards.
        label(root, QRectF(12, 564, 120, 14), QStringLiteral("最近记录"), 11);
        label(root, QRectF(283, 564, 80, 14), QStringLiteral("全部"), 11, kGreyText);
        for (int i = 0; i < kListRows; ++i) {
            auto row = box(root, QRectF(12 + i * 88, 580, 84, 36), Color::white(), 4);
            // Only the first two rows get an avatar, so the picture count is not a multiple of the
            // row count.
            if (i < 2) {
                picture(row.get(), QRectF(2, 4, 28, 28), avatar, 4);
            }
            label(row.get(), QRectF(32, 2, 50, 12), QStringLiteral("记录%1").arg(i + 1), 10);
            label(row.get(), QRectF(32, 14, 50, 10), QStringLiteral("昨天"), 8, kGreyText);
            label(row.get(), QRectF(32, 25, 50, 10), QStringLiteral("已完成"), 8, kMint);
            box(row.get(), QRectF(4, 35.5, 76, 0.5), kTrack);
        }
        // Floating button.
        auto fab = box(root, QRectF(307, 500, 56, 56), kMint, 28);
        label(fab.get(), QRectF(8, 18, 40, 20), QStringLiteral("记录"), 14, Color::white());
        // Tab bar.
        auto tabs = card(root, QRectF(0, 618, 375, 49), 0);
        const QString names[kTabs] = {QStringLiteral("首页"), QStringLiteral("课程"), QStringLiteral("发现"),
                                      QStringLiteral("消息"), QStringLiteral("我的")};
        for (int i = 0; i < kTabs; ++i) {
            picture(tabs.get(), QRectF(i * 75 + 25, 4, 24, 24), cover, 6);
            label(tabs.get(), QRectF(i * 75, 30, 75, 14), names[i], 10, i == 0 ? kMint : kGreyText);
            // Every tab carries a numbered badge label with a red background, so each badge
            // becomes both a fill and a text item in the Reference.
            auto badge = label(tabs.get(), QRectF(i * 75 + 47, 2, 16, 10), QString::number(i + 1), 8, Color::white());
            badge->setBackgroundColor(Color::rgb(1, 0.3, 0.3));
        }
        // Hairlines between the sections.
        for (const double y : {64.0, 184.0, 302.0, 562.0}) {
            box(root, QRectF(12, y, 351, 0.5), kTrack);
        }
        // Called after every view is added, so the frames that Reference and render read come from
        // this step and not from inside a timed loop.
        window->layoutIfNeededNow();
    }
};

// Tallies filled by count() and reported as counters, so a run shows how many views, labels,
// images and shadows were on screen.
struct Counts {
    int views = 0;
    int labels = 0;
    int images = 0;
    int shadows = 0;
};

// Depth-first over the whole tree, the window itself included; each bool adds 0 or 1 to its tally.
void count(const View& view, Counts& counts) {
    ++counts.views;
    counts.labels += dynamic_cast<const Label*>(&view) != nullptr;
    counts.images += dynamic_cast<const ImageView*>(&view) != nullptr;
    counts.shadows += view.shadow().opacity > 0;
    for (const auto& sub : view.subviews()) {
        count(*sub, counts);
    }
}

// A three-pass box blur of an alpha image, for the reference's shadows.
void boxBlur(QImage& alpha, int radius) {
    // Half the radius, at least 1: the cards' 6-point shadow radius at scale 2 arrives as 12,
    // giving box 6 and a 13-pixel window.
    const int box = std::max(1, radius / 2);
    const int w = alpha.width();
    const int h = alpha.height();
    // One buffer long enough for a row or a column; each line is copied out first so every average
    // reads values from before this pass, not ones it has already written.
    std::vector<int> line(size_t(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        for (int o = 0; o < (horizontal ? h : w); ++o) {
            const int n = horizontal ? w : h;
            auto px = [&](int i) -> uchar& { return horizontal ? alpha.scanLine(o)[i] : alpha.scanLine(i)[o]; };
            for (int i = 0; i < n; ++i) {
                line[size_t(i)] = px(i);
            }
            for (int i = 0; i < n; ++i) {
                int sum = 0;
                // Pixels past either end repeat the end pixel through clamp, and integer division
                // truncates each average.
                for (int k = -box; k <= box; ++k) {
                    sum += line[size_t(std::clamp(i + k, 0, n - 1))];
                }
                px(i) = uchar(sum / (box * 2 + 1));
            }
        }
    };
    // Three horizontal-then-vertical pairs; repeated box blurs approach a Gaussian falloff.
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

// The screen as flat QPainter primitives, in window coordinates, with
// everything that can be made ahead made ahead.
class Reference {
public:
    // Walks the built tree once and turns each view into flat items in window coordinates; the
    // window's own background is kept apart and filled first in paint().
    explicit Reference(const Window& window) {
        background_ = window.backgroundColor().qcolor();
        for (const auto& sub : window.subviews()) {
            collect(*sub, sub->appearance().toSuperview());
        }
    }

    // Items are drawn in the order collect() stored them: each view's shadow, fill, picture and
    // text, then its subviews, so children land on top of their parent as in the view tree.
    void paint(QPainter& painter) const {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(QRectF(QPointF(), kScreen), background_);
        for (const Item& item : items_) {
            switch (item.kind) {
            // Opacity is set only for the shadow and reset at once so it does not carry into the
            // next item.
            case Item::Shadow:
                painter.setOpacity(item.opacity);
                painter.drawImage(item.rect, item.image);
                painter.setOpacity(1);
                break;
            case Item::Fill:
                // Views with no corner radius have an empty path and take the rectangle fill.
                if (item.path.isEmpty()) {
                    painter.fillRect(item.rect, item.color);
                } else {
                    painter.fillPath(item.path, item.color);
                }
                break;
            case Item::Picture:
                painter.drawImage(item.rect, item.image);
                break;
            case Item::Text:
                painter.setFont(item.font);
                painter.setPen(item.color);
                painter.drawStaticText(item.rect.topLeft(), item.text);
                break;
            }
        }
    }

private:
    // One drawing step; only the fields its kind needs are set. Brace initialisation fills kind,
    // rect, color, path, image, font and text in that order, and opacity keeps 1 unless set
    // afterwards.
    struct Item {
        enum Kind { Shadow, Fill, Picture, Text } kind;
        QRectF rect;
        QColor color;
        QPainterPath path;
        QImage image;
        QFont font;
        QStaticText text;
        double opacity = 1;
    };

    // toWindow maps this view's bounds into window points; each child's transform is its own
    // to-superview transform followed by this one.
    void collect(const View& view, const QTransform& toWindow) {
        const QRectF rect = toWindow.mapRect(view.bounds());
        // The radius is capped at half the shorter side: the 56x56 button with radius 28 stays a
        // circle, and a radius of 0 leaves the path empty.
        const double radius = std::min(view.cornerRadius(), std::min(rect.width(), rect.height()) / 2);
        QPainterPath rounded;
        if (radius > 0) {
            rounded.addRoundedRect(rect, radius, radius);
        }
        if (view.shadow().opacity > 0) {
            items_.push_back(shadowItem(view, rect, rounded));
        }
        // Transparent backgrounds, such as the clear grid cells and the section header, add no
        // fill item.
        if (view.backgroundColor().alpha() > 0) {
            items_.push_back({Item::Fill, rect, view.backgroundColor().qcolor(), rounded, {}, {}, {}});
        }
        if (const auto* imageView = dynamic_cast<const ImageView*>(&view)) {
            items_.push_back({Item::Picture, rect, {}, {}, roundedPicture(*imageView, radius), {}, {}});
        }
        if (const auto* label = dynamic_cast<const Label*>(&view)) {
            Item text{Item::Text, {}, label->textColor().qcolor(), {}, {}, label->font().qfont(), {}};
            text.text = QStaticText(label->text());
            text.text.setTextFormat(Qt::PlainText);
            text.text.prepare(QTransform::fromScale(kScale, kScale), text.font);
            const QSizeF size = text.text.size();
            // Placed at the frame's left edge and centred vertically on it, using the size
            // measured after prepare() at scale 2.
            text.rect = QRectF(QPointF(rect.left(), rect.center().y() - size.height() / 2), size);
            items_.push_back(std::move(text));
        }
        for (const auto& sub : view.subviews()) {
            collect(*sub, sub->appearance().toSuperview() * toWindow);
        }
    }

    // Renders the image once at device pixels, aspect-filled and clipped to the rounded bounds, so
    // paint() only draws the finished bitmap; the radius passed in is the one collect() already
    // capped.
    static QImage roundedPicture(const ImageView& view, double radius) {
        const QRectF b = view.bounds();
        QImage image(QSize(int(std::ceil(b.width() * kScale)), int(std::ceil(b.height() * kScale))),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(kScale, kScale);
        QPainterPath clip;
        clip.addRoundedRect(b, radius, radius);
        p.setClipPath(clip);
        view.image().draw(p, contentRect(view.contentMode(), view.image().size(), b));
        return image;
    }

    // Fills the view's shape in black into an alpha bitmap with room around it, blurs it, then
    // tints it with the shadow color.
    static Item shadowItem(const View& view, const QRectF& rect, const QPainterPath& rounded) {
        const Shadow& shadow = view.shadow();
        // Room for the blur to spread: radius 6 gives ceil(9) + 1 = 10 points on each side, so a
        // 171x72 card gets a 191x92 point area, 382x184 pixels.
        const double margin = std::ceil(shadow.radius * 1.5) + 1;
        const QRectF area = rect.adjusted(-margin, -margin, margin, margin);
        QImage alpha((area.size() * kScale).toSize(), QImage::Format_Alpha8);
        alpha.fill(0);
        {
            QPainter p(&alpha);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(kScale, kScale);
            p.translate(-area.topLeft());
            if (rounded.isEmpty()) {
                p.fillRect(rect, Qt::black);
            } else {
                p.fillPath(rounded, Qt::black);
            }
        }
        // boxBlur works in pixels, hence the scale.
        boxBlur(alpha, int(shadow.radius * kScale));
        QImage tinted(alpha.size(), QImage::Format_ARGB32_Premultiplied);
        tinted.fill(shadow.color.qcolor());
        {
            QPainter p(&tinted);
            // DestinationIn keeps the tint only where the blurred alpha is set, scaled by that
            // alpha.
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, alpha);
        }
        // The offset moves the whole area, so a (0, 2) offset puts the shadow 2 points lower than
        // the card.
        Item item{Item::Shadow, area.translated(shadow.offset.width(), shadow.offset.height()), {}, {}, tinted, {}, {}};
        item.opacity = shadow.opacity;
        return item;
    }

    QColor background_;
    std::vector<Item> items_;
};

// 750x1334 pixels with a device pixel ratio of 2, so painters on it work in the same points as the
// views.
QImage frameImage() {
    QImage frame(int(kScreen.width() * kScale), int(kScreen.height() * kScale), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(kScale);
    return frame;
}

// Both benchmarks report counts of the same tree, so their timings can be read against the same
// content.
void reportScreen(benchmark::State& state, const Window& window) {
    Counts counts;
    count(window, counts);
    state.counters["views"] = counts.views;
    state.counters["labels"] = counts.labels;
    state.counters["images"] = counts.images;
    state.counters["shadows"] = counts.shadows;
}

// The view tree repainted whole, as the window does after a push.
void BM_HomeScreen(benchmark::State& state) {
    // Building happens outside the loop; each iteration times only painting the whole tree into
    // the same frame.
    Builder builder;
    builder.shadows = state.range(0) != 0;
    builder.build();
    QImage frame = frameImage();
    bench::FrameStats stats;
    for (auto _ : state) {
        auto sample = stats.sample();
        // The painter is made and ended inside each sample, so its setup and finish count in the
        // frame time.
        QPainter painter(&frame);
        builder.window->render(painter, builder.window->bounds());
    }
    stats.report(state);
    reportScreen(state, *builder.window);
}
// Runs once with card shadows and once without, the argument shown as "shadows".
BENCHMARK(BM_HomeScreen)->ArgName("shadows")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same primitives painted straight with QPainter.
void BM_HomeScreenReference(benchmark::State& state) {
    Builder builder;
    builder.shadows = state.range(0) != 0;
    builder.build();
    // Collection, with its pre-rounded pictures, blurred shadows and prepared texts, happens
    // before the loop, so only paint() is timed.
    const Reference reference(*builder.window);
    QImage frame = frameImage();
    bench::FrameStats stats;
    for (auto _ : state) {
        auto sample = stats.sample();
        QPainter painter(&frame);
        reference.paint(painter);
    }
    stats.report(state);
    reportScreen(state, *builder.window);
}
BENCHMARK(BM_HomeScreenReference)->ArgName("shadows")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
