/*
 * Draws the crop editor's veil as four bands around the clip frame. setClipFrame stores the window
 * and asks for a redraw, and draw fills with the look's cover colour each band that veilRects
 * gives for the current bounds, skipping bands with no area.
 */
#include "media/KYPhotoPickerCoverView.h"

#include "media/KYPhotoPickerLook.h"

#include "kit/UIColorKYAdditions.h"

#include <QPainter>

KYPhotoPickerCoverView::KYPhotoPickerCoverView() {
    setUserInteractionEnabled(false);
    setBackgroundColor(platform::Color::clear());
    setOpaque(false);
}

void KYPhotoPickerCoverView::setClipFrame(const QRectF& frame) {
    clipFrame_ = frame;
    setNeedsDisplay();
}

// Top, left, right and bottom bands, in that order. For a 375×600 view with frame (0, 100, 375,
// 375), the side bands have width 0 and the bottom band is 375×125.1.
std::array<QRectF, 4> KYPhotoPickerCoverView::veilRects(const QSizeF& size, const QRectF& f) {
    const double rw = size.width();
    const double rh = size.height();
    // The bottom band reaches a tenth of a point further, so no hairline of
    // the photo shows under a fractional edge.
    return {QRectF(0, 0, rw, f.y()), QRectF(0, f.y(), f.x(), f.height()),
            QRectF(f.x() + f.width(), f.y(), rw - f.x() - f.width(), f.height()),
            QRectF(0, f.y() + f.height(), rw, rh - f.y() - f.height() + 0.1)};
}

void KYPhotoPickerCoverView::draw(QPainter& painter, const QRectF&) {
    const QColor veil =
        UIColorKYAdditions::colorWithHex(KYPhotoPickerLook::kCoverColor, KYPhotoPickerLook::kCoverAlpha).qcolor();
    for (const QRectF& band : veilRects(bounds().size(), clipFrame_)) {
        if (band.width() > 0 && band.height() > 0) {
            painter.fillRect(band, veil);
        }
    }
}
