#pragma once

#include "platform/toolkit/core/Geometry.h"
#include "platform/toolkit/layout/Constraint.h"

#include <QPointF>
#include <QSizeF>

#include <concepts>
#include <initializer_list>
#include <memory>
#include <vector>

namespace platform {

// The other side of a relation: an attribute of a view (`card->left()`),
// a view (the same attribute of it), or constants. A plain number is a
// size for width and height; for an edge or centre it is an offset from the
// superview's same attribute. A size gives width and height; a point gives
// offsets from the superview along x and y.
struct LayoutTarget {
    enum class Kind { Attribute, View, Constant, Size, Point };

    LayoutTarget(const ViewAttribute& attribute) : kind(Kind::Attribute), attribute(attribute) {}
    template <std::derived_from<platform::View> V>
    LayoutTarget(const std::shared_ptr<V>& v) : kind(Kind::View), view(v) {}
    LayoutTarget(double constant) : kind(Kind::Constant), constant(constant) {}
    LayoutTarget(const QSizeF& size) : kind(Kind::Size), size(size) {}
    LayoutTarget(const QPointF& point) : kind(Kind::Point), point(point) {}

    Kind kind;
    ViewAttribute attribute;
    std::shared_ptr<platform::View> view;
    double constant = 0;
    QSizeF size;
    QPointF point;
};

// One line of a description: one or more attributes of the view, a
// relation to a target, then modifiers.
//   make.left().right().equalToSuperview().inset(15);
//   make.width().lessThanOrEqualTo(other->width()).multipliedBy(0.5).priority(Priority::High);
class ConstraintBuilder {
public:
    // More attributes under the same relation (before it only).
    ConstraintBuilder& left() { return add({LayoutAttribute::Left}); }
    ConstraintBuilder& right() { return add({LayoutAttribute::Right}); }
    ConstraintBuilder& top() { return add({LayoutAttribute::Top}); }
    ConstraintBuilder& bottom() { return add({LayoutAttribute::Bottom}); }
    ConstraintBuilder& leading() { return add({LayoutAttribute::Leading}); }
    ConstraintBuilder& trailing() { return add({LayoutAttribute::Trailing}); }
    ConstraintBuilder& width() { return add({LayoutAttribute::Width}); }
    ConstraintBuilder& height() { return add({LayoutAttribute::Height}); }
    ConstraintBuilder& centerX() { return add({LayoutAttribute::CenterX}); }
    ConstraintBuilder& centerY() { return add({LayoutAttribute::CenterY}); }
    ConstraintBuilder& edges();
    ConstraintBuilder& size();
    ConstraintBuilder& center();

    ConstraintBuilder& equalTo(const LayoutTarget& target) { return relate(LayoutRelation::Equal, target); }
    ConstraintBuilder& lessThanOrEqualTo(const LayoutTarget& target) {
        return relate(LayoutRelation::LessOrEqual, target);
    }
    ConstraintBuilder& greaterThanOrEqualTo(const LayoutTarget& target) {
        return relate(LayoutRelation::GreaterOrEqual, target);
    }
    ConstraintBuilder& equalToSuperview() { return relateToSuperview(LayoutRelation::Equal); }
    ConstraintBuilder& lessThanOrEqualToSuperview() { return relateToSuperview(LayoutRelation::LessOrEqual); }
    ConstraintBuilder& greaterThanOrEqualToSuperview() { return relateToSuperview(LayoutRelation::GreaterOrEqual); }

    // Modifiers (after the relation). offset sets every constant as given;
    // insets move left and top in by +left/+top and right and bottom in by
    // -right/-bottom, leaving other attributes alone.
    ConstraintBuilder& offset(double offset);
    ConstraintBuilder& insets(const EdgeInsets& insets);
    ConstraintBuilder& inset(double inset);
    ConstraintBuilder& sizeOffset(const QSizeF& offset);
    ConstraintBuilder& centerOffset(const QPointF& offset);
    ConstraintBuilder& multipliedBy(double multiplier);
    ConstraintBuilder& dividedBy(double divisor);
    ConstraintBuilder& priority(LayoutPriority priority);

    // The constraints this line describes, one per attribute; installed
    // when the description ends. Keep one to change its constant later.
    const std::vector<std::shared_ptr<Constraint>>& constraints() const { return made_; }
    std::shared_ptr<Constraint> constraint() const { return made_.empty() ? nullptr : made_.front(); }

    ConstraintBuilder(const ConstraintBuilder&) = delete;
    ConstraintBuilder& operator=(const ConstraintBuilder&) = delete;

private:
    friend class ConstraintMaker;
    explicit ConstraintBuilder(std::weak_ptr<View> view) : view_(std::move(view)) {}

    ConstraintBuilder& add(std::initializer_list<LayoutAttribute> attributes);
    ConstraintBuilder& relate(LayoutRelation relation, const LayoutTarget& target);
    ConstraintBuilder& relateToSuperview(LayoutRelation relation);
    bool related(const char* modifier) const;

    std::weak_ptr<View> view_;
    std::vector<LayoutAttribute> attributes_;
    std::vector<std::shared_ptr<Constraint>> made_;
    bool related_ = false;
};

// What a Constraints::make (update, remake) description gets: each call
// starts a line for one view's attributes.
class ConstraintMaker {
public:
    explicit ConstraintMaker(const std::shared_ptr<View>& view) : view_(view) {}

    ConstraintBuilder& left() { return start().left(); }
    ConstraintBuilder& right() { return start().right(); }
    ConstraintBuilder& top() { return start().top(); }
    ConstraintBuilder& bottom() { return start().bottom(); }
    ConstraintBuilder& leading() { return start().leading(); }
    ConstraintBuilder& trailing() { return start().trailing(); }
    ConstraintBuilder& width() { return start().width(); }
    ConstraintBuilder& height() { return start().height(); }
    ConstraintBuilder& centerX() { return start().centerX(); }
    ConstraintBuilder& centerY() { return start().centerY(); }
    ConstraintBuilder& edges() { return start().edges(); }
    ConstraintBuilder& size() { return start().size(); }
    ConstraintBuilder& center() { return start().center(); }

    // Every constraint described, in order; lines left without a relation
    // are reported and skipped.
    std::vector<std::shared_ptr<Constraint>> constraints() const;

    ConstraintMaker(const ConstraintMaker&) = delete;
    ConstraintMaker& operator=(const ConstraintMaker&) = delete;

private:
    ConstraintBuilder& start();

    std::weak_ptr<View> view_;
    std::vector<std::unique_ptr<ConstraintBuilder>> lines_;
};

} // namespace platform
