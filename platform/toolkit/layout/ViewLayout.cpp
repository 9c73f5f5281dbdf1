/*
 * Implements View's constraint-layout accessors. Each attribute getter pairs a shared handle to
 * the view with one LayoutAttribute. The priority getters read the view's lazily made ViewLayout,
 * and fall back to the defaults without allocating one. The setters create the ViewLayout first,
 * store the value, and then tell the LayoutEngine that the view's intrinsic-size inputs changed.
 */
#include "platform/toolkit/layout/ViewLayout.h"

#include "platform/toolkit/core/View.h"
#include "platform/toolkit/layout/LayoutEngine.h"

namespace platform::layout {

ViewLayout::ViewLayout() = default;
ViewLayout::~ViewLayout() = default;

} // namespace platform::layout

// View's constraint-layout members live here, beside the engine they feed.
namespace platform {

namespace {

ViewAttribute attributeOf(const View& view, LayoutAttribute attribute) {
    // An empty weak pointer locks to null, so a view not owned by a shared_ptr yields an attribute
    // with a null view. const_pointer_cast lets these const getters hand out a handle that
    // constraints can use.
    return ViewAttribute{std::const_pointer_cast<View>(view.weak_from_this().lock()), attribute};
}

int axisIndex(LayoutAxis axis) {
    // Horizontal maps to 0 and every other axis to 1, matching the two-element hugging and
    // compressionResistance arrays in ViewLayout.
    return axis == LayoutAxis::Horizontal ? 0 : 1;
}

} // namespace

ViewAttribute View::left() const {
    return attributeOf(*this, LayoutAttribute::Left);
}

ViewAttribute View::right() const {
    return attributeOf(*this, LayoutAttribute::Right);
}

ViewAttribute View::top() const {
    return attributeOf(*this, LayoutAttribute::Top);
}

ViewAttribute View::bottom() const {
    return attributeOf(*this, LayoutAttribute::Bottom);
}

ViewAttribute View::leading() const {
    return attributeOf(*this, LayoutAttribute::Leading);
}

ViewAttribute View::trailing() const {
    return attributeOf(*this, LayoutAttribute::Trailing);
}

ViewAttribute View::width() const {
    return attributeOf(*this, LayoutAttribute::Width);
}

ViewAttribute View::height() const {
    return attributeOf(*this, LayoutAttribute::Height);
}

ViewAttribute View::centerX() const {
    return attributeOf(*this, LayoutAttribute::CenterX);
}

ViewAttribute View::centerY() const {
    return attributeOf(*this, LayoutAttribute::CenterY);
}

double View::contentHuggingPriority(LayoutAxis axis) const {
    // Reading never creates the ViewLayout, so a view that never set a priority reports
    // kDefaultContentHugging.
    return constraintLayout_ ? constraintLayout_->hugging[axisIndex(axis)] : kDefaultContentHugging;
}

void View::setContentHuggingPriority(LayoutAxis axis, double priority) {
    ensureConstraintLayout().hugging[axisIndex(axis)] = priority;
    // The engine is told only after the store, so anything it reads during the call already sees
    // the new priority.
    layout::LayoutEngine::intrinsicContentSizeChanged(*this);
}

double View::contentCompressionResistancePriority(LayoutAxis axis) const {
    return constraintLayout_ ? constraintLayout_->compressionResistance[axisIndex(axis)]
                             : kDefaultCompressionResistance;
}

void View::setContentCompressionResistancePriority(LayoutAxis axis, double priority) {
    ensureConstraintLayout().compressionResistance[axisIndex(axis)] = priority;
    layout::LayoutEngine::intrinsicContentSizeChanged(*this);
}

void View::invalidateIntrinsicContentSize() {
    // Besides telling the engine, the superview is asked to lay out again, since it may size or
    // place this view by its content.
    layout::LayoutEngine::intrinsicContentSizeChanged(*this);
    // Whoever sizes or places this view by its content lays out again.
    if (auto parent = superview()) {
        parent->setNeedsLayout();
    }
}

// The first call creates the ViewLayout and later calls return the same one. The view owns it
// through constraintLayout_, so it lives as long as the view.
layout::ViewLayout& View::ensureConstraintLayout() {
    if (!constraintLayout_) {
        constraintLayout_ = std::make_unique<layout::ViewLayout>();
    }
    return *constraintLayout_;
}

} // namespace platform
