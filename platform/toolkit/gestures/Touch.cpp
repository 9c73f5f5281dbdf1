/*
 * Maps the stored window points into a view's coordinates; a null view returns them unchanged.
 */
#include "platform/toolkit/gestures/Touch.h"

#include "platform/toolkit/core/View.h"

namespace platform {

QPointF Touch::locationIn(const View* view) const {
    return view ? view->convertPointFrom(location_, nullptr) : location_;
}

QPointF Touch::previousLocationIn(const View* view) const {
    return view ? view->convertPointFrom(previous_, nullptr) : previous_;
}

} // namespace platform
