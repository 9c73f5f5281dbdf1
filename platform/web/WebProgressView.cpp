/*
 * Shows load progress as a bar subview whose width is progress_ times the view's width, kept in
 * step by layoutSubviews(). setProgress() animates only growth and fades the bar once full.
 */
#include "platform/web/WebProgressView.h"

#include "platform/toolkit/core/Animator.h"

#include <algorithm>
#include <cmath>

namespace platform {

WebProgressView::WebProgressView(const QRectF& frame) : View(frame) {
    setUserInteractionEnabled(false);
    bar_ = View::create();
    bar_->setBackgroundColor(Color::rgb(0, 118 / 255.0, 1));
    addSubview(bar_);
    bar_->setFrame(barFrame());
    // Hidden until a progress below one is set.
    bar_->setAlpha(0);
}

QRectF WebProgressView::barFrame() const {
    return QRectF(0, 0, bounds().width() * progress_, bounds().height());
}

void WebProgressView::setBarColor(const Color& color) {
    bar_->setBackgroundColor(color);
}

void WebProgressView::setProgress(double progress, bool animated) {
    progress_ = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
    // Only a widening bar animates; shrinking or a reset to zero jumps at once. E.g. width 300,
    // bar 60, progress 0.5: 60 <= 150, so it grows animated.
    const bool growing = progress_ > 0 && bar_->frame().width() <= bounds().width() * progress_;
    const auto applyFrame = [this] { bar_->setFrame(barFrame()); };
    if (animated && growing) {
        Animator::animate(kBarAnimationDuration, applyFrame);
    } else {
        applyFrame();
    }
    // When animated, the fade starts after a short delay. Otherwise alpha drops at once, and any
    // progress below one shows the bar fully again.
    if (progress_ >= 1) {
        AnimationOptions options;
        options.duration = animated ? kFadeOutDuration : 0;
        options.delay = animated ? kFadeOutDelay : 0;
        Animator::animate(options, [this] { bar_->setAlpha(0); });
    } else {
        bar_->setAlpha(1);
    }
}

void WebProgressView::layoutSubviews() {
    bar_->setFrame(barFrame());
}

} // namespace platform
