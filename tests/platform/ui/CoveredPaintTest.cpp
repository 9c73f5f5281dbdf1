// What lies entirely beneath opaque paint is not painted, and the window's
// pixels come out exactly as when everything is painted. Anything seen
// through (partly covering, translucent, turned, rounded) is painted.
#include "platform/ui/core/Renderer.h"
#include "platform/ui/core/View.h"
#include "platform/ui/core/Window.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>

using namespace platform;

namespace {

// Counts its drawing, a square inside its bounds.
class Counted : public View {
public:
    using View::View;
    // The number of draw calls since the count was last cleared. paint() sets it to zero just
    // before painting.
    int draws = 0;
    void draw(QPainter& painter, const QRectF&) override {
        ++draws;
        painter.fillRect(bounds().adjusted(20, 20, -20, -20), Qt::green);
    }
};

// Draws an opaque square over `opaque` and says so.
class OpaqueSquare : public View {
public:
    OpaqueSquare(const QRectF& frame, const QRectF& opaque) : View(frame), opaque_(opaque) {}
    void draw(QPainter& painter, const QRectF&) override { painter.fillRect(opaque_, QColor(20, 40, 200)); }
    // Reports the rectangle it fills with a solid colour as the opaque part of its drawing, in its
    // own coordinates.
    QRectF opaqueDrawingRect() const override { return opaque_; }

private:
    QRectF opaque_;
};

struct Case {
    const char* name;
    // Puts whatever goes over `under` into the window.
    std::function<void(Window& window)> cover;
    // True when painting with skipping on is expected to leave `under` undrawn.
    bool skipsUnder;
};

// The window's whole area, in points.
const QRectF kWhole(0, 0, 100, 100);

// Adds a view with the given background straight to the window, then returns it so a case can
// change it further.
std::shared_ptr<View> box(Window& window, const QRectF& frame, Color color) {
    auto view = View::create(frame);
    view->setBackgroundColor(color);
    window.addSubview(view);
    return view;
}

// The full covers all reach 0 to 100. In "a level down", the holder's x of -5 plus the inner
// view's x of 5 puts the inner view at 0 to 100 in the window. The opaque rect (5, 5, 110, 110),
// inside a frame at -10, spans -5 to 105.
const Case kCases[] = {
    {"opaque background over all", [](Window& w) { box(w, kWhole, Color::rgb(0, 0, 1)); }, true},
    {"opaque drawing over all",
     [](Window& w) { w.addSubview(View::create<OpaqueSquare>(QRectF(-10, -10, 120, 120), QRectF(5, 5, 110, 110))); },
     true},
    {"cover a level down, in a plain view",
     [](Window& w) {
         auto holder = View::create(QRectF(-5, 0, 110, 100));
         w.addSubview(holder);
         auto inner = View::create(QRectF(5, 0, 100, 100));
         inner->setBackgroundColor(Color::rgb(0, 0, 1));
         holder->addSubview(inner);
     },
     true},
    {"partly covering", [](Window& w) { box(w, QRectF(10, 10, 50, 50), Color::rgb(0, 0, 1)); }, false},
    {"opaque drawing over part of the bounds",
     [](Window& w) { w.addSubview(View::create<OpaqueSquare>(kWhole, QRectF(0, 0, 100, 60))); }, false},
    {"translucent background", [](Window& w) { box(w, kWhole, Color::rgb(0, 0, 1, 0.5)); }, false},
    {"translucent view", [](Window& w) { box(w, kWhole, Color::rgb(0, 0, 1))->setAlpha(0.5); }, false},
    {"hidden view", [](Window& w) { box(w, kWhole, Color::rgb(0, 0, 1))->setHidden(true); }, false},
    {"rounded corners", [](Window& w) { box(w, kWhole, Color::rgb(0, 0, 1))->setCornerRadius(8); }, false},
    {"turned", [](Window& w) { box(w, kWhole, Color::rgb(0, 0, 1))->setTransform(QTransform().rotate(10)); }, false},
    {"scaled down",
     [](Window& w) { box(w, kWhole, Color::rgb(0, 0, 1))->setTransform(QTransform::fromScale(0.9, 0.9)); }, false},
    {"masked",
     [](Window& w) {
         QPainterPath path;
         path.addEllipse(kWhole);
         box(w, kWhole, Color::rgb(0, 0, 1))->setMaskPath(path);
     },
     false},
    {"cover ending inside pixels, over its parent's background",
     [](Window& w) {
         // Holder and inner view both span 0.25 to 99.75 points in the window. At scale 2 that is
         // 0.5 to 199.5 device pixels, so the first and last pixel rows are only half covered.
         auto holder = box(w, QRectF(0, 0.25, 100, 99.5), Color::rgb(0, 1, 0));
         holder->setClipsToBounds(true);
         auto inner = View::create(QRectF(0, 0, 100, 99.5));
         inner->setBackgroundColor(Color::rgb(0, 0, 1));
         holder->addSubview(inner);
     },
     false},
    {"cover cut by a smaller clipping parent",
     [](Window& w) {
         // The clip keeps only the top 50 points of the inner view, so half of `under` still
         // shows.
         auto clip = View::create(QRectF(0, 0, 100, 50));
         clip->setClipsToBounds(true);
         w.addSubview(clip);
         auto inner = View::create(kWhole);
         inner->setBackgroundColor(Color::rgb(0, 0, 1));
         clip->addSubview(inner);
     },
     false},
};

struct Painted {
    QImage pixels;
    int underDraws = 0;
};

// Paints the window over stale pixels, the whole window marked dirty.
Painted paint(const Case& c, bool skipCovered) {
    // The switch is global. It is set back to true before returning, so later paints run with
    // skipping on.
    Renderer::setSkipsCoveredPainting(skipCovered);
    auto window = std::make_shared<Window>(ScreenMetrics{100, 100, 2});
    // A half-transparent window background lets the magenta fill underneath show wherever a pixel
    // is left unpainted.
    window->setBackgroundColor(Color::rgb(1, 1, 1, 0.5)); // the old pixels would show through
    auto under = View::create<Counted>(kWhole);
    under->setBackgroundColor(Color::rgb(1, 0, 0));
    window->addSubview(under);
    c.cover(*window);
    window->layoutIfNeededNow();
    // 200 by 200 pixels at a pixel ratio of 2 match the 100 by 100 point window at scale 2.
    QImage pixels(200, 200, QImage::Format_ARGB32_Premultiplied);
    pixels.setDevicePixelRatio(2);
    pixels.fill(QColor(255, 0, 255));
    window->setNeedsDisplay();
    // The count is reset after layout and after marking the window dirty, so only draws made by
    // paintUpdate are counted.
    under->draws = 0;
    window->paintUpdate(pixels);
    Renderer::setSkipsCoveredPainting(true);
    return {pixels, under->draws};
}

} // namespace

TEST(CoveredPaint, SkipsOnlyWhatOpaquePaintCoversAndLooksTheSame) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case builds the same scene twice, once painting everything and once with skipping
        // on. The two images must match pixel for pixel.
        const Painted everything = paint(c, false);
        const Painted skipping = paint(c, true);
        // With skipping off, `under` is always drawn exactly once, which makes the zero in the
        // skipping run meaningful.
        EXPECT_EQ(everything.underDraws, 1);
        EXPECT_EQ(skipping.underDraws, c.skipsUnder ? 0 : 1);
        EXPECT_TRUE(skipping.pixels == everything.pixels) << "the skipped paint showed";
    }
}

TEST(CoveredPaint, WindowTellsWhereItsTreeIsOpaque) {
    auto window = std::make_shared<Window>(ScreenMetrics{100, 100, 2});
    auto holder = View::create(QRectF(0, 50, 100, 50));
    window->addSubview(holder);
    auto picture = View::create<OpaqueSquare>(QRectF(0, 0, 100, 50), QRectF(0, 10, 100, 40));
    holder->addSubview(picture);
    // The picture's opaque rect (0, 10, 100, 40) sits inside a holder at y 50, so it covers window
    // y 60 to 100. Starting one point higher, at 59, leaves a strip uncovered.
    EXPECT_TRUE(Renderer::coversOpaquely(*window, QRectF(0, 60, 100, 40)));
    EXPECT_FALSE(Renderer::coversOpaquely(*window, QRectF(0, 59, 100, 41)));
    EXPECT_FALSE(Renderer::coversOpaquely(*window, kWhole));
    // An opaque window background covers everything, including the area the tree leaves uncovered.
    window->setBackgroundColor(Color::white());
    EXPECT_TRUE(Renderer::coversOpaquely(*window, kWhole));
}
