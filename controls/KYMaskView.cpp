/*
 * Builds the guide overlay: a highlight frame and a picture view stacked as subviews, a tap
 * recognizer that forwards every tap to the weakly held delegate, and a path mask that can punch a
 * hole through the whole overlay. The lazily made background view only holds the alpha given to
 * setAlpha.
 */
#include "controls/KYMaskView.h"

#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"

using platform::Color;
using platform::ContentMode;
using platform::GestureRecognizer;
using platform::ImageView;
using platform::TapGestureRecognizer;
using platform::View;

KYMaskView::KYMaskView(const QRectF& frame) : View(frame) {
    initViews();
}

KYMaskView::~KYMaskView() = default;

void KYMaskView::initViews() {
    // Clipping keeps the highlight and picture inside the overlay; enabling interaction lets the
    // overlay catch taps before the screen below.
    setClipsToBounds(true);
    setUserInteractionEnabled(true);
    squareView_ = View::create();
    squareView_->setBorderWidth(kHighlightBorderWidth);
    squareView_->setBorderColor(UIColorKYAdditions::colorWithHex(kHighlightColor));
    addSubview(squareView_);
    imageView_ = View::create<ImageView>();
    imageView_->setContentMode(ContentMode::ScaleAspectFill);
    addSubview(imageView_);
    tap_ = std::make_shared<TapGestureRecognizer>();
    tap_->addTarget(owner(), [this](GestureRecognizer&) { click(); });
    addGestureRecognizer(tap_);
}

const std::shared_ptr<View>& KYMaskView::backgroundView() {
    if (!backgroundView_) {
        // Takes the mask's frame at its first use and keeps it after that.
        backgroundView_ = View::create(frame());
        backgroundView_->setBackgroundColor(Color::black());
        backgroundView_->setAlpha(kBackgroundAlpha);
    }
    return backgroundView_;
}

void KYMaskView::click() {
    if (auto delegate = delegate_.lock()) {
        delegate->KYMaskViewDidClick(*this);
    }
}

void KYMaskView::setAlpha(double alpha) {
    View::setAlpha(1);
    backgroundView()->setAlpha(alpha);
}

void KYMaskView::cutOut(const QPainterPath& shape) {
    QPainterPath path;
    // Under the even-odd rule the area inside both the bounds and the shape is left out, so the
    // shape becomes the hole; each call replaces the previous cut-out.
    path.addRect(bounds());
    path.addPath(shape);
    path.setFillRule(Qt::OddEvenFill);
    setMaskPath(path);
}

void KYMaskView::moveShapeLayerToPoint(const QPointF& center, double radius) {
    QPainterPath circle;
    circle.addEllipse(center, radius, radius);
    cutOut(circle);
}

void KYMaskView::moveShapeLayerWithRect(const QRectF& rect) {
    QPainterPath outline;
    outline.moveTo(rect.topLeft());
    outline.lineTo(rect.bottomLeft());
    outline.lineTo(rect.bottomRight());
    outline.lineTo(rect.topRight());
    outline.closeSubpath();
    cutOut(outline);
}

void KYMaskView::moveShapeLayerToPoint(const QPointF& center, const QRectF& bounds, double radius) {
    // Bounds before centre, so the frame is centred at its new size; only the rectangle's size is
    // used.
    squareView_->setBounds(QRectF(QPointF(0, 0), bounds.size()));
    squareView_->setCenter(center);
    squareView_->setCornerRadius(radius);
}

void KYMaskView::moveShapeLayerWithRect(const QRectF& rect, double radius) {
    backgroundView()->setHidden(true);
    squareView_->setFrame(rect);
    squareView_->setCornerRadius(radius);
}
