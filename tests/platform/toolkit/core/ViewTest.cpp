/*
 * Checks View and Window behaviour by building small view trees, with or without a Window sized by
 * ScreenMetrics, and asserting on the results. The areas covered are hit testing, point and rect
 * conversion, subview order and ownership, when layout passes run and what they reach, root view
 * replacement, and autoresizing. Layout that a tree asks for runs on Scheduler::main(), either
 * when a test advances it by zero seconds or when a Window's layoutIfNeededNow is called. The
 * helper subclasses override hitTest or layoutSubviews only to observe or steer these mechanisms.
 */
#include "platform/toolkit/core/View.h"
#include "platform/toolkit/core/Window.h"

#include "platform/foundation/Scheduler.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace view_test {

using namespace platform;

namespace {

// Passes over itself in hit testing but not over its subviews. A point over its own empty area
// goes on to the views behind it, while a point over one of its subviews still hits that subview.
class InertView : public View {
public:
    using View::View;
    std::shared_ptr<View> hitTest(const QPointF& point, const TouchEvent* event) override {
        // The base test returns the deepest view under the point, which is this view itself when
        // no subview contains the point.
        auto hit = View::hitTest(point, event);
        return hit.get() == this ? nullptr : hit; // lets touches through its empty parts
    }
};

// Counts its layout passes and, in each, sets every subview to the left half of its bounds, so a
// test sees both whether a pass ran and what it did. With bounds 80x40 a subview becomes (0, 0,
// 40, 40).
class CountingView : public View {
public:
    using View::View;
    int layouts = 0;
    void layoutSubviews() override {
        ++layouts;
        for (const auto& sub : subviews()) {
            sub->setFrame(QRectF(0, 0, bounds().width() / 2, bounds().height()));
        }
    }
};

} // namespace

TEST(View, HitTestSkipsHiddenTransparentAndNonInteractiveViews) {
    auto window = std::make_shared<Window>(ScreenMetrics{100, 100, 2});
    auto back = View::create(QRectF(0, 0, 100, 100));
    window->addSubview(back);
    auto front = View::create(QRectF(10, 10, 50, 50));
    window->addSubview(front);
    auto child = View::create(QRectF(0, 0, 20, 20));
    front->addSubview(child);

    // child sits at front's origin, so in window coordinates it covers 10..30 on both axes. (15,
    // 15) lands in child, while (40, 40) is inside front (10..60) but past child.
    EXPECT_EQ(window->hitTest(QPointF(15, 15), nullptr), child);
    EXPECT_EQ(window->hitTest(QPointF(40, 40), nullptr), front);

    // Each case takes front out of hit testing in one way, and its undo puts it back, so every
    // case starts from the same tree.
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<void()> undo;
    };
    const Case cases[] = {
        {"hidden", [&] { front->setHidden(true); }, [&] { front->setHidden(false); }},
        {"transparent", [&] { front->setAlpha(0.005); }, [&] { front->setAlpha(1); }},
        {"not interactive", [&] { front->setUserInteractionEnabled(false); },
         [&] { front->setUserInteractionEnabled(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(window->hitTest(QPointF(15, 15), nullptr), back) << "the view and its subviews are passed over";
        c.undo();
    }
    // A nearly transparent but not invisible view is hit.
    front->setAlpha(0.02);
    // Together with the 0.005 case, this shows the alpha cutoff lies somewhere between 0.005 and
    // 0.02.
    EXPECT_EQ(window->hitTest(QPointF(15, 15), nullptr), child);

    // Outside the bounds of its superview a subview is not hit.
    auto overhang = View::create(QRectF(40, 40, 40, 40));
    // overhang covers 50..90 in window coordinates, past front's own edge at 60, so (70, 70) is
    // inside overhang but outside front.
    front->addSubview(overhang);
    EXPECT_EQ(window->hitTest(QPointF(70, 70), nullptr), back);

    // An override can let touches through.
    auto inert = View::create<InertView>(QRectF(0, 0, 100, 100));
    // Added last, inert is frontmost and covers the whole window.
    window->addSubview(inert);
    auto button = View::create(QRectF(80, 80, 10, 10));
    inert->addSubview(button);
    // (85, 85) is on button, which inert still reports. (15, 15) is on inert's empty area, so the
    // search goes on to front's child beneath it.
    EXPECT_EQ(window->hitTest(QPointF(85, 85), nullptr), button);
    EXPECT_EQ(window->hitTest(QPointF(15, 15), nullptr), child);
}

TEST(View, HitTestFollowsTransformsAndBoundsOrigin) {
    auto root = View::create(QRectF(0, 0, 200, 200));
    auto scaled = View::create(QRectF(50, 50, 20, 20));
    scaled->setTransform(QTransform::fromScale(2, 2)); // covers 40..80
    root->addSubview(scaled);
    // Without the transform the frame spans only 50..70, so (45, 45) is hit only because the scale
    // widened it.
    EXPECT_EQ(root->hitTest(QPointF(45, 45), nullptr), scaled);
    auto scroller = View::create(QRectF(100, 100, 50, 50));
    // Moving the bounds origin to y = 100 shifts what scroller shows: its local y is the window y,
    // minus 100 for the frame, plus 100 for the bounds.
    scroller->setBounds(QRectF(0, 100, 50, 50));
    auto content = View::create(QRectF(0, 100, 50, 10));
    scroller->addSubview(content);
    root->addSubview(scroller);
    // (110, 105) becomes scroller-local (10, 105), which lies in content's span 100..110.
    EXPECT_EQ(root->hitTest(QPointF(110, 105), nullptr), content);
}

TEST(View, ConversionsRoundTripAcrossTransformsAndOffsets) {
    auto window = std::make_shared<Window>(ScreenMetrics{375, 667, 2});
    auto a = View::create(QRectF(20, 30, 100, 100));
    a->setTransform(QTransform().rotate(30).scale(1.5, 0.5));
    window->addSubview(a);
    auto b = View::create(QRectF(5, 7, 40, 40));
    b->setBounds(QRectF(3, -4, 40, 40));
    a->addSubview(b);
    auto c = View::create(QRectF(200, 300, 50, 50));
    window->addSubview(c);

    // For each point, converting b to c and back must return the point within 1e-9. Going from b
    // to the window (nullptr) and then from the window to c must match converting b to c directly,
    // despite a's rotation and scale and b's shifted bounds origin.
    for (const QPointF p : {QPointF(0, 0), QPointF(12.5, -3), QPointF(40, 40)}) {
        const QPointF inC = b->convertPointTo(p, c.get());
        const QPointF back = b->convertPointFrom(inC, c.get());
        EXPECT_NEAR(back.x(), p.x(), 1e-9);
        EXPECT_NEAR(back.y(), p.y(), 1e-9);
        const QPointF viaWindow = c->convertPointFrom(b->convertPointTo(p, nullptr), nullptr);
        EXPECT_NEAR(viaWindow.x(), inC.x(), 1e-9);
        EXPECT_NEAR(viaWindow.y(), inC.y(), 1e-9);
    }
    // Without transforms a conversion is plain offsetting.
    auto d = View::create(QRectF(10, 20, 5, 5));
    c->addSubview(d);
    // (1, 1) in d becomes (11, 21) in c and then (211, 321) in the window, adding d's frame origin
    // (10, 20) and then c's (200, 300).
    EXPECT_EQ(d->convertPointTo(QPointF(1, 1), nullptr), QPointF(211, 321));
    EXPECT_EQ(d->convertRectTo(QRectF(0, 0, 5, 5), c.get()), QRectF(10, 20, 5, 5));
    EXPECT_EQ(c->convertRectFrom(QRectF(0, 0, 5, 5), d.get()), QRectF(10, 20, 5, 5));
}

TEST(View, TreeEditsKeepOrderAndOwnership) {
    auto root = View::create();
    auto a = View::create();
    auto b = View::create();
    auto c = View::create();
    root->addSubview(a);
    root->addSubview(b);
    // Index 0 is the back of the order, giving c, a, b.
    root->insertSubview(c, 0);
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{c, a, b}));
    root->bringSubviewToFront(c.get());
    root->insertSubviewBelow(b, a.get());
    // Bringing c to the front gives a, b, c; inserting b below a then gives b, a, c.
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{b, a, c}));
    // Reparenting moves the view.
    a->addSubview(c);
    // c has left root for a, so root keeps only b and a.
    EXPECT_EQ(root->subviews().size(), 2u);
    EXPECT_EQ(c->superview(), a);
    c->setTag(7);
    // viewWithTag searches below root's direct subviews, since c is now a grandchild; an unused
    // tag gives nullptr.
    EXPECT_EQ(root->viewWithTag(7), c);
    EXPECT_EQ(root->viewWithTag(8), nullptr);

    // The superview owns its subviews; nothing else does.
    std::weak_ptr<View> weakC = c;
    c.reset();
    // With the test's own pointer gone, a's subview list is what keeps c alive.
    EXPECT_FALSE(weakC.expired());
    // c was reset, so it is reached through a; removing it drops its last owner.
    a->subviews().front()->removeFromSuperview();
    EXPECT_TRUE(weakC.expired());
    std::weak_ptr<View> weakA = a;
    a.reset();
    b.reset();
    root.reset();
    // With every outside pointer dropped, root and a are freed, so a's link to its superview does
    // not own the superview.
    EXPECT_TRUE(weakA.expired()) << "no cycle between a view and its superview";
}

TEST(View, LayoutRunsOnlyWhenInvalidated) {
    auto window = std::make_shared<Window>(ScreenMetrics{100, 100, 2});
    auto parent = View::create<CountingView>(QRectF(0, 0, 80, 40));
    auto child = View::create();
    parent->addSubview(child);
    window->addSubview(parent);
    // Adding to the window asks for layout. Advancing the main scheduler by zero runs that pass,
    // laying the child out at half of 80x40.
    Scheduler::main().advance(0);
    EXPECT_EQ(parent->layouts, 1);
    EXPECT_EQ(child->frame(), QRectF(0, 0, 40, 40));

    // A frame set between passes survives until the next invalidation.
    child->setFrame(QRectF(5, 5, 10, 10));
    // Setting the child's frame does not mark the parent, so no pass runs and CountingView does
    // not overwrite the frame.
    Scheduler::main().advance(0);
    EXPECT_EQ(child->frame(), QRectF(5, 5, 10, 10));
    EXPECT_EQ(parent->layouts, 1);

    parent->setFrame(QRectF(0, 0, 60, 40)); // a size change invalidates
    // The same frame a second time is no change, so the two calls together still make one pass. 60
    // / 2 gives the child a width of 30.
    parent->setFrame(QRectF(0, 0, 60, 40));
    Scheduler::main().advance(0);
    EXPECT_EQ(parent->layouts, 2);
    EXPECT_EQ(child->frame(), QRectF(0, 0, 30, 40));

    parent->setCenter(QPointF(50, 50)); // moving does not
    // Since moving leaves layout alone, an explicit mark is needed. layoutIfNeeded then runs the
    // pass at once, and a second call finds nothing marked.
    parent->setNeedsLayout();
    parent->layoutIfNeeded();
    EXPECT_EQ(parent->layouts, 3);
    parent->layoutIfNeeded();
    EXPECT_EQ(parent->layouts, 3);
}

namespace {

// Counts its layouts and, once, marks other views from its own.
class MarkingView : public View {
public:
    using View::View;
    int layouts = 0;
    std::vector<std::shared_ptr<View>> marksNext;
    void layoutSubviews() override {
        ++layouts;
        // The list is swapped for an empty one before marking, so each list is acted on in one
        // pass only and later passes just count.
        for (const auto& view : std::exchange(marksNext, {})) {
            view->setNeedsLayout();
        }
    }
};

} // namespace

// A pass reaches every view marked for layout, however deep and however it
// got there, and lays out nothing else.
TEST(View, LayoutReachesEveryMarkedViewAndNoOther) {
    auto window = std::make_shared<Window>(ScreenMetrics{100, 100, 2});
    // window - a - b - c, and window - d - e
    std::shared_ptr<MarkingView> views[5];
    for (auto& view : views) {
        view = View::create<MarkingView>(QRectF(0, 0, 10, 10));
    }
    // These are references into views, so a to e are the same pointers the loop filled.
    auto& [a, b, c, d, e] = views;
    window->addSubview(a);
    a->addSubview(b);
    b->addSubview(c);
    window->addSubview(d);
    d->addSubview(e);
    // The first pass lays out all five views once each.
    Scheduler::main().advance(0);
    // Collects the layout counts in the order a, b, c, d, e.
    const auto counts = [&] {
        std::vector<int> n;
        for (const auto& view : views) {
            n.push_back(view->layouts);
        }
        return n;
    };
    ASSERT_EQ(counts(), std::vector<int>({1, 1, 1, 1, 1}));

    c->setNeedsLayout(); // deep down one branch
    window->layoutIfNeededNow();
    // Only c lays out; marking a view does not make its ancestors lay out.
    EXPECT_EQ(counts(), std::vector<int>({1, 1, 2, 1, 1}));

    // Marked while out of the window, then put back.
    b->removeFromSuperview();
    c->setNeedsLayout();
    a->addSubview(b);
    // c was marked while b's branch was detached, and the mark still counts once the branch is
    // back in the window.
    window->layoutIfNeededNow();
    EXPECT_EQ(counts(), std::vector<int>({2, 2, 3, 1, 1})) << "a took b, so both lay out, and c was marked";

    // Marked during a pass: below the view laying out, in the same pass;
    // in a branch the pass has left, in the next one it asks for.
    d->marksNext = {e};
    e->marksNext = {c};
    d->setNeedsLayout();
    window->layoutIfNeededNow();
    // d's pass marks e, which lies below d, so e lays out in the same pass. e's pass marks c,
    // which is in the a branch the pass has already left, so c is not laid out yet.
    EXPECT_EQ(counts(), std::vector<int>({2, 2, 3, 2, 2}));
    Scheduler::main().advance(0);
    // c's mark asked for a further pass, and this scheduler turn runs it.
    EXPECT_EQ(counts(), std::vector<int>({2, 2, 4, 2, 2}));
    window->layoutIfNeededNow();
    EXPECT_EQ(counts(), std::vector<int>({2, 2, 4, 2, 2})) << "nothing left marked";
}

TEST(Window, ReplacedRootIsReleasedAfterTheCallerReturns) {
    auto window = std::make_shared<Window>(ScreenMetrics{100, 100, 2});
    auto first = View::create();
    // Becoming the root sizes the view to the window, 100x100 here.
    window->setRootView(first);
    EXPECT_EQ(first->frame(), QRectF(0, 0, 100, 100));
    auto overlay = View::create(QRectF(0, 0, 10, 10));
    window->addSubview(overlay);
    std::weak_ptr<View> weakFirst = first;
    // Without the test's pointer, first lives on only through the window.
    first.reset();
    auto second = View::create();
    window->setRootView(second);
    EXPECT_FALSE(weakFirst.expired()) << "still alive while the replacing code runs";
    EXPECT_EQ(window->subviews().front(), second) << "the root stays below overlays";
    EXPECT_EQ(window->subviews().back(), overlay);
    // One scheduler turn later the old root is released.
    Scheduler::main().advance(0);
    EXPECT_TRUE(weakFirst.expired());
}

TEST(View, AutoresizingSharesASizeChangeAmongFlexibleParts) {
    auto parent = View::create(QRectF(0, 0, 100, 100));
    auto bar = View::create(QRectF(0, 99, 100, 1)); // a progress bar along the bottom
    bar->setAutoresizingMask(View::FlexibleWidth | View::FlexibleTopMargin);
    auto centred = View::create(QRectF(40, 40, 20, 20));
    centred->setAutoresizingMask(View::FlexibleLeftMargin | View::FlexibleRightMargin | View::FlexibleTopMargin
                                 | View::FlexibleBottomMargin);
    auto fixed = View::create(QRectF(10, 10, 10, 10));
    auto both = View::create(QRectF(0, 0, 50, 100)); // width and right margin share by size
    both->setAutoresizingMask(View::FlexibleWidth | View::FlexibleRightMargin);
    for (const auto& v : {bar, centred, fixed, both}) {
        parent->addSubview(v);
    }
    // Width grows by 100 and height shrinks by 50. bar's flexible width takes the +100 (giving
    // 200), and its top margin alone takes the -50 (giving y 49). centred's two horizontal margins
    // share +100, 50 each (x 90), and its vertical margins share -50, 25 each (y 15). both's width
    // 50 and right margin 50 share +100 by size (width 100), and with nothing vertical flexible
    // its height stays 100.
    parent->setFrame(QRectF(0, 0, 200, 50));
    EXPECT_EQ(bar->frame(), QRectF(0, 49, 200, 1));
    EXPECT_EQ(centred->frame(), QRectF(90, 15, 20, 20));
    EXPECT_EQ(fixed->frame(), QRectF(10, 10, 10, 10));
    EXPECT_EQ(both->frame(), QRectF(0, 0, 100, 100));
    // With autoresizing off, the subviews keep their frames whatever the parent does.
    parent->setAutoresizesSubviews(false);
    parent->setFrame(QRectF(0, 0, 100, 50));
    EXPECT_EQ(bar->frame(), QRectF(0, 49, 200, 1));
}

TEST(View, SubviewsAddedInAConstructorAreLinkedToTheirSuperview) {
    struct Card : View {
        // Member initialisers run before the constructor body, so title exists when it is added.
        std::shared_ptr<View> title = View::create(QRectF(10, 10, 50, 20));
        explicit Card(const QRectF& frame) : View(frame) { addSubview(title); }
    };
    auto window = std::make_shared<Window>(ScreenMetrics{100, 100, 2});
    // title is added while Card is still being constructed. The checks below show that once create
    // returns, title has card as its superview, reaches the window, and converts through card's
    // origin. It is also hit at (15, 15), which is (5, 5) inside it.
    auto card = View::create<Card>(QRectF(0, 0, 100, 100));
    window->addSubview(card);
    EXPECT_EQ(card->title->superview(), card);
    EXPECT_EQ(card->title->window(), window.get());
    EXPECT_EQ(card->title->convertPointTo(QPointF(0, 0), nullptr), QPointF(10, 10));
    EXPECT_EQ(window->hitTest(QPointF(15, 15), nullptr), card->title);
    EXPECT_EQ(card->title->nextResponder(), card.get());
}

} // namespace view_test
