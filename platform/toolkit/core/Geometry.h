#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace platform {

// Distances in from each edge of a rectangle, in points.
struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    bool operator==(const EdgeInsets&) const = default;
    bool isZero() const { return top == 0 && left == 0 && bottom == 0 && right == 0; }
};

inline QRectF insetRect(const QRectF& rect, const EdgeInsets& insets) {
    return QRectF(rect.x() + insets.left, rect.y() + insets.top, rect.width() - insets.left - insets.right,
                  rect.height() - insets.top - insets.bottom);
}

// "No intrinsic size" along an axis, as a view reports it.
inline constexpr double kNoIntrinsicMetric = -1;

} // namespace platform
