/*
 * Checks that blurSharingRuns blurs an alpha image to exactly the same bytes as blur does. Each
 * case paints an antialiased shape into an Alpha8 image with an empty margin and makes an
 * independent copy. It then blurs the original with blur and the copy with blurSharingRuns, in
 * place and at the same radius, and compares the two row by row.
 */
#include "platform/toolkit/core/AlphaBlur.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>

#include <cstring>
#include <functional>

namespace alpha_blur_test {

namespace {

// An alpha image `size` big with a margin of nothing around what `draw`
// paints, as a shadow's is made.
QImage alphaOf(QSize size, const std::function<void(QPainter&)>& draw) {
    // Alpha8 holds one byte per pixel, so a row's pixels are exactly width bytes, which the memcmp
    // below relies on.
    QImage image(size, QImage::Format_Alpha8);
    // Clears the whole image first, so the margin around the shape is fully transparent.
    image.fill(0);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return image;
}

// Returns a closure that fills a rounded rect. A radius of 0 gives square corners.
std::function<void(QPainter&)> rounded(QRectF rect, double radius) {
    return [rect, radius](QPainter& p) {
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        p.fillPath(path, Qt::black);
    };
}

} // namespace

// Cutting the middle of a long run of equal rows or columns must not
// change a single pixel of the blurred shadow, whatever the shape.
TEST(AlphaBlurTest, SharingRunsGivesTheSameShadowPixelForPixel) {
    struct Case {
        const char* name;
        QSize size;
        std::function<void(QPainter&)> draw;
        int radius;
    };
    const Case cases[] = {
        {"wide rounded panel", {1300, 800}, rounded({40, 40, 1220, 720}, 16), 12},
        {"tall card", {200, 900}, rounded({30, 30, 140, 840}, 8), 6},
        {"square corners", {400, 300}, rounded({20, 20, 360, 260}, 0), 4},
        {"circle: no run worth cutting",
         {300, 300},
         [](QPainter& p) {
             p.setBrush(Qt::black);
             p.drawEllipse(20, 20, 260, 260);
         },
         10},
        {"run just long enough", {120, 120}, rounded({20, 20, 80, 80}, 4), 10},
        {"two shapes side by side",
         {900, 300},
         [](QPainter& p) {
             rounded({20, 20, 300, 260}, 10)(p);
             rounded({500, 60, 380, 180}, 30)(p);
         },
         8},
        {"text",
         {600, 120},
         [](QPainter& p) {
             p.setPen(Qt::black);
             p.setFont(QFont(QStringLiteral("Sans"), 40));
             // Glyph outlines give irregular shapes that have few equal rows or columns.
             p.drawText(QRect(10, 10, 580, 100), QStringLiteral("亲子陪伴 Kylum"));
         },
         6},
        {"radius 1", {300, 200}, rounded({10, 10, 280, 180}, 6), 1},
        {"one pixel", {1, 1}, [](QPainter& p) { p.fillRect(0, 0, 1, 1, Qt::black); }, 5},
        {"blank", {500, 400}, [](QPainter&) {}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage direct = alphaOf(c.size, c.draw);
        // copy() makes an independent image, so the two in-place blurs cannot affect each other's
        // input.
        QImage shared = direct.copy();
        platform::alpha_blur::blur(direct, c.radius);
        platform::alpha_blur::blurSharingRuns(shared, c.radius);
        // Asserted before the loop, so the row comparison never reads past either image.
        ASSERT_EQ(shared.size(), direct.size());
        int differing = 0;
        for (int y = 0; y < direct.height(); ++y) {
            differing += std::memcmp(direct.constScanLine(y), shared.constScanLine(y), size_t(direct.width())) != 0;
        }
        EXPECT_EQ(differing, 0) << "rows that differ";
    }
}

} // namespace alpha_blur_test
