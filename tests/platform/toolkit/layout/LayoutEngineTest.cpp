/*
 * Tests when and how the layout engine applies solved frames within a view tree. It covers
 * ordering relative to a view's own layoutSubviews, frames set by hand, intrinsic content size,
 * hugging and compression resistance, and re-layout when a view that others depend on moves or
 * resizes. It also covers constraints kept or dropped as views move, fitting sizes for a subtree,
 * and deferred layout through a Window, the main Scheduler and the Animator. Three small View
 * subclasses exercise the hooks: one edits frames after the engine, one lays out by hand, and one
 * has a height that depends on its width. Most tests build a tree, install constraints, call
 * layoutIfNeeded and compare exact frames.
 */
#include "platform/toolkit/layout/Constraints.h"

#include "LayoutTestSupport.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/core/Window.h"

#include <gtest/gtest.h>

namespace layout_engine_test {

using namespace platform;
using layout_testing::ContentView;
using layout_testing::WarningCatcher;

namespace {

// Records where its constrained subview was when its own layout ran, then
// nudges it, as a subclass adjusting the engine's result would.
class AdjustingView : public View {
public:
    using View::View;
    // Each subview's frame as layoutSubviews found it, one entry per subview per pass.
    std::vector<QRectF> seen;
    // Runs after the engine has placed the subviews, so it records the solved frames. The 1-point
    // downward shift it then applies is what the test reads back afterwards.
    void layoutSubviews() override {
        for (const auto& sub : subviews()) {
            seen.push_back(sub->frame());
            sub->setFrame(sub->frame().translated(0, 1));
        }
    }
};

// Lays its first subview out by hand, the old way.
class FrameLayoutView : public View {
public:
    using View::View;
    // The width given to the first subview; changing it takes effect only after setNeedsLayout.
    double split = 100;
    // Sets a frame during the layout pass, so a constraint that depends on this subview must see
    // the new frame within the same pass.
    void layoutSubviews() override { subviews().front()->setFrame(QRectF(0, 0, split, 40)); }
};

// Like a wrapping label: its height follows its width, and it says so when
// its width changes.
class WrappingView : public View {
public:
    // Width times height always equals this area: width 200 gives height 10.
    static constexpr double kArea = 2000;
    // Reports no intrinsic width, so the width must come from constraints; at zero width there is
    // no intrinsic height either.
    QSizeF intrinsicContentSize() const override {
        const double w = bounds().width();
        return QSizeF(kNoIntrinsicMetric, w > 0 ? kArea / w : kNoIntrinsicMetric);
    }
    // When layout gives it a new width, invalidating makes the engine ask for the height again,
    // now computed from that width.
    void layoutSubviews() override {
        if (bounds().width() != laidOutWidth_) {
            laidOutWidth_ = bounds().width();
            invalidateIntrinsicContentSize();
        }
    }

private:
    // Starts at 0, so the first non-zero width the view receives triggers an invalidation.
    double laidOutWidth_ = 0;
};

// Pins position only, leaving the size to the view's intrinsic content.
void pinTopLeft(const std::shared_ptr<View>& view, double left, double top) {
    Constraints::make(view, [&](ConstraintMaker& make) {
        make.left().equalToSuperview().offset(left);
        make.top().equalToSuperview().offset(top);
    });
}

} // namespace

TEST(LayoutEngine, FramesArriveBeforeTheSuperviewsLayoutSubviewsWhichMayAdjustThem) {
    auto host = View::create<AdjustingView>(QRectF(0, 0, 300, 300));
    auto child = View::create();
    host->addSubview(child);
    Constraints::make(child, [&](ConstraintMaker& make) { make.edges().equalToSuperview().inset(10); });
    host->layoutIfNeeded();
    ASSERT_EQ(host->seen.size(), 1u);
    // When layoutSubviews ran, the child already had its solved frame: 300 - 2 x 10 = 280 on each
    // side.
    EXPECT_EQ(host->seen[0], QRectF(10, 10, 280, 280));
    EXPECT_EQ(child->frame(), QRectF(10, 11, 280, 280)) << "the subclass has the last word";
}

TEST(LayoutEngine, FramesSetByHandSurviveUntilTheSuperviewLaysOutAgain) {
    auto root = View::create(QRectF(0, 0, 375, 667));
    auto constrained = View::create();
    auto free = View::create(QRectF(5, 5, 10, 10));
    root->addSubview(constrained);
    root->addSubview(free);
    Constraints::make(constrained, [&](ConstraintMaker& make) {
        // Tied to the unconstrained view's right and bottom edges: 5 + 10 + 5 = 20 on each axis.
        make.top().equalTo(free->bottom()).offset(5);
        make.left().equalTo(free->right()).offset(5);
        make.size().equalTo(QSizeF(50, 50));
    });
    root->layoutIfNeeded();
    EXPECT_EQ(constrained->frame(), QRectF(20, 20, 50, 50));
    EXPECT_EQ(free->frame(), QRectF(5, 5, 10, 10)) << "views without constraints keep their frames";

    // Setting a frame by hand invalidates nothing, so the next layoutIfNeeded does not solve
    // again.
    constrained->setFrame(QRectF(1, 2, 3, 4));
    root->layoutIfNeeded();
    EXPECT_EQ(constrained->frame(), QRectF(1, 2, 3, 4)) << "nothing was invalidated";

    // Marking the root dirty makes the next pass solve again and restore the constrained frame.
    root->setNeedsLayout();
    root->layoutIfNeeded();
    EXPECT_EQ(constrained->frame(), QRectF(20, 20, 50, 50));
}

TEST(LayoutEngine, IntrinsicSizeChangesLayOutAgain) {
    auto root = View::create(QRectF(0, 0, 375, 667));
    auto label = View::create<ContentView>(QSizeF(100, 20));
    root->addSubview(label);
    pinTopLeft(label, 10, 30);
    root->layoutIfNeeded();
    EXPECT_EQ(label->frame(), QRectF(10, 30, 100, 20));

    // A new content size alone marks the root as needing layout, with no constraint change.
    label->setContent(QSizeF(150.5, 40));
    EXPECT_TRUE(root->needsLayout());
    root->layoutIfNeeded();
    EXPECT_EQ(label->frame(), QRectF(10, 30, 150.5, 40));

    label->setContent(QSizeF(kNoIntrinsicMetric, 12)); // no width of its own any more
    // With no intrinsic width, the low wish for 60 is all that sets the width, while the height
    // still comes from the content's 12.
    Constraints::make(label, [&](ConstraintMaker& make) { make.width().equalTo(60).priority(Priority::Low); });
    root->layoutIfNeeded();
    EXPECT_EQ(label->frame(), QRectF(10, 30, 60, 12));
}

TEST(LayoutEngine, HeightThatFollowsWidthSettlesInOnePass) {
    auto root = View::create(QRectF(0, 0, 375, 667));
    auto text = View::create<WrappingView>();
    root->addSubview(text);
    Constraints::make(text, [&](ConstraintMaker& make) {
        // An inset of 87.5 on each side leaves width 375 - 175 = 200, so the intrinsic height
        // becomes 2000 / 200 = 10.
        make.left().right().equalToSuperview().inset(87.5);
        make.top().equalTo(0);
    });
    // This single call covers both the width solve and the re-solve of the height that
    // WrappingView invalidates in its layoutSubviews.
    root->layoutIfNeeded();
    EXPECT_EQ(text->frame(), QRectF(87.5, 0, 200, 10));
}

TEST(LayoutEngine, HuggingAndCompressionResistanceDecideWhichViewGives) {
    struct Case {
        const char* what;
        double rowWidth;
        LayoutPriority leftHugging, rightHugging;
        LayoutPriority leftResistance, rightResistance;
        double leftWidth, rightWidth;
    };
    // Two 100-wide labels, 10 apart, filling a row.
    const Case cases[] = {
        {"room to spare: the looser one stretches", 300, 251, 250, 750, 750, 100, 190},
        {"the other way round", 300, 250, 251, 750, 750, 190, 100},
        {"too narrow: the weaker one shrinks", 150, 250, 250, 751, 750, 100, 40},
        {"too narrow, other side", 150, 250, 250, 750, 751, 40, 100},
    };
    // A 300-wide row leaves 300 - 210 = 90 to spare, which goes to the label with the lower
    // hugging priority. A 150-wide row is 60 short, which comes from the label with the lower
    // compression resistance: 100 - 60 = 40.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto row = View::create(QRectF(0, 0, c.rowWidth, 44));
        auto left = View::create<ContentView>(QSizeF(100, 20));
        auto right = View::create<ContentView>(QSizeF(100, 20));
        row->addSubview(left);
        row->addSubview(right);
        left->setContentHuggingPriority(LayoutAxis::Horizontal, c.leftHugging);
        right->setContentHuggingPriority(LayoutAxis::Horizontal, c.rightHugging);
        left->setContentCompressionResistancePriority(LayoutAxis::Horizontal, c.leftResistance);
        right->setContentCompressionResistancePriority(LayoutAxis::Horizontal, c.rightResistance);
        Constraints::make(left, [&](ConstraintMaker& make) { make.left().centerY().equalToSuperview(); });
        Constraints::make(right, [&](ConstraintMaker& make) {
            make.left().equalTo(left->right()).offset(10);
            make.right().centerY().equalToSuperview();
        });
        row->layoutIfNeeded();
        // Centring a 20-high label in a 44-high row gives y = 12.
        EXPECT_EQ(left->frame(), QRectF(0, 12, c.leftWidth, 20));
        EXPECT_EQ(right->frame(), QRectF(c.leftWidth + 10, 12, c.rightWidth, 20));
    }
}

TEST(LayoutEngine, ResizingOrMovingViewsTheyDependOnLaysOutAgain) {
    auto root = View::create(QRectF(0, 0, 375, 667));
    auto box = View::create();
    root->addSubview(box);
    Constraints::make(box, [&](ConstraintMaker& make) {
        make.center().equalToSuperview();
        // Half of the root's width, so the width tracks root resizes: 187.5 at 375 and 160 at 320.
        make.width().equalTo(root).multipliedBy(0.5);
        make.height().equalTo(100);
    });
    root->layoutIfNeeded();
    EXPECT_EQ(box->frame(), QRectF(93.75, 283.5, 187.5, 100));
    // Changing the root's frame is enough for the next layoutIfNeeded to solve again.
    root->setFrame(QRectF(0, 0, 320, 480));
    root->layoutIfNeeded();
    // Re-centred: x = (320 - 160) / 2 = 80 and y = (480 - 100) / 2 = 190.
    EXPECT_EQ(box->frame(), QRectF(80, 190, 160, 100));

    // A frame-laid-out container moves the view another one depends on
    // during the pass; the dependant follows within the same call.
    auto container = View::create<FrameLayoutView>(QRectF(0, 0, 320, 40));
    auto manual = View::create();
    auto follower = View::create();
    container->addSubview(manual);
    container->addSubview(follower);
    Constraints::make(follower, [&](ConstraintMaker& make) {
        // manual has no constraints; FrameLayoutView sets its frame during the pass. The follower
        // starts 8 past manual's right edge: 100 + 8 = 108, leaving width 320 - 108 = 212.
        make.left().equalTo(manual->right()).offset(8);
        make.top().bottom().equalToSuperview();
        make.right().equalToSuperview();
    });
    container->layoutIfNeeded();
    EXPECT_EQ(follower->frame(), QRectF(108, 0, 212, 40));
    container->split = 150;
    // split is a plain field, so the container has to be marked dirty by hand before the new value
    // is used.
    container->setNeedsLayout();
    container->layoutIfNeeded();
    EXPECT_EQ(follower->frame(), QRectF(158, 0, 162, 40));
}

TEST(LayoutEngine, MovingViewsInTheTreeKeepsOrDropsTheirConstraints) {
    auto root = View::create(QRectF(0, 0, 375, 667));
    auto first = View::create(QRectF(0, 0, 375, 300));
    auto second = View::create(QRectF(0, 300, 375, 300));
    root->addSubview(first);
    root->addSubview(second);
    auto card = View::create();
    auto inner = View::create();
    first->addSubview(card);
    card->addSubview(inner);
    // An inset of 20 inside the 375 x 300 first view gives 335 x 260, and inner's inset of 5
    // inside that gives 325 x 250.
    Constraints::make(card, [&](ConstraintMaker& make) { make.edges().equalToSuperview().inset(20); });
    Constraints::make(inner, [&](ConstraintMaker& make) { make.edges().equalToSuperview().inset(5); });
    root->layoutIfNeeded();
    EXPECT_EQ(card->frame(), QRectF(20, 20, 335, 260));
    EXPECT_EQ(inner->frame(), QRectF(5, 5, 325, 250));

    // Moved elsewhere: the constraints to the old superview go, those
    // inside the moved subtree stay.
    second->addSubview(card);
    // With no constraints left, card keeps this hand-set frame, and inner re-solves inside it: 200
    // - 10 = 190 and 100 - 10 = 90.
    card->setFrame(QRectF(0, 0, 200, 100));
    root->layoutIfNeeded();
    EXPECT_TRUE(Constraints::installed(*card).empty());
    EXPECT_EQ(Constraints::installed(*inner).size(), 4u);
    EXPECT_EQ(card->frame(), QRectF(0, 0, 200, 100));
    EXPECT_EQ(inner->frame(), QRectF(5, 5, 190, 90));

    // Constraints to a view that is gone go too; nothing else changes.
    auto sibling = View::create(QRectF(0, 0, 10, 10));
    second->addSubview(sibling);
    // A fifth constraint on inner, tying its width to a view outside card.
    Constraints::make(inner, [&](ConstraintMaker& make) { make.width().equalTo(sibling).priority(Priority::High); });
    root->layoutIfNeeded();
    // Both removing the sibling and releasing it happen before the next layout; afterwards inner
    // is back to its four edges and its frame is unchanged.
    sibling->removeFromSuperview();
    sibling.reset();
    root->layoutIfNeeded();
    EXPECT_EQ(Constraints::installed(*inner).size(), 4u);
    EXPECT_EQ(inner->frame(), QRectF(5, 5, 190, 90));
}

TEST(LayoutEngine, SubtreeBuiltApartIsLaidOutWhereItJoins) {
    auto root = View::create(QRectF(0, 0, 375, 667));
    auto header = View::create();
    root->addSubview(header);
    Constraints::make(header, [&](ConstraintMaker& make) {
        make.left().top().right().equalToSuperview();
        make.height().equalTo(64);
    });
    root->layoutIfNeeded();

    // Built and laid out on its own first, as a cell is for sizing.
    auto panel = View::create(QRectF(0, 0, 100, 100));
    auto label = View::create<ContentView>(QSizeF(50, 20));
    panel->addSubview(label);
    pinTopLeft(label, 8, 8);
    // The panel is laid out as a root of its own first, so the label already has a frame before
    // the panel joins the tree.
    panel->layoutIfNeeded();
    EXPECT_EQ(label->frame(), QRectF(8, 8, 50, 20));

    root->addSubview(panel);
    Constraints::make(panel, [&](ConstraintMaker& make) {
        make.top().equalTo(header->bottom());
        make.left().right().bottom().equalToSuperview();
    });
    // Changed after joining but before the root's pass; that pass reaches into the joined subtree
    // and picks up the width of 70.
    label->setContent(QSizeF(70, 20));
    root->layoutIfNeeded();
    // The header's height puts the top at 64, and 667 - 64 = 603.
    EXPECT_EQ(panel->frame(), QRectF(0, 64, 375, 603));
    EXPECT_EQ(label->frame(), QRectF(8, 8, 70, 20));
}

// A table's cell leaves the table for the reuse pool, is filled for
// another row there, and comes back: what changed inside it while it was
// out counts, whatever kind of change it was.
TEST(LayoutEngine, SubtreeChangedWhileApartIsLaidOutAnewWhenItComesBack) {
    enum class Change { IntrinsicSize, Constant, Remake };
    for (const Change change : {Change::IntrinsicSize, Change::Constant, Change::Remake}) {
        SCOPED_TRACE(int(change));
        auto root = View::create(QRectF(0, 0, 375, 667));
        auto cell = View::create(QRectF(0, 100, 375, 90));
        auto content = View::create(QRectF(0, 0, 375, 90));
        // Zero intrinsic width: with only the right edge pinned, the label sits at 375 - 10 = 365
        // with width 0.
        auto label = View::create<ContentView>(QSizeF(0, 12));
        cell->addSubview(content);
        content->addSubview(label);
        Constraints::make(label, [&](ConstraintMaker& make) {
            make.right().equalTo(content).offset(-10);
            make.top().equalTo(content).offset(40);
        });
        root->addSubview(cell);
        // Each level is laid out in turn (root, cell, content), and the frame is checked after all
        // three, both here and after the cell comes back.
        root->layoutIfNeeded();
        cell->layoutIfNeeded();
        content->layoutIfNeeded();
        ASSERT_EQ(label->frame(), QRectF(365, 40, 0, 12));

        // Every change below happens while cell has no superview.
        cell->removeFromSuperview();
        QRectF expected;
        switch (change) {
        case Change::IntrinsicSize:
            label->setContent(QSizeF(50, 12));
            // The right edge stays at 365, so width 50 puts x at 315.
            expected = QRectF(315, 40, 50, 12);
            break;
        case Change::Constant:
            Constraints::update(label, [&](ConstraintMaker& make) { make.top().equalTo(content).offset(30); });
            expected = QRectF(365, 30, 0, 12);
            break;
        case Change::Remake:
            Constraints::remake(label, [&](ConstraintMaker& make) {
                // Remake replaces the right-edge pin with a left one at 10, and the width stays at
                // the intrinsic 0.
                make.left().equalTo(content).offset(10);
                make.top().equalTo(content).offset(40);
            });
            expected = QRectF(10, 40, 0, 12);
            break;
        }
        root->addSubview(cell);
        root->layoutIfNeeded();
        cell->layoutIfNeeded();
        content->layoutIfNeeded();
        EXPECT_EQ(label->frame(), expected);
    }
}

TEST(LayoutEngine, FittingSizeCountsOnlyTheSubtree) {
    auto table = View::create(QRectF(0, 0, 320, 600));
    auto cell = View::create(QRectF(0, 0, 320, 44));
    auto title = View::create<ContentView>(QSizeF(80, 20));
    auto subtitle = View::create<ContentView>(QSizeF(60, 16));
    table->addSubview(cell);
    cell->addSubview(title);
    cell->addSubview(subtitle);
    Constraints::make(title, [&](ConstraintMaker& make) {
        make.top().equalToSuperview().offset(10);
        make.left().equalToSuperview().offset(15);
        // This keeps title's right edge at least 15 from the cell's right, which sets a minimum
        // fitting width of 15 + 80 + 15 = 110.
        make.right().lessThanOrEqualTo(cell).offset(-15);
    });
    Constraints::make(subtitle, [&](ConstraintMaker& make) {
        make.top().equalTo(title->bottom()).offset(5);
        make.left().equalTo(title);
        make.right().lessThanOrEqualToSuperview().offset(-15);
        make.bottom().equalToSuperview().offset(-10);
        make.height().equalTo(table).priority(Priority::Low); // reaches outside: left out
    });
    Constraints::make(cell, [&](ConstraintMaker& make) { make.height().equalTo(44); }); // outside? no: its own

    // With width 320, the cell's own height constraint is counted as part of the subtree.
    EXPECT_EQ(Constraints::fittingHeight(*cell, 320), 44) << "its own height constraint is inside";
    Constraints::removeAll(cell);
    // Without the cell's height constraint, the vertical stack decides: 10 + 20 + 5 + 16 + 10 =
    // 61.
    EXPECT_EQ(Constraints::fittingHeight(*cell, 320), 61);
    // Title's 15 + 80 + 15 = 110 exceeds subtitle's 15 + 60 + 15 = 90, so 110 is the narrowest
    // width that fits.
    EXPECT_EQ(Constraints::fittingSize(*cell, QSizeF(0, 0)), QSizeF(110, 61));
    EXPECT_EQ(cell->frame(), QRectF(0, 0, 320, 44)) << "fitting moves nothing";
    // Title has never been laid out, so its frame is still empty.
    EXPECT_EQ(title->frame(), QRectF());
}

TEST(LayoutEngine, WindowAppliesChangesOnItsNextUpdate) {
    // The root fills the 375 x 667 screen, as the bar's bottom edge at 618 + 49 = 667 shows.
    auto window = std::make_shared<Window>(ScreenMetrics{375, 667, 2});
    auto root = View::create();
    window->setRootView(root);
    auto bar = View::create();
    root->addSubview(bar);
    // The constraints come back in creation order (left, right, bottom, height), so back() is the
    // height.
    const auto made = Constraints::make(bar, [&](ConstraintMaker& make) {
        make.left().right().bottom().equalToSuperview();
        make.height().equalTo(49);
    });
    // advance(0) runs the window's pending update without moving time, and that is when layout
    // happens.
    Scheduler::main().advance(0);
    EXPECT_EQ(bar->frame(), QRectF(0, 618, 375, 49));

    // Setting a constant only marks layout as needed; the next advance applies it, giving top 667
    // - 83 = 584.
    made.back()->setConstant(83);
    EXPECT_EQ(bar->frame(), QRectF(0, 618, 375, 49)) << "applied at the next update, not at once";
    Scheduler::main().advance(0);
    EXPECT_EQ(bar->frame(), QRectF(0, 584, 375, 83));
}

TEST(LayoutEngine, LayoutPassInsideAnAnimationBlockAnimatesTheNewFrames) {
    auto root = View::create(QRectF(0, 0, 375, 667));
    auto drawer = View::create();
    root->addSubview(drawer);
    const auto made = Constraints::make(drawer, [&](ConstraintMaker& make) {
        make.left().right().equalToSuperview();
        make.height().equalTo(200);
        // Tying the top to the root's bottom starts the drawer just below the visible area at 667.
        // This top constraint is made.back().
        make.top().equalTo(root->bottom());
    });
    root->layoutIfNeeded();
    EXPECT_EQ(drawer->frame(), QRectF(0, 667, 375, 200));

    made.back()->setConstant(-200);
    // Laying out inside the animation block sets the model frame at once and starts animating the
    // drawer over 0.25.
    Animator::animate(0.25, [&] { root->layoutIfNeeded(); });
    EXPECT_EQ(drawer->frame(), QRectF(0, 467, 375, 200)) << "the model moves at once";
    EXPECT_TRUE(Animator::isAnimating(*drawer));
    Scheduler::main().advance(0.125);
    // The centre of appearance() is the shown state; taking off half the height of 200 gives the
    // shown top, between the start at 667 and the end at 467 at the halfway point.
    const double shownTop = drawer->appearance().center.y() - 100;
    EXPECT_GT(shownTop, 467);
    EXPECT_LT(shownTop, 667);
    // A further 0.25 brings the total to 0.375, past the duration, so the animation has ended.
    Scheduler::main().advance(0.25);
    EXPECT_FALSE(Animator::isAnimating(*drawer));
}

} // namespace layout_engine_test
