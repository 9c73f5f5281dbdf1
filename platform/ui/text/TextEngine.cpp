#include "platform/ui/text/TextEngine.h"

#include "platform/ui/text/AttributedString.h"
#include "platform/foundation/Scheduler.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace platform {

namespace {

// The system's default tab stops are this many points apart.
constexpr double kTabStopDistance = 28;
// Slack, in points, for lines that end exactly at the height allowed and
// lines exactly as wide as the width: sizes come back through arithmetic.
constexpr double kFitTolerance = 1e-3;
// A line width that never wraps, well inside QTextLayout's 26.6 fixed point.
constexpr double kUnboundedLineWidth = 1e7;
// Outlines join round, so thick strokes grow no spikes at sharp corners.
constexpr Qt::PenJoinStyle kStrokeJoin = Qt::RoundJoin;

// A stretch of text with its attributes resolved for the engine.
struct Run {
    int start = 0;
    int length = 0;
    Font font;
    std::optional<QColor> color;
    bool underline = false;
    double strokeWidth = 0; // percent of the font size; > 0 hollow, < 0 filled
    std::optional<QColor> strokeColor;
    double lineSpacing = 0;
    std::optional<TextAlignment> alignment;

    int end() const { return start + length; }
    // Needs a format of its own beyond the layout's font.
    bool styled(const Font& base) const {
        return !(font == base) || color || underline || strokeWidth != 0;
    }
};

// What to lay out: the caller's text and runs covering all of it.
struct Source {
    QString text;
    std::vector<Run> runs;
};

// QTextLayout only breaks at Unicode line separators. The replacement keeps
// the length, so line ranges still index the caller's text.
QString withLineSeparators(QString text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') {
            text[i] = QChar::LineSeparator;
        } else if (text[i] == u'\r') {
            const bool pairedWithNewline = i + 1 < text.size() && text[i + 1] == u'\n';
            text[i] = pairedWithNewline ? QChar(0x200B) : QChar(QChar::LineSeparator);
        }
    }
    return text;
}

bool isBreak(QChar c) {
    return c == u'\n' || c == u'\r';
}

QTextOption::WrapMode qtWrap(TextWrap wrap, double maxWidth) {
    if (std::isinf(maxWidth)) {
        return QTextOption::NoWrap;
    }
    switch (wrap) {
    case TextWrap::Words: return QTextOption::WrapAtWordBoundaryOrAnywhere;
    case TextWrap::Anywhere: return QTextOption::WrapAnywhere;
    case TextWrap::None: return QTextOption::NoWrap;
    }
    return QTextOption::NoWrap;
}

QTextOption textOption(QTextOption::WrapMode wrap, double scale) {
    QTextOption option;
    option.setWrapMode(wrap);
    // Ideal advances, so widths scale exactly with the font size.
    option.setUseDesignMetrics(true);
    option.setTabStopDistance(kTabStopDistance * scale);
    return option;
}

// The font magnified by the layout's scale; the same QFont as
// Font::layoutQFont() when the scale is the font's own.
QFont magnified(const Font& font, double scale) {
    return font.withSize(font.pointSize() * scale).qfont();
}

const Run& runAt(const std::vector<Run>& runs, int index) {
    auto it = std::upper_bound(runs.begin(), runs.end(), index,
                               [](int i, const Run& run) { return i < run.start; });
    return it == runs.begin() ? runs.front() : *std::prev(it);
}

// The runs over [from, to) of the text, moved to start at `at`.
void appendSlice(std::vector<Run>& into, const std::vector<Run>& runs, int from, int to, int at) {
    for (const Run& run : runs) {
        const int start = std::max(run.start, from);
        const int end = std::min(run.end(), to);
        if (start < end) {
            Run piece = run;
            piece.start = at + start - from;
            piece.length = end - start;
            into.push_back(std::move(piece));
        }
    }
}

struct LineMetrics {
    double ascent = 0;
    double below = 0; // descent and leading
};

// The tallest font among the runs over [from, to) sets the line's height.
LineMetrics lineMetrics(const std::vector<Run>& runs, int from, int to) {
    LineMetrics metrics;
    auto take = [&](const Font& font) {
        metrics.ascent = std::max(metrics.ascent, font.ascender());
        metrics.below = std::max(metrics.below, font.lineHeight() - font.ascender());
    };
    if (from >= to) {
        take(runAt(runs, from).font);
        return metrics;
    }
    for (const Run& run : runs) {
        if (run.start < to && run.end() > from) {
            take(run.font);
        }
    }
    return metrics;
}

// What painting in another colour changes in each format range.
struct Paint {
    bool hasColor = false;
    bool hollow = false;
    bool outlined = false;
    bool outlineFollowsPen = false; // no stroke or foreground colour of its own
};

QTextCharFormat charFormat(const Run& run, double scale, Paint* paint) {
    QTextCharFormat format;
    format.setFont(magnified(run.font, scale));
    if (run.color) {
        format.setForeground(*run.color);
        paint->hasColor = true;
    }
    if (run.underline) {
        format.setFontUnderline(true);
    }
    if (run.strokeWidth != 0) {
        const double width = std::abs(run.strokeWidth) / 100 * run.font.pointSize() * scale;
        QPen pen(run.strokeColor.value_or(run.color.value_or(QColor(Qt::black))), width);
        pen.setJoinStyle(kStrokeJoin);
        format.setTextOutline(pen);
        paint->outlined = true;
        paint->outlineFollowsPen = !run.strokeColor && !run.color;
        if (run.strokeWidth > 0) {
            // Qt fills outlined glyphs with the foreground; clear leaves them hollow.
            format.setForeground(QColor(Qt::transparent));
            paint->hollow = true;
        }
    }
    return format;
}

double alignedX(TextAlignment alignment, double available, double natural) {
    switch (alignment) {
    case TextAlignment::Center: return std::max(0.0, (available - natural) / 2);
    case TextAlignment::Right: return std::max(0.0, available - natural);
    case TextAlignment::Left:
    case TextAlignment::Natural:
    case TextAlignment::Justified: return 0;
    }
    return 0;
}

} // namespace

struct TextEngine::Layout::Piece {
    QString text; // with line separators
    QFont font;
    QTextOption option;
    QList<QTextLayout::FormatRange> formats;
    std::vector<Paint> paints; // one per format
    struct Placed {
        double width;
        QPointF position;
    };
    std::vector<Placed> lines; // the first lines of the layout, the ones painted
    std::unique_ptr<QTextLayout> layout;
    // The layout again in other colours, for the colour it was made in.
    mutable std::unique_ptr<QTextLayout> recoloured;
    mutable std::optional<QColor> recolouredFor;

    std::unique_ptr<QTextLayout> makeLayout(const QList<QTextLayout::FormatRange>& withFormats) const {
        auto made = std::make_unique<QTextLayout>(text, font);
        made->setTextOption(option);
        made->setFormats(withFormats);
        made->setCacheEnabled(true);
        return made;
    }

    // The same lines, with every colour that painting in `color` changes
    // (or, with no colour, outlines that follow the pen) set to it.
    const QTextLayout& inColor(const std::optional<QColor>& override, const QColor& pen) const {
        const bool needed = std::any_of(paints.begin(), paints.end(), [&](const Paint& p) {
            return p.outlineFollowsPen || (override && (p.hasColor || p.outlined));
        });
        if (!needed) {
            return *layout;
        }
        const QColor color = override.value_or(pen);
        if (recoloured && recolouredFor == color) {
            return *recoloured;
        }
        QList<QTextLayout::FormatRange> changed = formats;
        for (qsizetype i = 0; i < changed.size(); ++i) {
            QTextCharFormat& format = changed[i].format;
            const Paint& paint = paints[size_t(i)];
            if (override && paint.hasColor && !paint.hollow) {
                format.setForeground(color);
            }
            if (paint.outlined && (override || paint.outlineFollowsPen)) {
                QPen outline = format.textOutline();
                outline.setColor(color);
                format.setTextOutline(outline);
            }
        }
        recoloured = makeLayout(changed);
        recoloured->beginLayout();
        for (const Placed& placed : lines) {
            QTextLine line = recoloured->createLine();
            line.setLineWidth(placed.width);
            line.setPosition(placed.position);
        }
        recoloured->endLayout();
        recolouredFor = color;
        return *recoloured;
    }
};

TextEngine::Layout::Layout() = default;
TextEngine::Layout::Layout(Layout&&) noexcept = default;
TextEngine::Layout& TextEngine::Layout::operator=(Layout&&) noexcept = default;
TextEngine::Layout::~Layout() = default;

void TextEngine::Layout::draw(QPainter& painter, QPointF topLeft) const {
    paint(painter, topLeft, nullptr);
}

void TextEngine::Layout::draw(QPainter& painter, QPointF topLeft, const QColor& color) const {
    paint(painter, topLeft, &color);
}

void TextEngine::Layout::paint(QPainter& painter, QPointF topLeft, const QColor* color) const {
    if (lines_.empty()) {
        return;
    }
    painter.save();
    if (color) {
        painter.setPen(*color);
    }
    const QColor pen = painter.pen().color();
    painter.translate(topLeft);
    painter.scale(1 / scale_, 1 / scale_);
    for (const Piece& piece : pieces_) {
        const QTextLayout& layout =
            piece.inColor(color ? std::optional<QColor>(*color) : std::nullopt, pen);
        for (int i = 0; i < int(piece.lines.size()); ++i) {
            layout.lineAt(i).draw(&painter, QPointF());
        }
    }
    painter.restore();
}

struct TextEngine::Layout::PieceLine {
    QTextLine line;
    int offset = 0; // where the piece's text starts in text()
};

TextEngine::Layout::PieceLine TextEngine::Layout::pieceLine(int line) const {
    // The main piece paints the first lines; an ellipsis piece, when there
    // is one, paints the last line alone.
    const Piece& main = pieces_.front();
    if (line < int(main.lines.size())) {
        return {main.layout->lineAt(line), 0};
    }
    return {pieces_.back().layout->lineAt(0), lines_[size_t(line)].start};
}

int TextEngine::Layout::lineForIndex(int index) const {
    const auto it = std::upper_bound(lines_.begin(), lines_.end(), index,
                                     [](int i, const Line& line) { return i < line.start; });
    return it == lines_.begin() ? 0 : int(std::prev(it) - lines_.begin());
}

double TextEngine::Layout::cursorX(int index) const {
    if (lines_.empty()) {
        return 0;
    }
    const int lineIndex = lineForIndex(index);
    const Line& line = lines_[size_t(lineIndex)];
    const PieceLine piece = pieceLine(lineIndex);
    const int clamped = std::clamp(index, line.start, line.start + line.length);
    return piece.line.cursorToX(clamped - piece.offset) / scale_;
}

int TextEngine::Layout::cursorIndexAt(QPointF point) const {
    if (lines_.empty()) {
        return 0;
    }
    int lineIndex = 0;
    while (lineIndex + 1 < int(lines_.size()) && point.y() >= lines_[size_t(lineIndex) + 1].rect.top()) {
        ++lineIndex;
    }
    const Line& line = lines_[size_t(lineIndex)];
    const PieceLine piece = pieceLine(lineIndex);
    int index = piece.line.xToCursor(point.x() * scale_, QTextLine::CursorBetweenCharacters) + piece.offset;
    // A caret after a line's break would stand on the next line.
    const int end = line.start + line.length;
    if (index == end && line.length > 0 && isBreak(text_[end - 1])) {
        --index;
        if (index > line.start && text_[index] == u'\n' && text_[index - 1] == u'\r') {
            --index;
        }
    }
    return std::clamp(index, line.start, end);
}

// Lays out sources: breaks lines, keeps those allowed, puts an ellipsis in
// the last one when text was left out, and aligns them.
class TextEngine::Builder {
public:
    Builder(Source source, const Font& font, double maxWidth, TextOptions options)
        : source_(std::move(source)), font_(font), maxWidth_(maxWidth), options_(options) {
        scale_ = font.layoutScale();
        for (const Run& run : source_.runs) {
            scale_ = std::min(scale_, double(run.font.layoutScale()));
        }
        styled_ = std::any_of(source_.runs.begin(), source_.runs.end(),
                              [&](const Run& run) { return run.styled(font_); });
    }

    TextEngine::Layout build(TextEngine::Layout result);

private:
    struct Kept {
        int start;
        int length;
        double natural; // magnified
        double top;     // points
        LineMetrics metrics;
    };
    using Piece = TextEngine::Layout::Piece;

    Piece makePiece(const QString& text, const std::vector<Run>& runs, QTextOption::WrapMode wrap) const;
    double spacingAfter(int lineStart) const { return runAt(source_.runs, lineStart).lineSpacing; }
    TextAlignment alignmentAt(int lineStart) const {
        return runAt(source_.runs, lineStart).alignment.value_or(options_.alignment);
    }
    // The last line again, with an ellipsis where text was left out; its
    // text goes to `text`.
    Piece ellipsisPiece(const Kept& last, bool textFollows, QString* text, std::vector<Run>* runs) const;

    Source source_;
    Font font_;
    double maxWidth_;
    TextOptions options_;
    double scale_ = 1;
    bool styled_ = false;
};

TextEngine::Builder::Piece TextEngine::Builder::makePiece(const QString& text, const std::vector<Run>& runs,
                                  QTextOption::WrapMode wrap) const {
    Piece piece;
    piece.text = withLineSeparators(text);
    piece.font = magnified(font_, scale_);
    piece.option = textOption(wrap, scale_);
    if (styled_) {
        for (const Run& run : runs) {
            Paint paint;
            piece.formats.push_back({run.start, run.length, charFormat(run, scale_, &paint)});
            piece.paints.push_back(paint);
        }
    }
    piece.layout = piece.makeLayout(piece.formats);
    return piece;
}

TextEngine::Builder::Piece TextEngine::Builder::ellipsisPiece(const Kept& last, bool textFollows, QString* text,
                                      std::vector<Run>* runs) const {
    // What the line would show with room enough: the rest of its paragraph.
    const QString& all = source_.text;
    int paragraphEnd = last.start;
    while (paragraphEnd < all.size() && !isBreak(all[paragraphEnd])) {
        ++paragraphEnd;
    }
    const QString rest = all.mid(last.start, paragraphEnd - last.start);
    std::vector<Run> restRuns;
    appendSlice(restRuns, source_.runs, last.start, paragraphEnd, 0);
    if (restRuns.empty()) {
        restRuns.push_back(runAt(source_.runs, last.start));
        restRuns.back().start = 0;
        restRuns.back().length = 0;
    }

    Piece measured = makePiece(rest, restRuns, QTextOption::NoWrap);
    QTextLayout& measure = *measured.layout;
    measure.beginLayout();
    QTextLine line = measure.createLine();
    if (line.isValid()) {
        line.setLineWidth(kUnboundedLineWidth);
    }
    measure.endLayout();
    const int n = int(rest.size());
    auto x = [&](int i) { return line.isValid() ? line.cursorToX(i) : 0.0; };
    const double total = x(n);
    const double width = maxWidth_ * scale_;

    auto ellipsisWidth = [&](const Run& run) {
        std::vector<Run> one{run};
        one[0].start = 0;
        one[0].length = 1;
        Piece piece = makePiece(QString(TextEngine::kEllipsis), one, QTextOption::NoWrap);
        piece.layout->beginLayout();
        QTextLine l = piece.layout->createLine();
        l.setLineWidth(kUnboundedLineWidth);
        piece.layout->endLayout();
        return l.naturalTextWidth();
    };
    auto next = [&](int i) { return measure.nextCursorPosition(i); };
    auto previous = [&](int i) { return measure.previousCursorPosition(i); };

    TextTruncation truncation = options_.truncation;
    if (total <= width + kFitTolerance * scale_) {
        // The paragraph fits; the ellipsis stands for the paragraphs after it.
        truncation = TextTruncation::Tail;
    }
    int keepHead = n; // rest[0, keepHead) + ellipsis + rest[keepTail, n)
    int keepTail = n;
    switch (truncation) {
    case TextTruncation::None:
    case TextTruncation::Tail: {
        const double room = width - ellipsisWidth(runAt(restRuns, std::max(0, n - 1)));
        int i = 0;
        while (i < n && x(next(i)) <= room) {
            i = next(i);
        }
        while (i > 0 && rest[i - 1].isSpace()) {
            i = previous(i);
        }
        keepHead = i;
        break;
    }
    case TextTruncation::Head: {
        const double room = width - ellipsisWidth(runAt(restRuns, 0));
        int j = n;
        while (j > 0 && total - x(previous(j)) <= room) {
            j = previous(j);
        }
        keepHead = 0;
        keepTail = j;
        break;
    }
    case TextTruncation::Middle: {
        const double room = width - ellipsisWidth(runAt(restRuns, 0));
        int i = 0;
        while (i < n && x(next(i)) <= room / 2) {
            i = next(i);
        }
        int j = n;
        while (j > i && x(i) + total - x(previous(j)) <= room) {
            j = previous(j);
        }
        keepHead = i;
        keepTail = j;
        break;
    }
    }
    if (keepHead == n && !textFollows) {
        keepTail = n; // it all fits after all
    }
    // No space is left beside the ellipsis.
    while (keepHead > 0 && keepHead < n && rest[keepHead - 1].isSpace()) {
        keepHead = previous(keepHead);
    }
    while (keepTail < n && rest[keepTail].isSpace()) {
        keepTail = next(keepTail);
    }

    // Shaping across the cut (kerning, the ellipsis joining the run of
    // another script) can make the whole wider than its parts: drop
    // characters until it fits.
    for (;;) {
        text->clear();
        runs->clear();
        *text = rest.left(keepHead);
        appendSlice(*runs, restRuns, 0, keepHead, 0);
        if (keepHead < n || textFollows) {
            Run ellipsis = runAt(restRuns, keepHead > 0 ? keepHead - 1 : std::min(keepTail, n - 1));
            ellipsis.start = keepHead;
            ellipsis.length = 1;
            runs->push_back(ellipsis);
            *text += TextEngine::kEllipsis;
            const int at = int(text->size());
            *text += rest.mid(keepTail);
            appendSlice(*runs, restRuns, keepTail, n, at);
        }
        Piece piece = makePiece(*text, *runs, QTextOption::NoWrap);
        piece.layout->beginLayout();
        QTextLine fitted = piece.layout->createLine();
        fitted.setLineWidth(kUnboundedLineWidth);
        piece.layout->endLayout();
        const bool fits = fitted.naturalTextWidth() <= width + kFitTolerance * scale_;
        const bool canDropHead = keepHead > 0;
        const bool canDropTail = keepTail < n && truncation != TextTruncation::Tail;
        if (fits || !(canDropHead || canDropTail)) {
            return piece;
        }
        const bool fromTail = canDropTail && (!canDropHead || truncation == TextTruncation::Head ||
                                              total - x(keepTail) > x(keepHead));
        if (fromTail) {
            keepTail = next(keepTail);
        } else {
            keepHead = previous(keepHead);
        }
    }
}

TextEngine::Layout TextEngine::Builder::build(TextEngine::Layout result) {
    const QString& text = source_.text;
    const double scale = scale_;
    result.scale_ = scale;

    Piece main = makePiece(text, source_.runs, qtWrap(options_.wrap, maxWidth_));
    QTextLayout& layout = *main.layout;

    // QTextLayout works in 26.6 fixed point; stay well inside its range.
    const double lineWidth = std::clamp(maxWidth_ * scale, 0.0, kUnboundedLineWidth);
    std::vector<Kept> kept;
    std::vector<QTextLine> qtLines;
    bool cut = false;
    double bottom = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        if (line.textLength() == 0 && !kept.empty()) {
            break; // the empty line after a final line break
        }
        if (options_.maximumLines > 0 && int(kept.size()) == options_.maximumLines) {
            cut = true;
            break;
        }
        const LineMetrics metrics =
            lineMetrics(source_.runs, line.textStart(), line.textStart() + line.textLength());
        const double top = kept.empty() ? 0 : bottom + spacingAfter(kept.back().start);
        const double lineBottom = top + metrics.ascent + metrics.below;
        if (!kept.empty() && lineBottom > options_.maximumHeight + kFitTolerance) {
            cut = true;
            break;
        }
        kept.push_back(Kept{line.textStart(), line.textLength(), line.naturalTextWidth(), top, metrics});
        qtLines.push_back(line);
        bottom = lineBottom;
    }
    layout.endLayout();
    if (kept.empty()) {
        return result;
    }

    const bool overflows = kept.back().natural > (maxWidth_ + kFitTolerance) * scale;
    const bool ellipsis = options_.truncation != TextTruncation::None && (cut || overflows);
    result.truncated_ = cut || ellipsis;
    std::optional<Piece> last;
    if (ellipsis) {
        const Kept& line = kept.back();
        QString elided;
        std::vector<Run> elidedRuns;
        last = ellipsisPiece(line, cut, &elided, &elidedRuns);
        QTextLayout& lastLayout = *last->layout;
        lastLayout.beginLayout();
        QTextLine lastLine = lastLayout.createLine();
        lastLine.setLineWidth(kUnboundedLineWidth);
        lastLayout.endLayout();
        result.text_ = text.left(line.start) + elided;
        kept.back() = Kept{line.start, int(elided.size()), lastLine.naturalTextWidth(), line.top,
                           lineMetrics(elidedRuns, 0, int(elided.size()))};
        qtLines.back() = lastLine;
    } else {
        result.text_ = cut ? text.left(kept.back().start + kept.back().length) : text;
    }

    double widest = 0;
    for (const Kept& line : kept) {
        widest = std::max(widest, line.natural);
    }
    const double available = std::isinf(maxWidth_) ? widest : maxWidth_ * scale;
    for (size_t i = 0; i < kept.size(); ++i) {
        const Kept& line = kept[i];
        const double x = alignedX(alignmentAt(line.start), available, line.natural);
        const double baseline = line.top + line.metrics.ascent;
        // The glyphs sit on our baseline whatever ascent Qt found for the
        // line (a fallback font's may be taller).
        const QPointF position(x, baseline * scale - qtLines[i].ascent());
        qtLines[i].setPosition(position);
        const bool ellipsisLine = last && i + 1 == kept.size();
        Piece& piece = ellipsisLine ? *last : main;
        piece.lines.push_back({ellipsisLine ? kUnboundedLineWidth : lineWidth, position});
        result.lines_.push_back(TextEngine::Line{
            line.start, line.length,
            QRectF(x / scale, line.top, line.natural / scale, line.metrics.ascent + line.metrics.below),
            baseline});
    }
    if (!main.lines.empty()) {
        result.pieces_.push_back(std::move(main));
    }
    if (last) {
        result.pieces_.push_back(std::move(*last));
    }
    result.size_ = QSizeF(widest / scale, bottom);
    return result;
}

TextEngine::Layout TextEngine::layout(const QString& text, const Font& font, double maxWidth,
                                      double lineSpacing, TextOptions options) {
    if (text.isEmpty()) {
        return Layout();
    }
    Run run;
    run.length = int(text.size());
    run.font = font;
    run.lineSpacing = lineSpacing;
    return Builder(Source{text, {run}}, font, maxWidth, options).build(Layout());
}

TextEngine::Layout TextEngine::layout(const AttributedString& text, const Font& font, double maxWidth,
                                      TextOptions options) {
    if (text.isEmpty()) {
        return Layout();
    }
    Source source{text.string(), {}};
    for (const AttributedString::Run& from : text.runs()) {
        const TextAttributes& attributes = from.attributes;
        Run run;
        run.start = from.start;
        run.length = from.length;
        run.font = attributes.font.value_or(font);
        if (attributes.foregroundColor) {
            run.color = attributes.foregroundColor->qcolor();
        }
        run.underline = attributes.underline.value_or(UnderlineStyle::None) == UnderlineStyle::Single;
        run.strokeWidth = attributes.strokeWidth.value_or(0);
        if (attributes.strokeColor) {
            run.strokeColor = attributes.strokeColor->qcolor();
        }
        if (attributes.paragraph) {
            run.lineSpacing = attributes.paragraph->lineSpacing;
            run.alignment = attributes.paragraph->alignment;
        }
        source.runs.push_back(std::move(run));
    }
    return Builder(std::move(source), font, maxWidth, options).build(Layout());
}

QSizeF TextEngine::size(const QString& text, const Font& font, double maxWidth,
                        double lineSpacing, TextOptions options) {
    return layout(text, font, maxWidth, lineSpacing, options).size();
}

QSizeF TextEngine::size(const AttributedString& text, const Font& font, double maxWidth,
                        TextOptions options) {
    return layout(text, font, maxWidth, options).size();
}

double TextEngine::width(const QString& text, const Font& font) {
    return size(text, font).width();
}

void TextEngine::prepare(std::vector<Font> fonts) {
    // Each font in three pieces: opening its face, then shaping Latin, then
    // Han (the scripts text in this app resolves to), which each build their
    // own shaping data. Together they take more than a frame; the
    // scheduler's round budget spreads the pieces over turns of the loop.
    for (const Font& font : fonts) {
        Scheduler::main().async([font] { (void)QFontMetricsF(font.layoutQFont()).height(); });
        Scheduler::main().async([font] { (void)layout(QStringLiteral("0"), font); });
        Scheduler::main().async([font] { (void)layout(QStringLiteral("\u4e2d"), font); });
    }
}

TextEngine::CachedLayout::CachedLayout() = default;
TextEngine::CachedLayout::~CachedLayout() = default;

const TextEngine::Layout& TextEngine::CachedLayout::get(const AttributedString& text, const Font& font,
                                                        double maxWidth, const TextOptions& options) {
    // Widths compare exactly: unbounded is infinity, which equals itself.
    if (!layout_ || !(*text_ == text) || !(font_ == font) || maxWidth_ != maxWidth || !(options_ == options)) {
        layout_ = std::make_unique<Layout>(TextEngine::layout(text, font, maxWidth, options));
        text_ = std::make_unique<AttributedString>(text);
        font_ = font;
        maxWidth_ = maxWidth;
        options_ = options;
    }
    return *layout_;
}

} // namespace platform
