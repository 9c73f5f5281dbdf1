/*
 * Draws a round progress wheel: a white back disc masked down to a thin ring, with a white pie
 * painted over it whose sweep follows progress_. displayInView sizes and centres the wheel and
 * cuts the ring out of the disc. setProgress clamps the value and asks for a redraw, which draw
 * turns into the pie.
 */
#include "media/KYFanProgressBar.h"

#include <QPainter>

#include <algorithm>

KYFanProgressBar::KYFanProgressBar() : KYFanProgressBar(kDefaultRadius) {}

KYFanProgressBar::KYFanProgressBar(double radius) : radius_(radius) {
    setBackgroundColor(platform::Color::clear());
    setOpaque(false);
    // A square with side 2·radius and a corner radius of radius, clipped, becomes a circle; the
    // default radius of 20 gives a 40 by 40 square with corner 20.
    backView_ = platform::View::create(QRectF(0, 0, 2 * radius, 2 * radius));
    backView_->setBackgroundColor(platform::Color::white());
    backView_->setClipsToBounds(true);
    backView_->setCornerRadius(radius);
    setAlpha(kAlpha);
    addSubview(backView_);
}

void KYFanProgressBar::displayInView(const platform::View& view) {
    const QSizeF size = view.frame().size();
    // For a 320 by 480 view and radius 20, the frame is (140, 220, 40, 40) and the hole has radius
    // 18.5, which leaves a ring 1.5 wide.
    setFrame(QRectF((size.width() - 2 * radius_) * 0.5, (size.height() - 2 * radius_) * 0.5, 2 * radius_, 2 * radius_));
    moveShapeLayerToPoint(QPointF(radius_, radius_), radius_ - kRingWidth);
}

void KYFanProgressBar::moveShapeLayerToPoint(const QPointF& point, double radius) {
    QPainterPath path;
    // Under odd-even filling, the ellipse inside the rectangle becomes a hole, so only the area
    // outside it keeps the disc.
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(backView_->bounds());
    path.addEllipse(point, radius, radius);
    backView_->setMaskPath(path);
}

void KYFanProgressBar::setProgress(double percent) {
    progress_ = std::clamp(percent, 0.0, 100.0);
    setNeedsDisplay();
}

void KYFanProgressBar::draw(QPainter& painter, const QRectF&) {
    drawFillPie(painter, platform::Color::white(), progress_);
}

void KYFanProgressBar::drawFillPie(QPainter& painter, const platform::Color& color, double percentage) const {
    // Nothing is drawn at zero or below. With the default radius the pie has radius 17, and 25
    // percent sweeps −90 degrees from the top, ending at three o'clock.
    if (percentage <= 0) {
        return;
    }
    const double r = radius_ - kPieInset;
    const QPointF centre(radius_, radius_);
    QPainterPath pie;
    pie.moveTo(centre);
    // From straight up, clockwise on screen (Qt counts angles the other way).
    pie.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 90, -360 * percentage / 100);
    pie.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(pie, color.qcolor());
    painter.restore();
}
