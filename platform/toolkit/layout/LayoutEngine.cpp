/*
 * Solves the constraints of a view tree and hands the resulting frames to each superview during
 * its layout. Each tree's topmost view owns one engine in its ViewLayout, which forTree finds or
 * creates. The notifications mark that engine dirty and either queue an incremental change or ask
 * for a full rebuild. prepare then applies the queue to the existing solver or rebuilds it from
 * every constraint in the tree, and readSolution copies snapped values into per-view records.
 * applyConstrainedFrames sets subview frames from those records, and LayoutPass prepares the
 * engine before a pass and repeats passes while the solution keeps changing.
 */
#include "platform/toolkit/layout/LayoutEngine.h"

#include "platform/toolkit/core/View.h"
#include "platform/toolkit/layout/ViewLayout.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace platform::layout {

namespace {

// Priorities are positive; anything at or below zero becomes the weakest.
constexpr double kWeakestStrength = 1e-3;
// Passes run again when the pass itself changed what the engine depends
// on; a layout that keeps changing itself stops after this many.
constexpr int kMaxExtraPasses = 3;
// Solutions are snapped to this grid when within rounding noise of it, so
// that 57.5 comes out as 57.5 and not 57.49999999999999.
constexpr double kSnapGrid = 1024;
// Example: 57.49999999999999 × 1024 rounds to 58880, which gives 57.5, off by about 1e-14, so it
// snaps. 57.3 rounds to 57.2998…, off by about 2e-4, so it stays 57.3.
constexpr double kSnapTolerance = 1e-9;

// Counts only tree engines, not fitting ones. Passes use this count to skip engine work when
// nothing anywhere has constraints.
int gEngines = 0;
int gDirtyEngines = 0;
// Depth of nested LayoutPass objects. Only the outermost one, at depth 0 on entry, runs the repeat
// loop.
int gPassDepth = 0;
bool gRepeating = false;

// Example: priorities 0 and -5 both become 1e-3. Anything at or above Required becomes the
// solver's required strength.
double strengthOf(LayoutPriority priority) {
    if (priority >= Priority::Required) {
        return Solver::kRequired;
    }
    return std::max(priority, kWeakestStrength);
}

Solver::Relation relationOf(LayoutRelation relation) {
    switch (relation) {
    case LayoutRelation::LessOrEqual:
        return Solver::Relation::LessOrEqual;
    case LayoutRelation::GreaterOrEqual:
        return Solver::Relation::GreaterOrEqual;
    case LayoutRelation::Equal:
        break;
    }
    return Solver::Relation::Equal;
}

double snap(double value) {
    const double snapped = std::round(value * kSnapGrid) / kSnapGrid;
    return std::abs(snapped - value) < kSnapTolerance ? snapped : value;
}

bool hasConstraints(const View& view) {
    const ViewLayout* layout = view.constraintLayout();
    return layout && !layout->constraints.empty();
}

// The frame ignoring any transform, as the solver sees it.
QRectF untransformedFrame(const View& view) {
    const QSizeF size = view.bounds().size();
    const QPointF c = view.center();
    return QRectF(c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height());
}

View* commonAncestor(View& a, View& b) {
    // Walks a's ancestors outward and returns the first one that b descends from. Returns null
    // when the two views are in separate trees.
    for (View* v = &a; v; v = v->superview().get()) {
        if (b.isDescendantOf(v)) {
            return v;
        }
    }
    return nullptr;
}

void applyFrame(View& view, const QRectF& frame) {
    // Bounds and centre rather than the frame, as a transform stays as it is.
    view.setBounds(QRectF(view.bounds().topLeft(), frame.size()));
    view.setCenter(frame.center());
}

} // namespace

LayoutEngine::LayoutEngine(std::weak_ptr<View> root, std::optional<Fitting> fitting)
    : root_(std::move(root)), fitting_(fitting) {
    // Fitting engines are left out of the count, so anyEngine reflects only engines attached to
    // trees.
    if (!fitting_) {
        ++gEngines;
    }
}

LayoutEngine::~LayoutEngine() {
    if (!fitting_) {
        --gEngines;
    }
    // Without this, a dirty engine destroyed before it was prepared would leave anyDirty true for
    // good.
    if (dirty_) {
        --gDirtyEngines;
    }
}

bool LayoutEngine::anyDirty() {
    return gDirtyEngines > 0;
}

bool LayoutEngine::anyEngine() {
    return gEngines > 0;
}

void LayoutEngine::markDirty() {
    // Idempotent, so the global count rises at most once per engine until prepare clears the flag.
    if (!dirty_) {
        dirty_ = true;
        ++gDirtyEngines;
    }
}

LayoutEngine* LayoutEngine::forTree(const View& view, bool create) {
    // The engine lives in the topmost view's ViewLayout, so every view in a tree reaches the same
    // one.
    View* root = const_cast<View*>(&view);
    while (auto parent = root->superview()) {
        root = parent.get();
    }
    ViewLayout* layout = root->constraintLayout();
    if (layout && layout->engine) {
        return layout->engine.get();
    }
    if (!create) {
        return nullptr;
    }
    auto& made = root->ensureConstraintLayout().engine;
    made = std::make_unique<LayoutEngine>(root->weak_from_this());
    // A new engine starts dirty, so anyDirty lets even a nested pass prepare it.
    made->markDirty();
    return made.get();
}

// Notifications

void LayoutEngine::constraintsChanged(View& view) {
    LayoutEngine* engine = forTree(view, true);
    // A change to the set of constraints cannot be applied incrementally. The superview is marked
    // because it is the one that places this view.
    engine->needsRebuild_ = true;
    engine->markDirty();
    if (auto superview = view.superview()) {
        superview->setNeedsLayout();
    }
}

void LayoutEngine::constantChanged(Constraint& constraint) {
    auto view = constraint.firstView();
    if (!view) {
        return;
    }
    // A tree apart gets an engine for the change: when it joins a tree
    // again, that tree's engine learns it missed something.
    LayoutEngine* engine = forTree(*view, true);
    // Held weakly: a constraint destroyed before the next prepare is skipped there.
    engine->pendingConstants_.push_back(constraint.weak_from_this());
    engine->markDirty();
    if (auto superview = view->superview()) {
        superview->setNeedsLayout();
    }
}

void LayoutEngine::intrinsicContentSizeChanged(View& view) {
    if (!hasConstraints(view)) {
        return; // only a view the engine places uses its intrinsic size
    }
    // As for a constant: a tree apart keeps the change in an engine of its own.
    LayoutEngine* engine = forTree(view, true);
    engine->pendingIntrinsic_.push_back(view.weak_from_this());
    engine->markDirty();
    if (auto superview = view.superview()) {
        superview->setNeedsLayout();
    }
}

void LayoutEngine::viewDidJoinTree(View& view) {
    ViewLayout* layout = view.constraintLayout();
    // A view with no engine of its own has nothing queued from while it was apart.
    if (!layout || !layout->engine) {
        return; // nothing changed while apart
    }
    // The joined tree's engine takes over at its rebuild.
    layout->engine.reset();
    LayoutEngine* engine = forTree(view, true);
    engine->needsRebuild_ = true;
    engine->markDirty();
    if (auto superview = view.superview()) {
        superview->setNeedsLayout();
    }
}

// The pass

void LayoutEngine::applyConstrainedFrames(View& host) {
    // Cheap exit for the common case of an app with no constraints at all.
    if (!anyEngine()) {
        return;
    }
    // The list is copied so that callouts made while applying frames cannot change what the loop
    // walks.
    const auto subviews = host.subviews(); // applying frames may call out
    if (std::none_of(subviews.begin(), subviews.end(), [](const auto& v) { return hasConstraints(*v); })) {
        return;
    }
    LayoutEngine* engine = forTree(host, true);
    engine->prepare();
    for (const auto& sub : subviews) {
        if (!hasConstraints(*sub)) {
            continue;
        }
        const Record* record = engine->find(*sub);
        // A constrained subview with no record joined the tree after the last build. One rebuild
        // then gives records to every constrained view.
        if (!record) {
            // Joined the tree with its constraints since the last build.
            engine->needsRebuild_ = true;
            engine->prepare();
            record = engine->find(*sub);
        }
        // Subviews that have never been solved keep their current frames.
        if (record && record->hasSolved) {
            applyFrame(*sub, record->solved);
        }
    }
}

bool LayoutEngine::prepare() {
    // Returns false without doing anything once the root view is gone.
    auto root = root_.lock();
    if (!root) {
        return false;
    }
    // Fitting engines skip this check: they are built once and then discarded.
    if (!needsRebuild_ && !fitting_ && !structureIntact()) {
        needsRebuild_ = true;
    }
    // Queued changes are applied only when no rebuild is planned, because a rebuild discards and
    // recreates everything anyway.
    if (!needsRebuild_) {
        applyPending();
    }
    if (!needsRebuild_ && !fitting_) {
        refreshPins();
    }
    if (needsRebuild_) {
        rebuild(*root);
    }
    if (dirty_) {
        dirty_ = false;
        --gDirtyEngines;
    }
    // Returns true only when some constrained view's frame changed.
    return readSolution();
}

bool LayoutEngine::structureIntact() const {
    for (const Record& r : records_) {
        auto view = r.view.lock();
        // A view that was freed or moved makes the ancestor offset chains in the solver wrong, so
        // the whole solver must be rebuilt.
        if (!view || view->superview().get() != r.superview) {
            return false;
        }
    }
    return true;
}

LayoutEngine::Record* LayoutEngine::find(const View& view) {
    const auto it = index_.find(&view);
    if (it == index_.end()) {
        return nullptr;
    }
    Record& r = records_[it->second];
    // The index is keyed by address. Checking the weak pointer keeps a freed view, whose address
    // has been reused, from matching.
    return r.view.lock().get() == &view ? &r : nullptr;
}

// Building

void LayoutEngine::rebuild(View& root) {
    // Keep what was last handed out, so that only frames that really move
    // mark their superviews.
    std::unordered_map<const View*, QRectF> previous;
    for (const Record& r : records_) {
        if (r.hasSolved && !r.view.expired()) {
            previous.emplace(r.view.lock().get(), r.solved);
        }
    }
    // Everything is reset, and queued changes are discarded, since the rebuild reads current
    // values.
    solver_ = Solver();
    records_.clear();
    index_.clear();
    active_.clear();
    broken_.clear();
    pendingConstants_.clear();
    pendingIntrinsic_.clear();
    needsRebuild_ = false;
    retryBroken_ = false;
    solverTouched_ = true;

    std::vector<View*> constrained;
    std::vector<std::shared_ptr<Constraint>> all;
    // Depth-first walk with an explicit stack. Subviews are pushed in reverse so they are visited
    // in order.
    std::vector<View*> stack{&root};
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        if (ViewLayout* layout = v->constraintLayout()) {
            // A subtree that was once a root of its own may still hold an engine; this tree's
            // engine replaces it. A fitting engine leaves tree engines alone.
            if (v != &root && layout->engine && !fitting_) {
                layout->engine.reset(); // a former root's engine: this one took over
            }
            if (!layout->constraints.empty()) {
                constrained.push_back(v);
                all.insert(all.end(), layout->constraints.begin(), layout->constraints.end());
            }
        }
        for (auto it = v->subviews().rbegin(); it != v->subviews().rend(); ++it) {
            stack.push_back(it->get());
        }
    }
    // Solver input goes oldest first, so in a conflict the newest constraint is the one the solver
    // refuses.
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->sequence_ < b->sequence_; });

    // Drop the stale first, since a view left without constraints keeps its
    // frame rather than being placed.
    const auto stale = std::stable_partition(all.begin(), all.end(), [](const auto& c) { return !isStale(*c); });
    // Only tree engines uninstall stale constraints; a fitting engine merely leaves them out.
    if (!fitting_) {
        for (auto it = stale; it != all.end(); ++it) {
            Constraint& c = **it;
            c.installed_ = false;
            if (auto first = c.firstView()) {
                auto& list = first->ensureConstraintLayout().constraints;
                list.erase(std::remove(list.begin(), list.end(), *it), list.end());
            }
        }
        // A view whose constraints were all stale is no longer placed; it gets pins when
        // referenced.
        constrained.erase(
            std::remove_if(constrained.begin(), constrained.end(), [](const View* v) { return !hasConstraints(*v); }),
            constrained.end());
    }
    all.erase(stale, all.end());

    // The fitting root gets its record and target before any constraint is added.
    if (fitting_) {
        recordFor(root);
    }
    // Constrained views get records first. Unconstrained views that constraints mention get pinned
    // records on demand inside activate.
    for (View* v : constrained) {
        recordFor(*v);
    }
    for (const auto& c : all) {
        activate(*c, true);
    }
    // Restoring the last frames lets readSolution mark only the superviews of frames that actually
    // changed.
    for (Record& r : records_) {
        if (const auto it = previous.find(r.view.lock().get()); it != previous.end()) {
            r.solved = it->second;
            r.hasSolved = true;
        }
    }
}

size_t LayoutEngine::recordFor(View& view) {
    // Idempotent: each view gets exactly one record and four solver variables.
    if (const auto it = index_.find(&view); it != index_.end()) {
        return it->second;
    }
    Record r;
    r.view = view.weak_from_this();
    r.superview = view.superview().get();
    r.left = solver_.addVariable();
    r.top = solver_.addVariable();
    r.width = solver_.addVariable();
    r.height = solver_.addVariable();
    auto root = root_.lock();
    // The fitting root counts as constrained even with no constraints of its own, so that its size
    // is solved.
    const bool fittingRoot = fitting_ && root.get() == &view;
    r.constrained = hasConstraints(view) || fittingRoot;
    if (fittingRoot) {
        addFittingTarget(r);
    } else if (!r.constrained) {
        addPins(r, view);
    }
    if (r.constrained) {
        refreshIntrinsic(r, view);
    }
    records_.push_back(std::move(r));
    index_.emplace(&view, records_.size() - 1);
    return records_.size() - 1;
}

void LayoutEngine::addPins(Record& record, const View& view) {
    // Required, as the frame is: a constraint that contradicts it breaks.
    // They always go in, since a record is made before any constraint
    // that mentions its variables.
    const QRectF f = untransformedFrame(view);
    const double values[4] = {f.x(), f.y(), f.width(), f.height()};
    const Solver::Variable vars[4] = {record.left, record.top, record.width, record.height};
    // Each pin is variable − value = 0. Example: x = 10 gives left − 10 = 0.
    for (int i = 0; i < 4; ++i) {
        Solver::Expression e(vars[i]);
        e.constant = -values[i];
        record.pins[i] = solver_.addConstraint(e, Solver::Relation::Equal, Solver::kRequired);
        record.pinned[i] = values[i];
    }
}

void LayoutEngine::refreshPins() {
    // Moves the pin of an unconstrained view whose frame was changed by hand since the last pass.
    // Only the values that differ are touched.
    for (Record& r : records_) {
        if (r.constrained || !r.pins[0]) {
            continue;
        }
        auto view = r.view.lock();
        if (!view) {
            continue;
        }
        const QRectF f = untransformedFrame(*view);
        const double values[4] = {f.x(), f.y(), f.width(), f.height()};
        for (int i = 0; i < 4; ++i) {
            if (values[i] == r.pinned[i]) {
                continue;
            }
            r.pinned[i] = values[i];
            solverTouched_ = true;
            retryBroken_ = true; // what broke may fit the new frame
            if (!solver_.setConstant(*r.pins[i], -values[i])) {
                // The new frame contradicts required constraints. Building
                // again puts the frame first, so the constraint gives way.
                needsRebuild_ = true;
                // Stopping early is harmless: the rebuild recreates every pin from current frames.
                return;
            }
        }
    }
    if (retryBroken_) {
        retryBroken();
    }
}

void LayoutEngine::addFittingTarget(Record& record) {
    const Fitting& f = *fitting_;
    // The origin is fixed at (0, 0). The size is pulled toward the target only at the given
    // priorities.
    solver_.addConstraint(Solver::Expression(record.left), Solver::Relation::Equal, Solver::kRequired);
    solver_.addConstraint(Solver::Expression(record.top), Solver::Relation::Equal, Solver::kRequired);
    Solver::Expression width(record.width);
    width.constant = -f.target.width();
    Solver::Expression height(record.height);
    height.constant = -f.target.height();
    solver_.addConstraint(width, Solver::Relation::Equal, strengthOf(f.horizontal));
    solver_.addConstraint(height, Solver::Relation::Equal, strengthOf(f.vertical));
}

void LayoutEngine::refreshIntrinsic(Record& record, const View& view) {
    const QSizeF size = view.intrinsicContentSize();
    const ViewLayout* layout = view.constraintLayout();
    // Axis 0 is width and axis 1 is height. A negative or non-finite metric means the view has no
    // intrinsic size on that axis, and its constraints are removed.
    for (int axis = 0; axis < 2; ++axis) {
        IntrinsicAxis& a = record.intrinsic[axis];
        const double metric = axis == 0 ? size.width() : size.height();
        const LayoutPriority hugging = layout ? layout->hugging[axis] : kDefaultContentHugging;
        const LayoutPriority resistance = layout ? layout->compressionResistance[axis] : kDefaultCompressionResistance;
        const Solver::Variable var = axis == 0 ? record.width : record.height;
        const bool has = metric >= 0 && std::isfinite(metric);
        // When only the metric changed, both constants are updated in place. A change of priority
        // replaces both constraints instead.
        if (has && a.hug && a.resist && a.hugging == hugging && a.resistance == resistance) {
            if (metric != a.metric) {
                // Either may be required, and a required one that no longer
                // fits is dropped by the solver.
                if (!solver_.setConstant(*a.hug, -metric)) {
                    a.hug.reset();
                }
                if (!solver_.setConstant(*a.resist, -metric)) {
                    a.resist.reset();
                }
                a.metric = metric;
                solverTouched_ = true;
            }
            continue;
        }
        for (auto* id : {&a.hug, &a.resist}) {
            if (*id) {
                solver_.removeConstraint(**id);
                id->reset();
                solverTouched_ = true;
            }
        }
        if (!has) {
            continue;
        }
        Solver::Expression e(var);
        e.constant = -metric;
        // Hugging: no larger than the content; compression resistance: no
        // smaller.
        a.hug = solver_.addConstraint(e, Solver::Relation::LessOrEqual, strengthOf(hugging));
        a.resist = solver_.addConstraint(e, Solver::Relation::GreaterOrEqual, strengthOf(resistance));
        a.metric = metric;
        a.hugging = hugging;
        a.resistance = resistance;
        solverTouched_ = true;
    }
}

Solver::Expression LayoutEngine::attributeExpression(View& view, LayoutAttribute attribute, View* space) {
    // `space` is the view whose coordinates both sides are in: the nearest
    // common ancestor. The view itself, when it is that ancestor, has its
    // own edges at 0 and at its size.
    const size_t index = recordFor(view);
    // A copy, not a reference: recordFor below may push_back and reallocate records_.
    const Record r = records_[index];
    const bool horizontal = isHorizontal(attribute);
    const Solver::Variable length = horizontal ? r.width : r.height;
    // Size attributes do not depend on the coordinate space.
    if (isSizeAttribute(attribute)) {
        return Solver::Expression(length);
    }
    Solver::Expression e;
    if (&view != space) {
        e.add(horizontal ? r.left : r.top, 1.0);
    }
    switch (attribute) {
    case LayoutAttribute::Right:
    case LayoutAttribute::Trailing:
    case LayoutAttribute::Bottom:
        e.add(length, 1.0);
        break;
    case LayoutAttribute::CenterX:
    case LayoutAttribute::CenterY:
        e.add(length, 0.5);
        break;
    default:
        break;
    }
    if (&view != space && space) {
        // Adds each ancestor's origin up to, but not including, space. Example: a view's Right in
        // its grandparent's space is left + width + parent.left.
        for (auto s = view.superview(); s && s.get() != space; s = s->superview()) {
            const Record& chain = records_[recordFor(*s)];
            e.add(horizontal ? chain.left : chain.top, 1.0);
        }
    }
    return e;
}

bool LayoutEngine::isStale(const Constraint& c) {
    // One of its views is gone, or was moved out from under the ancestor
    // they shared.
    auto first = c.firstView();
    if (!first) {
        return true;
    }
    // A constraint against a constant has only its first view to lose.
    if (!c.hasSecond_) {
        return false;
    }
    auto second = c.secondView();
    if (!second) {
        return true;
    }
    if (!c.hasAncestor_) {
        return false;
    }
    auto ancestor = c.ancestor_.lock();
    return !ancestor || !first->isDescendantOf(ancestor.get()) || !second->isDescendantOf(ancestor.get());
}

// Returns Drop for a stale constraint, Inactive when it cannot be placed yet, Broken when the
// solver refuses it, and Active otherwise.
LayoutEngine::Outcome LayoutEngine::activate(Constraint& c, bool report) {
    if (isStale(c)) {
        return Outcome::Drop;
    }
    auto first = c.firstView();
    std::shared_ptr<View> second;
    View* space = first->superview().get();
    if (c.hasSecond_) {
        second = c.secondView();
        // A constraint against the same view, such as width equal to height, is placed in its
        // superview, or in the view itself when it is a root.
        space = second == first ? (space ? space : first.get()) : commonAncestor(*first, *second);
        if (!space) {
            return Outcome::Inactive; // not in one tree (yet)
        }
        // The ancestor is recorded at first activation. A later move out from under it makes
        // isStale true, and the next rebuild drops the constraint.
        if (!c.hasAncestor_ && !fitting_) {
            c.ancestor_ = space->weak_from_this();
            c.hasAncestor_ = true;
        }
    }
    if (fitting_) {
        auto root = root_.lock();
        View* outermost = second ? space : first.get();
        if (!root || !outermost->isDescendantOf(root.get())) {
            return Outcome::Inactive; // reaches outside the view being fitted
        }
    }

    Solver::Expression e = attributeExpression(*first, c.firstAttribute_, space);
    if (second) {
        e.add(attributeExpression(*second, c.secondAttribute_, space), -c.multiplier_);
    }
    // base is the constant without this constraint's own constant, so applyPending can set base −
    // newConstant later. Example: top equal to header's bottom with offset 8 gives top −
    // header.top − header.height − 8 = 0.
    const double base = e.constant;
    e.constant = base - c.constant_;
    const auto id = solver_.addConstraint(e, relationOf(c.relation_), strengthOf(c.priority_));
    solverTouched_ = true;
    if (!id) {
        broken_.push_back(c.weak_from_this());
        // Warns once per constraint; the flag clears only when it activates again.
        if (report && !c.reportedBroken_) {
            c.reportedBroken_ = true;
            qWarning().noquote() << "Layout: constraints conflict; breaking the one made last:" << c.description();
        }
        return Outcome::Broken;
    }
    c.reportedBroken_ = false;
    // Keyed by sequence number, which is unique per installation.
    active_[c.sequence_] = Active{*id, base, c.weak_from_this()};
    return Outcome::Active;
}

// Incremental changes

void LayoutEngine::applyPending() {
    // Moved out first, so that anything queued during this loop starts a fresh queue.
    auto constants = std::move(pendingConstants_);
    pendingConstants_.clear();
    for (const auto& weak : constants) {
        auto c = weak.lock();
        if (!c || !c->installed_) {
            continue;
        }
        const auto it = active_.find(c->sequence_);
        if (it == active_.end()) {
            const bool broken =
                std::any_of(broken_.begin(), broken_.end(), [&](const auto& b) { return b.lock() == c; });
            if (broken) {
                retryBroken_ = true; // a new constant may fit now
            } else {
                // An installed constraint missing from both active_ and broken_ was installed
                // after the last build.
                needsRebuild_ = true; // not in this tableau: it came in with a view
            }
            continue;
        }
        solverTouched_ = true;
        // When the new constant conflicts with required constraints, this constraint is moved to
        // broken_ rather than rebuilding.
        if (!solver_.setConstant(it->second.id, it->second.base - c->constant_)) {
            active_.erase(it);
            broken_.push_back(c);
            qWarning().noquote() << "Layout: constraints conflict; breaking the one changed last:" << c->description();
            c->reportedBroken_ = true;
        } else if (c->isRequired()) {
            retryBroken_ = true; // the old constant may have been what broke another
        }
    }
    auto intrinsic = std::move(pendingIntrinsic_);
    pendingIntrinsic_.clear();
    for (const auto& weak : intrinsic) {
        auto view = weak.lock();
        if (!view || !hasConstraints(*view)) {
            continue;
        }
        if (Record* r = find(*view); r && r->constrained) {
            refreshIntrinsic(*r, *view);
        } else {
            // A view that had no record, or was pinned, now needs intrinsic constraints that only
            // a rebuild adds.
            needsRebuild_ = true;
        }
    }
    // No retry when a rebuild is pending, since the rebuild re-adds every constraint anyway.
    if (retryBroken_ && !needsRebuild_) {
        retryBroken();
    }
}

void LayoutEngine::retryBroken() {
    retryBroken_ = false;
    auto broken = std::move(broken_);
    broken_.clear();
    for (const auto& weak : broken) {
        if (auto c = weak.lock(); c && c->installed_) {
            // Retries without warning. Those that still conflict go back into broken_ through
            // activate.
            activate(*c, false);
        }
    }
}

bool LayoutEngine::readSolution() {
    // Skips reading when nothing has changed in the solver since the last read.
    if (!solverTouched_) {
        return false;
    }
    solverTouched_ = false;
    bool changed = false;
    for (Record& r : records_) {
        if (!r.constrained) {
            continue;
        }
        const QRectF frame(snap(solver_.value(r.left)), snap(solver_.value(r.top)),
                           std::max(0.0, snap(solver_.value(r.width))), std::max(0.0, snap(solver_.value(r.height))));
        if (r.hasSolved && frame == r.solved) {
            continue;
        }
        r.solved = frame;
        r.hasSolved = true;
        changed = true;
        // Fitting engines place nothing, so they mark no superview.
        if (!fitting_) {
            if (auto view = r.view.lock()) {
                if (auto superview = view->superview()) {
                    superview->setNeedsLayout();
                }
            }
        }
    }
    return changed;
}

// Fitting

QSizeF LayoutEngine::fittingSize(View& view, const Fitting& fitting) {
    // The engine exists only for this call and is neither stored nor counted.
    LayoutEngine engine(view.weak_from_this(), fitting);
    // weak_from_this is empty when the view is not owned by a shared_ptr. The current size is
    // returned then, and also when no record was made.
    if (engine.root_.expired()) {
        return view.bounds().size();
    }
    engine.prepare();
    const Record* r = engine.find(view);
    return r ? r->solved.size() : view.bounds().size();
}

// LayoutPass

LayoutPass::LayoutPass(View& view) : view_(view), outermost_(gPassDepth == 0) {
    ++gPassDepth;
    // The outermost pass always prepares. Nested passes prepare only while some engine is dirty.
    if (!LayoutEngine::anyEngine() || !(outermost_ || LayoutEngine::anyDirty())) {
        return;
    }
    // Never creates an engine; a tree without one has nothing to place.
    if (LayoutEngine* engine = LayoutEngine::forTree(view, false)) {
        engine->prepare();
    }
}

LayoutPass::~LayoutPass() {
    --gPassDepth;
    // gRepeating stops a pass that ends inside the loop below from starting a loop of its own.
    if (!outermost_ || gRepeating || !LayoutEngine::anyEngine()) {
        return;
    }
    gRepeating = true;
    for (int i = 0; i < kMaxExtraPasses; ++i) {
        LayoutEngine* engine = LayoutEngine::forTree(view_, false);
        // Repeats while prepare reports moved frames, at most kMaxExtraPasses times.
        if (!engine || !engine->prepare()) {
            break;
        }
        view_.layoutIfNeeded();
    }
    gRepeating = false;
}

} // namespace platform::layout
