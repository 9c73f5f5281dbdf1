#pragma once

#include "platform/toolkit/text/Label.h"

// A label whose letters carry a thin black outline, so light text stays
// readable on any picture. The fill never casts the label's shadow.
class KYTraceLabel : public platform::Label {
public:
    static constexpr quint32 kOutlineColor = 0x000000;
    static constexpr double kOutlineWidth = 1;

    using platform::Label::Label;

    void drawTextInRect(QPainter& painter, const QRectF& rect) override;
};
