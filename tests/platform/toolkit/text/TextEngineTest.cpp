/*
 * Tests the text engine's measuring, line breaking, truncation, alignment, attributed runs and
 * painting, plus the shared-layout cache. Most tests build inputs from the constants below, lay
 * them out with TextEngine::layout or TextEngine::shared, and check line starts, rects, baselines
 * and sizes against numbers worked out from one-em Han glyphs. Painting checks draw a layout into
 * a transparent double-resolution image and compare the bounding box of its ink. The cache tests
 * read TextEngine::layoutCount before and after a call. A count that stays the same means the
 * result was reused, and expectSameLayout then checks that it matches a fresh layout field by
 * field and pixel by pixel.
 */
#include "platform/toolkit/text/TextEngine.h"

#include "platform/toolkit/text/AttributedString.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <cstdint>
#include <optional>

namespace text_engine_test {

using namespace platform;

namespace {

// With Han glyphs one em wide, these four are 64 points wide at 16 points. Many expected widths
// below, such as the 64 in the wrapped-height and alignment cases, come from that.
const QString kFourHan = QString::fromUtf8("中文测试");
const QString kTenHan = QString::fromUtf8("中文测试中文测试中文");
// Latin text whose width is not a whole multiple of the size. Tests use it to check proportional
// scaling and agreement with Qt, not exact multiples.
const QString kLatin = QStringLiteral("Hello, world! AV To WAVE office");
// At 16 points a width of 88 fits five of these Han (80 ≤ 88 < 96), so this text wraps to four
// lines. The truncation, spacing and cache cases rely on that.
const QString kTwentyHan = kTenHan + kTenHan;
const QString kSquare = QString::fromUtf8("■");

// The rectangle of non-transparent pixels, in device pixels.
QRect inkRect(const QImage& image) {
    // Starts as a null rect. Uniting a null rect with a pixel rect yields the pixel rect, so an
    // image with no ink returns an empty rect, which callers test with isEmpty before using its
    // corners.
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Any alpha above zero counts, so faint antialiased edge pixels widen the rect.
            // Premultiplication leaves alpha unchanged, so the format does not affect this test.
            if (qAlpha(image.pixel(x, y)) > 0) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

// The pixel size is doubled and the device pixel ratio set to 2, so a QPainter on it works in
// points. For example, {100, 60} gives a 200 x 120 pixel image. The transparent fill matters
// because a new QImage's pixels are not initialised and inkRect would read garbage as ink.
QImage retinaImage(QSize points) {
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
    const double latin15 = TextEngine::width(kLatin, Font::system(15));
    const double latin155 = TextEngine::width(kLatin, Font::system(15.5));
    // A 15.5-point width must lie more than a point away from both the 15- and 16-point widths, so
    // a fractional size must not be rounded to a whole one.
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
    // At 16 points a Han is 16 wide. A width of 64.5 holds four per line, so ten Han take lines of
    // 4, 4 and 2 and the widest is 64. A width of 63.5 holds three, giving 3, 3, 3 and 1 at a
    // width of 48. A width of 160 holds all ten on one line.
    const Case cases[] = {
        {kTenHan, 64.5, 0, 3, 64}, // four Han per line
        {kTenHan, 64.5, 5, 3, 64},
        {kTenHan, 63.5, 0, 4, 48}, // three per line
        {kTenHan, 160, 0, 1, 160}, // exactly fits
        {kFourHan, TextEngine::kUnbounded, 5, 1, 64},
        {QString::fromUtf8("中文\n测试测试"), TextEngine::kUnbounded, 0, 2, 64},
        {QString::fromUtf8("中文\r\n测试\r中"), TextEngine::kUnbounded, 0, 3, 32},
        {QString::fromUtf8("中文\n\n测试"), TextEngine::kUnbounded, 2, 3, 32},
        {QString::fromUtf8("中文\n"), TextEngine::kUnbounded, 0, 1, 32}, // no empty last line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " at " + std::to_string(c.maxWidth));
        // Expected height is lines times line height plus spacing between lines only. "\r\n"
        // counts as one break and a lone "\r" as another, an empty paragraph between two newlines
        // is a line, and a trailing newline adds none.
        const QSizeF size = TextEngine::size(c.text, font, c.maxWidth, c.spacing);
        EXPECT_NEAR(size.height(), c.lines * line + (c.lines - 1) * c.spacing, 0.01);
        EXPECT_NEAR(size.width(), c.width, 0.01);
    }
    // Empty text measures zero by zero even with spacing 5, because there is no line to add
    // spacing to.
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
    // "Hi " covers indices 0 to 2 and its space stays on the first line, which is why the first
    // line is trimmed before comparing. The long word therefore starts at 3.
    EXPECT_EQ(lines[1].start, 3);
    int next = 0;
    double y = 0;
    // Walks the lines checking that they tile the text without gaps, stack top to bottom with no
    // space at spacing 0, fit the width, and have a baseline one ascender below their top.
    for (const auto& line : lines) {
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
    // At 32 points wide two Han fit a line. The two-line limit keeps two of the five lines, with
    // one gap of 4 between them.
    EXPECT_NEAR(TextEngine::size(kTenHan, font, 32, 4, {TextWrap::Words, 2}).height(), 2 * line + 4, 0.01);
    const QSizeF unwrapped = TextEngine::size(kTenHan, font, 32, 0, {TextWrap::None});
    EXPECT_NEAR(unwrapped.width(), 160, 0.01);
    EXPECT_NEAR(unwrapped.height(), line, 0.01);
    // Anywhere breaks a word that would fit whole on the next line.
    const double width = TextEngine::width("ab cdef", font) - 1;
    EXPECT_LT(TextEngine::layout("ab cdef", font, width).lines()[0].length, 4);
    EXPECT_GT(TextEngine::layout("ab cdef", font, width, 0, {TextWrap::Anywhere}).lines()[0].length, 3);
}

TEST(TextEngine, AParagraphEndsOnMoreThanALoneWordWhereTheLineAboveCanSpareOne) {
    const Font font = Font::system(15);
    const double han = TextEngine::width(QString::fromUtf8("中"), font);
    const QString message = QString::fromUtf8("已发送关联请求，待对方确认后即可关联成功");
    const QString latin = QStringLiteral("Shrink this title to fit");
    struct Case {
        const char* name;
        QString text;
        double width;
        TextOptions options;
        QStringList plain;  // the lines without the option
        QStringList spared; // and with it
    };
    // Copies the options and turns on only avoidsLoneLastWord, so each case compares the same
    // settings with and without it.
    const auto with = [](TextOptions options) {
        options.avoidsLoneLastWord = true;
        return options;
    };
    // At 19.5 Han wide, 19 characters fit and one is left alone, so the option moves one down to
    // make two. The option makes no change in four situations: moving would empty the line above
    // or split its only word, two words would not fit where one did, the line limit cuts the
    // paragraph before its last line, or the last line already holds two.
    const Case cases[] = {
        {"the link-sent message",
         message,
         19.5 * han,
         {},
         {message.left(19), message.right(1)},
         {message.left(18), message.right(2)}},
        {"each paragraph",
         QString::fromUtf8("一二三四五\n六七八九十"),
         4.5 * han,
         {},
         {"一二三四", "五\n", "六七八九", "十"},
         {"一二三", "四五\n", "六七八", "九十"}},
        {"a Latin word",
         latin,
         TextEngine::width(QStringLiteral("Shrink this title to"), font) + 1,
         {},
         {"Shrink this title to ", "fit"},
         {"Shrink this title ", "to fit"}},
        // The line above would have to break its only word.
        {"one word above",
         QStringLiteral("Hello world"),
         TextEngine::width(QStringLiteral("Hello world"), font) - 1,
         {},
         {"Hello ", "world"},
         {"Hello ", "world"}},
        {"one character above", QString::fromUtf8("一二三"), 1.5 * han, {}, {"一", "二", "三"}, {"一", "二", "三"}},
        // Two do not fit where one did: the paragraph would need a line more.
        {"no room beside it",
         QStringLiteral("ab cd efghijkl"),
         TextEngine::width(QStringLiteral("efghijkl"), font) + 1,
         {},
         {"ab cd ", "efghijkl"},
         {"ab cd ", "efghijkl"}},
        // Only a paragraph's own last line counts, not the last one kept.
        {"cut short",
         QString::fromUtf8("一二三四五六七八九"),
         4.5 * han,
         {TextWrap::Words, 2},
         {"一二三四", "五六七八"},
         {"一二三四", "五六七八"}},
        {"two already",
         message.left(17) + QString::fromUtf8("成功"),
         17.5 * han,
         {},
         {message.left(17), "成功"},
         {message.left(17), "成功"}},
    };
    // Collects the layout's lines as substrings of the text it laid out, and checks that no line
    // is wider than the case width.
    const auto linesOf = [&](const Case& c, const TextOptions& options) {
        const TextEngine::Layout layout = TextEngine::layout(c.text, font, c.width, 0, options);
        QStringList lines;
        for (const auto& line : layout.lines()) {
            lines << layout.text().mid(line.start, line.length);
            EXPECT_LE(line.rect.width(), c.width + 1e-3);
        }
        return lines;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linesOf(c, c.options), c.plain);
        const QStringList spared = linesOf(c, with(c.options));
        EXPECT_EQ(spared, c.spared);
        // Measured as it is laid out, and as tall as without the option.
        const QSizeF size = TextEngine::size(c.text, font, c.width, 0, with(c.options));
        EXPECT_NEAR(size.height(), TextEngine::size(c.text, font, c.width, 0, c.options).height(), 1e-9);

        // What is painted is what was laid out: the ink of a line ends where
        // the line's own width says.
        const TextEngine::Layout layout = TextEngine::layout(c.text, font, c.width, 0, with(c.options));
        // The image is sized from the width and measured height rounded up, plus 4 points of room,
        // at twice resolution.
        QImage image = retinaImage(QSize(int(std::ceil(c.width)) + 4, int(std::ceil(size.height())) + 4));
        {
            QPainter painter(&image);
            layout.draw(painter, QPointF(0, 0));
        }
        for (const auto& line : layout.lines()) {
            // The band is the line's rect in device pixels. ink.right() + 1 turns the last inked
            // pixel index into an edge, which must land no more than 2 pixels past, or 6 pixels
            // short of, twice the line's right edge.
            const QRect band(0, int(2 * line.rect.top()), image.width(), int(2 * line.rect.height()));
            const QRect ink = inkRect(image.copy(band));
            ASSERT_FALSE(ink.isEmpty());
            EXPECT_LE(ink.right() + 1, 2 * line.rect.right() + 2);
            EXPECT_GE(ink.right() + 1, 2 * line.rect.right() - 6);
        }
    }
}

// Checks that the engine's width agrees within 0.2% with Qt's own QTextLayout on a retina device,
// for Han and Latin at three sizes.
TEST(TextEngine, MeasuresWhatQtLaysOutOnARetinaImage) {
    QImage image = retinaImage({400, 40});
    for (const QString& text : {kFourHan, kLatin}) {
        for (int size : {12, 16, 23}) {
            const Font font = Font::system(size);
            QTextLayout layout(text, font.qfont(), &image);
            QTextOption option;
            // Design metrics make Qt use unhinted advances, the basis the engine's widths are
            // compared against.
            option.setUseDesignMetrics(true);
            layout.setTextOption(option);
            layout.beginLayout();
            // No line width is set, so all the text lands on this one line and naturalTextWidth is
            // the whole text's width.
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
    // No width is given, so the newline alone splits the text into the two lines drawn directly
    // below.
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
        // drawText at a point puts the baseline at that y, so each line is drawn at the offset
        // plus the engine's own baseline.
        painter.drawText(QPointF(10, 5 + layout.lines()[0].baseline), QString::fromUtf8("中文"));
        painter.drawText(QPointF(10, 5 + layout.lines()[1].baseline), QString::fromUtf8("测试"));
    }
    const QRect ink = inkRect(engine);
    const QRect expected = inkRect(direct);
    ASSERT_FALSE(expected.isEmpty());
    // The ink boxes of the two paintings may differ by at most one pixel at each corner, as a
    // Manhattan distance.
    EXPECT_LE((ink.topLeft() - expected.topLeft()).manhattanLength(), 1);
    EXPECT_LE((ink.bottomRight() - expected.bottomRight()).manhattanLength(), 1);
    // The ink stays inside the measured box, in device pixels.
    const QRectF box = QRectF(QPointF(10, 5), layout.size());
    // Scaling the box by 2 puts it in device pixels. The ink must lie within it and reach within 4
    // pixels (2 points) of its right edge.
    EXPECT_TRUE(QRectF(box.topLeft() * 2, box.size() * 2).contains(QRectF(ink)));
    EXPECT_GT(ink.right(), (box.right() - 2) * 2);
}

TEST(TextEngine, TruncationPutsAnEllipsisInTheLastKeptLine) {
    const Font font = Font::system(16);
    const QString ellipsis(TextEngine::kEllipsis);
    const QString sentence = QStringLiteral("Begin of the line, some words in the middle, finish");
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
    // Tail cases keep five Han on line one and at least two more on line two before the ellipsis;
    // by height, 2.5 lines admit two. In the paragraphs case the first line fits yet gets an
    // ellipsis, so it is not expected to fill the line.
    const Case cases[] = {
        // Five Han a line; the second line makes room for the ellipsis.
        {"tail, two lines",
         kTwentyHan,
         88,
         {TextWrap::Words, 2, TextTruncation::Tail},
         2,
         kTwentyHan.left(7),
         ellipsis},
        {"tail by height",
         kTwentyHan,
         88,
         {TextWrap::Words, 0, TextTruncation::Tail, 2.5 * font.lineHeight()},
         2,
         kTwentyHan.left(7),
         ellipsis},
        {"tail, one line", sentence, half, {TextWrap::None, 1, TextTruncation::Tail}, 1, "Begin", ellipsis},
        {"head", sentence, half, {TextWrap::None, 1, TextTruncation::Head}, 1, ellipsis, "finish"},
        {"middle", sentence, half, {TextWrap::None, 1, TextTruncation::Middle}, 1, "Begin", "finish"},
        {"middle, wrapping", sentence, half, {TextWrap::Words, 1, TextTruncation::Middle}, 1, "Begin", "finish"},
        // A paragraph that fits still says that more follows.
        {"paragraphs",
         QString::fromUtf8("第一行\n第二行"),
         200,
         {TextWrap::Words, 1, TextTruncation::Tail},
         1,
         QString::fromUtf8("第一行…"),
         QString::fromUtf8("第一行…"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextEngine::Layout layout = TextEngine::layout(c.text, font, c.width, 0, c.options);
        const QString shown = layout.text();
        // Each case must report truncation and show exactly one ellipsis. The shown text must be
        // shorter than the source, and the last line must run to its end and hold the ellipsis.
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
        // One more character would overflow, so the last line must come within 16 points of the
        // width for the Latin sentence and within 33 for the Han text.
        if (c.fillsLine) {
            // One more character would not have fitted.
            EXPECT_GT(last.rect.width(), c.width - (c.text == sentence ? 16 : 33));
        }
        // Only the kept lines count toward the height.
        EXPECT_NEAR(layout.size().height(), c.lines * font.lineHeight(), 0.01);
    }
    // The middle is what goes.
    const QString middle =
        TextEngine::layout(sentence, font, half, 0, {TextWrap::None, 1, TextTruncation::Middle}).text();
    // The word "middle" sits near the sentence's centre, so middle truncation must drop it.
    EXPECT_FALSE(middle.contains("middle"));

    // Text that fits is left alone; lines cut without truncation lose their ends silently.
    const TextEngine::Layout fits =
        TextEngine::layout(kFourHan, font, 100, 0, {TextWrap::Words, 1, TextTruncation::Tail});
    EXPECT_FALSE(fits.isTruncated());
    EXPECT_EQ(fits.text(), kFourHan);
    // With no truncation mode a two-line limit still cuts the text to 5 + 5 Han and reports
    // truncation, but adds no ellipsis.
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
    // Lines are 32 and 64 wide. At 200, centring gives (200-32)/2 = 84 and (200-64)/2 = 68, and
    // right gives 168 and 136. Unbounded, lines align within the widest line (64), giving 16 and 0
    // centred and 32 and 0 on the right.
    const Case cases[] = {
        {TextAlignment::Left, 200, 0, 0},
        {TextAlignment::Natural, 200, 0, 0},
        {TextAlignment::Justified, 200, 0, 0},
        {TextAlignment::Center, 200, 84, 68},
        {TextAlignment::Right, 200, 168, 136},
        {TextAlignment::Center, TextEngine::kUnbounded, 16, 0},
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
        // Layout width is the widest line in every case, whether or not the layout width is
        // bounded.
        EXPECT_NEAR(layout.size().width(), 64, 0.01);

        // The ink moves with the line.
        QImage image = retinaImage({200, 60});
        QPainter painter(&image);
        painter.setPen(Qt::black);
        layout.draw(painter, QPointF());
        painter.end();
        const QRect ink = inkRect(image);
        // Ink runs from twice the leftmost line's x to twice the end of the 64-wide second line,
        // within 3 pixels.
        EXPECT_NEAR(ink.left(), 2 * std::min(c.firstX, c.secondX), 3);
        EXPECT_NEAR(ink.right(), 2 * (c.secondX + 64), 3);
    }
}

TEST(TextEngine, AttributedRunsSetFontsAndParagraphSpacing) {
    const Font font = Font::system(16);
    const Font large = Font::system(30);
    // Without attributes, attributed text is measured as plain text.
    for (double width : {TextEngine::kUnbounded, 70.0}) {
        // An AttributedString with no attributes measures exactly as its plain string, wrapped or
        // not.
        EXPECT_EQ(TextEngine::size(AttributedString(kTenHan + kLatin), font, width),
                  TextEngine::size(kTenHan + kLatin, font, width));
    }

    AttributedString mixed(kFourHan);
    mixed.addAttributes({.font = large}, 1, 1);
    const TextEngine::Layout one = TextEngine::layout(mixed, font);
    ASSERT_EQ(one.lines().size(), 1u);
    // Three Han at 16 plus one at 30 give 78. The line takes the 30-point font's height, and its
    // baseline sits at that font's ascender.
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
    // The paragraph's centring beats the requested right alignment, giving (100-64)/2 = 18.
    // Without a paragraph style, right alignment gives 100-64 = 36.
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

    // Samples the middle of square index at (index + 0.5) × 40 points across and 0.38 of the point
    // size above the baseline, doubled into device pixels.
    auto centreOf = [&](const QImage& image, int index) {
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
        // Passing a colour to draw repaints every run in it, both fill and stroke, and the
        // outlined square stays hollow.
        layout.draw(painter, QPointF(), QColor(255, 0, 255));
    }
    EXPECT_EQ(centreOf(own, 0), red);
    EXPECT_EQ(centreOf(own, 1), QColor(0, 255, 0));
    EXPECT_EQ(centreOf(own, 2).alpha(), 0); // hollow
    EXPECT_EQ(centreOf(oneColour, 0), QColor(255, 0, 255));
    EXPECT_EQ(centreOf(oneColour, 1), QColor(255, 0, 255));
    EXPECT_EQ(centreOf(oneColour, 2).alpha(), 0);
    // The outlines are painted, in their own colour or the one colour.
    const QRect outline = inkRect(own.copy(2 * 80 + 4, 0, 2 * 40 - 8, own.height()));
    ASSERT_FALSE(outline.isEmpty());
    const QPoint edge = outline.topLeft() + QPoint(2 * 80 + 4 + outline.width() / 2, 2);
    EXPECT_EQ(own.pixelColor(edge), blue);
    EXPECT_EQ(oneColour.pixelColor(edge), QColor(255, 0, 255));
}

namespace {

// What the layout paints in black, on a retina image with room around it.
QImage painted(const TextEngine::Layout& layout) {
    // The image has 4 points of room on each side and the layout is drawn at (4, 4), so ink
    // slightly outside the layout box is still captured and compared.
    QImage image =
        retinaImage(QSize(int(std::ceil(layout.size().width())) + 8, int(std::ceil(layout.size().height())) + 8));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    layout.draw(painter, QPointF(4, 4));
    return image;
}

// The same text, lines, size and pixels.
void expectSameLayout(const TextEngine::Layout& shared, const TextEngine::Layout& fresh) {
    EXPECT_EQ(shared.text(), fresh.text());
    EXPECT_EQ(shared.isTruncated(), fresh.isTruncated());
    EXPECT_EQ(shared.size(), fresh.size());
    ASSERT_EQ(shared.lines().size(), fresh.lines().size());
    for (size_t i = 0; i < shared.lines().size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shared.lines()[i].start, fresh.lines()[i].start);
        EXPECT_EQ(shared.lines()[i].length, fresh.lines()[i].length);
        EXPECT_EQ(shared.lines()[i].rect, fresh.lines()[i].rect);
        EXPECT_EQ(shared.lines()[i].baseline, fresh.lines()[i].baseline);
    }
    EXPECT_TRUE(painted(shared) == painted(fresh));
}

} // namespace

// Painted text is kept as pixels by the layout that painted it: a layout
// made where another one was, or given another one's content, must paint
// its own text, never the pixels kept for the one before.
TEST(TextEngine, ALayoutInAnotherOnesPlacePaintsItsOwnText) {
    const Font font = Font::system(16);
    const QString before = kFourHan + kFourHan;
    const QString after = kLatin;
    const QImage expected = painted(TextEngine::layout(after, font));
    // The two texts must paint differently, otherwise the three checks below could not tell stale
    // pixels from fresh ones.
    ASSERT_NE(expected, painted(TextEngine::layout(before, font)));
    {
        SCOPED_TRACE("made where another one was");
        // The optional destroys the first layout and builds the next in the same storage, after
        // the first has painted.
        std::optional<TextEngine::Layout> slot(TextEngine::layout(before, font));
        (void)painted(*slot);
        slot.reset();
        slot.emplace(TextEngine::layout(after, font));
        EXPECT_EQ(painted(*slot), expected);
    }
    {
        SCOPED_TRACE("given another one's content");
        TextEngine::Layout layout = TextEngine::layout(before, font);
        (void)painted(layout);
        // Assignment replaces the content of a layout that has already painted.
        layout = TextEngine::layout(after, font);
        EXPECT_EQ(painted(layout), expected);
    }
    {
        SCOPED_TRACE("moved out of");
        TextEngine::Layout source = TextEngine::layout(after, font);
        (void)painted(source);
        const TextEngine::Layout moved(std::move(source));
        EXPECT_EQ(painted(moved), expected);
    }
}

TEST(TextEngine, SharedLayoutsAreWhatLayingOutAfreshGives) {
    // Texts alike in all but one input each, asked for one after another:
    // a cache that missed an input would hand one the other's layout.
    const Font font = Font::system(16);
    const double line = font.lineHeight();
    const QString mixed = kFourHan + QStringLiteral(" Qt 6.4, AV office ") + kTenHan;
    const QString sentence = QStringLiteral("Begin of the line, some words in the middle, finish");
    const QString lone = QString::fromUtf8("已发送关联请求，待对方确认后即可关联成功");
    AttributedString red(kTenHan + kLatin, {.foregroundColor = Color::rgb(1, 0, 0)});
    AttributedString blue(kTenHan + kLatin, {.foregroundColor = Color::rgb(0, 0, 1)});
    AttributedString larger(kTenHan + kLatin);
    larger.addAttributes({.font = Font::system(24)}, 3, 4);
    AttributedString spaced(kTwentyHan, {.paragraph = ParagraphStyle{.lineSpacing = 4}});
    // Builds options that differ only in line limit, truncation mode and maximum height.
    const auto limits = [](int lines, TextTruncation truncation, double height = TextEngine::kUnbounded) {
        TextOptions options;
        options.maximumLines = lines;
        options.truncation = truncation;
        options.maximumHeight = height;
        return options;
    };
    const auto aligned = [](TextAlignment alignment) {
        TextOptions options;
        options.alignment = alignment;
        return options;
    };
    TextOptions spare;
    spare.avoidsLoneLastWord = true;
    struct Case {
        const char* name;
        QString text;
        std::optional<AttributedString> attributed;
        Font font;
        double width = TextEngine::kUnbounded;
        double spacing = 0;
        TextOptions options = {};
    };
    // Neighbouring cases differ in a single input: width, size, weight, spacing, limits, height,
    // alignment, the lone-word option, colour, a run's font or paragraph spacing.
    const Case cases[] = {
        {"Han", kFourHan, {}, font},
        {"Han, wrapped", kTwentyHan, {}, font, 88},
        {"Han, wrapped narrower", kTwentyHan, {}, font, 40},
        {"Han, another size", kTwentyHan, {}, Font::system(17), 88},
        {"Han, a fractional size", kTwentyHan, {}, Font::system(15.5), 88},
        {"Han, bold", kTwentyHan, {}, Font::boldSystem(16), 88},
        {"Han, spaced", kTwentyHan, {}, font, 88, 4},
        {"Latin, wrapped", kLatin, {}, font, 60},
        {"Han and Latin", mixed, {}, font, 100},
        {"Han and Latin, unbounded", mixed, {}, font},
        {"two lines, tail", kTwentyHan, {}, font, 88, 0, limits(2, TextTruncation::Tail)},
        {"two lines, cut", kTwentyHan, {}, font, 88, 0, limits(2, TextTruncation::None)},
        {"head", sentence, {}, font, 150, 0, limits(1, TextTruncation::Head)},
        {"middle", sentence, {}, font, 150, 0, limits(1, TextTruncation::Middle)},
        {"tail", sentence, {}, font, 150, 0, limits(1, TextTruncation::Tail)},
        // Heights: every line fits (the layout for no limit serves), and
        // two that leave lines out, with and without an ellipsis.
        {"a height all lines fit", kTwentyHan, {}, font, 88, 0, limits(0, TextTruncation::None, 4 * line)},
        {"a height of two lines", kTwentyHan, {}, font, 88, 0, limits(0, TextTruncation::None, 2.5 * line)},
        {"a height of one line", kTwentyHan, {}, font, 88, 0, limits(0, TextTruncation::None, 1)},
        {"a height of two lines, tail", kTwentyHan, {}, font, 88, 0, limits(0, TextTruncation::Tail, 2.5 * line)},
        {"centred", kTwentyHan, {}, font, 200, 0, aligned(TextAlignment::Center)},
        {"right", kTwentyHan, {}, font, 200, 0, aligned(TextAlignment::Right)},
        {"no lone last word", lone, {}, Font::system(15), 290},
        {"no lone last word, spared", lone, {}, Font::system(15), 290, 0, spare},
        {"red", red.string(), red, font, 120},
        {"blue", blue.string(), blue, font, 120},
        {"a larger run", larger.string(), larger, font, 120},
        {"attributed spacing", spaced.string(), spaced, font, 88},
    };
    const auto shared = [](const Case& c) {
        return c.attributed ? TextEngine::shared(*c.attributed, c.font, c.width, c.options)
                            : TextEngine::shared(c.text, c.font, c.width, c.spacing, c.options);
    };
    const auto fresh = [](const Case& c) {
        return c.attributed ? TextEngine::layout(*c.attributed, c.font, c.width, c.options)
                            : TextEngine::layout(c.text, c.font, c.width, c.spacing, c.options);
    };
    // The first pass fills the shared cache. The second pass expects no new layout and compares
    // what it gets with a layout made afresh.
    for (const Case& c : cases) {
        (void)shared(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t before = TextEngine::layoutCount();
        const TextEngine::SharedLayout again = shared(c);
        // Assumes nothing else lays out text between the two counter reads.
        EXPECT_EQ(TextEngine::layoutCount(), before) << "laid out again";
        expectSameLayout(*again, fresh(c));
    }
    // The height that cuts is no other height's layout.
    EXPECT_EQ(TextEngine::shared(kTwentyHan, font, 88, 0, limits(0, TextTruncation::None, 2.5 * line))->lines().size(),
              2u);
    EXPECT_EQ(TextEngine::shared(kTwentyHan, font, 88)->lines().size(), 4u);
}

TEST(TextEngine, ALineMeasuredWithoutAWidthServesTheWidthsItFitsFromTheLeft) {
    // A label measured for its natural size and painted in its frame lays
    // its text out once; whatever the width moves (wrapping, alignment, a
    // second line) is laid out for that width.
    const Font font = Font::system(16);
    const QString line = kFourHan + QStringLiteral(" Qt 6.4");
    const auto aligned = [](TextAlignment alignment) {
        TextOptions options;
        options.alignment = alignment;
        return options;
    };
    struct Case {
        const char* name;
        QString text;
        double widthOverNatural;
        TextOptions options;
        bool servedByTheMeasure;
    };
    const Case cases[] = {
        {"its own width", line, 0, {}, true},
        {"wider", line, 50, {}, true},
        {"wider, natural alignment", line, 50, aligned(TextAlignment::Natural), true},
        {"narrower: wraps", line, -1, {}, false},
        {"wider, centred", line, 50, aligned(TextAlignment::Center), false},
        {"wider, right", line, 50, aligned(TextAlignment::Right), false},
        {"two lines", line + QStringLiteral("\n") + kFourHan, 50, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A text of its own, so no other case's layout answers.
        const QString text = c.text + QString::number(&c - cases);
        const TextEngine::SharedLayout measured = TextEngine::shared(text, font, TextEngine::kUnbounded, 0, c.options);
        // A value of 0 keeps the natural width, 50 widens it, and -1 narrows it so the line must
        // wrap.
        const double width = measured->size().width() + c.widthOverNatural;
        const std::uint64_t before = TextEngine::layoutCount();
        const TextEngine::SharedLayout painted = TextEngine::shared(text, font, width, 0, c.options);
        // A served case makes no new layout and returns the very same shared pointer. Centred or
        // right alignment, a narrower width, or a second line make a new layout.
        EXPECT_EQ(TextEngine::layoutCount() == before, c.servedByTheMeasure);
        EXPECT_EQ(painted == measured, c.servedByTheMeasure);
        expectSameLayout(*painted, TextEngine::layout(text, font, width, 0, c.options));
    }
}

TEST(TextEngine, WidthsAreExactAtEverySizeAndLayOutAgainAsMeasured) {
    // Han glyphs are one em wide, so their widths are whole multiples of
    // the size, to the last bit.
    const QString sentence = QStringLiteral("Begin of the line, some words in the middle, finish");
    for (double size : {10.0, 12.0, 13.5, 15.5, 17.0, 23.25, 40.0}) {
        SCOPED_TRACE(size);
        const Font font = Font::system(size);
        // Compared with EXPECT_EQ, so Han widths must be exact multiples of the size even at 13.5
        // and 23.25.
        EXPECT_EQ(TextEngine::width(kFourHan, font), 4 * size);
        EXPECT_EQ(TextEngine::width(kTenHan, font.withSize(size * 2)), 20 * size);
        // A line laid out in exactly the width it measured stays whole,
        // and measures the same.
        const double width = TextEngine::width(sentence, font);
        // Laying the sentence out in exactly its measured width, one line with tail truncation,
        // must keep it whole and give back the same width.
        const TextEngine::Layout again =
            TextEngine::layout(sentence, font, width, 0, {TextWrap::Words, 1, TextTruncation::Tail});
        EXPECT_FALSE(again.isTruncated());
        EXPECT_EQ(again.text(), sentence);
        EXPECT_EQ(again.size().width(), width);
    }
}

// A label hands its own font along with its attributed text; when every run
// of the text names a font of one size, the label's size has no part in it.
TEST(TextEngine, AttributedTextInOneSizeIsLaidOutAsPlainTextOfThatSize) {
    // The 17-point label font is passed along, but every run names the 15-point font, so the
    // layout must match plain text at 15.
    const Font label = Font::system(17);
    const Font own = Font::system(15);
    const QString text = kFourHan + kLatin;
    struct Case {
        const char* name;
        AttributedString attributed;
        bool black; // no colour of its own: painted as the plain text is
    };
    AttributedString coloured(text, {.font = own});
    coloured.addAttributes({.foregroundColor = Color::rgb(0.5, 0.5, 0.5)}, 0, 2);
    AttributedString spaced(text, {.font = own, .paragraph = ParagraphStyle{.lineSpacing = 3}});
    const Case cases[] = {
        {"one run", AttributedString(text, {.font = own}), true},
        {"runs of colours", coloured, false},
        {"a paragraph style", spaced, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (double width : {TextEngine::kUnbounded, 90.0}) {
            SCOPED_TRACE(width);
            const TextEngine::Layout attributed = TextEngine::layout(c.attributed, label, width);
            // Spacing 3 is used only where the first run carries a paragraph style, which matches
            // the spaced case.
            const double spacing = c.attributed.runs().front().attributes.paragraph ? 3 : 0;
            const TextEngine::Layout plain = TextEngine::layout(text, own, width, spacing);
            EXPECT_EQ(attributed.size(), plain.size());
            ASSERT_EQ(attributed.lines().size(), plain.lines().size());
            for (size_t i = 0; i < plain.lines().size(); ++i) {
                EXPECT_EQ(attributed.lines()[i].rect, plain.lines()[i].rect);
                EXPECT_EQ(attributed.lines()[i].baseline, plain.lines()[i].baseline);
            }
            // Pixels are compared only for cases without a colour of their own. The coloured case
            // is checked for geometry only.
            if (c.black) {
                EXPECT_TRUE(painted(attributed) == painted(plain));
            }
        }
    }
}

} // namespace text_engine_test
