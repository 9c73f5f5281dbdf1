#include "platform/toolkit/text/Label.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Shrinking never goes below this font size, whatever the factor allows.
constexpr double kSmallestFontSize = 1;
// Steps of the search for the largest font that fits a multi-line label.
constexpr int kShrinkSearchSteps = 12;
// A single line shrinks by the ratio of widths; rounding of the magnified
// font can leave it a hair too wide, so it steps down by this much more.
constexpr double kShrinkStep = 0.995;
constexpr int kShrinkRetries = 8;
// How far above and below its frame a label's line may show: more than any
// line is tall.

} // namespace

Label::Label(const QRectF& frame) : View(frame) {
    // Touches go through a label to what is under it (a cell, a button),
    // unless a screen opts it in.
    setUserInteractionEnabled(false);
}

Label::~Label() = default;

Color Label::disabledTextColor() {
    return Color::grey(0.56);
}

// Content

void Label::setText(const QString& text) {
    if (text == text_ && !attributed_) {
        return;
    }
    text_ = text;
    attributed_.reset();
    contentChanged();
}

void Label::setFont(const Font& font) {
    if (font == font_ && !attributed_) {
        return;
    }
    font_ = font;
    if (attributed_) {
        attributed_->updateAttributes(0, attributed_->length(), [&](TextAttributes& run) { run.font = font; });
    }
    contentChanged();
}

void Label::setTextColor(const Color& color) {
    if (color == textColor_ && !attributed_) {
        return;
    }
    textColor_ = color;
    if (attributed_) {
        attributed_->updateAttributes(0, attributed_->length(),
                                      [&](TextAttributes& run) { run.foregroundColor = color; });
    }
    changed();
}

void Label::setTextAlignment(TextAlignment alignment) {
    if (alignment == alignment_ && !attributed_) {
        return;
    }
    alignment_ = alignment;
    if (attributed_) {
        attributed_->updateAttributes(0, attributed_->length(), [&](TextAttributes& run) {
            if (run.paragraph) {
                run.paragraph->alignment = alignment;
            }
        });
    }
    changed();
}

AttributedString Label::attributedText() const {
    if (attributed_) {
        return *attributed_;
    }
    return AttributedString(text_, TextAttributes{.font = font_, .foregroundColor = textColor_});
}

void Label::setAttributedText(const AttributedString& text) {
    attributed_ = text;
    text_ = text.string();
    contentChanged();
}

// Layout options

void Label::setNumberOfLines(int lines) {
    lines = std::max(0, lines);
    if (lines != numberOfLines_) {
        numberOfLines_ = lines;
        contentChanged();
    }
}

void Label::setLineBreakMode(LineBreakMode mode) {
    if (mode != lineBreakMode_) {
        lineBreakMode_ = mode;
        contentChanged();
    }
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
    if (adjusts != adjustsFontSize_) {
        adjustsFontSize_ = adjusts;
        changed();
    }
}

void Label::setMinimumScaleFactor(double factor) {
    factor = std::clamp(factor, 0.0, 1.0);
    if (factor != minimumScaleFactor_) {
        minimumScaleFactor_ = factor;
        changed();
    }
}

void Label::setPreferredMaxLayoutWidth(double width) {
    if (width != preferredMaxLayoutWidth_) {
        preferredMaxLayoutWidth_ = width;
        contentChanged();
    }
}

// Look

void Label::setShadowColor(const Color& color) {
    if (!(color == shadowColor_)) {
        shadowColor_ = color;
        changed();
    }
}

void Label::setShadowOffset(const QSizeF& offset) {
    if (offset != shadowOffset_) {
        shadowOffset_ = offset;
        changed();
    }
}

void Label::setHighlighted(bool highlighted) {
    if (highlighted != highlighted_) {
        highlighted_ = highlighted;
        changed();
    }
}

void Label::setHighlightedTextColor(std::optional<Color> color) {
    highlightedTextColor_ = std::move(color);
    changed();
}

void Label::setEnabled(bool enabled) {
    if (enabled != enabled_) {
        enabled_ = enabled;
        changed();
    }
}

void Label::changed() {
    drawnLayout_.reset();
    setNeedsDisplay();
}

void Label::contentChanged() {
    drawnLayout_.reset();
    setNeedsDisplay();
    invalidateIntrinsicContentSize();
}

// Laying out

AttributedString Label::content(double fontScale) const {
    AttributedString content = attributed_ ? *attributed_ : AttributedString(text_);
    if (fontScale != 1 && attributed_) {
        content.updateAttributes(0, content.length(), [&](TextAttributes& run) {
            if (run.font) {
                run.font = run.font->withSize(std::max(kSmallestFontSize, run.font->pointSize() * fontScale));
            }
        });
    }
    return content;
}

TextOptions Label::options(double maxHeight) const {
    TextOptions options;
    options.maximumLines = numberOfLines_;
    options.maximumHeight = maxHeight;
    options.alignment = alignment_;
    // Wrapped text never leaves one word (one Han character) alone on its
    // last line when the line above can spare one: it reads as a mistake.
    options.avoidsLoneLastWord = true;
    switch (lineBreakMode_) {
    case LineBreakMode::WordWrap:
        break;
    case LineBreakMode::CharWrap:
        options.wrap = TextWrap::Anywhere;
        break;
    case LineBreakMode::Clip:
        // One line runs on past the edge rather than losing its last words.
        if (numberOfLines_ == 1) {
            options.wrap = TextWrap::None;
        }
        break;
    case LineBreakMode::TruncatingHead:
        options.truncation = TextTruncation::Head;
        break;
    case LineBreakMode::TruncatingTail:
        options.truncation = TextTruncation::Tail;
        break;
    case LineBreakMode::TruncatingMiddle:
        options.truncation = TextTruncation::Middle;
        break;
    }
    return options;
}

double Label::fittingScale(const QRectF& rect) const {
    const double width = rect.width();
    if (!adjustsFontSize_ || text_.isEmpty() || !(width > 0) || std::isinf(width)) {
        return 1;
    }
    const double smallest = std::clamp(std::max(minimumScaleFactor_, kSmallestFontSize / font_.pointSize()), 0.0, 1.0);
    auto fits = [&](double scale) {
        const TextEngine::SharedLayout layout = TextEngine::shared(
            content(scale), font_.withSize(font_.pointSize() * scale), width, options(rect.height()));
        return !layout->isTruncated() && layout->size().width() <= width;
    };
    if (numberOfLines_ == 1) {
        TextOptions oneLine;
        oneLine.wrap = TextWrap::None;
        const double natural = TextEngine::size(content(), font_, TextEngine::kUnbounded, oneLine).width();
        if (natural <= width) {
            return 1;
        }
        // Widths scale with the font size, so the ratio is nearly the answer.
        double scale = std::max(smallest, width / natural);
        for (int i = 0; i < kShrinkRetries && scale > smallest; ++i) {
            if (TextEngine::size(content(scale), font_.withSize(font_.pointSize() * scale), TextEngine::kUnbounded,
                                 oneLine)
                    .width()
                <= width) {
                break;
            }
            scale = std::max(smallest, scale * kShrinkStep);
        }
        return scale;
    }
    if (fits(1)) {
        return 1;
    }
    double low = smallest;
    double high = 1;
    if (!fits(low)) {
        return low;
    }
    for (int i = 0; i < kShrinkSearchSteps; ++i) {
        const double middle = (low + high) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return low;
}

TextEngine::SharedLayout Label::layoutForRect(const QRectF& rect) const {
    const double scale = fittingScale(rect);
    const double width = rect.width() > 0 ? rect.width() : TextEngine::kUnbounded;
    const double height = rect.height() > 0 ? rect.height() : TextEngine::kUnbounded;
    return TextEngine::shared(content(scale), font_.withSize(font_.pointSize() * scale), width, options(height));
}

QRectF Label::textRectForBounds(const QRectF& bounds, int numberOfLines) const {
    // The engine takes the line limit from the label; a caller's other
    // limit gets a label-shaped copy of the options.
    const double scale = fittingScale(bounds);
    const double width = bounds.width() > 0 ? bounds.width() : TextEngine::kUnbounded;
    const double height = bounds.height() > 0 ? bounds.height() : TextEngine::kUnbounded;
    TextOptions limits = options(height);
    limits.maximumLines = std::max(0, numberOfLines);
    const QSizeF size = TextEngine::size(content(scale), font_.withSize(font_.pointSize() * scale), width, limits);
    return QRectF(bounds.topLeft(), QSizeF(std::min(size.width(), width), size.height()));
}

QSizeF Label::sizeThatFits(const QSizeF& size) const {
    const double width = size.width() > 0 ? size.width() : TextEngine::kUnbounded;
    return textRectForBounds(QRectF(0, 0, width, TextEngine::kUnbounded), numberOfLines_).size();
}

QSizeF Label::intrinsicContentSize() const {
    double width = TextEngine::kUnbounded;
    if (numberOfLines_ != 1) {
        if (preferredMaxLayoutWidth_ > 0) {
            width = preferredMaxLayoutWidth_;
        } else if (bounds().width() > 0) {
            width = bounds().width();
        }
    }
    return sizeThatFits(QSizeF(width, 0));
}

// Drawing

void Label::draw(QPainter& painter, const QRectF& rect) {
    if (text_.isEmpty()) {
        return;
    }
    // Cut at the sides only, where a clipped line ends. A frame shorter
    // than its line (as frames measured in points from a design often
    // are) shows the whole line centred on it, glyphs and all.
    const QRectF sides = bounds().adjusted(0, -kLineOverflowAllowance, 0, kLineOverflowAllowance);
    painter.save();
    painter.setClipRect(sides, Qt::IntersectClip);
    drawTextInRect(painter, bounds());
    painter.restore();
}

void Label::drawTextInRect(QPainter& painter, const QRectF& rect) {
    if (!drawnLayout_ || drawnRect_ != rect) {
        drawnLayout_ = layoutForRect(rect);
        drawnRect_ = rect;
    }
    const TextEngine::Layout& layout = *drawnLayout_;
    if (layout.lines().empty()) {
        return;
    }
    const QPointF topLeft(rect.left(), rect.top() + (rect.height() - layout.size().height()) / 2);
    if (shadowColor_.alpha() > 0) {
        layout.draw(painter, topLeft + QPointF(shadowOffset_.width(), shadowOffset_.height()), shadowColor_.qcolor());
    }
    std::optional<Color> override;
    if (!enabled_) {
        override = disabledTextColor();
    } else if (highlighted_ && highlightedTextColor_) {
        override = highlightedTextColor_;
    }
    if (override) {
        layout.draw(painter, topLeft, override->qcolor());
    } else {
        painter.setPen(textColor_.qcolor());
        layout.draw(painter, topLeft);
    }
}

} // namespace platform
