#include "controls/KYTextView.h"

#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/text/TextEngine.h"

#include <QPainter>

#include <algorithm>

using platform::Color;
using platform::Font;
using platform::TextAlignment;
using UIColorKYAdditions::colorWithHex;

KYTextView::KYTextView(const QRectF& frame) : platform::TextView(frame) {
    textChanges_ = observeTextDidChange([this] { textChanged(); });
}

Font KYTextView::myFont() const {
    return hasOwnFont_ ? font() : Font::system(kDefaultFontSize);
}

void KYTextView::setPlaceholder(const QString& placeholder) {
    placeholder_ = placeholder;
    drawPlaceholder();
    if (placeholder != lastPlaceholder_) {
        // Whatever shows must give way to the new text, or to none, even
        // when a placeholder shows before and after.
        setNeedsDisplay();
    }
    lastPlaceholder_ = placeholder;
}

Color KYTextView::placeholderColor() const {
    return placeholderColor_.value_or(colorWithHex(kDefaultPlaceholderColor));
}

void KYTextView::setPlaceholderColor(const Color& color) {
    placeholderColor_ = color;
    if (shouldDrawPlaceholder_) {
        setNeedsDisplay();
    }
}

void KYTextView::setTextVerticalAlignment(int alignment) {
    textVerticalAlignment_ = alignment;
    centreVertically();
    setNeedsDisplay();
}

void KYTextView::setText(const QString& text) {
    platform::TextView::setText(text);
    drawPlaceholder();
}

void KYTextView::setFont(const Font& font) {
    platform::TextView::setFont(font);
    hasOwnFont_ = true;
    drawPlaceholder();
}

void KYTextView::textChanged() {
    drawPlaceholder();
}

void KYTextView::drawPlaceholder() {
    // The colour always answers (a default stands in), so only the texts decide.
    const bool shouldDraw = !placeholder_.isEmpty() && text().isEmpty();
    if (shouldDraw != shouldDrawPlaceholder_) {
        shouldDrawPlaceholder_ = shouldDraw;
        setNeedsDisplay();
    }
}

void KYTextView::draw(QPainter& painter, const QRectF& rect) {
    platform::TextView::draw(painter, rect);
    // A word being composed is not in the text yet but shows all the same,
    // and the base redraws on each step of it.
    if (!shouldDrawPlaceholder_ || !markedText().isEmpty()) {
        return;
    }
    const Font font = myFont();
    const double frameWidth = frame().width();
    const double width = std::min(NSStringKYAdditions::widthWithFont(placeholder_, font), frameWidth);
    const double height = NSStringKYAdditions::heightWithFont(placeholder_, font, width);
    double x = kPlaceholderSideMargin;
    if (textAlignment() == TextAlignment::Center) {
        x = (frameWidth - width) / 2;
    } else if (textAlignment() == TextAlignment::Right) {
        x = frameWidth - width - kPlaceholderSideMargin;
    }
    const double y = textVerticalAlignment_ == KYTextVerticalAlignmentCenter ? (contentSize().height() - height) / 2
                                                                             : kPlaceholderTop;
    platform::TextEngine::layout(placeholder_, font, width).draw(painter, QPointF(x, y), placeholderColor().qcolor());
}

void KYTextView::sizeDidChange(const QSizeF& oldSize) {
    platform::TextView::sizeDidChange(oldSize);
    centreVertically();
}

void KYTextView::contentSizeDidChange(const QSizeF& oldSize) {
    platform::TextView::contentSizeDidChange(oldSize);
    centreVertically();
}

void KYTextView::centreVertically() {
    if (textVerticalAlignment_ != KYTextVerticalAlignmentCenter) {
        return;
    }
    const double contentHeight = contentSize().height();
    const double frameHeight = frame().height();
    if (contentHeight > frameHeight) {
        return; // scrolls under the inset it had
    }
    const double top = std::max(0.0, (frameHeight - contentHeight * zoomScale()) / 2);
    setContentInset(platform::EdgeInsets{top, 0, 0, 0});
    // The content fits, so its one resting place is just below the inset;
    // a finger on the view keeps it where it is.
    if (!isTracking() && !isDecelerating()) {
        setContentOffset(QPointF(contentOffset().x(), -top));
    }
}
