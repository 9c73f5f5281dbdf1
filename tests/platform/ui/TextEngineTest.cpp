/*
 * Checks text measuring, wrapping, line options and painting against widths known in advance. At
 * the system font every Han glyph advances one em, so at size 16 four of them are 64 points wide,
 * and line counts follow from dividing the width by 16. Layouts are also compared with QTextLayout
 * and with QPainter drawing on a 2x image, so measured boxes and painted ink must agree. Heights
 * are the font's line height per line, with spacing added only between lines.
 */
#include "platform/ui/TextEngine.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTextLayout>

using namespace platform;

namespace {

const QString kFourHan = QString::fromUtf8("中文测试");
const QString kTenHan = QString::fromUtf8("中文测试中文测试中文");
const QString kLatin = QStringLiteral("Hello, world! AV To WAVE office");

// The rectangle of non-transparent pixels, in device pixels.
QRect inkRect(const QImage& image) {
    // Unions a one-pixel rect for each pixel with any alpha. The result is an empty QRect when
    // nothing was drawn.
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

QImage retinaImage(QSize points) {
    // The image has twice the pixels each way and a pixel ratio of 2, so painting in points lands
    // at double scale in device pixels. It starts fully transparent, which inkRect relies on.
    QImage image(points * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

TEST(TextEngine, WidthScalesLinearlyWithTheSizeIncludingFractions) {
    const double latin16 = TextEngine::width(kLatin, Font::system(16));
    for (double size : {10.0, 15.5, 16.0, 24.0}) {
        SCOPED_TRACE(size);
        // Every Han glyph is one em wide.
        EXPECT_NEAR(TextEngine::width(kFourHan, Font::system(size)), 4 * size, 0.01);
        // Advances are exact to 1/64 of a magnified pixel: within 1/10000.
        const double expected = latin16 * size / 16;
        EXPECT_NEAR(TextEngine::width(kLatin, Font::system(size)), expected, expected * 1e-4);
    }
    // 15.5 must land more than a point away from both 15 and 16, which shows a fractional size is
    // not rounded to a whole one.
    const double latin15 = TextEngine::width(kLatin, Font::system(15));
    const double latin155 = TextEngine::width(kLatin, Font::system(15.5));
    EXPECT_GT(latin155, latin15 + 1);
    EXPECT_LT(latin155, latin16 - 1);
}

TEST(TextEngine, WrappedHeightIsLinesTimesLineHeightPlusSpacingBetween) {
    const Font font = Font::system(16);
    const double line = font.lineHeight();
    struct Case {
        QString text;
        double maxWidth;
        double spacing;
        int lines;
        double width;
    };
    const Case cases[] = {
        {kTenHan, 64.5, 0, 3, 64},  // four Han per line
        {kTenHan, 64.5, 5, 3, 64},
        {kTenHan, 63.5, 0, 4, 48},  // three per line
        {kTenHan, 160, 0, 1, 160},  // exactly fits
        {kFourHan, TextEngine::kUnbounded, 5, 1, 64},
        {QString::fromUtf8("中文\n测试测试"), TextEngine::kUnbounded, 0, 2, 64},
        {QString::fromUtf8("中文\r\n测试\r中"), TextEngine::kUnbounded, 0, 3, 32},
        {QString::fromUtf8("中文\n\n测试"), TextEngine::kUnbounded, 2, 3, 32},
        {QString::fromUtf8("中文\n"), TextEngine::kUnbounded, 0, 1, 32}, // no empty last line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " at " + std::to_string(c.maxWidth));
        const QSizeF size = TextEngine::size(c.text, font, c.maxWidth, c.spacing);
        // Spacing is added only between lines. Three lines at spacing 5 give three line heights
        // plus 10.
        EXPECT_NEAR(size.height(), c.lines * line + (c.lines - 1) * c.spacing, 0.01);
        EXPECT_NEAR(size.width(), c.width, 0.01);
    }
    // Empty text measures zero by zero, even with spacing.
    EXPECT_EQ(TextEngine::size("", font, 100, 5), QSizeF(0, 0));
}

TEST(TextEngine, BreaksAtWordsAndInsideWordsLongerThanALine) {
    const Font font = Font::system(16);
    const QString text = QStringLiteral("Hi supercalifragilisticexpialidocious end");
    const TextEngine::Layout layout = TextEngine::layout(text, font, 60);
    const auto& lines = layout.lines();
    ASSERT_GT(lines.size(), 3u);
    // The long word starts a line of its own rather than being split after "Hi".
    EXPECT_EQ(text.mid(lines[0].start, lines[0].length).trimmed(), "Hi");
    EXPECT_EQ(lines[1].start, 3);
    int next = 0;
    double y = 0;
    for (const auto& line : lines) {
        // Lines must follow one another in the text with no gap or overlap, and stack with no
        // vertical gap. Each baseline sits one ascender below its line's top.
        EXPECT_EQ(line.start, next);
        EXPECT_LE(line.rect.width(), 60);
        EXPECT_NEAR(line.rect.top(), y, 1e-9);
        EXPECT_NEAR(line.baseline, line.rect.top() + font.ascender(), 0.01);
        next = line.start + line.length;
        y = line.rect.bottom();
    }
    EXPECT_EQ(next, text.size());

    // Words fit whole where they can.
    const QSizeF twoWords = TextEngine::size("ab cd", font, TextEngine::width("ab cd", font) - 1);
    EXPECT_NEAR(twoWords.width(), TextEngine::width("ab", font), 0.01);
}

TEST(TextEngine, OptionsLimitLinesAndChooseWrapping) {
    const Font font = Font::system(16);
    const double line = font.lineHeight();
    // At width 32 two glyphs fit a line. A limit of two lines gives two line heights plus one gap
    // of 4.
    EXPECT_NEAR(TextEngine::size(kTenHan, font, 32, 4, {TextWrap::Words, 2}).height(), 2 * line + 4, 0.01);
    const QSizeF unwrapped = TextEngine::size(kTenHan, font, 32, 0, {TextWrap::None});
    EXPECT_NEAR(unwrapped.width(), 160, 0.01);
    EXPECT_NEAR(unwrapped.height(), line, 0.01);
    // Anywhere breaks a word that would fit whole on the next line.
    const double width = TextEngine::width("ab cdef", font) - 1;
    // Word wrapping moves "cdef" to a new line, leaving at most "ab " on the first. Anywhere fills
    // the first line with more than three units.
    EXPECT_LT(TextEngine::layout("ab cdef", font, width).lines()[0].length, 4);
    EXPECT_GT(TextEngine::layout("ab cdef", font, width, 0, {TextWrap::Anywhere}).lines()[0].length, 3);
}

TEST(TextEngine, MeasuresWhatQtLaysOutOnARetinaImage) {
    QImage image = retinaImage({400, 40});
    for (const QString& text : {kFourHan, kLatin}) {
        for (int size : {12, 16, 23}) {
            const Font font = Font::system(size);
            // The layout uses the 2x image as its paint device and the font's design metrics. Its
            // width must match the engine's within 0.2%.
            QTextLayout layout(text, font.qfont(), &image);
            QTextOption option;
            option.setUseDesignMetrics(true);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            layout.endLayout();
            const double measured = TextEngine::width(text, font);
            EXPECT_NEAR(line.naturalTextWidth(), measured, measured * 0.002) << text.toStdString() << " " << size;
        }
    }
}

TEST(TextEngine, PaintsWhereItMeasures) {
    const Font font = Font::system(16);
    // The same text painted by the engine and by QPainter at the font's
    // whole size lands on the same pixels, give or take antialiasing.
    QImage engine = retinaImage({100, 60});
    QImage direct = retinaImage({100, 60});
    const TextEngine::Layout layout = TextEngine::layout(QString::fromUtf8("中文\n测试"), font);
    {
        QPainter painter(&engine);
        painter.setPen(Qt::black);
        layout.draw(painter, QPointF(10, 5));
    }
    {
        QPainter painter(&direct);
        painter.setPen(Qt::black);
        painter.setFont(font.qfont());
        // Each line is drawn directly at the baseline taken from the engine's own layout, so only
        // the glyph placement is compared.
        painter.drawText(QPointF(10, 5 + layout.lines()[0].baseline), QString::fromUtf8("中文"));
        painter.drawText(QPointF(10, 5 + layout.lines()[1].baseline), QString::fromUtf8("测试"));
    }
    const QRect ink = inkRect(engine);
    const QRect expected = inkRect(direct);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_LE((ink.topLeft() - expected.topLeft()).manhattanLength(), 1);
    EXPECT_LE((ink.bottomRight() - expected.bottomRight()).manhattanLength(), 1);
    // The ink stays inside the measured box, in device pixels.
    const QRectF box = QRectF(QPointF(10, 5), layout.size());
    // The box is in points; doubling it gives device pixels to compare with the ink.
    EXPECT_TRUE(QRectF(box.topLeft() * 2, box.size() * 2).contains(QRectF(ink)));
    // The ink must reach within two points of the box's right edge, so the measured width has no
    // padding.
    EXPECT_GT(ink.right(), (box.right() - 2) * 2);
}
