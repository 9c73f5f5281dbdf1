// The renderer keeps layers, shadows and laid out text between frames. A
// tree that was painted, then changed, must paint exactly as the same tree
// changed before it was ever painted: every change shows, nothing stale
// stays.
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/Renderer.h"
#include "platform/toolkit/core/View.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/text/Label.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <optional>
#include <vector>

namespace render_cache_test {

using namespace platform;

namespace {

const Color kWhite = Color::white();

Image solid(QColor color) {
    QImage bitmap(48, 48, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(color);
    return Image(bitmap, 2);
}

Shadow dropShadow() {
    Shadow shadow;
    shadow.offset = QSizeF(0, 4);
    shadow.radius = 3;
    shadow.opacity = 0.6;
    return shadow;
}

// A card with a shadow holding a label, a rounded clipped image, a masked
// view and a plain box: each look that is kept between frames.
struct Scene {
    std::shared_ptr<Window> window = std::make_shared<Window>(ScreenMetrics{120, 120, 2});
    std::shared_ptr<View> card = View::create(QRectF(10, 10, 90, 70));
    std::shared_ptr<Label> label = View::create<Label>(QRectF(8, 6, 70, 16));
    std::shared_ptr<ImageView> image = View::create<ImageView>(solid(Qt::red));
    std::shared_ptr<View> masked = View::create(QRectF(50, 30, 30, 30));
    std::shared_ptr<View> box = View::create(QRectF(40, 40, 6, 6));

    Scene() {
        window->setBackgroundColor(kWhite);
        card->setBackgroundColor(kWhite);
        card->setCornerRadius(10);
        card->setShadow(dropShadow());
        window->addSubview(card);

        label->setFont(Font::system(12));
        label->setText(QStringLiteral("WWWWWWWWWW"));
        card->addSubview(label);

        image->setFrame(QRectF(10, 28, 30, 30));
        image->setCornerRadius(8);
        image->setClipsToBounds(true);
        card->addSubview(image);

        masked->setBackgroundColor(Color::rgb(0, 0, 1));
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, 30, 30));
        masked->setMaskPath(circle);
        card->addSubview(masked);

        box->setBackgroundColor(Color::rgb(0, 0.6, 0));
        card->addSubview(box);
    }
    QImage render() { return window->renderImage(); }
};

struct Change {
    const char* name;
    std::function<void(Scene&)> apply;
};

QPainterPath square() {
    QPainterPath path;
    path.addRect(QRectF(5, 5, 20, 20));
    return path;
}

const Change kChanges[] = {
    {"label text", [](Scene& s) { s.label->setText(QStringLiteral("i")); }},
    {"label font", [](Scene& s) { s.label->setFont(Font::boldSystem(15)); }},
    {"label width", [](Scene& s) { s.label->setFrame(QRectF(8, 6, 30, 16)); }},
    {"label colour", [](Scene& s) { s.label->setTextColor(Color::rgb(1, 0, 0)); }},
    {"label attributes",
     [](Scene& s) {
         AttributedString text(QStringLiteral("WW"), TextAttributes{.foregroundColor = Color::rgb(0, 0, 1)});
         s.label->setAttributedText(text);
     }},
    {"label removed", [](Scene& s) { s.label->removeFromSuperview(); }},
    {"card corner radius", [](Scene& s) { s.card->setCornerRadius(30); }},
    {"card shadow",
     [](Scene& s) {
         Shadow shadow = dropShadow();
         shadow.offset = QSizeF(6, -2);
         shadow.radius = 5;
         shadow.color = Color::rgb(1, 0, 0);
         s.card->setShadow(shadow);
     }},
    {"card shadow off", [](Scene& s) { s.card->setShadow(Shadow{}); }},
    {"card background", [](Scene& s) { s.card->setBackgroundColor(Color::rgb(1, 1, 0.5, 0.5)); }},
    {"card resized", [](Scene& s) { s.card->setFrame(QRectF(10, 10, 60, 90)); }},
    {"card moved", [](Scene& s) { s.card->setCenter(QPointF(50, 50)); }},
    {"card clips", [](Scene& s) { s.card->setClipsToBounds(true); }},
    {"subview moved past the card's corner", [](Scene& s) { s.box->setCenter(QPointF(88, 68)); }},
    {"subview recoloured", [](Scene& s) { s.box->setBackgroundColor(Color::rgb(1, 0, 1)); }},
    {"subview hidden", [](Scene& s) { s.box->setHidden(true); }},
    {"image", [](Scene& s) { s.image->setImage(solid(Qt::blue)); }},
    {"image corner radius", [](Scene& s) { s.image->setCornerRadius(15); }},
    {"image resized", [](Scene& s) { s.image->setFrame(QRectF(10, 28, 20, 36)); }},
    {"image moved", [](Scene& s) { s.image->setCenter(QPointF(30, 40)); }},
    {"image removed", [](Scene& s) { s.image->removeFromSuperview(); }},
    {"image faded", [](Scene& s) { s.image->setAlpha(0.5); }},
    {"mask", [](Scene& s) { s.masked->setMaskPath(square()); }},
    {"mask removed", [](Scene& s) { s.masked->setMaskPath(std::nullopt); }},
};

} // namespace

TEST(RenderCache, ChangesAfterPaintingShowAsIfNothingWasKept) {
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        Scene cached;
        const QImage before = cached.render();
        EXPECT_EQ(cached.render(), before) << "painting again changes nothing";
        change.apply(cached);
        const QImage after = cached.render();

        Scene fresh;
        change.apply(fresh);
        EXPECT_NE(after, before) << "the change shows";
        EXPECT_EQ(after, fresh.render()) << "nothing stale stays";
    }
}

TEST(RenderCache, ALayerPaintedInPartsMatchesOnePaintedWhole) {
    Scene scene;
    const QRectF part(0, 0, 30, 50); // half the rounded image
    QImage frame(240, 240, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    for (int i = 0; i < 2; ++i) {
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        scene.window->render(painter, part);
    }
    scene.image->setImage(solid(Qt::green));
    const QImage after = scene.render();
    Scene fresh;
    fresh.image->setImage(solid(Qt::green));
    EXPECT_EQ(after, fresh.render());
    const QColor middle = after.pixelColor(2 * 35, 2 * 53);
    EXPECT_GT(middle.green(), 200);
    EXPECT_LT(middle.red(), 30);
}

TEST(RenderCache, ShadowOfAMovedCardFollowsIt) {
    Scene scene;
    const QImage before = scene.render();
    // Just below the card's bottom edge, the shadow darkens the page.
    EXPECT_LT(before.pixelColor(2 * 55, 2 * 82).red(), 235);
    scene.card->setCenter(QPointF(55, 30));
    const QImage after = scene.render();
    EXPECT_GT(after.pixelColor(2 * 55, 2 * 82).red(), 250) << "no shadow left where the card was";
    EXPECT_LT(after.pixelColor(2 * 55, 2 * 67).red(), 235) << "under where it is now";
}

TEST(RenderCache, RoundedBackgroundsPaintedAgainLookAsFillingThemDoes) {
    // Where within a device pixel a box sits decides its edge pixels.
    struct Box {
        QRectF frame;
        double radius;
        Color color;
    };
    const Box kBoxes[] = {
        {QRectF(10, 10, 59, 20.15), 4, Color::grey(0, 0.8)},
        {QRectF(20.25, 40.5, 40, 30), 10, Color::rgb(0.9, 0.2, 0.1)},
        {QRectF(5.3, 80.7, 70.2, 19.9), 6.5, Color::rgb(0.1, 0.4, 1, 0.35)},
    };
    auto window = std::make_shared<Window>(ScreenMetrics{100, 110, 2});
    window->setBackgroundColor(kWhite);
    // Stripes under the boxes, so what a translucent fill blends with varies.
    for (int i = 0; i < 10; ++i) {
        auto stripe = View::create(QRectF(i * 10 + 3, 0, 4.5, 110));
        stripe->setBackgroundColor(Color::rgb(i % 2, 0.5, 0.1 * i));
        window->addSubview(stripe);
    }
    for (const Box& box : kBoxes) {
        auto view = View::create(box.frame);
        view->setBackgroundColor(box.color);
        view->setCornerRadius(box.radius);
        window->addSubview(view);
    }
    Renderer::setSkipsCoveredPainting(false);
    const QImage filled = window->renderImage();
    Renderer::setSkipsCoveredPainting(true);
    // The first paint fills, the second keeps what it filled, and the
    // third draws what was kept.
    for (int paint = 1; paint <= 3; ++paint) {
        EXPECT_EQ(window->renderImage(), filled) << "paint " << paint;
    }
}

namespace {

// Notes how the painter stands each time the view draws.
class Probe : public View {
public:
    using View::View;
    void draw(QPainter& painter, const QRectF&) override {
        transforms.push_back(painter.deviceTransform());
        hints.push_back(painter.renderHints());
    }
    std::vector<QTransform> transforms;
    std::vector<QPainter::RenderHints> hints;
};

// A list's content, a quarter point up, with a probe below the window.
struct ListScene {
    std::shared_ptr<Window> window = std::make_shared<Window>(ScreenMetrics{120, 120, 2});
    std::shared_ptr<View> content = View::create(QRectF(0, -0.25, 120, 400));
    std::shared_ptr<Probe> probe = View::create<Probe>(QRectF(10.5, 200.25, 20, 20));
    ListScene() {
        window->addSubview(content);
        content->addSubview(probe);
    }
};

} // namespace

// What is made ahead for content below a list is made as the frame that
// shows it, moved up by whole device pixels, would make it: at the same
// scale, the same place within a device pixel and with the same hints.
TEST(RenderCache, PreparingAheadPaintsAsTheFrameThatShowsItWould) {
    ListScene scene;
    Renderer::prepare(*scene.content, QRectF(0, 120, 120, 200));
    ASSERT_EQ(scene.probe->transforms.size(), 1u);
    scene.content->setFrame(QRectF(0, -150.25, 120, 400)); // 300 device pixels up
    (void)scene.window->renderImage();
    ASSERT_EQ(scene.probe->transforms.size(), 2u);
    const QTransform& ahead = scene.probe->transforms[0];
    const QTransform& shown = scene.probe->transforms[1];
    EXPECT_EQ(ahead.m11(), shown.m11());
    EXPECT_EQ(ahead.m22(), shown.m22());
    EXPECT_DOUBLE_EQ(ahead.dx(), shown.dx());
    EXPECT_DOUBLE_EQ(ahead.dy() - 300, shown.dy());
    EXPECT_EQ(scene.probe->hints[0], scene.probe->hints[1]);
}

TEST(RenderCache, PreparingAheadLeavesAloneWhatItCannotPlace) {
    struct Case {
        const char* name;
        std::function<void(ListScene&)> apply;
        QRectF rect;
    };
    const Case cases[] = {
        {"outside the rect", [](ListScene&) {}, QRectF(0, 0, 120, 150)},
        {"hidden", [](ListScene& s) { s.content->setHidden(true); }, QRectF(0, 120, 120, 200)},
        {"outside a window", [](ListScene& s) { s.content->removeFromSuperview(); }, QRectF(0, 120, 120, 200)},
        {"scaled on the way", [](ListScene& s) { s.content->setTransform(QTransform::fromScale(0.5, 0.5)); },
         QRectF(0, 120, 120, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListScene scene;
        c.apply(scene);
        Renderer::prepare(*scene.content, c.rect);
        EXPECT_TRUE(scene.probe->transforms.empty());
    }
}

// Layers, shadows and texts made ahead are those a frame would make: the
// scene paints as one never prepared, then as one changed without it.
TEST(RenderCache, WhatIsMadeAheadPaintsAsIfNothingWas) {
    Scene prepared;
    Renderer::prepare(*prepared.card, QRectF(0, 0, 90, 70));
    Scene fresh;
    EXPECT_EQ(prepared.render(), fresh.render());
    prepared.image->setCornerRadius(15);
    fresh.image->setCornerRadius(15);
    EXPECT_EQ(prepared.render(), fresh.render());
}

// An opaque white view that clears one device pixel of itself at scale 2,
// when told which.
class ClearsAPixel : public View {
public:
    explicit ClearsAPixel(const QRectF& frame) : View(frame) {
        setBackgroundColor(kWhite);
        Renderer::setKeepsPicture(*this, true);
    }
    std::optional<QPoint> cleared;

    void draw(QPainter& painter, const QRectF&) override {
        if (cleared) {
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.fillRect(QRectF(cleared->x() / 2.0, cleared->y() / 2.0, 0.5, 0.5), Qt::black);
        }
    }
};

// A picture stands for a view only where the view paints every pixel
// opaque: a single pixel cleared, wherever it lies in the row (in the
// last few of a width that is no multiple of four too), leaves it none.
TEST(RenderCache, APictureIsMadeOnlyOfAViewOpaqueInEveryPixel) {
    struct Case {
        const char* name;
        std::optional<QPoint> cleared;
    };
    // 61 by 20 device pixels.
    const Case cases[] = {
        {"nothing cleared", std::nullopt},   {"the first pixel", QPoint(0, 0)},
        {"the second", QPoint(1, 7)},        {"the third", QPoint(2, 7)},
        {"the fourth", QPoint(3, 7)},        {"the last of a row", QPoint(60, 7)},
        {"the last of all", QPoint(60, 19)}, {"one of the last four of a row", QPoint(58, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto view = View::create<ClearsAPixel>(QRectF(0, 0, 30.5, 10));
        view->cleared = c.cleared;
        EXPECT_EQ(Renderer::preparePicture(*view, 2, QPointF()), !c.cleared);
        EXPECT_EQ(Renderer::hasPicture(*view, 2, QPointF()), !c.cleared);
    }
}

} // namespace render_cache_test
