#pragma once

#include "platform/ui/Font.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <limits>
#include <memory>
#include <vector>

class QPainter;
class QTextLayout;

namespace platform {

enum class TextWrap {
    Words,    // at word boundaries, between CJK characters, and inside a word longer than a line
    Anywhere, // between any two characters
    None,     // only at explicit line breaks
};

struct TextOptions {
    TextWrap wrap = TextWrap::Words;
    int maximumLines = 0; // 0: as many as the text needs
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
        int start = 0;  // UTF-16 range of the line in the text
        int length = 0;
        QRectF rect;    // x = 0, width = natural width, height = ascent + descent + leading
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
        // Paints with the painter's pen, the first line's top-left at topLeft.
        void draw(QPainter& painter, QPointF topLeft) const;

    private:
        friend class TextEngine;
        Layout();

        std::unique_ptr<QTextLayout> layout_; // in units magnified by scale_
        double scale_ = 1;
        std::vector<Line> lines_;
        QSizeF size_{0, 0};
    };

    static Layout layout(const QString& text, const Font& font, double maxWidth = kUnbounded,
                         double lineSpacing = 0, TextOptions options = {});

    // The bounding box of the text broken at maxWidth; not rounded.
    static QSizeF size(const QString& text, const Font& font, double maxWidth = kUnbounded,
                       double lineSpacing = 0, TextOptions options = {});

    // Width of the text without wrapping: its widest line.
    static double width(const QString& text, const Font& font);
};

} // namespace platform
