#pragma once

#include "platform/toolkit/core/View.h"

#include <QRectF>

#include <array>

// The crop editor's dark veil with a clear window over the clip frame. It
// takes no touches: they go to the photo under it.
class KYPhotoPickerCoverView : public platform::View {
public:
    // Clear, and takes no touches; its owner sizes it.
    KYPhotoPickerCoverView();

    QRectF clipFrame() const { return clipFrame_; }
    void setClipFrame(const QRectF& frame);

    // The four rectangles around the window, for a view of `size`.
    static std::array<QRectF, 4> veilRects(const QSizeF& size, const QRectF& clipFrame);

    // View:
    void draw(QPainter& painter, const QRectF& rect) override;

private:
    QRectF clipFrame_;
};
