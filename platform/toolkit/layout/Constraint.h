#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace platform {

class View;
class ConstraintBuilder;
class Constraints;
namespace layout {
class LayoutEngine;
}

// Edges, sizes and centres of a view. Leading and trailing are left and
// right (the app is left to right only).
enum class LayoutAttribute { None, Left, Right, Top, Bottom, Leading, Trailing, Width, Height, CenterX, CenterY };
enum class LayoutRelation { Equal, LessOrEqual, GreaterOrEqual };
enum class LayoutAxis { Horizontal, Vertical };

// How much a constraint matters: 1000 must hold; below that, a stronger
// constraint is always met before any number of weaker ones.
using LayoutPriority = double;
namespace Priority {
inline constexpr LayoutPriority Required = 1000;
inline constexpr LayoutPriority High = 750;
inline constexpr LayoutPriority Medium = 500;
inline constexpr LayoutPriority Low = 250;
// What a fitting-size calculation pulls towards its target with.
inline constexpr LayoutPriority FittingSize = 50;
} // namespace Priority

// A view's default resistance to growing past, and to shrinking below, its
// intrinsic content size.
inline constexpr LayoutPriority kDefaultContentHugging = Priority::Low;
inline constexpr LayoutPriority kDefaultCompressionResistance = Priority::High;

bool isSizeAttribute(LayoutAttribute attribute);
bool isHorizontal(LayoutAttribute attribute);

// One attribute of one view, as the other side of a constraint:
// `card->left()`, `header->bottom()`.
struct ViewAttribute {
    std::weak_ptr<View> view;
    LayoutAttribute attribute = LayoutAttribute::None;
};

// One installed relation between two views' attributes:
//   first.attribute  relation  second.attribute × multiplier + constant
// or, without a second view, first.attribute relation constant. Made by
// Constraints::make (and friends) and owned by the first view; changing the
// constant is cheap and takes effect at the next layout pass.
class Constraint : public std::enable_shared_from_this<Constraint> {
public:
    std::shared_ptr<View> firstView() const { return first_.lock(); }
    LayoutAttribute firstAttribute() const { return firstAttribute_; }
    LayoutRelation relation() const { return relation_; }
    // Null for a constraint against a constant.
    std::shared_ptr<View> secondView() const { return second_.lock(); }
    LayoutAttribute secondAttribute() const { return secondAttribute_; }
    double multiplier() const { return multiplier_; }
    LayoutPriority priority() const { return priority_; }

    double constant() const { return constant_; }
    void setConstant(double constant);

    bool isInstalled() const { return installed_; }
    bool isRequired() const { return priority_ >= Priority::Required; }
    // "Label(0x...).top == View(0x...).bottom + 10 @750", for logs.
    QString description() const;

    Constraint(const Constraint&) = delete;
    Constraint& operator=(const Constraint&) = delete;

private:
    Constraint() = default;

    friend class ConstraintBuilder;
    friend class Constraints;
    friend class layout::LayoutEngine;

    std::weak_ptr<View> first_;
    LayoutAttribute firstAttribute_ = LayoutAttribute::None;
    LayoutRelation relation_ = LayoutRelation::Equal;
    std::weak_ptr<View> second_;
    bool hasSecond_ = false;
    LayoutAttribute secondAttribute_ = LayoutAttribute::None;
    double multiplier_ = 1;
    double constant_ = 0;
    LayoutPriority priority_ = Priority::Required;

    bool installed_ = false;
    // Installation order across all views: of conflicting required
    // constraints, the one installed last gives way.
    uint64_t sequence_ = 0;
    // The nearest common ancestor of both views when the constraint first
    // took effect. A constraint whose views no longer both sit under it has
    // had one of them moved elsewhere and is dropped, as removing a view
    // from its superview drops the constraints that cross its subtree.
    std::weak_ptr<View> ancestor_;
    bool hasAncestor_ = false;
    bool reportedBroken_ = false;
};

} // namespace platform
