// What lies entirely beneath opaque paint is not painted, and the window's
// pixels come out exactly as when everything is painted. Anything seen
// through (partly covering, translucent, turned, rounded) is painted.
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/Renderer.h"
#include "platform/toolkit/core/View.h"
#include "platform/toolkit/core/Window.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>

namespace covered_paint_test {

using namespace platform;

namespace {

// Counts its drawing, a square inside its bounds.
class Counted : public View {
public:
    using View::View;
    // The number of draws since the last reset; paint() zeroes it just before painting.
    int draws = 0;
    void draw(QPainter& painter, const QRectF&) override {
        ++draws;
        // Only a square inset by 20 is drawn, so the view's own drawing leaves most of its bounds
        // uncovered.
        painter.fillRect(bounds().adjusted(20, 20, -20, -20), Qt::green);
    }
};

// Draws an opaque square over `opaque` and says so.
class OpaqueSquare : public View {
public:
    OpaqueSquare(const QRectF& frame, const QRectF& opaque) : View(frame), opaque_(opaque) {}
    void draw(QPainter& painter, const QRectF&) override { painter.fillRect(opaque_, QColor(20, 40, 200)); }
    // Reports opaque_ as the part of its bounds that it fully covers, for the renderer to weigh
    // when skipping what lies beneath.
    QRectF opaqueDrawingRect() const override { return opaque_; }

private:
    QRectF opaque_;
};

// A picture of one colour over `size` pixels, with or without an alpha
// channel (opaque all the same).
Image picture(QSize size, bool withAlpha) {
    // Both formats get the same fully opaque colour, so only the format differs between them.
    QImage bitmap(size, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    bitmap.fill(QColor(20, 160, 60));
    return Image(bitmap, 2);
}

std::shared_ptr<ImageView> pictureView(const QRectF& frame, bool withAlpha,
                                       ContentMode mode = ContentMode::ScaleToFill) {
    // The picture is 60 by 40 and is stretched to the frame unless another content mode is given.
    auto view = View::create<ImageView>(picture(QSize(60, 40), withAlpha));
    view->setContentMode(mode);
    view->setFrame(frame);
    return view;
}

struct Case {
    const char* name;
    // Puts whatever goes over `under` into the window.
    std::function<void(Window& window)> cover;
    // Whether the skipping renderer should leave the under view undrawn.
    bool skipsUnder;
};

// The window's size in points, which is also the under view's frame.
const QRectF kWhole(0, 0, 100, 100);

// Adds a coloured view at frame straight to the window; whether it is opaque depends on the
// colour's alpha.
std::shared_ptr<View> box(Window& window, const QRectF& frame, Color color) {
    auto view = View::create(frame);
    view->setBackgroundColor(color);
    window.addSubview(view);
    return view;
}

const Case kCases[] = {
    {"opaque background over all", [](Window& w) { box(w, kWhole, Color::rgb(0, 0, 1)); }, true},
    {"opaque drawing over all",
     [](Window& w) { w.addSubview(View::create<OpaqueSquare>(QRectF(-10, -10, 120, 120), QRectF(5, 5, 110, 110))); },
     true},
    {"cover a level down, in a plain view",
     [](Window& w) {
         // The holder at -5 and the inner view at 5 within it place the inner view at 0 to 100 in
         // the window, covering all of it.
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
         // Edges at 0.25 and 99.75 points fall on device pixels 0.5 and 199.5 at scale 2, so the
         // top and bottom rows are only half covered.
         auto holder = box(w, QRectF(0, 0.25, 100, 99.5), Color::rgb(0, 1, 0));
         holder->setClipsToBounds(true);
         auto inner = View::create(QRectF(0, 0, 100, 99.5));
         inner->setBackgroundColor(Color::rgb(0, 0, 1));
         holder->addSubview(inner);
     },
     false},
    {"opaque picture over all", [](Window& w) { w.addSubview(pictureView(QRectF(-0.25, 0, 100.5, 100), false)); },
     true},
    {"picture with an alpha channel", [](Window& w) { w.addSubview(pictureView(QRectF(-0.25, 0, 100.5, 100), true)); },
     false},
    {"opaque picture fitted inside the bounds",
     [](Window& w) { w.addSubview(pictureView(kWhole, false, ContentMode::ScaleAspectFit)); }, false},
    {"opaque picture over part, at fractions of a pixel",
     [](Window& w) { w.addSubview(pictureView(QRectF(10.3, 20.7, 50.2, 30.1), false)); }, false},
    {"opaque picture over part, in a translucent holder",
     [](Window& w) {
         // The picture covers only part of the window, and through a half-transparent holder it
         // covers nothing opaquely.
         auto holder = View::create(kWhole);
         holder->setAlpha(0.5);
         holder->addSubview(pictureView(QRectF(10, 20, 50, 30), false));
         w.addSubview(holder);
     },
     false},
    {"opaque box over part of a cell, a level down",
     [](Window& w) {
         // The inner box sits at 20.5 to 60.5 across and 15 to 75.25 down in the window, well
         // short of the whole under view.
         auto cell = box(w, QRectF(0, 10, 100, 80), Color::rgb(1, 1, 0));
         auto inner = View::create(QRectF(20.5, 5, 40, 60.25));
         inner->setBackgroundColor(Color::rgb(0, 0, 1));
         cell->addSubview(inner);
     },
     false},
    {"cover cut by a smaller clipping parent",
     [](Window& w) {
         // The clip keeps only the top 50 points of the inner view.
         auto clip = View::create(QRectF(0, 0, 100, 50));
         clip->setClipsToBounds(true);
         w.addSubview(clip);
         auto inner = View::create(kWhole);
         inner->setBackgroundColor(Color::rgb(0, 0, 1));
         clip->addSubview(inner);
     },
     false},
};

// The painted pixels, and how often the under view drew during the paint.
struct Painted {
    QImage pixels;
    int underDraws = 0;
};

// Paints the window over stale pixels, the whole window marked dirty.
Painted paint(const Case& c, bool skipCovered) {
    // Each case is painted once with skipping off and once with it on, and the two results are
    // compared.
    Renderer::setSkipsCoveredPainting(skipCovered);
    auto window = std::make_shared<Window>(ScreenMetrics{100, 100, 2});
    window->setBackgroundColor(Color::rgb(1, 1, 1, 0.5)); // the old pixels would show through
    auto under = View::create<Counted>(kWhole);
    under->setBackgroundColor(Color::rgb(1, 0, 0));
    window->addSubview(under);
    c.cover(*window);
    window->layoutIfNeededNow();
    // A 200 by 200 image at device ratio 2 matches the 100-point window at scale 2; the magenta
    // stands for pixels left from an earlier frame.
    QImage pixels(200, 200, QImage::Format_ARGB32_Premultiplied);
    pixels.setDevicePixelRatio(2);
    pixels.fill(QColor(255, 0, 255));
    window->setNeedsDisplay();
    // The count is reset after layout, so only this paint's draws are counted.
    under->draws = 0;
    window->paintUpdate(pixels);
    // The switch is global, so skipping is turned back on before returning, for the next case and
    // later tests.
    Renderer::setSkipsCoveredPainting(true);
    return {pixels, under->draws};
}

} // namespace

TEST(CoveredPaint, SkipsOnlyWhatOpaquePaintCoversAndLooksTheSame) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Without skipping, the under view draws exactly once in every case, which gives the
        // comparison its baseline.
        const Painted everything = paint(c, false);
        const Painted skipping = paint(c, true);
        EXPECT_EQ(everything.underDraws, 1);
        EXPECT_EQ(skipping.underDraws, c.skipsUnder ? 0 : 1);
        // Identical pixels show that whatever was skipped would have been hidden anyway.
        EXPECT_TRUE(skipping.pixels == everything.pixels) << "the skipped paint showed";
    }
}

TEST(CoveredPaint, WindowTellsWhereItsTreeIsOpaque) {
    auto window = std::make_shared<Window>(ScreenMetrics{100, 100, 2});
    auto holder = View::create(QRectF(0, 50, 100, 50));
    window->addSubview(holder);
    // Holder at 50 plus an opaque part starting at 10 puts the opaque region at 60 to 100 down in
    // the window.
    auto picture = View::create<OpaqueSquare>(QRectF(0, 0, 100, 50), QRectF(0, 10, 100, 40));
    holder->addSubview(picture);
    EXPECT_TRUE(Renderer::coversOpaquely(*window, QRectF(0, 60, 100, 40)));
    // Starting one point higher reaches into the square's strip that is not opaque, so the check
    // fails.
    EXPECT_FALSE(Renderer::coversOpaquely(*window, QRectF(0, 59, 100, 41)));
    EXPECT_FALSE(Renderer::coversOpaquely(*window, kWhole));
    window->setBackgroundColor(Color::white());
    // With an opaque background, the window covers whatever its subviews leave.
    EXPECT_TRUE(Renderer::coversOpaquely(*window, kWhole));
}

namespace {

// Says its bounds are opaque and draws nothing: where the renderer trusts
// it, what was there before shows through.
class ClaimsOpaque : public View {
public:
    using View::View;
    QRectF opaqueDrawingRect() const override { return bounds(); }
};

// The fill the paint starts from; it survives only where nothing was painted.
const QColor kStale(255, 0, 255);

// The window's pixels after a full repaint over stale ones.
QImage paintOverStale(Window& window) {
    window.layoutIfNeededNow();
    QImage pixels(200, 200, QImage::Format_ARGB32_Premultiplied);
    pixels.setDevicePixelRatio(2);
    pixels.fill(kStale);
    window.setNeedsDisplay();
    window.paintUpdate(pixels);
    return pixels;
}

} // namespace

// Beneath an opaque part the window is not cleared and a background is not
// filled, on the whole device pixels the part covers; around it, and on
// pixels it covers only in part, both happen as ever. Seen through
// (translucent, hidden), it hides nothing.
TEST(CoveredPaint, ClearAndBackgroundGoOnlyAroundAnOpaquePart) {
    const QRectF part(10.25, 20, 50, 30.5); // pixels 21..119 across, 40..100 down
    struct Look {
        const char* name;
        bool onBackground;
        double alpha;
        bool hidden;
        bool hides;
    };
    const Look looks[] = {
        {"on the window", false, 1, false, true},
        {"on a background", true, 1, false, true},
        {"translucent, on a background", true, 0.5, false, false},
        {"hidden, on the window", false, 1, true, false},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        auto window = std::make_shared<Window>(ScreenMetrics{100, 100, 2});
        // The claim goes either on the window itself or on an opaque red box that fills it.
        std::shared_ptr<View> holder = window;
        if (look.onBackground) {
            holder = box(*window, kWhole, Color::rgb(1, 0, 0));
        }
        auto claim = View::create<ClaimsOpaque>(part);
        claim->setAlpha(look.alpha);
        claim->setHidden(look.hidden);
        holder->addSubview(claim);
        const QImage pixels = paintOverStale(*window);
        // Around the claim the pixels are the box's red, or transparent black where only the
        // window was cleared.
        const QColor around = look.onBackground ? QColor(255, 0, 0) : QColor(0, 0, 0, 0);
        // Where the claim hides, neither the clear nor the fill happened, so the stale magenta
        // remains.
        EXPECT_EQ(pixels.pixelColor(60, 70), look.hides ? kStale : around) << "inside";
        EXPECT_EQ(pixels.pixelColor(21, 40), look.hides ? kStale : around) << "first whole pixel";
        EXPECT_EQ(pixels.pixelColor(119, 100), look.hides ? kStale : around) << "last whole pixel";
        // Device pixel 20 spans 20 to 21, but the claim starts at 20.5, so that pixel is cleared
        // and filled as usual.
        EXPECT_EQ(pixels.pixelColor(20, 60), around) << "a pixel covered in part";
        EXPECT_EQ(pixels.pixelColor(60, 101), around) << "below";
        EXPECT_EQ(pixels.pixelColor(5, 5), around) << "away from it";
    }
}

} // namespace covered_paint_test
