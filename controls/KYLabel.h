#pragma once

#include "platform/toolkit/text/Label.h"

#include <QRectF>

enum KYVerticalTextAlignment : int {
    KYVerticalTextAlignmentTop = 0,
    KYVerticalTextAlignmentMiddle = 1,
    KYVerticalTextAlignmentBottom = 2,
};

// A label that puts its text at the top, middle or bottom of its bounds.
class KYLabel : public platform::Label {
public:
    explicit KYLabel(const QRectF& frame = QRectF());

    int verticalTextAlignment() const { return verticalTextAlignment_; }
    void setVerticalTextAlignment(int alignment);

    QRectF textRectForBounds(const QRectF& bounds, int numberOfLines) const override;
    void drawTextInRect(QPainter& painter, const QRectF& rect) override;

private:
    int verticalTextAlignment_ = KYVerticalTextAlignmentMiddle;
};
