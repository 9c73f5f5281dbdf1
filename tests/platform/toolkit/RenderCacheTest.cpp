// The renderer keeps layers, shadows and laid out text between frames. A
// tree that was painted, then changed, must paint exactly as the same tree
// changed before it was ever painted: every change shows, nothing stale
// stays.
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/View.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/text/Label.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>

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

} // namespace render_cache_test
