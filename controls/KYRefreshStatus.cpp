/*
 * Builds the status line's grey label and wheel, lays them out inside the strip on each layout
 * pass, and on each state change sets the text and starts or stops the wheel.
 */
#include "controls/KYRefreshStatus.h"

#include "kit/KYPalette.h"
#include "kit/UIColorKYAdditions.h"

using platform::ActivityIndicatorView;
using platform::Label;

namespace KYRefreshStatus {

std::shared_ptr<Label> makeLabel() {
    auto label = platform::View::create<Label>();
    label->setTextColor(UIColorKYAdditions::colorWithHex(KYPalette::kSecondaryText));
    label->setFont(platform::Font::system(kFontSize));
    label->setTextAlignment(platform::TextAlignment::Center);
    return label;
}

std::shared_ptr<ActivityIndicatorView> makeIndicator() {
    return platform::View::create<ActivityIndicatorView>(ActivityIndicatorView::Style::Gray);
}

void place(Label& label, ActivityIndicatorView& indicator, const QRectF& bounds, double indicatorShift) {
    label.setFrame(bounds);
    // The wheel is sized first so that setCenter places a frame of its real size.
    indicator.sizeToFit();
    // Example: a 320-wide, 44-high header with a shift of 55 centres the wheel at (105, 22).
    indicator.setCenter(QPointF(bounds.width() / 2 - indicatorShift, bounds.height() / 2));
}

void show(Label& label, ActivityIndicatorView& indicator, const QString& text, bool spinning) {
    label.setText(text);
    if (spinning) {
        indicator.startAnimating();
    } else {
        indicator.stopAnimating();
    }
}

} // namespace KYRefreshStatus
