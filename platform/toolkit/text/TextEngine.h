#pragma once

#include "platform/toolkit/text/Font.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class QColor;
class QPainter;

namespace platform {

// How far above and below its frame a control that cuts its text at its
// sides only lets a line reach: a frame shorter than its line (frames
// measured in points from a design often are) shows the line whole.
inline constexpr double kLineOverflowAllowance = 10000;

class AttributedString;

enum class TextWrap {
    Words,    // at word boundaries, between CJK characters, and inside a word longer than a line
    Anywhere, // between any two characters
    None,     // only at explicit line breaks
};

// Where lines sit within the width they are laid out in (or within the
// widest line when the width is unbounded). Natural and justified lines sit
// at the left.
enum class TextAlignment { Left, Center, Right, Natural, Justified };

// How the last kept line shows that text was left out: cut off (None), or
// with an ellipsis in place of the start, the middle or the end of what
// follows on that line.
enum class TextTruncation { None, Head, Middle, Tail };

struct TextOptions {
    TextWrap wrap = TextWrap::Words;
    int maximumLines = 0; // 0: as many as the text needs
    TextTruncation truncation = TextTruncation::None;
    // Lines that would end below this are left out; the first line is always kept.
    double maximumHeight = std::numeric_limits<double>::infinity();
    TextAlignment alignment = TextAlignment::Left;
    // A wrapped paragraph does not end on a lone word, or a lone Han
    // character, while the line before can hand it the word it ends with
    // and the line count stays the same.
    bool avoidsLoneLastWord = false;
    bool operator==(const TextOptions&) const = default;
};

// The one place text is measured and painted, so what is measured is what
// gets painted. Everything is in points (logical units), origin top-left.
//
// Lines break at "\n", "\r" and "\r\n"; a break at the very end of the text
// opens no empty line. Line spacing goes between lines only, never after the
// last one. An empty text measures 0 x 0.
class TextEngine {
public:
    static constexpr double kUnbounded = std::numeric_limits<double>::infinity();

    struct Line {
        int start = 0; // UTF-16 range of the line in the text
        int length = 0;
        QRectF rect; // x from the alignment, width = natural width, height = ascent + descent + leading
        double baseline = 0;
    };

    // A text broken into positioned lines, ready to be measured or painted.
    class Layout {
    public:
        Layout(Layout&&) noexcept;
        Layout& operator=(Layout&&) noexcept;
        ~Layout();

        const std::vector<Line>& lines() const { return lines_; }
        // Width of the widest line by the sum of line heights and spacing.
        QSizeF size() const { return size_; }
        // The text as laid out: the caller's, or with an ellipsis in place
        // of what was left out. Line ranges index it.
        const QString& text() const { return text_; }
        // Whether some of the caller's text is not shown.
        bool isTruncated() const { return truncated_; }
        // Whether the same text laid out with `maximumHeight` allowed, all
        // else alike, is this very layout: no line was left out for the
        // height this one was laid out with, and all its lines (and any
        // the breaking tried) end within `maximumHeight`.
        bool isSameForHeight(double maximumHeight) const;
        // Paints the top of the box at topLeft; text without a colour of its
        // own takes the painter's pen.
        void draw(QPainter& painter, QPointF topLeft) const;
        // Paints every glyph in one colour (a shadow, a highlight), hollow
        // glyphs staying hollow.
        void draw(QPainter& painter, QPointF topLeft, const QColor& color) const;

        // Caret geometry for text editing, in points from the box's
        // top-left. The line a caret before UTF-16 index `index` of text()
        // stands on: the last line starting at or before it (0 when there
        // are no lines).
        int lineForIndex(int index) const;
        // The x of a caret before `index`, on its line, alignment included.
        double cursorX(int index) const;
        // The caret index nearest a point: on the line at the point's height
        // (the first or last line above or below them all), the nearest
        // position between characters, never inside a surrogate pair.
        int cursorIndexAt(QPointF point) const;

    private:
        friend class TextEngine;
        Layout();

        // A QTextLayout and the lines of it that are painted: the text's
        // lines, and the line an ellipsis was put in.
        struct Piece;
        void paint(QPainter& painter, QPointF topLeft, const QColor* color) const;
        // The QTextLayout line that paints line `line`, and the offset of
        // its piece's text in text().
        struct PieceLine;
        PieceLine pieceLine(int line) const;

        std::vector<Piece> pieces_; // in layout pixels, unit_ points each
        double unit_ = 1;
        QString text_;
        std::vector<Line> lines_;
        QSizeF size_{0, 0};
        bool truncated_ = false;
        // The lowest bottom, in points, of a line after the first that was
        // held against the height allowed, and whether a line was left out
        // for ending below it.
        double heightChecked_ = 0;
        bool cutForHeight_ = false;
    };

    static constexpr QChar kEllipsis = QChar(0x2026);

    static Layout layout(const QString& text, const Font& font, double maxWidth = kUnbounded, double lineSpacing = 0,
                         TextOptions options = {});
    // Runs without a font take `font`; line spacing comes from the
    // paragraph style at the start of each line.
    static Layout layout(const AttributedString& text, const Font& font, double maxWidth = kUnbounded,
                         TextOptions options = {});

    // The bounding box of the text broken at maxWidth; not rounded.
    static QSizeF size(const QString& text, const Font& font, double maxWidth = kUnbounded, double lineSpacing = 0,
                       TextOptions options = {});

    static QSizeF size(const AttributedString& text, const Font& font, double maxWidth = kUnbounded,
                       TextOptions options = {});

    // Width of the text without wrapping: its widest line.
    static double width(const QString& text, const Font& font);

    // A layout shared by everyone who asked for the same text, font, width
    // and options.
    using SharedLayout = std::shared_ptr<const Layout>;

    // The layout of the text, from a bounded cache of those most recently
    // asked for: measuring a text and then painting it, or painting the
    // same text in many views, lays it out once. size() and width() come
    // from it too. On the main thread only; anywhere else the text is laid
    // out afresh every time.
    static SharedLayout shared(const QString& text, const Font& font, double maxWidth = kUnbounded,
                               double lineSpacing = 0, TextOptions options = {});
    static SharedLayout shared(const AttributedString& text, const Font& font, double maxWidth = kUnbounded,
                               TextOptions options = {});

    // How many texts have been laid out since the start, on any thread
    // (layouts the cache gave again not counted): what the tests of the
    // cache count.
    static std::uint64_t layoutCount();
    // How many pictures of painted texts have been made since the start
    // (those the painting found kept not counted): what the tests of
    // painting ahead count.
    static std::uint64_t textPictureCount();

    // Opens these fonts ahead of their first text, on the main queue, in
    // pieces the scheduler spreads over turns of the run loop. Qt opens a
    // face and builds its shaping data the first time text is set in it,
    // which can take most of a frame; a screen whose later content brings a
    // new face (a bold badge on a fresh answer) pays for it in idle time
    // instead of in the frame that shows it.
    static void prepare(std::vector<Font> fonts);
    // Opens these fonts' faces now, on the calling thread, and shapes
    // nothing. Qt keeps its faces per thread, so only the thread that will
    // set text in a face can open it ahead; opening a face reads its file
    // and takes longer than a frame may. A start opens the faces its first
    // screen brings later before that screen's first frame, when nothing
    // is on screen to wait, and leaves the shaping to prepare().
    static void openFaces(const std::vector<Font>& fonts);

    // The layout of the text last asked for, held until the next one: for
    // a view that paints the same text frame after frame.
    class CachedLayout {
    public:
        CachedLayout();
        ~CachedLayout();
        CachedLayout(const CachedLayout&) = delete;
        CachedLayout& operator=(const CachedLayout&) = delete;

        const Layout& get(const AttributedString& text, const Font& font, double maxWidth, const TextOptions& options);

    private:
        SharedLayout layout_;
    };

private:
    class Builder;
};

} // namespace platform
