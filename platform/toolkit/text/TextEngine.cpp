#include "platform/toolkit/text/TextEngine.h"

#include "platform/toolkit/text/AttributedString.h"
#include "platform/foundation/LruCache.h"
#include "platform/foundation/Scheduler.h"

#include <QCoreApplication>

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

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
// How much narrower than its text, in points, a line is made to hand its
// last word on: less than any glyph is wide.
constexpr double kHandOnSlack = 0.25;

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
    bool styled(const Font& base) const { return !(font == base) || color || underline || strokeWidth != 0; }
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

// Whether a line ending at `end` ends its paragraph.
bool endsParagraph(const QString& text, int end) {
    return end >= text.size() || isBreak(text[end]) || (end > 0 && isBreak(text[end - 1]));
}

// Whether [start, end) of the text, spaces after it aside, is one unit a
// line may not break inside: a word, or a Han character with the
// punctuation that keeps to it.
bool isOneUnit(const QString& text, int start, int end) {
    while (end > start && text[end - 1].isSpace()) {
        --end;
    }
    if (end <= start) {
        return false;
    }
    const QString line = text.mid(start, end - start);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, line);
    const qsizetype next = finder.toNextBoundary();
    return next < 0 || next >= line.size();
}

QTextOption::WrapMode qtWrap(TextWrap wrap, double maxWidth) {
    if (std::isinf(maxWidth)) {
        return QTextOption::NoWrap;
    }
    switch (wrap) {
    case TextWrap::Words:
        return QTextOption::WrapAtWordBoundaryOrAnywhere;
    case TextWrap::Anywhere:
        return QTextOption::WrapAnywhere;
    case TextWrap::None:
        return QTextOption::NoWrap;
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

// The font magnified to the layout's pixels, `unit` points each: the same
// QFont as Font::layoutQFont() when the unit is the font's own (the size
// over a power of two divides back to that power exactly).
QFont magnified(const Font& font, double unit) {
    return font.withSize(font.pointSize() / unit).qfont();
}

const Run& runAt(const std::vector<Run>& runs, int index) {
    auto it = std::upper_bound(runs.begin(), runs.end(), index, [](int i, const Run& run) { return i < run.start; });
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

QTextCharFormat charFormat(const Run& run, double unit, Paint* paint) {
    const double scale = 1 / unit;
    QTextCharFormat format;
    format.setFont(magnified(run.font, unit));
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
    case TextAlignment::Center:
        return std::max(0.0, (available - natural) / 2);
    case TextAlignment::Right:
        return std::max(0.0, available - natural);
    case TextAlignment::Left:
    case TextAlignment::Natural:
    case TextAlignment::Justified:
        return 0;
    }
    return 0;
}

// Painted text kept as pixels. A list that scrolls brings the same texts
// into view again and again; shaping and drawing their glyphs one by one
// each time costs several times what blending their pixels back does. A
// text is painted once into an image at the painter's scale, pen colour
// and place within a device pixel, and from then on that image is blended
// where the text goes. Every text the cache can serve goes through it, the
// first time too, so a text looks the same however often it is painted;
// one already kept at another place within a pixel is on the move, and is
// painted glyph by glyph until it rests where it was kept.
// Bounded by bytes, the least recently used let go first; a layout's
// images go when it does. Any thread may paint, so it is locked.
class TextImages {
public:
    struct Key {
        const void* layout = nullptr;
        QRgba64 pen;
        bool override = false; // painted in one colour
        double scale = 1;
        QPoint phase; // 64ths of a device pixel
        int hints = 0;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Key key;
        QImage image;
        QPoint origin; // device pixels from the whole pixel the text starts in
    };

    static TextImages& shared() {
        // Never destroyed: layouts kept in other statics leave it at exit.
        static auto* images = new TextImages();
        return *images;
    }

    // The text's kept image; `elsewhere` tells whether, kept or not, it
    // has one made at another place within a device pixel.
    std::optional<Entry> find(const Key& key, bool* elsewhere) {
        std::lock_guard lock(mutex_);
        *elsewhere = false;
        auto [from, to] = byLayout_.equal_range(key.layout);
        for (auto it = from; it != to; ++it) {
            const Key& kept = it->second->key;
            if (kept == key) {
                entries_.splice(entries_.begin(), entries_, it->second);
                return *it->second;
            }
            *elsewhere = *elsewhere || kept.phase != key.phase;
        }
        return std::nullopt;
    }

    void insert(Entry entry) {
        const qsizetype cost = entry.image.sizeInBytes();
        if (cost > kBudgetBytes / 8) {
            return;
        }
        std::lock_guard lock(mutex_);
        const void* layout = entry.key.layout;
        entries_.push_front(std::move(entry));
        byLayout_.emplace(layout, entries_.begin());
        bytes_ += cost;
        while (bytes_ > kBudgetBytes) {
            eraseLocked(std::prev(entries_.end()));
        }
    }

    void forget(const void* layout) {
        std::lock_guard lock(mutex_);
        auto [from, to] = byLayout_.equal_range(layout);
        for (auto it = from; it != to;) {
            bytes_ -= it->second->image.sizeInBytes();
            entries_.erase(it->second);
            it = byLayout_.erase(it);
        }
    }

private:
    static constexpr qsizetype kBudgetBytes = 8 * 1024 * 1024;
    using Entries = std::list<Entry>;

    void eraseLocked(Entries::iterator entry) {
        auto [from, to] = byLayout_.equal_range(entry->key.layout);
        for (auto it = from; it != to; ++it) {
            if (it->second == entry) {
                byLayout_.erase(it);
                break;
            }
        }
        bytes_ -= entry->image.sizeInBytes();
        entries_.erase(entry);
    }

    std::mutex mutex_;
    Entries entries_; // most recently used first
    std::unordered_multimap<const void*, Entries::iterator> byLayout_;
    qsizetype bytes_ = 0;
};

std::atomic<std::uint64_t> textPicturesMade{0};

// Texts larger than this on the device are painted glyph by glyph.
constexpr qsizetype kMaxTextImagePixels = 512 * 512;

// Paints a text through its kept image (made now by `paintGlyphs` with its
// box at the origin when there is none), with its box's top-left at
// `topLeft`; `ink` is where the glyphs may reach, in points from there.
// False when the painter is not one whose pixels an image reproduces
// exactly: not a raster engine, turned, skewed, or blending otherwise.
bool paintThroughImage(const void* layout, QPainter& painter, QPointF topLeft, bool override, const QRectF& ink,
                       const std::function<void(QPainter&)>& paintGlyphs) {
    const QPaintEngine* engine = painter.paintEngine();
    const QTransform device = painter.deviceTransform();
    if (!engine || engine->type() != QPaintEngine::Raster || device.type() > QTransform::TxScale
        || device.m11() != device.m22() || device.m11() <= 0
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        return false;
    }
    const double scale = device.m11();
    const QPointF at = device.map(topLeft);
    const QPoint whole(int(std::floor(at.x())), int(std::floor(at.y())));
    QPoint phase(int(std::lround((at.x() - whole.x()) * 64)), int(std::lround((at.y() - whole.y()) * 64)));
    QPoint start = whole;
    if (phase.x() == 64) {
        phase.rx() = 0;
        start.rx() += 1;
    }
    if (phase.y() == 64) {
        phase.ry() = 0;
        start.ry() += 1;
    }
    const TextImages::Key key{layout, painter.pen().color().rgba64(), override, scale,
                              phase,  int(painter.renderHints())};
    bool elsewhere = false;
    std::optional<TextImages::Entry> kept = TextImages::shared().find(key, &elsewhere);
    if (!kept && elsewhere) {
        // A text on the move (sliding in with its screen, say) comes to a
        // new place within a pixel every frame: an image made for each
        // would cost an allocation, a clear and a blend more than its
        // glyphs, and push the texts that stay out of the cache.
        return false;
    }
    if (!kept) {
        const QPointF offset(phase.x() / 64.0, phase.y() / 64.0);
        const QRect pixels = QRectF(ink.x() * scale + offset.x(), ink.y() * scale + offset.y(), ink.width() * scale,
                                    ink.height() * scale)
                                 .toAlignedRect();
        if (pixels.isEmpty() || qsizetype(pixels.width()) * pixels.height() > kMaxTextImagePixels) {
            return false;
        }
        QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter into(&image);
            into.setRenderHints(painter.renderHints());
            into.setPen(painter.pen());
            into.setTransform(QTransform(scale, 0, 0, scale, offset.x() - pixels.x(), offset.y() - pixels.y()));
            paintGlyphs(into);
        }
        textPicturesMade.fetch_add(1, std::memory_order_relaxed);
        kept = TextImages::Entry{key, std::move(image), pixels.topLeft()};
        TextImages::shared().insert(*kept);
    }
    painter.save();
    painter.setWorldTransform(QTransform());
    const QTransform base = painter.deviceTransform();
    bool invertible = false;
    const QTransform toDevice = base.inverted(&invertible);
    if (invertible && base.type() <= QTransform::TxScale) {
        painter.setWorldTransform(toDevice);
        painter.drawImage(start + kept->origin, kept->image);
    }
    painter.restore();
    return invertible && base.type() <= QTransform::TxScale;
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
TextEngine::Layout::Layout(Layout&& other) noexcept
    : pieces_(std::move(other.pieces_)), unit_(other.unit_), text_(std::move(other.text_)),
      lines_(std::move(other.lines_)), size_(other.size_), truncated_(other.truncated_),
      heightChecked_(other.heightChecked_), cutForHeight_(other.cutForHeight_) {
    // Images are kept by the layout's address: those of the moved-from
    // layout no longer show what it holds.
    TextImages::shared().forget(&other);
}
TextEngine::Layout& TextEngine::Layout::operator=(Layout&& other) noexcept {
    if (this != &other) {
        TextImages::shared().forget(this);
        TextImages::shared().forget(&other);
        pieces_ = std::move(other.pieces_);
        unit_ = other.unit_;
        text_ = std::move(other.text_);
        lines_ = std::move(other.lines_);
        size_ = other.size_;
        truncated_ = other.truncated_;
        heightChecked_ = other.heightChecked_;
        cutForHeight_ = other.cutForHeight_;
    }
    return *this;
}
TextEngine::Layout::~Layout() {
    TextImages::shared().forget(this);
}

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
    const auto paintGlyphs = [&](QPainter& into, QPointF at) {
        const QColor pen = into.pen().color();
        into.translate(at);
        into.scale(unit_, unit_);
        for (const Piece& piece : pieces_) {
            const QTextLayout& layout = piece.inColor(color ? std::optional<QColor>(*color) : std::nullopt, pen);
            for (int i = 0; i < int(piece.lines.size()); ++i) {
                layout.lineAt(i).draw(&into, QPointF());
            }
        }
    };
    // Glyphs reach a little past their lines' boxes (accents, outlines,
    // overhangs); a quarter of a line's height around it holds them.
    QRectF ink;
    for (const Line& line : lines_) {
        const double margin = std::max(1.0, line.rect.height() / 4);
        ink |= QRectF(0, line.rect.top(), std::max(line.rect.right(), size_.width()), line.rect.height())
                   .adjusted(-margin, -margin, margin, margin);
    }
    if (!paintThroughImage(this, painter, topLeft, color != nullptr, ink,
                           [&](QPainter& into) { paintGlyphs(into, QPointF()); })) {
        paintGlyphs(painter, topLeft);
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

bool TextEngine::Layout::isSameForHeight(double maximumHeight) const {
    // The breaking compares line bottoms with the height allowed and with
    // nothing else of it: the same answers give the same lines.
    return !cutForHeight_ && !(heightChecked_ > maximumHeight + kFitTolerance);
}

int TextEngine::Layout::lineForIndex(int index) const {
    const auto it =
        std::upper_bound(lines_.begin(), lines_.end(), index, [](int i, const Line& line) { return i < line.start; });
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
    return piece.line.cursorToX(clamped - piece.offset) * unit_;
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
    int index = piece.line.xToCursor(point.x() / unit_, QTextLine::CursorBetweenCharacters) + piece.offset;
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
        // Text in one size takes its font's layout pixels, shared by all
        // sizes; text mixing sizes a power of two that keeps every size's
        // pixels whole and within the limit. The runs hold the text's
        // sizes (the given font only where the text names none): a label's
        // own font under text that names another size everywhere is not a
        // second size. Text in one font is laid out in it, with no format.
        const Font& first = source_.runs.empty() ? font : source_.runs.front().font;
        const bool oneSize = std::all_of(source_.runs.begin(), source_.runs.end(),
                                         [&](const Run& run) { return run.font.pointSize() == first.pointSize(); });
        if (oneSize && std::isfinite(first.pointSize())) {
            const bool oneFont = std::all_of(source_.runs.begin(), source_.runs.end(),
                                             [&](const Run& run) { return run.font == first; });
            if (oneFont) {
                font_ = first;
            }
            unit_ = first.layoutUnit();
        } else {
            int scale = first.layoutScale();
            for (const Run& run : source_.runs) {
                scale = std::min(scale, run.font.layoutScale());
            }
            unit_ = 1.0 / scale;
        }
        scale_ = 1 / unit_;
        styled_ =
            std::any_of(source_.runs.begin(), source_.runs.end(), [&](const Run& run) { return run.styled(font_); });
    }

    TextEngine::Layout build(TextEngine::Layout result);

private:
    struct Kept {
        int start;
        int length;
        double natural; // magnified
        double top;     // points
        LineMetrics metrics;
        double width; // magnified; what the line was broken at
    };
    struct Broken {
        std::vector<Kept> kept;
        std::vector<QTextLine> qtLines;
        bool cut = false;
        double bottom = 0;
    };
    using Piece = TextEngine::Layout::Piece;

    // Breaks the text into the lines allowed; the lines in `handOn` hand
    // their last word on to the next line.
    Broken breakLines(QTextLayout& layout, double lineWidth, const std::vector<int>& handOn) const;
    // The text again, with no paragraph ending on a lone word where the
    // line before can spare one.
    Broken withoutLoneLastWords(QTextLayout& layout, double lineWidth, Broken broken) const;

    Piece makePiece(const QString& text, const std::vector<Run>& runs, QTextOption::WrapMode wrap) const;
    double spacingAfter(int lineStart) const { return runAt(source_.runs, lineStart).lineSpacing; }
    TextAlignment alignmentAt(int lineStart) const {
        return runAt(source_.runs, lineStart).alignment.value_or(options_.alignment);
    }
    // The last line again, with an ellipsis where text was left out; its
    // text goes to `text`.
    Piece ellipsisPiece(const Kept& last, bool textFollows, QString* text, std::vector<Run>* runs) const;
    // Whether a line after the first, ending at `bottom` (points), is
    // within the height allowed. Remembers what it was asked: the layout
    // cache gives a layout for another height only when every answer
    // would have been the same.
    bool fitsHeight(double bottom) const {
        heightChecked_ = std::max(heightChecked_, bottom);
        const bool fits = !(bottom > options_.maximumHeight + kFitTolerance);
        cutForHeight_ = cutForHeight_ || !fits;
        return fits;
    }

    Source source_;
    Font font_;
    double maxWidth_;
    TextOptions options_;
    // Points per layout pixel, exact: widths in pixels times it are exact
    // in points. The scale, its inverse, magnifies what goes into Qt.
    double unit_ = 1;
    double scale_ = 1;
    bool styled_ = false;
    mutable double heightChecked_ = 0;
    mutable bool cutForHeight_ = false;
};

TextEngine::Builder::Piece TextEngine::Builder::makePiece(const QString& text, const std::vector<Run>& runs,
                                                          QTextOption::WrapMode wrap) const {
    Piece piece;
    piece.text = withLineSeparators(text);
    piece.font = magnified(font_, unit_);
    piece.option = textOption(wrap, scale_);
    if (styled_) {
        for (const Run& run : runs) {
            Paint paint;
            piece.formats.push_back({run.start, run.length, charFormat(run, unit_, &paint)});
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
    const double width = maxWidth_ / unit_;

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
        const bool fromTail =
            canDropTail && (!canDropHead || truncation == TextTruncation::Head || total - x(keepTail) > x(keepHead));
        if (fromTail) {
            keepTail = next(keepTail);
        } else {
            keepHead = previous(keepHead);
        }
    }
}

TextEngine::Builder::Broken TextEngine::Builder::breakLines(QTextLayout& layout, double lineWidth,
                                                            const std::vector<int>& handOn) const {
    Broken broken;
    std::vector<Kept>& kept = broken.kept;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        double width = lineWidth;
        if (std::find(handOn.begin(), handOn.end(), int(kept.size())) != handOn.end()) {
            // Too narrow for its last word, which goes to the next line.
            width = std::max(0.0, line.naturalTextWidth() - kHandOnSlack * scale_);
            line.setLineWidth(width);
        }
        if (line.textLength() == 0 && !kept.empty()) {
            break; // the empty line after a final line break
        }
        if (options_.maximumLines > 0 && int(kept.size()) == options_.maximumLines) {
            broken.cut = true;
            break;
        }
        const LineMetrics metrics = lineMetrics(source_.runs, line.textStart(), line.textStart() + line.textLength());
        const double top = kept.empty() ? 0 : broken.bottom + spacingAfter(kept.back().start);
        const double lineBottom = top + metrics.ascent + metrics.below;
        if (!kept.empty() && !fitsHeight(lineBottom)) {
            broken.cut = true;
            break;
        }
        kept.push_back(Kept{line.textStart(), line.textLength(), line.naturalTextWidth(), top, metrics, width});
        broken.qtLines.push_back(line);
        broken.bottom = lineBottom;
    }
    layout.endLayout();
    return broken;
}

TextEngine::Builder::Broken TextEngine::Builder::withoutLoneLastWords(QTextLayout& layout, double lineWidth,
                                                                      Broken broken) const {
    const QString& text = source_.text;
    const std::vector<Kept>& kept = broken.kept;
    std::vector<int> handOn;
    for (size_t i = 1; i < kept.size(); ++i) {
        const Kept& before = kept[i - 1];
        const int end = before.start + before.length;
        const Kept& line = kept[i];
        const int lineEnd = line.start + line.length;
        // A line before that is one word itself would have to break it.
        if (!endsParagraph(text, end) && endsParagraph(text, lineEnd) && isOneUnit(text, line.start, lineEnd)
            && !isOneUnit(text, before.start, end)) {
            handOn.push_back(int(i) - 1);
        }
    }
    // Each paragraph is broken on its own, so a word handed on changes
    // nothing in the others. A word that does not fit beside the lone one
    // (its paragraph would need another line) stays where it was.
    while (!handOn.empty()) {
        Broken again = breakLines(layout, lineWidth, handOn);
        const auto failed = std::find_if(handOn.begin(), handOn.end(), [&](int i) {
            const size_t last = size_t(i) + 1;
            if (last >= again.kept.size()) {
                return true;
            }
            const Kept& was = kept[last];
            const Kept& now = again.kept[last];
            return !(now.start < was.start && now.start + now.length == was.start + was.length);
        });
        if (failed == handOn.end()) {
            if (again.kept.size() == kept.size() && again.cut == broken.cut) {
                return again;
            }
            break;
        }
        handOn.erase(failed);
    }
    return breakLines(layout, lineWidth, {});
}

TextEngine::Layout TextEngine::Builder::build(TextEngine::Layout result) {
    const QString& text = source_.text;
    // Into Qt's pixels by dividing by the unit, out of them by
    // multiplying: a width that came out comes back in exactly.
    const double unit = unit_;
    result.unit_ = unit;

    Piece main = makePiece(text, source_.runs, qtWrap(options_.wrap, maxWidth_));
    QTextLayout& layout = *main.layout;

    // QTextLayout works in 26.6 fixed point; stay well inside its range.
    const double lineWidth = std::clamp(maxWidth_ / unit, 0.0, kUnboundedLineWidth);
    Broken broken = breakLines(layout, lineWidth, {});
    if (options_.avoidsLoneLastWord && broken.kept.size() > 1) {
        broken = withoutLoneLastWords(layout, lineWidth, std::move(broken));
    }
    std::vector<Kept>& kept = broken.kept;
    std::vector<QTextLine>& qtLines = broken.qtLines;
    const bool cut = broken.cut;
    const double bottom = broken.bottom;
    result.heightChecked_ = heightChecked_;
    result.cutForHeight_ = cutForHeight_;
    if (kept.empty()) {
        return result;
    }

    const bool overflows = kept.back().natural > (maxWidth_ + kFitTolerance) / unit;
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
        kept.back() = Kept{line.start,
                           int(elided.size()),
                           lastLine.naturalTextWidth(),
                           line.top,
                           lineMetrics(elidedRuns, 0, int(elided.size())),
                           kUnboundedLineWidth};
        qtLines.back() = lastLine;
    } else {
        result.text_ = cut ? text.left(kept.back().start + kept.back().length) : text;
    }

    double widest = 0;
    for (const Kept& line : kept) {
        widest = std::max(widest, line.natural);
    }
    const double available = std::isinf(maxWidth_) ? widest : maxWidth_ / unit;
    for (size_t i = 0; i < kept.size(); ++i) {
        const Kept& line = kept[i];
        const double x = alignedX(alignmentAt(line.start), available, line.natural);
        const double baseline = line.top + line.metrics.ascent;
        // The glyphs sit on our baseline whatever ascent Qt found for the
        // line (a fallback font's may be taller).
        const QPointF position(x, baseline / unit - qtLines[i].ascent());
        qtLines[i].setPosition(position);
        const bool ellipsisLine = last && i + 1 == kept.size();
        Piece& piece = ellipsisLine ? *last : main;
        piece.lines.push_back({line.width, position});
        result.lines_.push_back(TextEngine::Line{
            line.start, line.length,
            QRectF(x * unit, line.top, line.natural * unit, line.metrics.ascent + line.metrics.below), baseline});
    }
    if (!main.lines.empty()) {
        result.pieces_.push_back(std::move(main));
    }
    if (last) {
        result.pieces_.push_back(std::move(*last));
    }
    result.size_ = QSizeF(widest * unit, bottom);
    return result;
}

namespace {

std::atomic<std::uint64_t> layoutsMade{0};

// Everything a layout is made from.
struct LayoutKey {
    QString text;
    std::optional<AttributedString> attributed; // unset for plain text
    Font font;
    double maxWidth = 0;
    double lineSpacing = 0; // plain text's
    TextOptions options;

    bool operator==(const LayoutKey&) const = default;
};

struct LayoutKeyHash {
    size_t operator()(const LayoutKey& key) const {
        // Zero and minus zero are equal, so they hash alike. The height
        // allowed is left out: a layout is looked for under another height
        // too (see cachedLayout).
        const auto number = [](double value) { return value == 0 ? 0.0 : value; };
        return qHashMulti(0, key.text, key.font.family(), number(key.font.pointSize()), int(key.font.weight()),
                          number(key.maxWidth), number(key.lineSpacing), key.options.maximumLines,
                          int(key.options.wrap), int(key.options.truncation), int(key.options.alignment),
                          key.attributed ? key.attributed->runs().size() : 0);
    }
};

// The cache's budget, and roughly what a layout holds: its QTextLayouts'
// glyph arrays and copies of its text by the character, its lines, and a
// kilobyte of fixed parts.
constexpr qint64 kLayoutCacheBytes = 4 << 20;
constexpr qint64 kLayoutBytes = 1024;
constexpr qint64 kLayoutBytesPerCharacter = 160;
constexpr qint64 kLayoutBytesPerLine = 64;

using LayoutCache = LruCache<LayoutKey, TextEngine::SharedLayout, LayoutKeyHash>;

LayoutCache& layoutCache() {
    // Never destroyed: its layouts hold Qt fonts, which must not outlive
    // the application's font database.
    static LayoutCache* const cache = new LayoutCache(kLayoutCacheBytes);
    return *cache;
}

bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Every line of the key's text starts at the left edge, whatever the width.
bool placedFromLeft(const LayoutKey& key) {
    const auto fromLeft = [](TextAlignment alignment) {
        return alignment != TextAlignment::Center && alignment != TextAlignment::Right;
    };
    if (!fromLeft(key.options.alignment)) {
        return false;
    }
    if (key.attributed) {
        for (const AttributedString::Run& run : key.attributed->runs()) {
            const auto& paragraph = run.attributes.paragraph;
            if (paragraph && paragraph->alignment && !fromLeft(*paragraph->alignment)) {
                return false;
            }
        }
    }
    return true;
}

// The layout for the key from the cache, or made by `make` and kept. A
// layout that left no line out for the height allowed is kept under an
// unbounded height: it is the layout for every height its lines fit in,
// and only for such a height is it given again.
template <class Make>
TextEngine::SharedLayout cachedLayout(LayoutKey key, const Make& make) {
    if (!onMainThread() || std::isnan(key.maxWidth)) {
        return std::make_shared<const TextEngine::Layout>(make());
    }
    LayoutCache& cache = layoutCache();
    const double height = key.options.maximumHeight;
    if (const TextEngine::SharedLayout* found = cache.find(key)) {
        return *found;
    }
    key.options.maximumHeight = TextEngine::kUnbounded;
    if (const TextEngine::SharedLayout* found = cache.find(key); found && (*found)->isSameForHeight(height)) {
        return *found;
    }
    // One line laid out at no width that fits this width, and that no
    // alignment puts by the width, is laid out alike at this width: what a
    // label measured for its natural size is what it paints in its frame.
    if (std::isfinite(key.maxWidth) && placedFromLeft(key)) {
        LayoutKey natural = key;
        natural.maxWidth = TextEngine::kUnbounded;
        if (const TextEngine::SharedLayout* found = cache.find(natural);
            found && (*found)->lines().size() == 1 && !(*found)->isTruncated() && (*found)->isSameForHeight(height)
            && (*found)->size().width() <= key.maxWidth) {
            return *found;
        }
    }
    auto made = std::make_shared<const TextEngine::Layout>(make());
    if (!made->isSameForHeight(TextEngine::kUnbounded)) {
        key.options.maximumHeight = height;
    }
    const qint64 cost = kLayoutBytes + kLayoutBytesPerCharacter * made->text().size()
                        + kLayoutBytesPerLine * qint64(made->lines().size());
    cache.insert(key, made, cost);
    return made;
}

} // namespace

TextEngine::Layout TextEngine::layout(const QString& text, const Font& font, double maxWidth, double lineSpacing,
                                      TextOptions options) {
    if (text.isEmpty()) {
        return Layout();
    }
    ++layoutsMade;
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
    ++layoutsMade;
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

QSizeF TextEngine::size(const QString& text, const Font& font, double maxWidth, double lineSpacing,
                        TextOptions options) {
    return shared(text, font, maxWidth, lineSpacing, options)->size();
}

QSizeF TextEngine::size(const AttributedString& text, const Font& font, double maxWidth, TextOptions options) {
    return shared(text, font, maxWidth, options)->size();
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

void TextEngine::openFaces(const std::vector<Font>& fonts) {
    for (const Font& font : fonts) {
        (void)QFontMetricsF(font.layoutQFont()).height();
    }
}

namespace {

// No text lays out alike whatever the font, width and options: one layout
// serves it (an empty button title is asked for at every layout).
const TextEngine::SharedLayout& emptyLayout() {
    static const TextEngine::SharedLayout empty = std::make_shared<const TextEngine::Layout>(
        TextEngine::layout(QString(), Font::system(12), TextEngine::kUnbounded, 0, TextOptions()));
    return empty;
}

} // namespace

TextEngine::SharedLayout TextEngine::shared(const QString& text, const Font& font, double maxWidth, double lineSpacing,
                                            TextOptions options) {
    if (text.isEmpty()) {
        return emptyLayout();
    }
    return cachedLayout(LayoutKey{text, std::nullopt, font, maxWidth, lineSpacing, options},
                        [&] { return layout(text, font, maxWidth, lineSpacing, options); });
}

TextEngine::SharedLayout TextEngine::shared(const AttributedString& text, const Font& font, double maxWidth,
                                            TextOptions options) {
    if (text.isEmpty()) {
        return emptyLayout();
    }
    return cachedLayout(LayoutKey{text.string(), text, font, maxWidth, 0, options},
                        [&] { return layout(text, font, maxWidth, options); });
}

std::uint64_t TextEngine::layoutCount() {
    return layoutsMade;
}

std::uint64_t TextEngine::textPictureCount() {
    return textPicturesMade.load(std::memory_order_relaxed);
}

TextEngine::CachedLayout::CachedLayout() = default;
TextEngine::CachedLayout::~CachedLayout() = default;

const TextEngine::Layout& TextEngine::CachedLayout::get(const AttributedString& text, const Font& font, double maxWidth,
                                                        const TextOptions& options) {
    layout_ = shared(text, font, maxWidth, options);
    return *layout_;
}

} // namespace platform
