/*
 * Checks the text engine's measuring, wrapping, truncation, alignment and attributed runs against
 * exact widths. At the system font a Han glyph advances one em, so at size 16 each is 16 points
 * wide, and a line's width or glyph count follows by division. Plain strings and AttributedString
 * go through the same layout. A Layout carries its lines (start, length, rect, baseline), its
 * size, the text it shows and whether anything was cut. Painting is checked by reading ink off
 * transparent 2x images, so painted positions are compared in device pixels, at double their point
 * values.
 */
#include "platform/ui/text/TextEngine.h"

#include "platform/ui/text/AttributedString.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTextLayout>

using namespace platform;

namespace {

const QString kFourHan = QString::fromUtf8("中文测试");
const QString kTenHan = QString::fromUtf8("中文测试中文测试中文");
const QString kLatin = QStringLiteral("Hello, world! AV To WAVE office");
// Twenty Han glyphs, 320 points wide at size 16.
const QString kTwentyHan = kTenHan + kTenHan;
const QString kSquare = QString::fromUtf8("■");

// The rectangle of non-transparent pixels, in device pixels.
QRect inkRect(const QImage& image) {
    // Grows the rect by each pixel with any alpha. The result stays an empty QRect when the image
    // is untouched.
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
    // Twice the pixels each way at a pixel ratio of 2, so drawing in points maps to device pixels
    // at double scale. It starts fully transparent.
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
    // 15.5 must measure more than a point away from both 15 and 16, so fractional sizes are not
    // rounded.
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
        // Spacing goes only between lines. Three lines at spacing 5 give three line heights plus
        // 10.
        EXPECT_NEAR(size.height(), c.lines * line + (c.lines - 1) * c.spacing, 0.01);
        EXPECT_NEAR(size.width(), c.width, 0.01);
    }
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
    // "Hi " is three units, so the second line starts at index 3 with the long word. That word is
    // then broken inside itself wherever it passes 60 points.
    EXPECT_EQ(lines[1].start, 3);
    int next = 0;
    double y = 0;
    for (const auto& line : lines) {
        // The lines must tile the text in order and stack with no vertical gap, each baseline one
        // ascender below its line's top.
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
    // At width 32 two glyphs fit a line. The two-line limit gives two line heights and one gap of
    // 4.
    EXPECT_NEAR(TextEngine::size(kTenHan, font, 32, 4, {TextWrap::Words, 2}).height(), 2 * line + 4, 0.01);
    const QSizeF unwrapped = TextEngine::size(kTenHan, font, 32, 0, {TextWrap::None});
    EXPECT_NEAR(unwrapped.width(), 160, 0.01);
    EXPECT_NEAR(unwrapped.height(), line, 0.01);
    // Anywhere breaks a word that would fit whole on the next line.
    const double width = TextEngine::width("ab cdef", font) - 1;
    EXPECT_LT(TextEngine::layout("ab cdef", font, width).lines()[0].length, 4);
    // Word wrapping moves "cdef" down, leaving at most "ab " on the first line. Anywhere keeps
    // more than three units there.
    EXPECT_GT(TextEngine::layout("ab cdef", font, width, 0, {TextWrap::Anywhere}).lines()[0].length, 3);
}

TEST(TextEngine, MeasuresWhatQtLaysOutOnARetinaImage) {
    QImage image = retinaImage({400, 40});
    for (const QString& text : {kFourHan, kLatin}) {
        for (int size : {12, 16, 23}) {
            const Font font = Font::system(size);
            // Lays the text out with Qt on the 2x image using the font's design metrics. The
            // engine's width must match within 0.2%.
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
        // Each line is drawn by QPainter at the baseline the engine chose, so only glyph placement
        // differs.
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
    // Doubling the point box gives device pixels to compare with the ink. The next check keeps the
    // ink within two points of the right edge.
    EXPECT_TRUE(QRectF(box.topLeft() * 2, box.size() * 2).contains(QRectF(ink)));
    EXPECT_GT(ink.right(), (box.right() - 2) * 2);
}

TEST(TextEngine, TruncationPutsAnEllipsisInTheLastKeptLine) {
    const Font font = Font::system(16);
    const QString ellipsis(TextEngine::kEllipsis);
    const QString sentence = QStringLiteral("Begin of the line, some words in the middle, finish");
    // Half the sentence's one-line width, so a single line holds only about half of it.
    const double half = TextEngine::width(sentence, font) / 2;
    struct Case {
        const char* name;
        QString text;
        double width;
        TextOptions options;
        int lines;
        QString startsWith; // of the laid out text
        QString endsWith;
        bool fillsLine = true;
    };
    // At width 88 five glyphs fit a line (80 points; six would need 96), so twenty would need four
    // lines. When only two are kept, the second line drops glyphs to make room for the ellipsis. A
    // height of 2.5 line heights keeps two whole lines, just as a limit of 2 does.
    const Case cases[] = {
        // Five Han a line; the second line makes room for the ellipsis.
        {"tail, two lines", kTwentyHan, 88, {TextWrap::Words, 2, TextTruncation::Tail}, 2, kTwentyHan.left(7),
         ellipsis},
        {"tail by height", kTwentyHan, 88, {TextWrap::Words, 0, TextTruncation::Tail, 2.5 * font.lineHeight()}, 2,
         kTwentyHan.left(7), ellipsis},
        {"tail, one line", sentence, half, {TextWrap::None, 1, TextTruncation::Tail}, 1, "Begin", ellipsis},
        {"head", sentence, half, {TextWrap::None, 1, TextTruncation::Head}, 1, ellipsis, "finish"},
        {"middle", sentence, half, {TextWrap::None, 1, TextTruncation::Middle}, 1, "Begin", "finish"},
        {"middle, wrapping", sentence, half, {TextWrap::Words, 1, TextTruncation::Middle}, 1, "Begin", "finish"},
        // A paragraph that fits still says that more follows.
        {"paragraphs", QString::fromUtf8("第一行\n第二行"), 200, {TextWrap::Words, 1, TextTruncation::Tail}, 1,
         QString::fromUtf8("第一行…"), QString::fromUtf8("第一行…"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextEngine::Layout layout = TextEngine::layout(c.text, font, c.width, 0, c.options);
        const QString shown = layout.text();
        // Every case cuts something, so the shown text is shorter than the input and holds exactly
        // one ellipsis. That ellipsis is in the last line, which ends where the shown text ends.
        EXPECT_TRUE(layout.isTruncated());
        ASSERT_EQ(int(layout.lines().size()), c.lines);
        EXPECT_TRUE(shown.startsWith(c.startsWith)) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(c.endsWith)) << shown.toStdString();
        EXPECT_EQ(shown.count(ellipsis), 1) << shown.toStdString();
        EXPECT_LT(shown.size(), c.text.size());
        const TextEngine::Line& last = layout.lines().back();
        EXPECT_EQ(last.start + last.length, shown.size());
        EXPECT_TRUE(shown.mid(last.start).contains(ellipsis));
        for (const TextEngine::Line& line : layout.lines()) {
            EXPECT_LE(line.rect.width(), c.width + 0.01);
        }
        // fillsLine is false only for the paragraph case, whose kept line ends early at its break.
        if (c.fillsLine) {
            // One more character would not have fitted.
            EXPECT_GT(last.rect.width(), c.width - (c.text == sentence ? 16 : 33));
        }
        // With no spacing, each truncated layout is exactly its line count in line heights.
        EXPECT_NEAR(layout.size().height(), c.lines * font.lineHeight(), 0.01);
    }
    // The middle is what goes.
    const QString middle = TextEngine::layout(sentence, font, half, 0, {TextWrap::None, 1, TextTruncation::Middle}).text();
    EXPECT_FALSE(middle.contains("middle"));

    // Text that fits is left alone; lines cut without truncation lose their ends silently.
    const TextEngine::Layout fits = TextEngine::layout(kFourHan, font, 100, 0, {TextWrap::Words, 1, TextTruncation::Tail});
    EXPECT_FALSE(fits.isTruncated());
    EXPECT_EQ(fits.text(), kFourHan);
    // With no truncation mode, two lines of five keep the first ten glyphs and add no ellipsis,
    // yet isTruncated still reports the loss.
    const TextEngine::Layout cut = TextEngine::layout(kTwentyHan, font, 88, 0, {TextWrap::Words, 2});
    EXPECT_TRUE(cut.isTruncated());
    EXPECT_EQ(cut.text(), kTwentyHan.left(10));
}

TEST(TextEngine, AlignsLinesWithinTheWidthOrTheWidestLine) {
    const Font font = Font::system(16);
    const QString twoLines = QString::fromUtf8("中文\n测试测试");
    struct Case {
        TextAlignment alignment;
        double width;
        double firstX;
        double secondX;
    };
    // "中文" is 32 wide and "测试测试" is 64. Within 200, Center gives (200 - 32) / 2 = 84 and (200 -
    // 64) / 2 = 68, and Right gives 168 and 136. When unbounded, lines align within the widest
    // line, 64, so Center gives 16 and 0 and Right gives 32 and 0. Natural and Justified leave
    // both lines at 0 here.
    const Case cases[] = {
        {TextAlignment::Left, 200, 0, 0},         {TextAlignment::Natural, 200, 0, 0},
        {TextAlignment::Justified, 200, 0, 0},    {TextAlignment::Center, 200, 84, 68},
        {TextAlignment::Right, 200, 168, 136},    {TextAlignment::Center, TextEngine::kUnbounded, 16, 0},
        {TextAlignment::Right, TextEngine::kUnbounded, 32, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.alignment));
        TextOptions options;
        options.alignment = c.alignment;
        const TextEngine::Layout layout = TextEngine::layout(twoLines, font, c.width, 0, options);
        ASSERT_EQ(layout.lines().size(), 2u);
        EXPECT_NEAR(layout.lines()[0].rect.x(), c.firstX, 0.01);
        EXPECT_NEAR(layout.lines()[1].rect.x(), c.secondX, 0.01);
        // The layout's width is its widest line, whatever the alignment or the width it was given.
        EXPECT_NEAR(layout.size().width(), 64, 0.01);

        // The ink moves with the line.
        QImage image = retinaImage({200, 60});
        QPainter painter(&image);
        painter.setPen(Qt::black);
        layout.draw(painter, QPointF());
        painter.end();
        const QRect ink = inkRect(image);
        // Ink is in device pixels, twice the point offsets, allowed 3 pixels either way. The right
        // edge belongs to the second line, the widest in every case.
        EXPECT_NEAR(ink.left(), 2 * std::min(c.firstX, c.secondX), 3);
        EXPECT_NEAR(ink.right(), 2 * (c.secondX + 64), 3);
    }
}

TEST(TextEngine, AttributedRunsSetFontsAndParagraphSpacing) {
    const Font font = Font::system(16);
    const Font large = Font::system(30);
    // Without attributes, attributed text is measured as plain text.
    for (double width : {TextEngine::kUnbounded, 70.0}) {
        // Compared once as one unbounded line and once wrapped at 70.
        EXPECT_EQ(TextEngine::size(AttributedString(kTenHan + kLatin), font, width),
                  TextEngine::size(kTenHan + kLatin, font, width));
    }

    AttributedString mixed(kFourHan);
    // Only the second glyph is set to 30, so the line holds three 16-point glyphs and one 30-point
    // glyph, 78 wide.
    mixed.addAttributes({.font = large}, 1, 1);
    const TextEngine::Layout one = TextEngine::layout(mixed, font);
    ASSERT_EQ(one.lines().size(), 1u);
    EXPECT_NEAR(one.size().width(), 3 * 16 + 30, 0.05);
    // The line is as tall as its tallest font, and the baselines line up.
    EXPECT_NEAR(one.size().height(), large.lineHeight(), 0.01);
    EXPECT_NEAR(one.lines()[0].baseline, large.ascender(), 0.01);

    // Spacing between lines comes from each line's paragraph.
    AttributedString spaced(kTwentyHan, {.paragraph = ParagraphStyle{.lineSpacing = 6}});
    const TextEngine::Layout lines = TextEngine::layout(spaced, font, 88);
    ASSERT_EQ(lines.lines().size(), 4u);
    EXPECT_NEAR(lines.size().height(), 4 * font.lineHeight() + 3 * 6, 0.01);
    EXPECT_NEAR(lines.lines()[1].rect.top(), font.lineHeight() + 6, 0.01);

    // A paragraph's alignment wins over the one asked for.
    AttributedString centred(kFourHan, {.paragraph = ParagraphStyle{.alignment = TextAlignment::Center}});
    TextOptions right;
    right.alignment = TextAlignment::Right;
    // Four glyphs are 64 wide in 100. The paragraph centres them at (100 - 64) / 2 = 18; without a
    // paragraph alignment, the requested Right gives 36.
    EXPECT_NEAR(TextEngine::layout(centred, font, 100, right).lines()[0].rect.x(), 18, 0.01);
    EXPECT_NEAR(TextEngine::layout(AttributedString(kFourHan), font, 100, right).lines()[0].rect.x(), 36, 0.01);
}

TEST(TextEngine, PaintsRunsInTheirColoursOrAllInOne) {
    const Font font = Font::system(40);
    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);
    // Red fill, the pen's fill, and a hollow blue outline.
    AttributedString squares(kSquare + kSquare + kSquare);
    squares.addAttributes({.foregroundColor = Color::rgb(1, 0, 0)}, 0, 1);
    squares.addAttributes({.strokeWidth = 6, .strokeColor = Color::rgb(0, 0, 1)}, 2, 1);
    const TextEngine::Layout layout = TextEngine::layout(squares, font);

    auto centreOf = [&](const QImage& image, int index) {
        // Samples one device pixel in the middle of square `index`, at a height set from the
        // baseline and the point size, doubling points to reach device pixels.
        const double y = layout.lines()[0].baseline - font.pointSize() * 0.38;
        return image.pixelColor(QPointF(2 * (index + 0.5) * 40, 2 * y).toPoint());
    };
    QImage own = retinaImage({130, 60});
    QImage oneColour = retinaImage({130, 60});
    {
        QPainter painter(&own);
        painter.setPen(QColor(0, 255, 0));
        layout.draw(painter, QPointF());
    }
    {
        QPainter painter(&oneColour);
        painter.setPen(QColor(0, 255, 0));
        // Passing a colour paints the whole layout in it, overriding both the pen and the runs'
        // own fill and stroke colours.
        layout.draw(painter, QPointF(), QColor(255, 0, 255));
    }
    EXPECT_EQ(centreOf(own, 0), red);
    EXPECT_EQ(centreOf(own, 1), QColor(0, 255, 0));
    // The third square has only a stroke, so its centre stays transparent.
    EXPECT_EQ(centreOf(own, 2).alpha(), 0); // hollow
    EXPECT_EQ(centreOf(oneColour, 0), QColor(255, 0, 255));
    EXPECT_EQ(centreOf(oneColour, 1), QColor(255, 0, 255));
    EXPECT_EQ(centreOf(oneColour, 2).alpha(), 0);
    // The outlines are painted, in their own colour or the one colour.
    const QRect outline = inkRect(own.copy(2 * 80 + 4, 0, 2 * 40 - 8, own.height()));
    ASSERT_FALSE(outline.isEmpty());
    // The crop's top-left ink point is moved back into image coordinates by the crop's x offset,
    // then to the middle of the outline, two pixels into its top edge.
    const QPoint edge = outline.topLeft() + QPoint(2 * 80 + 4 + outline.width() / 2, 2);
    EXPECT_EQ(own.pixelColor(edge), blue);
    EXPECT_EQ(oneColour.pixelColor(edge), QColor(255, 0, 255));
}
