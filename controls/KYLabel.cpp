/*
 * Shifts the base label's text rectangle up or down within the bounds, and draws the text in the
 * shifted rectangle.
 */
#include "controls/KYLabel.h"

KYLabel::KYLabel(const QRectF& frame) : platform::Label(frame) {}

void KYLabel::setVerticalTextAlignment(int alignment) {
    verticalTextAlignment_ = alignment;
    setNeedsDisplay();
}

QRectF KYLabel::textRectForBounds(const QRectF& bounds, int numberOfLines) const {
    QRectF rect = platform::Label::textRectForBounds(bounds, numberOfLines);
    switch (verticalTextAlignment_) {
    case KYVerticalTextAlignmentTop:
        rect.moveTop(bounds.top());
        break;
    case KYVerticalTextAlignmentBottom:
        rect.moveTop(bounds.top() + bounds.height() - rect.height());
        break;
    // Middle and any unknown value centre the text: a 20-point block in 40-point bounds starts 10
    // points down.
    default:
        rect.moveTop(bounds.top() + (bounds.height() - rect.height()) / 2);
        break;
    }
    return rect;
}

void KYLabel::drawTextInRect(QPainter& painter, const QRectF& rect) {
    platform::Label::drawTextInRect(painter, textRectForBounds(rect, numberOfLines()));
}
