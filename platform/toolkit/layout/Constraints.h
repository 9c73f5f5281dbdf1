#pragma once

#include "platform/toolkit/layout/Constraint.h"
#include "platform/toolkit/layout/ConstraintMaker.h"

#include <QSizeF>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

// Declarative layout: a view describes its frame as constraints against its
// superview, siblings, any view it shares an ancestor with, or constants.
//
//   Constraints::make(body, [&](ConstraintMaker& make) {
//       make.left().right().equalTo(card).inset(15);
//       make.top().equalTo(header->bottom()).offset(kGap);
//       make.height().lessThanOrEqualTo(kBodyLimit);
//   });
//
// A constrained view gets its frame during its superview's layout pass,
// before the superview's layoutSubviews. Layout runs on invalidation only:
// a frame set by hand stays until the superview lays out again. Views
// without constraints keep their frames, and others may be constrained
// against them.
class Constraints {
public:
    using Description = std::function<void(ConstraintMaker&)>;

    // Installs the constraints described; returns them.
    static std::vector<std::shared_ptr<Constraint>> make(const std::shared_ptr<View>& view,
                                                         const Description& describe);
    // For each constraint described, changes the constant of the installed
    // one with the same attribute, relation and other side (view and
    // attribute); installs those that have none. Constant changes are
    // incremental; returns the installed constraints concerned.
    static std::vector<std::shared_ptr<Constraint>> update(const std::shared_ptr<View>& view,
                                                           const Description& describe);
    // Drops every constraint made for the view, then makes these.
    static std::vector<std::shared_ptr<Constraint>> remake(const std::shared_ptr<View>& view,
                                                           const Description& describe);
    static void removeAll(const std::shared_ptr<View>& view);
    static void remove(const std::shared_ptr<Constraint>& constraint);
    // The constraints installed for the view (it is their first view).
    static std::vector<std::shared_ptr<Constraint>> installed(const View& view);

    // The size the view needs for its content: its subtree's constraints
    // and intrinsic sizes, with its own size pulled towards the target at
    // the priorities (as weakly as possible by default, so the target (0, 0)
    // gives the most compact size). Constraints reaching outside the view
    // are left out.
    static QSizeF fittingSize(View& view, const QSizeF& target, LayoutPriority horizontal = Priority::FittingSize,
                              LayoutPriority vertical = Priority::FittingSize);
    // The height the view needs at a fixed width (a table cell's, say).
    static double fittingHeight(View& view, double width);

private:
    static void install(View& view, const std::vector<std::shared_ptr<Constraint>>& constraints);
    static void uninstallAll(View& view);
};

} // namespace platform
