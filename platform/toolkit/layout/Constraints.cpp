/*
 * Builds, replaces and removes the constraints kept in a view's ViewLayout, and tells the layout
 * engine of each change. make, update and remake run the description against a ConstraintMaker and
 * pass what it produced to install. install marks each constraint installed, gives it the next
 * number from a counter shared by all views, and notifies the engine once. The engine adds
 * constraints to its solver in the order of those numbers. The fitting functions pass straight
 * through to the engine.
 */
#include "platform/toolkit/layout/Constraints.h"

#include "platform/toolkit/core/View.h"
#include "platform/toolkit/layout/LayoutEngine.h"
#include "platform/toolkit/layout/ViewLayout.h"

#include <algorithm>

namespace platform {

namespace {

// Starts at 1 and only grows, so a constraint installed again is numbered after every earlier one.
uint64_t gNextSequence = 1;

// Multiplier and priority are not compared, and neither is the first view: update searches only
// the view's own list.
bool sameRelation(const Constraint& a, const Constraint& b) {
    return a.firstAttribute() == b.firstAttribute() && a.relation() == b.relation() && a.secondView() == b.secondView()
           && a.secondAttribute() == b.secondAttribute();
}

} // namespace

std::vector<std::shared_ptr<Constraint>> Constraints::make(const std::shared_ptr<View>& view,
                                                           const Description& describe) {
    if (!view) {
        return {};
    }
    ConstraintMaker maker(view);
    describe(maker);
    auto made = maker.constraints();
    // install returns at once on an empty list, so an empty description notifies nothing here.
    install(*view, made);
    return made;
}

std::vector<std::shared_ptr<Constraint>> Constraints::update(const std::shared_ptr<View>& view,
                                                             const Description& describe) {
    if (!view) {
        return {};
    }
    ConstraintMaker maker(view);
    describe(maker);
    std::vector<std::shared_ptr<Constraint>> result;
    std::vector<std::shared_ptr<Constraint>> added;
    // Matches look only at what was installed before this call. Two described constraints with the
    // same relation and no installed match are both installed. With a match, both set its
    // constant, and the last one wins.
    for (const auto& described : maker.constraints()) {
        std::shared_ptr<Constraint> match;
        if (const auto* layout = view->constraintLayout()) {
            const auto it = std::find_if(layout->constraints.begin(), layout->constraints.end(),
                                         [&](const auto& c) { return sameRelation(*c, *described); });
            if (it != layout->constraints.end()) {
                match = *it;
            }
        }
        if (match) {
            // Only the constant carries over. A described multiplier or priority that differs is
            // dropped along with the described object.
            match->setConstant(described->constant());
            result.push_back(match);
        } else {
            added.push_back(described);
            result.push_back(described);
        }
    }
    // Installing the new ones together gives a single engine notification.
    install(*view, added);
    return result;
}

std::vector<std::shared_ptr<Constraint>> Constraints::remake(const std::shared_ptr<View>& view,
                                                             const Description& describe) {
    if (!view) {
        return {};
    }
    uninstallAll(*view);
    ConstraintMaker maker(view);
    describe(maker);
    auto made = maker.constraints();
    install(*view, made);
    // install skips an empty list, so the engine is told here that the old constraints went away.
    if (made.empty()) {
        layout::LayoutEngine::constraintsChanged(*view); // the old set is gone all the same
    }
    return made;
}

void Constraints::removeAll(const std::shared_ptr<View>& view) {
    // Notifies only when there was something to remove.
    if (view && view->constraintLayout() && !view->constraintLayout()->constraints.empty()) {
        uninstallAll(*view);
        layout::LayoutEngine::constraintsChanged(*view);
    }
}

void Constraints::remove(const std::shared_ptr<Constraint>& constraint) {
    auto view = constraint ? constraint->firstView() : nullptr;
    // A constraint that is null, not installed, or whose first view is gone is ignored.
    if (!view || !constraint->installed_ || !view->constraintLayout()) {
        return;
    }
    auto& list = view->constraintLayout()->constraints;
    list.erase(std::remove(list.begin(), list.end(), constraint), list.end());
    constraint->installed_ = false;
    layout::LayoutEngine::constraintsChanged(*view);
}

std::vector<std::shared_ptr<Constraint>> Constraints::installed(const View& view) {
    const auto* layout = view.constraintLayout();
    // Returns a copy, so changing the result leaves the view's list as it is.
    return layout ? layout->constraints : std::vector<std::shared_ptr<Constraint>>();
}

void Constraints::install(View& view, const std::vector<std::shared_ptr<Constraint>>& constraints) {
    if (constraints.empty()) {
        return;
    }
    auto& list = view.ensureConstraintLayout().constraints;
    for (const auto& c : constraints) {
        c->installed_ = true;
        c->sequence_ = gNextSequence++;
        list.push_back(c);
    }
    layout::LayoutEngine::constraintsChanged(view);
}

// Does not notify the engine; each caller does so itself.
void Constraints::uninstallAll(View& view) {
    if (auto* layout = view.constraintLayout()) {
        for (const auto& c : layout->constraints) {
            c->installed_ = false;
        }
        layout->constraints.clear();
    }
}

QSizeF Constraints::fittingSize(View& view, const QSizeF& target, LayoutPriority horizontal, LayoutPriority vertical) {
    return layout::LayoutEngine::fittingSize(view, {target, horizontal, vertical});
}

double Constraints::fittingHeight(View& view, double width) {
    // The width is held at Required, while the height of 0 is pulled at the weakest strength. The
    // height therefore grows only as far as the content's constraints push it.
    return fittingSize(view, QSizeF(width, 0), Priority::Required, Priority::FittingSize).height();
}

} // namespace platform
