#include "controls/KYTraceLabel.h"

#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/text/AttributedString.h"
#include "platform/toolkit/text/TextEngine.h"

#include <QPainter>

using platform::AttributedString;
using platform::TextAttributes;
using platform::TextEngine;

void KYTraceLabel::drawTextInRect(QPainter& painter, const QRectF& rect) {
    // The fill is the label's own layout; the outline is the same text laid
    // out hollow with a stroke, placed where the fill goes (centred in the
    // rect, as the label places it), then the fill is painted over it in the
    // text colour with no shadow.
    const TextEngine::SharedLayout fill = layoutForRect(rect);
    if (fill->lines().empty()) {
        return;
    }
    const double pointSize = font().pointSize();
    platform::TextOptions options;
    options.maximumLines = numberOfLines();
    options.maximumHeight = rect.height() > 0 ? rect.height() : TextEngine::kUnbounded;
    options.alignment = textAlignment();
    options.truncation = platform::TextTruncation::Tail;
    const AttributedString outlined(fill->text(),
                                    TextAttributes{.foregroundColor = UIColorKYAdditions::colorWithHex(kOutlineColor),
                                                   .strokeWidth = kOutlineWidth * 100 / pointSize,
                                                   .strokeColor = UIColorKYAdditions::colorWithHex(kOutlineColor)});
    const double width = rect.width() > 0 ? rect.width() : TextEngine::kUnbounded;
    const TextEngine::SharedLayout outline = TextEngine::shared(outlined, font(), width, options);

    const double top = rect.top() + (rect.height() - fill->size().height()) / 2;
    outline->draw(painter, QPointF(rect.left(), top));
    painter.save();
    painter.setPen(textColor().qcolor());
    fill->draw(painter, QPointF(rect.left(), top));
    painter.restore();
}
