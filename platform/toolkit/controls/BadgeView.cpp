/*
 * Keeps a badge's visibility, size and drawing in step with its count and font. The constructor,
 * setValue and setFont go through refit, which hides the badge for counts of zero or less, resizes
 * it to intrinsicContentSize about a fixed centre and asks the superview to lay out again. The
 * colour setters only repaint. draw fills a fully rounded rect and centres the digits' cap-height
 * band inside it.
 */
#include "platform/toolkit/controls/BadgeView.h"

#include "platform/toolkit/text/TextEngine.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
const Color kBadgeRed = Color::rgb(1, 59 / 255.0, 48 / 255.0);
}

BadgeView::BadgeView(int value) : badgeColor_(kBadgeRed), font_(Font::boldSystem(kFontSize)) {
    setUserInteractionEnabled(false);
    setOpaque(false);
    // Assigned directly rather than through setValue: setValue skips refit when the value equals
    // the member's initial 0, and this first refit must still run to size and hide the badge.
    value_ = value;
    refit();
}

QString BadgeView::textFor(int value) {
    if (value <= 0) {
        return QString();
    }
    // Values above the cap read as the cap plus "+": 150 gives "99+", 99 gives "99", and 0 or -3
    // give an empty string.
    if (value > kMaximumShown) {
        return QString::number(kMaximumShown) + QLatin1Char('+');
    }
    return QString::number(value);
}

QString BadgeView::text() const {
    return textFor(value_);
}

void BadgeView::setValue(int value) {
    if (value != value_) {
        value_ = value;
        refit();
    }
}

void BadgeView::setBadgeColor(const Color& color) {
    badgeColor_ = color;
    setNeedsDisplay();
}

void BadgeView::setTextColor(const Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void BadgeView::setFont(const Font& font) {
    font_ = font;
    refit();
}

void BadgeView::refit() {
    setHidden(value_ <= 0);
    const QSizeF fitted = intrinsicContentSize();
    // setBounds keeps the top-left corner, so the centre is saved and restored to make the badge
    // grow and shrink about its centre.
    if (fitted != bounds().size()) {
        const QPointF keep = center();
        setBounds(QRectF(bounds().topLeft(), fitted));
        setCenter(keep);
        if (auto parent = superview()) {
            parent->setNeedsLayout();
        }
    }
    setNeedsDisplay();
}

// View

QSizeF BadgeView::intrinsicContentSize() const {
    const QString shown = text();
    if (shown.isEmpty()) {
        return QSizeF(0, 0);
    }
    // With the default 13-point font, ceil(13 + 2 * 2) = 17, so the 18-point minimum wins. The
    // width is never less than the height, which keeps one digit in a circle.
    const double height = std::max(kHeight, std::ceil(font_.pointSize() + 2 * kVerticalPadding));
    const double width = std::max(height, TextEngine::width(shown, font_) + 2 * kHorizontalPadding);
    return QSizeF(width, height);
}

QSizeF BadgeView::sizeThatFits(const QSizeF&) const {
    return intrinsicContentSize();
}

void BadgeView::draw(QPainter& painter, const QRectF&) {
    const QString shown = text();
    const QRectF b = bounds();
    if (shown.isEmpty() || b.isEmpty()) {
        return;
    }
    // Half the shorter side rounds the ends fully: a circle when the bounds are square, a pill
    // when they are wider.
    const double radius = std::min(b.width(), b.height()) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(badgeColor_.qcolor());
    painter.drawRoundedRect(b, radius, radius);

    const TextEngine::SharedLayout shared = TextEngine::shared(shown, font_);
    const TextEngine::Layout& layout = *shared;
    if (layout.lines().empty()) {
        return;
    }
    // Digits stand on the baseline and reach cap height: centre that band,
    // not the line box, whose tall ascent (CJK fonts) would push them down.
    const QFontMetricsF metrics(font_.layoutQFont());
    // The first line's baseline is placed at centre.y + capHeight / 2, so the band from baseline
    // to cap height straddles the badge's vertical centre.
    const double capHeight = metrics.capHeight() * font_.layoutUnit();
    const double baseline = layout.lines().front().baseline;
    painter.setPen(textColor_.qcolor());
    layout.draw(painter,
                QPointF(b.center().x() - layout.size().width() / 2, b.center().y() + capHeight / 2 - baseline));
}

} // namespace platform
