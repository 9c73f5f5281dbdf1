#include "platform/toolkit/text/Label.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <functional>

namespace label_test {

using namespace platform;

namespace {

const QString kTwentyHan = QString::fromUtf8("中文测试中文测试中文中文测试中文测试中文");
const QString kSquare = QString::fromUtf8("■");
constexpr double kScale = 2;

// The rectangle, in device pixels, of the pixels that pass the test (by
// default: any that are not transparent).
QRect inkRect(const QImage& image, const std::function<bool(QColor)>& ink = {}) {
    QRect rect;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor color = image.pixelColor(x, y);
            if (ink ? ink(color) : color.alpha() > 0) {
                rect |= QRect(x, y, 1, 1);
            }
        }
    }
    return rect;
}

bool reddish(QColor c) {
    return c.alpha() > 0 && c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

std::shared_ptr<Label> makeLabel(const QString& text, QRectF frame, int lines = 1, double fontSize = 17) {
    auto label = View::create<Label>(frame);
    label->setText(text);
    label->setNumberOfLines(lines);
    label->setFont(Font::system(fontSize));
    return label;
}

// The colour at a point given in points.
QColor colourAt(const QImage& image, QPointF point) {
    return image.pixelColor((point * kScale).toPoint());
}

} // namespace

TEST(Label, MeasuresWrappedCjkAsTallAsItPaints) {
    const Font font = Font::system(17);
    const double line = font.lineHeight();
    // Five Han a line at 100 points wide: four lines, or as many as allowed.
    for (int lines : {0, 2, 3}) {
        SCOPED_TRACE(lines);
        auto label = makeLabel(kTwentyHan, QRectF(), lines);
        const int expectedLines = lines == 0 ? 4 : lines;
        const QSizeF size = label->sizeThatFits(QSizeF(100, 0));
        EXPECT_NEAR(size.height(), expectedLines * line, 1e-6);
        EXPECT_NEAR(size.width(), 85, 0.02);
        label->setFrame(QRectF(QPointF(), size));
        EXPECT_EQ(int(label->layoutForRect(label->bounds())->lines().size()), expectedLines);

        // The ink fills the measured box: it starts in the first line and
        // ends in the last, never outside.
        const QImage image = label->snapshot(kScale);
        const QRect ink = inkRect(image);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GE(ink.top(), 0);
        EXPECT_LT(ink.top(), kScale * font.ascender() * 0.3);
        EXPECT_LT(ink.bottom(), kScale * size.height());
        EXPECT_GT(ink.bottom(), kScale * (size.height() + font.descender()) - 2);
        EXPECT_GT(ink.right(), kScale * 80);

        // A taller label centres the same ink.
        label->setFrame(QRectF(0, 0, size.width(), size.height() + 40));
        const QRect centred = inkRect(label->snapshot(kScale));
        EXPECT_EQ(centred, ink.translated(0, int(kScale * 20)));
    }
}

TEST(Label, TruncatesTheLastLineItShows) {
    const double line = Font::system(17).lineHeight();
    const QString ellipsis(TextEngine::kEllipsis);
    struct Case {
        const char* name;
        int lines;
        LineBreakMode mode;
        double height;
        int shownLines;
        QString startsWith;
        QString endsWith;
    };
    const Case cases[] = {
        {"two lines", 2, LineBreakMode::TruncatingTail, 2 * line, 2, kTwentyHan.left(5), ellipsis},
        // Unlimited lines stop at the bottom of the bounds.
        {"by height", 0, LineBreakMode::TruncatingTail, 2.6 * line, 2, kTwentyHan.left(5), ellipsis},
        {"middle", 1, LineBreakMode::TruncatingMiddle, line, 1, kTwentyHan.left(2), kTwentyHan.right(2)},
        {"head", 1, LineBreakMode::TruncatingHead, line, 1, ellipsis, kTwentyHan.right(4)},
        {"word wrap cuts", 2, LineBreakMode::WordWrap, 2 * line, 2, kTwentyHan.left(10), kTwentyHan.left(10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = makeLabel(kTwentyHan, QRectF(0, 0, 100, c.height), c.lines);
        label->setLineBreakMode(c.mode);
        const TextEngine::SharedLayout layout = label->layoutForRect(label->bounds());
        EXPECT_EQ(int(layout->lines().size()), c.shownLines);
        EXPECT_TRUE(layout->isTruncated());
        EXPECT_TRUE(layout->text().startsWith(c.startsWith)) << layout->text().toStdString();
        EXPECT_TRUE(layout->text().endsWith(c.endsWith)) << layout->text().toStdString();

        // What is painted stays within the lines shown and the width.
        const QRect ink = inkRect(label->snapshot(kScale));
        const double top = (c.height - c.shownLines * line) / 2;
        EXPECT_GE(ink.top(), kScale * top);
        EXPECT_LT(ink.bottom(), kScale * (top + c.shownLines * line));
        EXPECT_LT(ink.right(), kScale * 100);
    }
}

TEST(Label, ShrinksTheFontToFitOneLineDownToTheMinimumScale) {
    const QString text = QStringLiteral("Shrink this title to fit");
    const Font font = Font::system(20);
    const double natural = TextEngine::width(text, font);
    const double width = natural * 0.75;
    struct Case {
        bool adjusts;
        double minimumScale;
        double expectedScale;
        bool truncated;
    };
    const Case cases[] = {
        {false, 0, 1, true},
        {true, 0, 0.75, false},
        {true, 0.5, 0.75, false},
        {true, 0.9, 0.9, true}, // the smallest allowed, still too wide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.adjusts << " " << c.minimumScale);
        auto label = makeLabel(text, QRectF(0, 0, width, 40), 1, 20);
        label->setAdjustsFontSizeToFitWidth(c.adjusts);
        label->setMinimumScaleFactor(c.minimumScale);
        const TextEngine::SharedLayout layout = label->layoutForRect(label->bounds());
        EXPECT_EQ(layout->isTruncated(), c.truncated);
        EXPECT_LE(layout->size().width(), width + 1e-3);
        // The line is as tall as the font it was laid out in.
        EXPECT_NEAR(layout->size().height(), font.withSize(20 * c.expectedScale).lineHeight(), 0.2);
        if (!c.truncated) {
            EXPECT_GT(layout->size().width(), width * 0.98);
        }
    }
    // The label still measures at its own font size.
    auto label = makeLabel(text, QRectF(0, 0, width, 40), 1, 20);
    label->setAdjustsFontSizeToFitWidth(true);
    EXPECT_NEAR(label->intrinsicContentSize().width(), natural, 1e-6);
}

TEST(Label, ShrinksMultipleLinesToFitTheLinesAllowed) {
    auto label = makeLabel(kTwentyHan, QRectF(0, 0, 100, 200), 2);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.5);
    const TextEngine::SharedLayout layout = label->layoutForRect(label->bounds());
    EXPECT_FALSE(layout->isTruncated());
    EXPECT_EQ(layout->lines().size(), 2u);
    // Ten Han a line at 100 points: a size just under 10 points.
    EXPECT_NEAR(layout->lines()[0].rect.width(), 100, 3);
}

TEST(Label, AShrunkMessageDoesNotLeaveItsLastCharacterAloneOnTheSecondLine) {
    // The confirmation after a link request: 265 x 40, 15 points, any
    // number of lines, shrinking to fit. Two lines at 15 points are taller
    // than 40, so the font shrinks until nineteen characters fit a line.
    const QString message = QString::fromUtf8("已发送关联请求，待对方确认后即可关联成功");
    auto label = makeLabel(message, QRectF(0, 0, 265, 40), 0, 15);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setTextAlignment(TextAlignment::Center);
    const TextEngine::SharedLayout layout = label->layoutForRect(label->bounds());
    ASSERT_EQ(layout->lines().size(), 2u);
    EXPECT_FALSE(layout->isTruncated());
    EXPECT_EQ(layout->text(), message);
    const auto& last = layout->lines().back();
    EXPECT_EQ(layout->text().mid(last.start, last.length), QString::fromUtf8("成功"));
    EXPECT_LE(layout->size().height(), 40 + 1e-6);
    // Both lines centred, and painted as laid out: two bands of ink, the
    // second as wide as two characters.
    const QImage image = label->snapshot(kScale);
    for (const auto& line : layout->lines()) {
        const double top = (40 - layout->size().height()) / 2 + line.rect.top();
        const QRect band(0, int(kScale * top), image.width(), int(kScale * line.rect.height()));
        const QRect ink = inkRect(image.copy(band));
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_NEAR(ink.center().x() / kScale, 132.5, 2);
        EXPECT_NEAR(ink.width() / kScale, line.rect.width(), 2);
    }
}

TEST(Label, ASizeThatFitsFrameKeepsItsTextOnOneLine) {
    const QString texts[] = {QString::fromUtf8("已发送关联请求，待对方确认后即可关联成功"),
                             QString::fromUtf8("玩法讲解"), QString::fromUtf8("无法播放音频"),
                             QStringLiteral("Family Trips 1:35")};
    for (const double size : {12.0, 13.0, 14.0, 15.0, 17.0}) {
        for (const QString& text : texts) {
            SCOPED_TRACE(QStringLiteral("%1 pt: %2").arg(size).arg(text).toStdString());
            auto label = makeLabel(text, QRectF(), 0, size);
            label->setFrame(QRectF(QPointF(), label->sizeThatFits(QSizeF())));
            const TextEngine::SharedLayout layout = label->layoutForRect(label->bounds());
            EXPECT_EQ(layout->lines().size(), 1u);
            EXPECT_FALSE(layout->isTruncated());
        }
    }
}

TEST(Label, IsLaidOutOnceToBeMeasuredAndDrawnAtOneWidth) {
    // Texts no other test lays out: their first measure is a layout of its own.
    struct Case {
        const char* name;
        QString text;
        int lines;
        double width;
    };
    const Case cases[] = {
        {"one line", QString::fromUtf8("只测量一次的标签 13579"), 1, 200},
        {"wrapped", kTwentyHan + QString::fromUtf8("只测量一次"), 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = makeLabel(c.text, QRectF(), c.lines);
        const std::uint64_t before = TextEngine::layoutCount();
        const QSizeF size = label->sizeThatFits(QSizeF(c.width, 0));
        EXPECT_EQ(TextEngine::layoutCount(), before + 1);
        // Drawn in a frame of that width and at least as tall: the same layout.
        label->setFrame(QRectF(0, 0, c.width, std::ceil(size.height()) + 10));
        const QImage drawn = label->snapshot(kScale);
        EXPECT_FALSE(inkRect(drawn).isEmpty());
        EXPECT_EQ(TextEngine::layoutCount(), before + 1);
        // And so does every label like it.
        auto twin = makeLabel(c.text, label->frame(), c.lines);
        EXPECT_TRUE(twin->snapshot(kScale) == drawn);
        EXPECT_EQ(TextEngine::layoutCount(), before + 1);
    }

    // A frame too short for all the lines is laid out for its height: the
    // lines that do not fit are left out, not drawn from the measure.
    auto label = makeLabel(cases[1].text, QRectF(), 0);
    const QSizeF size = label->sizeThatFits(QSizeF(100, 0));
    label->setFrame(QRectF(0, 0, 100, size.height() / 2));
    const TextEngine::SharedLayout shown = label->layoutForRect(label->bounds());
    EXPECT_LT(shown->size().height(), size.height() / 2 + 1e-6);
    EXPECT_TRUE(shown->isTruncated());
}

TEST(Label, LineSpacingAddsBetweenLines) {
    const Font font = Font::system(17);
    auto label = makeLabel(QString(), QRectF(), 0);
    AttributedString text(kTwentyHan, {.paragraph = ParagraphStyle{.lineSpacing = 7}});
    label->setAttributedText(text);
    EXPECT_EQ(label->text(), kTwentyHan);
    EXPECT_NEAR(label->sizeThatFits(QSizeF(100, 0)).height(), 4 * font.lineHeight() + 3 * 7, 1e-6);
    label->setPreferredMaxLayoutWidth(100);
    EXPECT_NEAR(label->intrinsicContentSize().height(), 4 * font.lineHeight() + 3 * 7, 1e-6);
    // One line has no spacing to add.
    EXPECT_NEAR(label->sizeThatFits(QSizeF(1000, 0)).height(), font.lineHeight(), 1e-6);
    // Plain text again drops the attributes.
    label->setText(kTwentyHan);
    EXPECT_NEAR(label->sizeThatFits(QSizeF(100, 0)).height(), 4 * font.lineHeight(), 1e-6);
}

TEST(Label, PaintsAttributedRunsInTheirOwnColoursAndOutlines) {
    const double size = 40;
    AttributedString text(kSquare + kSquare + kSquare + kSquare);
    text.addAttributes({.foregroundColor = Color::rgb(1, 0, 0)}, 0, 1);
    // Hollow, then outlined and filled, both in blue over the label's colour.
    text.addAttributes({.strokeWidth = 5, .strokeColor = Color::rgb(0, 0, 1)}, 2, 1);
    text.addAttributes({.strokeWidth = -5, .strokeColor = Color::rgb(0, 0, 1)}, 3, 1);
    auto label = makeLabel(QString(), QRectF(0, 0, 4 * size, 60), 1, size);
    label->setTextColor(Color::rgb(0, 1, 0));
    label->setAttributedText(text);

    const QImage image = label->snapshot(kScale);
    const TextEngine::SharedLayout layout = label->layoutForRect(label->bounds());
    const double top = (60 - layout->size().height()) / 2;
    const double middleY = top + layout->lines()[0].baseline - size * 0.38;
    auto centre = [&](int i) { return colourAt(image, QPointF((i + 0.5) * size, middleY)); };
    EXPECT_EQ(centre(0), QColor(255, 0, 0));
    EXPECT_EQ(centre(1), QColor(0, 255, 0));
    EXPECT_EQ(centre(2).alpha(), 0);         // stroke only: the inside stays empty
    EXPECT_EQ(centre(3), QColor(0, 255, 0)); // stroke then fill
    for (int i : {2, 3}) {
        SCOPED_TRACE(i);
        const QImage glyph = image.copy(int(kScale * i * size), 0, int(kScale * size), image.height());
        const QRect ink = inkRect(glyph);
        // The outline, in its colour, around the glyph's edge.
        EXPECT_EQ(glyph.pixelColor(ink.center().x(), ink.top() + 2), QColor(0, 0, 255));
        EXPECT_EQ(glyph.pixelColor(ink.left() + 2, ink.center().y()), QColor(0, 0, 255));
    }
}

TEST(Label, UnderlinesRuns) {
    AttributedString text(QString::fromUtf8("一一"));
    text.addAttributes({.underline = UnderlineStyle::Single}, 1, 1);
    auto label = makeLabel(QString(), QRectF(0, 0, 80, 40), 1, 30);
    label->setAttributedText(text);
    const TextEngine::SharedLayout layout = label->layoutForRect(label->bounds());
    const double baseline = (40 - layout->size().height()) / 2 + layout->lines()[0].baseline;
    const QImage image = label->snapshot(kScale);
    // "一" has no ink below its baseline; the underline has.
    const QRect plainBelow = inkRect(image.copy(0, int(kScale * (baseline + 1)), int(kScale * 30), 40));
    const QRect underlined = inkRect(image.copy(int(kScale * 30), int(kScale * (baseline + 1)), int(kScale * 30), 40));
    EXPECT_TRUE(plainBelow.isEmpty());
    ASSERT_FALSE(underlined.isEmpty());
    EXPECT_GT(underlined.width(), kScale * 30 - 4);
}

TEST(Label, AlignsTextWithinItsWidth) {
    const double width = 200;
    auto label = makeLabel(QString::fromUtf8("中文测试"), QRectF(0, 0, width, 30));
    const QRect left = inkRect(label->snapshot(kScale));
    const double textWidth = 4 * 17;
    struct Case {
        TextAlignment alignment;
        double shift;
    };
    for (const Case& c :
         {Case{TextAlignment::Natural, 0}, Case{TextAlignment::Justified, 0},
          Case{TextAlignment::Center, (width - textWidth) / 2}, Case{TextAlignment::Right, width - textWidth}}) {
        SCOPED_TRACE(int(c.alignment));
        label->setTextAlignment(c.alignment);
        const QRect ink = inkRect(label->snapshot(kScale));
        EXPECT_NEAR(ink.left() - left.left(), kScale * c.shift, 1);
        EXPECT_NEAR(ink.right() - left.right(), kScale * c.shift, 1);
        EXPECT_EQ(ink.top(), left.top());
    }
}

TEST(Label, StateChoosesTheTextColour) {
    const QColor black(0, 0, 0);
    const QColor red(255, 0, 0);
    struct Case {
        const char* name;
        bool highlighted;
        bool hasHighlightColour;
        bool enabled;
        bool attributed;
        QColor expected;
    };
    const Case cases[] = {
        {"normal", false, true, true, false, black},
        {"highlighted", true, true, true, false, red},
        {"highlighted without a colour", true, false, true, false, black},
        {"highlighted attributed", true, true, true, true, red},
        {"disabled", false, true, false, false, Label::disabledTextColor().qcolor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = makeLabel(kSquare, QRectF(0, 0, 40, 40), 1, 30);
        if (c.attributed) {
            label->setAttributedText(AttributedString(kSquare, {.foregroundColor = Color::rgb(0, 0, 1)}));
        }
        if (c.hasHighlightColour) {
            label->setHighlightedTextColor(Color::rgb(1, 0, 0));
        }
        label->setHighlighted(c.highlighted);
        label->setEnabled(c.enabled);
        const QImage image = label->snapshot(kScale);
        const QRect ink = inkRect(image);
        const QColor centre = image.pixelColor(ink.center());
        if (c.attributed && !c.highlighted) {
            EXPECT_EQ(centre, QColor(0, 0, 255));
        } else {
            EXPECT_EQ(centre.rgba(), c.expected.rgba());
        }
    }
}

TEST(Label, DrawsItsShadowOffsetUnderTheText) {
    auto label = makeLabel(kSquare, QRectF(0, 0, 60, 60), 1, 30);
    const QRect text = inkRect(label->snapshot(kScale));
    EXPECT_TRUE(inkRect(label->snapshot(kScale), reddish).isEmpty());
    label->setShadowColor(Color::rgb(1, 0, 0));
    label->setShadowOffset(QSizeF(3, 4));
    const QImage image = label->snapshot(kScale);
    // The text covers the shadow but for its offset edge.
    EXPECT_EQ(image.pixelColor(text.center()), QColor(0, 0, 0));
    const QRect shadow = inkRect(image, reddish);
    EXPECT_NEAR(shadow.right(), text.right() + kScale * 3, 1);
    EXPECT_NEAR(shadow.bottom(), text.bottom() + kScale * 4, 1);
}

namespace {

// A label that keeps its text away from its edges, as screens make them.
class InsetLabel : public Label {
public:
    static constexpr EdgeInsets kInsets{4, 10, 6, 20};

    QRectF textRectForBounds(const QRectF& bounds, int lines) const override {
        const QRectF text = Label::textRectForBounds(insetRect(bounds, kInsets), lines);
        return text.adjusted(-kInsets.left, -kInsets.top, kInsets.right, kInsets.bottom);
    }
    void drawTextInRect(QPainter& painter, const QRectF& rect) override {
        Label::drawTextInRect(painter, insetRect(rect, kInsets));
    }
};

} // namespace

TEST(Label, SubclassesInsetTheTextThroughTheTextRectAndDrawHooks) {
    const Font font = Font::system(17);
    auto label = View::create<InsetLabel>();
    label->setText(QString::fromUtf8("中文测试"));
    const QSizeF size = label->sizeThatFits(QSizeF());
    EXPECT_NEAR(size.width(), 4 * 17 + 30, 0.02);
    EXPECT_NEAR(size.height(), font.lineHeight() + 10, 1e-6);
    EXPECT_EQ(label->intrinsicContentSize(), size);
    // Wrapping happens in the inset width.
    label->setNumberOfLines(0);
    EXPECT_NEAR(label->sizeThatFits(QSizeF(2 * 17 + 30 + 1, 0)).height(), 2 * font.lineHeight() + 10, 1e-6);

    label->setNumberOfLines(1);
    label->setFrame(QRectF(QPointF(), size));
    const QRect ink = inkRect(label->snapshot(kScale));
    EXPECT_GE(ink.left(), kScale * 10);
    EXPECT_LT(ink.left(), kScale * 12);
    EXPECT_GE(ink.top(), kScale * 4);
    EXPECT_LE(ink.bottom(), kScale * (size.height() - 6));
}

TEST(Label, TakesTextAsPlainTextAndSizesToIt) {
    const Font font = Font::system(17);
    const QString markup = QStringLiteral("<b>bold</b> &amp; <i>x</i>");
    auto label = makeLabel(markup, QRectF());
    EXPECT_NEAR(label->intrinsicContentSize().width(), TextEngine::width(markup, font), 1e-6);
    EXPECT_EQ(label->layoutForRect(QRectF(0, 0, 1000, 30))->text(), markup);
    EXPECT_EQ(makeLabel(QString(), QRectF())->intrinsicContentSize(), QSizeF(0, 0));
    label->sizeToFit();
    EXPECT_EQ(label->bounds().size(), label->intrinsicContentSize());
    // Attributed text set on a label takes the label's font where it has none.
    EXPECT_EQ(label->attributedText().attributesAt(0).font, font);
}

TEST(Label, LetsTouchesThroughToTheViewUnderIt) {
    auto parent = View::create<View>(QRectF(0, 0, 100, 100));
    auto label = makeLabel(QStringLiteral("title"), QRectF(10, 10, 80, 30));
    parent->addSubview(label);
    EXPECT_EQ(parent->hitTest(QPointF(20, 20), nullptr), parent);
    label->setUserInteractionEnabled(true);
    EXPECT_EQ(parent->hitTest(QPointF(20, 20), nullptr), label);
}

TEST(Label, ChangesThatCanResizeItAskItsSuperviewForLayout) {
    auto parent = View::create<View>(QRectF(0, 0, 300, 300));
    auto label = makeLabel(QStringLiteral("a"), QRectF(0, 0, 100, 20));
    parent->addSubview(label);
    const std::vector<std::pair<const char*, std::function<void()>>> resizing = {
        {"text", [&] { label->setText(QStringLiteral("longer")); }},
        {"font", [&] { label->setFont(Font::system(30)); }},
        {"lines", [&] { label->setNumberOfLines(0); }},
        {"attributed", [&] { label->setAttributedText(AttributedString(QStringLiteral("x"))); }},
    };
    for (const auto& [name, change] : resizing) {
        SCOPED_TRACE(name);
        parent->layoutIfNeeded();
        ASSERT_FALSE(parent->needsLayout());
        change();
        EXPECT_TRUE(parent->needsLayout());
    }
    parent->layoutIfNeeded();
    label->setTextColor(Color::rgb(1, 0, 0));
    label->setHighlighted(true);
    EXPECT_FALSE(parent->needsLayout());
}

// Every style the app's labels use, with Han and with Latin that reaches
// below the baseline: sized to fit, no ink falls outside the frame; in a
// frame only as tall as the font's size (as frames taken from a design
// often are), the line shows whole, centred on it, as in a frame that fits.
TEST(Label, ShowsEveryGlyphWholeSizedToFitOrInAFrameShorterThanItsLine) {
    const QString texts[] = {QString::fromUtf8("关联请求已发送成功"), QStringLiteral("Family Trips gjpqy"),
                             QStringLiteral("/ 12"), QString::fromUtf8("今天陪宝宝玩得很开心 Happy")};
    constexpr double kMargin = 40;
    const auto inkOf = [&](const std::shared_ptr<Label>& label, QSizeF frameSize) {
        auto stage = View::create(QRectF(0, 0, frameSize.width() + 2 * kMargin, frameSize.height() + 2 * kMargin));
        label->setFrame(QRectF(QPointF(kMargin, kMargin), frameSize));
        stage->addSubview(label);
        const QRect ink = inkRect(stage->snapshot(kScale));
        label->removeFromSuperview();
        return ink;
    };
    for (const double size : {10.0, 12.0, 13.0, 14.0, 15.0, 16.0, 17.0, 25.0, 46.0}) {
        for (const bool bold : {false, true}) {
            for (const QString& text : texts) {
                SCOPED_TRACE(QStringLiteral("%1 pt%2: %3").arg(size).arg(bold ? " bold" : "", text).toStdString());
                auto label = View::create<Label>();
                label->setText(text);
                label->setFont(bold ? Font::boldSystem(size) : Font::system(size));
                const QSizeF fits = label->sizeThatFits(QSizeF());
                const QRect ink = inkOf(label, fits);
                ASSERT_FALSE(ink.isEmpty());
                const QRectF frame(kScale * kMargin, kScale * kMargin, kScale * fits.width(), kScale * fits.height());
                // A pixel the frame covers in part may carry ink.
                EXPECT_TRUE(frame.toAlignedRect().contains(ink))
                    << "ink x " << ink.left() << ".." << ink.right() + 1 << " y " << ink.top() << ".."
                    << ink.bottom() + 1 << ", frame x " << frame.left() << ".." << frame.right() << " y " << frame.top()
                    << ".." << frame.bottom();

                const QSizeF tight(fits.width(), size);
                const QRect shown = inkOf(label, tight);
                // The same ink, moved up by half what the frame lacks.
                const double lift = kScale * (fits.height() - tight.height()) / 2;
                EXPECT_NEAR(shown.height(), ink.height(), 1);
                EXPECT_NEAR(shown.top(), ink.top() - lift, 1.5);
            }
        }
    }
}

} // namespace label_test
