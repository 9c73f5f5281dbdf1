#pragma once

#include "platform/toolkit/layout/Constraint.h"
#include "platform/toolkit/layout/Solver.h"

#include <QRectF>
#include <QSizeF>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace platform {
class View;
}

namespace platform::layout {

// Solves the constraints of one view tree and hands the frames to the
// views' superviews during their layout passes. Lives on the tree's root
// (its ViewLayout) and is made when the first constraint in the tree is.
//
// Every view that takes part has four variables: its frame's left, top,
// width and height in its superview's coordinates (scroll offsets, that is
// bounds origins, are ignored: constraints work in content coordinates). A
// view with constraints of its own is placed by the solver; any other view
// that a constraint mentions keeps its frame, held there by required
// constraints that follow the frame whenever it is set.
//
// Changes are collected as they happen and applied at the next pass:
// making, remaking or removing constraints and moving views in the tree
// rebuild the tableau; a new constant, a new intrinsic size or a moved
// anchor view is an incremental step of the solver. A subtree taken out of
// its tree and changed while apart gets an engine of its own for those
// changes, and brings them back as a rebuild when it joins a tree again.
class LayoutEngine {
public:
    // A fitting-size calculation: the view's size is pulled towards the
    // target at these priorities, and only constraints inside the view's
    // subtree count.
    struct Fitting {
        QSizeF target;
        LayoutPriority horizontal;
        LayoutPriority vertical;
    };

    explicit LayoutEngine(std::weak_ptr<View> root, std::optional<Fitting> fitting = std::nullopt);
    ~LayoutEngine();
    LayoutEngine(const LayoutEngine&) = delete;
    LayoutEngine& operator=(const LayoutEngine&) = delete;

    // The engine of the tree the view is in (on its root), made when asked to.
    static LayoutEngine* forTree(const View& view, bool create);

    // Hook of View::layoutIfNeeded: gives the host's constrained subviews
    // their solved frames, before the host's own layoutSubviews runs.
    static void applyConstrainedFrames(View& host);

    // What changed since the last pass.
    static void constraintsChanged(View& view);
    static void constantChanged(Constraint& constraint);
    static void intrinsicContentSizeChanged(View& view);
    // A view has just joined a superview. When it was the root of a tree
    // apart that changed while apart (the engine it then had recorded the
    // changes), the tree it joined is built again: that tree's engine may
    // still hold the subtree as it was before it left, as a table's cell
    // comes back from the reuse pool.
    static void viewDidJoinTree(View& view);

    static QSizeF fittingSize(View& view, const Fitting& fitting);

    // Brings the solution up to date. True when a constrained view's solved
    // frame changed; its superview is then marked as needing layout.
    bool prepare();
    static bool anyDirty();
    static bool anyEngine();

private:
    struct IntrinsicAxis {
        std::optional<Solver::ConstraintId> hug;
        std::optional<Solver::ConstraintId> resist;
        double metric = 0;
        LayoutPriority hugging = 0;
        LayoutPriority resistance = 0;
    };

    struct Record {
        std::weak_ptr<View> view;
        const View* superview = nullptr; // when the record was made
        Solver::Variable left, top, width, height;
        bool constrained = false;
        // A view without constraints of its own keeps its frame.
        std::optional<Solver::ConstraintId> pins[4];
        double pinned[4] = {};
        IntrinsicAxis intrinsic[2];
        QRectF solved;
        bool hasSolved = false;
    };

    struct Active {
        Solver::ConstraintId id;
        // The expression's constant apart from the constraint's own.
        double base = 0;
        std::weak_ptr<Constraint> constraint;
    };

    enum class Outcome { Active, Inactive, Broken, Drop };

    void markDirty();
    void rebuild(View& root);
    bool structureIntact() const;
    Record* find(const View& view);
    size_t recordFor(View& view);
    void addPins(Record& record, const View& view);
    void refreshPins();
    void addFittingTarget(Record& record);
    void refreshIntrinsic(Record& record, const View& view);
    static bool isStale(const Constraint& constraint);
    Outcome activate(Constraint& constraint, bool report);
    Solver::Expression attributeExpression(View& view, LayoutAttribute attribute, View* space);
    void applyPending();
    void retryBroken();
    bool readSolution();

    std::weak_ptr<View> root_;
    std::optional<Fitting> fitting_;
    Solver solver_;
    std::vector<Record> records_;
    std::unordered_map<const View*, size_t> index_;
    std::map<uint64_t, Active> active_; // by installation sequence
    std::vector<std::weak_ptr<Constraint>> broken_;
    std::vector<std::weak_ptr<Constraint>> pendingConstants_;
    std::vector<std::weak_ptr<View>> pendingIntrinsic_;
    bool needsRebuild_ = true;
    bool retryBroken_ = false;
    bool solverTouched_ = false;
    bool dirty_ = false;

    friend class platform::Constraints;
};

// The constraint side of one View::layoutIfNeeded call. The outermost call
// brings its tree's engine up to date before any view lays out, so every
// superview whose subviews move is marked in time; when the pass itself
// changed something the engine depends on (a frame set in layoutSubviews, a
// label whose intrinsic size follows its width), it runs the pass again, a
// bounded number of times.
class LayoutPass {
public:
    explicit LayoutPass(View& view);
    ~LayoutPass();
    LayoutPass(const LayoutPass&) = delete;
    LayoutPass& operator=(const LayoutPass&) = delete;

private:
    View& view_;
    bool outermost_;
};

} // namespace platform::layout
