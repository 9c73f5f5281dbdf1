/*
 * Turns a chained layout description into Constraint objects. ConstraintMaker::start gives each
 * line its own builder. Attributes accumulate on the builder until a relation, which makes one
 * Constraint per attribute and closes the line. Modifiers then overwrite fields of the constraints
 * already made, and ConstraintMaker::constraints gathers every line's constraints in order. Calls
 * out of that order (attribute, relation, modifiers) are logged as warnings and ignored rather
 * than failing.
 */
#include "platform/toolkit/layout/ConstraintMaker.h"

#include "platform/toolkit/core/View.h"

#include <QDebug>

#include <algorithm>

namespace platform {

// ConstraintBuilder

ConstraintBuilder& ConstraintBuilder::edges() {
    // The constraints come out in this order: top, left, bottom, right.
    return add({LayoutAttribute::Top, LayoutAttribute::Left, LayoutAttribute::Bottom, LayoutAttribute::Right});
}

ConstraintBuilder& ConstraintBuilder::size() {
    return add({LayoutAttribute::Width, LayoutAttribute::Height});
}

ConstraintBuilder& ConstraintBuilder::center() {
    return add({LayoutAttribute::CenterX, LayoutAttribute::CenterY});
}

ConstraintBuilder& ConstraintBuilder::add(std::initializer_list<LayoutAttribute> attributes) {
    // Once the relation has run, the attributes have already been turned into constraints, so a
    // late attribute could never produce one.
    if (related_) {
        qWarning() << "Layout: attributes added after the relation are ignored";
        return *this;
    }
    attributes_.insert(attributes_.end(), attributes.begin(), attributes.end());
    return *this;
}

ConstraintBuilder& ConstraintBuilder::relateToSuperview(LayoutRelation relation) {
    auto view = view_.lock();
    auto superview = view ? view->superview() : nullptr;
    // Marking the line related means later modifiers find an empty made_ and do nothing.
    // ConstraintMaker::constraints also does not warn a second time about this line.
    if (!superview) {
        qWarning() << "Layout: a constraint to the superview of a view that has none is ignored";
        related_ = true;
        return *this;
    }
    // Passing the superview as a View target relates each attribute to the same attribute of the
    // superview.
    return relate(relation, LayoutTarget(superview));
}

ConstraintBuilder& ConstraintBuilder::relate(LayoutRelation relation, const LayoutTarget& target) {
    if (related_) {
        qWarning() << "Layout: a second relation on one line is ignored";
        return *this;
    }
    // The line is marked related before the view is checked, so a line whose view has expired
    // still counts as related and simply yields no constraints.
    related_ = true;
    auto view = view_.lock();
    if (!view) {
        return *this;
    }
    const auto superview = view->superview();
    for (const LayoutAttribute attribute : attributes_) {
        auto c = std::shared_ptr<Constraint>(new Constraint());
        c->first_ = view;
        c->firstAttribute_ = attribute;
        c->relation_ = relation;
        const bool horizontal = isHorizontal(attribute);
        std::shared_ptr<View> second;
        // For a View target, the second attribute stays the same as the first.
        LayoutAttribute secondAttribute = attribute;
        double constant = 0;
        switch (target.kind) {
        case LayoutTarget::Kind::Attribute:
            second = target.attribute.view.lock();
            secondAttribute = target.attribute.attribute;
            // continue drops only this attribute; the other attributes on the line still get
            // constraints.
            if (!second) {
                qWarning() << "Layout: a constraint to a view that is gone is ignored";
                continue;
            }
            break;
        case LayoutTarget::Kind::View:
            second = target.view;
            if (!second) {
                qWarning() << "Layout: a constraint to a null view is ignored";
                continue;
            }
            break;
        case LayoutTarget::Kind::Constant:
        case LayoutTarget::Kind::Point:
            // A Point gives x to horizontal attributes and y to vertical ones. For example,
            // center().equalTo(QPointF(10, 20)) gives centerX == superview.centerX + 10 and
            // centerY == superview.centerY + 20.
            constant = target.kind == LayoutTarget::Kind::Constant ? target.constant
                       : horizontal                                ? target.point.x()
                                                                   : target.point.y();
            // A size attribute against a number gets no second view, so width().equalTo(100) means
            // width == 100.
            if (!isSizeAttribute(attribute)) {
                // An edge or centre at a number is that far from the
                // superview's same edge or centre.
                second = superview;
                if (!second) {
                    qWarning() << "Layout: an edge at a constant needs a superview; ignored";
                    continue;
                }
            }
            break;
        case LayoutTarget::Kind::Size:
            if (!isSizeAttribute(attribute)) {
                qWarning() << "Layout: a size given for an edge or centre is ignored";
                continue;
            }
            // Width takes the size's width and height takes its height.
            constant = horizontal ? target.size.width() : target.size.height();
            break;
        }
        // hasSecond_ stays false for constant constraints; description() and the engine use it to
        // tell the two forms apart.
        if (second) {
            c->second_ = second;
            c->hasSecond_ = true;
            c->secondAttribute_ = secondAttribute;
        }
        c->constant_ = constant;
        made_.push_back(std::move(c));
    }
    return *this;
}

bool ConstraintBuilder::related(const char* modifier) const {
    if (!related_) {
        qWarning() << "Layout:" << modifier << "before the relation is ignored";
    }
    return related_;
}

ConstraintBuilder& ConstraintBuilder::offset(double offset) {
    if (related("offset")) {
        for (auto& c : made_) {
            // This replaces the constant rather than adding to it, so
            // width().equalTo(100).offset(20) ends up as width == 20.
            c->constant_ = offset;
        }
    }
    return *this;
}

ConstraintBuilder& ConstraintBuilder::insets(const EdgeInsets& insets) {
    if (!related("insets")) {
        return *this;
    }
    for (auto& c : made_) {
        switch (c->firstAttribute_) {
        case LayoutAttribute::Left:
        case LayoutAttribute::Leading:
            c->constant_ = insets.left;
            break;
        case LayoutAttribute::Top:
            c->constant_ = insets.top;
            break;
        case LayoutAttribute::Right:
        case LayoutAttribute::Trailing:
            // Right and bottom are negated so that a positive inset moves inward: inset(15) with
            // equalToSuperview gives right == superview.right - 15.
            c->constant_ = -insets.right;
            break;
        case LayoutAttribute::Bottom:
            c->constant_ = -insets.bottom;
            break;
        // Width, height and centres keep their constants.
        default:
            break;
        }
    }
    return *this;
}

ConstraintBuilder& ConstraintBuilder::inset(double inset) {
    return insets(EdgeInsets{inset, inset, inset, inset});
}

ConstraintBuilder& ConstraintBuilder::sizeOffset(const QSizeF& offset) {
    if (related("sizeOffset")) {
        for (auto& c : made_) {
            // Only width and height are touched; edges and centres on the same line keep their
            // constants.
            if (c->firstAttribute_ == LayoutAttribute::Width) {
                c->constant_ = offset.width();
            } else if (c->firstAttribute_ == LayoutAttribute::Height) {
                c->constant_ = offset.height();
            }
        }
    }
    return *this;
}

ConstraintBuilder& ConstraintBuilder::centerOffset(const QPointF& offset) {
    if (related("centerOffset")) {
        for (auto& c : made_) {
            if (c->firstAttribute_ == LayoutAttribute::CenterX) {
                c->constant_ = offset.x();
            } else if (c->firstAttribute_ == LayoutAttribute::CenterY) {
                c->constant_ = offset.y();
            }
        }
    }
    return *this;
}

ConstraintBuilder& ConstraintBuilder::multipliedBy(double multiplier) {
    if (related("multipliedBy")) {
        for (auto& c : made_) {
            c->multiplier_ = multiplier;
        }
    }
    return *this;
}

ConstraintBuilder& ConstraintBuilder::dividedBy(double divisor) {
    // dividedBy(2) is the same as multipliedBy(0.5).
    return multipliedBy(1.0 / divisor);
}

ConstraintBuilder& ConstraintBuilder::priority(LayoutPriority priority) {
    if (related("priority")) {
        for (auto& c : made_) {
            // Anything above Required is clamped to it, so 2000 becomes 1000 and the constraint
            // counts as required.
            c->priority_ = std::min(priority, Priority::Required);
        }
    }
    return *this;
}

// ConstraintMaker

ConstraintBuilder& ConstraintMaker::start() {
    // Each builder lives behind a unique_ptr, so the reference returned here stays valid when
    // lines_ grows and reallocates.
    lines_.push_back(std::unique_ptr<ConstraintBuilder>(new ConstraintBuilder(view_)));
    return *lines_.back();
}

std::vector<std::shared_ptr<Constraint>> ConstraintMaker::constraints() const {
    std::vector<std::shared_ptr<Constraint>> all;
    for (const auto& line : lines_) {
        // A line that never got a relation is reported here, at collection time, because earlier
        // calls cannot know whether a relation is still coming.
        if (!line->related_) {
            qWarning() << "Layout: a line without a relation is ignored";
            continue;
        }
        // Order is kept: lines in the order they were started, and within a line, attributes in
        // the order they were added.
        all.insert(all.end(), line->made_.begin(), line->made_.end());
    }
    return all;
}

} // namespace platform
