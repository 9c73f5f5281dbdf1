#include "platform/ui/TextEngine.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The system's default tab stops are this many points apart.
constexpr double kTabStopDistance = 28;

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

} // namespace

TextEngine::Layout::Layout() = default;
TextEngine::Layout::Layout(Layout&&) noexcept = default;
TextEngine::Layout& TextEngine::Layout::operator=(Layout&&) noexcept = default;
TextEngine::Layout::~Layout() = default;

void TextEngine::Layout::draw(QPainter& painter, QPointF topLeft) const {
    if (lines_.empty()) {
        return;
    }
    painter.save();
    painter.translate(topLeft);
    painter.scale(1 / scale_, 1 / scale_);
    layout_->draw(&painter, QPointF());
    painter.restore();
}

TextEngine::Layout TextEngine::layout(const QString& text, const Font& font, double maxWidth,
                                      double lineSpacing, TextOptions options) {
    Layout result;
    if (text.isEmpty()) {
        return result;
    }
    const double kScale = font.layoutScale();
    result.scale_ = kScale;
    result.layout_ = std::make_unique<QTextLayout>(withLineSeparators(text), font.layoutQFont());
    QTextLayout& layout = *result.layout_;
    QTextOption option;
    option.setWrapMode(qtWrap(options.wrap, maxWidth));
    // Ideal advances, so widths scale exactly with the font size.
    option.setUseDesignMetrics(true);
    option.setTabStopDistance(kTabStopDistance * kScale);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);

    // QTextLayout works in 26.6 fixed point; stay well inside its range.
    const double lineWidth = std::clamp(maxWidth * kScale, 0.0, 1e7);
    double y = 0;
    double widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        if (line.textLength() == 0 && !result.lines_.empty()) {
            break; // the empty line after a final line break
        }
        if (!result.lines_.empty()) {
            y += lineSpacing * kScale;
        }
        line.setPosition(QPointF(0, y));
        const double natural = line.naturalTextWidth();
        // The font's own metrics, not QTextLine::height(), which rounds up
        // to whole pixels and would make line heights depend on the scale.
        const double ascent = font.ascender() * kScale;
        const double height = font.lineHeight() * kScale;
        result.lines_.push_back(Line{
            line.textStart(), line.textLength(),
            QRectF(0, y / kScale, natural / kScale, height / kScale),
            (y + ascent) / kScale});
        widest = std::max(widest, natural);
        y += height;
        if (options.maximumLines > 0 && int(result.lines_.size()) == options.maximumLines) {
            break;
        }
    }
    layout.endLayout();
    result.size_ = QSizeF(widest / kScale, y / kScale);
    return result;
}

QSizeF TextEngine::size(const QString& text, const Font& font, double maxWidth,
                        double lineSpacing, TextOptions options) {
    return layout(text, font, maxWidth, lineSpacing, options).size();
}

double TextEngine::width(const QString& text, const Font& font) {
    return size(text, font).width();
}

} // namespace platform
