/*
 * Checks the constraint solver against layouts whose frames are worked out by hand. CardScreen
 * builds an alert-like card, and the other tests use small trees to cover coordinate conversion,
 * update, remake and removal, inequalities, multipliers, composite attributes, conflicts and
 * priorities. Each test creates views with View::create and installs constraints through a
 * ConstraintMaker block passed to Constraints::make, update or remake. It then calls
 * layoutIfNeeded on the root before comparing frames. A WarningCatcher in scope collects solver
 * warnings, so a test can require none or exactly the broken constraints it expects. Frames are
 * compared with exact equality, and the expected values are halves and quarters, which doubles
 * hold exactly.
 */
#include "platform/toolkit/layout/Constraints.h"

#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

namespace constraints_test {

using namespace platform;
using layout_testing::ContentView;
using layout_testing::WarningCatcher;

namespace {

// A 260-wide card centred in the 375-wide root sits at x = (375 - 260) / 2 = 57.5, and the side
// inset of 15 leaves header and body 230 wide.
constexpr double kCardWidth = 260;
constexpr double kTopMargin = 20;
constexpr double kSideInset = 15;
constexpr double kTitleHeight = 22;
constexpr double kGap = 10;
// A required ceiling on the body's height: content 300 high is capped to 200, while content 100
// high is kept.
constexpr double kBodyLimit = 200;
constexpr double kFooterHeight = 44;
// The footer overhangs the card by this much on the left, right and bottom, so it is 261 wide at x
// = 57, and the card's height loses 0.5 in the vertical chain.
constexpr double kHairline = 0.5;

// An alert-like card: a title, a body that scrolls past a height limit, and
// a button bar that overhangs the card's edges by a hairline.
struct CardScreen {
    // Only the root has a fixed frame, and every other view is placed by constraints. The footer
    // is added to the root rather than the card, so its constraints reach across sibling subtrees.
    std::shared_ptr<View> root = View::create(QRectF(0, 0, 375, 667));
    std::shared_ptr<View> card = View::create();
    std::shared_ptr<ContentView> header = View::create<ContentView>();
    std::shared_ptr<View> body = View::create();
    std::shared_ptr<View> footer = View::create();

    // Builds the tree, constrains card, header, body and footer in that order, then lays out once.
    // Nothing sets the card's height directly: it follows from the chain of top margin, header,
    // gap, body, gap and footer, with the footer's bottom tied to the card's bottom.
    CardScreen(bool hasTitle, double contentHeight) {
        root->addSubview(card);
        card->addSubview(header);
        card->addSubview(body);
        root->addSubview(footer);
        // Without a title, the header collapses to zero height and the gap above the body goes
        // too, so the body starts right at the top margin.
        const double titleGap = hasTitle ? kGap : 0;

        Constraints::make(card, [&](ConstraintMaker& make) {
            make.width().equalTo(kCardWidth);
            make.centerX().equalToSuperview();
            // Passing a view makes centerY match that view's centerY; the expected 180.75 = (667 -
            // 305.5) / 2 bears this out.
            make.centerY().equalTo(card->superview());
        });
        if (hasTitle) {
            // Only a titled header gets intrinsic content; an untitled one is held at zero height
            // by the required constraint below.
            header->setContent(QSizeF(120, kTitleHeight));
        }
        Constraints::make(header, [&](ConstraintMaker& make) {
            make.top().equalToSuperview().offset(kTopMargin);
            make.left().right().equalToSuperview().inset(kSideInset);
            if (!hasTitle) {
                make.height().equalTo(0);
            }
        });
        Constraints::make(body, [&](ConstraintMaker& make) {
            // Right equalTo(card) targets the card's right edge, the same as naming it. The
            // negative offset moves the body's right edge inward, mirroring the left.
            make.left().equalTo(card->left()).offset(kSideInset);
            make.right().equalTo(card).offset(-kSideInset);
            make.top().equalTo(header->bottom()).offset(titleGap);
            make.bottom().equalTo(footer->top()).offset(-kGap);
            // The High-priority wish for the content height yields to this required cap: 300 asks
            // for more and gets 200, while 100 fits and is kept.
            make.height().lessThanOrEqualTo(kBodyLimit);
            make.height().equalTo(contentHeight).priority(Priority::High);
        });
        Constraints::make(footer, [&](ConstraintMaker& make) {
            // The offsets point outward (left -0.5, right +0.5, bottom +0.5), which makes the
            // footer one point wider than the card.
            make.left().equalTo(card).offset(-kHairline);
            make.right().equalTo(card->right()).offset(kHairline);
            make.bottom().equalTo(card).offset(kHairline);
            make.height().equalTo(kFooterHeight);
        });
        root->layoutIfNeeded();
    }
};

struct Frames {
    QRectF card, header, body, footer;
};

// Each frame is in its superview's coordinates: header and body are relative to the card, and card
// and footer to the root.
void expectFrames(const CardScreen& screen, const Frames& expected) {
    EXPECT_EQ(screen.card->frame(), expected.card);
    EXPECT_EQ(screen.header->frame(), expected.header);
    EXPECT_EQ(screen.body->frame(), expected.body);
    EXPECT_EQ(screen.footer->frame(), expected.footer);
}

} // namespace

TEST(Constraints, CardScreenSolvesExactlyWithAndWithoutTitle) {
    struct Case {
        const char* what;
        bool title;
        double content;
        Frames frames;
    };
    // Card height = margin + title + gap + body + gap + footer - hairline,
    // centred in 667; the footer hangs a hairline past the card's sides and bottom.
    const Case cases[] = {
        {"title, long body capped",
         true,
         300,
         {{57.5, 180.75, 260, 305.5}, {15, 20, 230, 22}, {15, 52, 230, 200}, {57, 442.75, 261, 44}}},
        {"title, short body",
         true,
         100,
         {{57.5, 230.75, 260, 205.5}, {15, 20, 230, 22}, {15, 52, 230, 100}, {57, 392.75, 261, 44}}},
        {"no title, long body capped",
         false,
         300,
         {{57.5, 196.75, 260, 273.5}, {15, 20, 230, 0}, {15, 20, 230, 200}, {57, 426.75, 261, 44}}},
        {"no title, short body",
         false,
         100,
         {{57.5, 246.75, 260, 173.5}, {15, 20, 230, 0}, {15, 20, 230, 100}, {57, 376.75, 261, 44}}},
    };
    // Worked example for the first case: height 20 + 22 + 10 + 200 + 10 + 44 - 0.5 = 305.5, top
    // (667 - 305.5) / 2 = 180.75, footer top 180.75 + 305.5 + 0.5 - 44 = 442.75.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WarningCatcher warnings;
        CardScreen screen(c.title, c.content);
        expectFrames(screen, c.frames);
        // The message list is static, so this check covers warnings raised while building and
        // laying out this case's screen.
        EXPECT_TRUE(WarningCatcher::messages().empty());
    }
}

TEST(Constraints, ConvertsCoordinatesAcrossTheTree) {
    CardScreen screen(true, 300);
    // Inside the body, centred on the footer, which is the card's sibling.
    auto badge = View::create();
    // The badge lives in the body's coordinates, but its centre is tied to the footer in the
    // root's coordinates, so the solver has to relate the two through the card.
    screen.body->addSubview(badge);
    Constraints::make(badge, [&](ConstraintMaker& make) {
        make.size().equalTo(QSizeF(20, 20));
        make.top().equalToSuperview();
        make.centerX().equalTo(screen.footer->centerX());
    });
    screen.root->layoutIfNeeded();
    // Footer centre 57 + 130.5 = 187.5; the body's left in the root is 57.5 + 15.
    EXPECT_EQ(badge->frame(), QRectF(105, 0, 20, 20));
    // Converting the badge's bounds into the root must land on the footer's centre, which confirms
    // the 105 above: 187.5 - 72.5 - 10 for half the badge's width.
    EXPECT_EQ(badge->convertRectTo(badge->bounds(), screen.root.get()).center().x(),
              screen.footer->frame().center().x());
}

TEST(Constraints, UpdateChangesOnlyTheMatchingConstant) {
    CardScreen screen(true, 300);
    // The order returned here is used below to pair each constraint with its saved constant.
    const auto before = Constraints::installed(*screen.body);
    std::vector<double> constants;
    for (const auto& c : before) {
        constants.push_back(c->constant());
    }

    // Only the existing top-to-header-bottom constraint matches, so it alone is returned, with its
    // constant changed from 10 to 30.
    const auto updated = Constraints::update(
        screen.body, [&](ConstraintMaker& make) { make.top().equalTo(screen.header->bottom()).offset(30); });
    ASSERT_EQ(updated.size(), 1u);
    const auto after = Constraints::installed(*screen.body);
    // The vectors hold the same constraint objects in the same order, so update replaced nothing
    // and added nothing.
    ASSERT_EQ(after, before) << "the same constraints, none added";
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i]->constant(), after[i] == updated[0] ? 30 : constants[i]);
    }
    screen.root->layoutIfNeeded();
    // 20 more between title and body: the card grows by 20 and re-centres.
    expectFrames(screen, {{57.5, 170.75, 260, 325.5}, {15, 20, 230, 22}, {15, 72, 230, 200}, {57, 452.75, 261, 44}});

    // A kept constraint changes the same way; an unmatched one is added.
    updated[0]->setConstant(kGap);
    Constraints::update(screen.footer, [&](ConstraintMaker& make) {
        make.height().equalTo(50);                                      // matches: 44 -> 50
        make.width().greaterThanOrEqualTo(400).priority(Priority::Low); // new, and weaker than the edges
    });
    // The footer's original four constraints (left, right, bottom, height) plus the new width
    // minimum.
    EXPECT_EQ(Constraints::installed(*screen.footer).size(), 5u);
    screen.root->layoutIfNeeded();
    // Card 20 + 22 + 10 + 200 + 10 + 50 - 0.5 = 311.5 high with top (667 - 311.5) / 2 = 177.75.
    // The footer stays 261 wide because the low minimum of 400 loses to its required edges.
    expectFrames(screen, {{57.5, 177.75, 260, 311.5}, {15, 20, 230, 22}, {15, 52, 230, 200}, {57, 439.75, 261, 50}});
}

TEST(Constraints, RemakeDropsTheOldSet) {
    WarningCatcher warnings;
    CardScreen screen(true, 300);
    // remake removes all of the card's earlier constraints, centring and width included, before
    // installing these three.
    Constraints::remake(screen.card, [&](ConstraintMaker& make) {
        make.width().equalTo(300); // conflicts with nothing: the old width is gone
        make.left().equalToSuperview().offset(37.5);
        make.top().equalTo(100);
    });
    EXPECT_EQ(Constraints::installed(*screen.card).size(), 3u);
    screen.root->layoutIfNeeded();
    // Height stays 305.5 from the unchanged chain. Width 300 widens header and body to 270 and the
    // footer to 301 at x = 37, and the footer's top is 100 + 305.5 + 0.5 - 44 = 362.
    expectFrames(screen, {{37.5, 100, 300, 305.5}, {15, 20, 270, 22}, {15, 52, 270, 200}, {37, 362, 301, 44}});

    Constraints::removeAll(screen.body);
    EXPECT_TRUE(Constraints::installed(*screen.body).empty());
    screen.root->layoutIfNeeded();
    EXPECT_EQ(screen.body->frame(), QRectF(15, 52, 270, 200)) << "a view left without constraints keeps its frame";
    EXPECT_TRUE(WarningCatcher::messages().empty());
}

TEST(Constraints, LessOrEqualEdgeHoldsAgainstASiblingWhileAWeakerWidthWantsMore) {
    auto root = View::create(QRectF(0, 0, 375, 100));
    auto sibling = View::create(QRectF(200, 0, 50, 50)); // no constraints: keeps its frame
    auto field = View::create();
    root->addSubview(sibling);
    root->addSubview(field);
    Constraints::make(field, [&](ConstraintMaker& make) {
        make.left().top().equalToSuperview().offset(10);
        make.height().equalTo(30);
        // This required inequality caps the right edge; the low-priority width of 300 is met only
        // as far as that cap allows.
        make.right().lessThanOrEqualTo(sibling->left()).offset(-10);
        make.width().equalTo(300).priority(Priority::Low);
    });
    struct Step {
        double siblingX;
        double width;
    };
    // Width is min(300, siblingX - 10 - 10): 200 gives 180, 300 gives 280, 400 leaves room for the
    // full 300, and 120 gives 100.
    for (const Step step : {Step{200, 180}, Step{300, 280}, Step{400, 300}, Step{120, 100}}) {
        SCOPED_TRACE(step.siblingX);
        sibling->setFrame(QRectF(step.siblingX, 0, 50, 50)); // moved by hand: the field follows
        root->layoutIfNeeded();
        EXPECT_EQ(field->frame(), QRectF(10, 10, step.width, 30));
        // The sibling has no constraints, so the layout pass never moves it.
        EXPECT_EQ(sibling->frame(), QRectF(step.siblingX, 0, 50, 50));
    }
}

TEST(Constraints, MultipliersAndCompositeAttributes) {
    auto root = View::create(QRectF(0, 0, 400, 300));
    auto half = View::create();
    auto framed = View::create();
    auto centred = View::create();
    root->addSubview(half);
    root->addSubview(framed);
    root->addSubview(centred);
    Constraints::make(framed, [&](ConstraintMaker& make) {
        // The insets are read as top, left, bottom, right: in 400 x 300 that gives x 15, y 10,
        // width 400 - 15 - 25 = 360 and height 300 - 10 - 20 = 270.
        make.edges().equalToSuperview().insets(EdgeInsets{10, 15, 20, 25});
    });
    Constraints::make(half, [&](ConstraintMaker& make) {
        // Half of framed's 360 becomes a required minimum of 180, and the low wish for width 0
        // pulls the width down to exactly that.
        make.width().greaterThanOrEqualTo(framed->width()).multipliedBy(0.5);
        make.width().equalTo(0).priority(Priority::Low); // as narrow as allowed
        // The root's height of 300 divided by 4 gives 75.
        make.height().equalTo(root).dividedBy(4);
        make.left().top().equalTo(0);
    });
    Constraints::make(centred, [&](ConstraintMaker& make) {
        make.size().equalTo(QSizeF(40, 40));
        make.center().equalTo(QPointF(0, -20.5)); // offsets from the superview's centre
    });
    root->layoutIfNeeded();
    EXPECT_EQ(framed->frame(), QRectF(15, 10, 360, 270));
    EXPECT_EQ(half->frame(), QRectF(0, 0, 180, 75));
    // The centre at (200, 150 - 20.5) = (200, 129.5), less half of 40 on each axis, gives the
    // origin (180, 109.5).
    EXPECT_EQ(centred->frame(), QRectF(180, 109.5, 40, 40));
}

TEST(Constraints, ConflictingRequiredConstraintsBreakTheLatestWithAWarning) {
    WarningCatcher warnings;
    auto root = View::create(QRectF(0, 0, 375, 667));
    auto view = View::create();
    root->addSubview(view);
    Constraints::make(view, [&](ConstraintMaker& make) {
        make.left().top().equalToSuperview();
        make.height().equalTo(20);
        make.width().equalTo(100);
    });
    // This second block comes after the first; both widths are required and contradict each other,
    // and the test expects these later ones to be broken.
    const auto wider = Constraints::make(view, [&](ConstraintMaker& make) {
        make.width().equalTo(200);
        make.right().equalToSuperview().offset(-300); // also against width 100 with left 0
    });
    root->layoutIfNeeded();
    EXPECT_EQ(view->frame(), QRectF(0, 0, 100, 20)) << "the earlier constraints hold";
    // One warning for each broken constraint, in the order the constraints were made.
    ASSERT_EQ(WarningCatcher::messages().size(), 2u);
    EXPECT_TRUE(WarningCatcher::messages()[0].contains("width == 200"));
    EXPECT_TRUE(WarningCatcher::messages()[1].contains("right ==")) << "not the superview's frame";

    // An update that makes a required constraint contradict the others
    // breaks that one; fixing the conflict lets it back in.
    WarningCatcher::messages().clear();
    // wider[1] is the right-edge constraint. wider[0], width 200, stays installed but broken.
    Constraints::remove(wider[1]);
    // update finds the existing height constraint and changes 20 to 30, adding nothing.
    Constraints::update(view, [&](ConstraintMaker& make) { make.height().equalTo(30); });
    root->layoutIfNeeded();
    EXPECT_EQ(view->frame(), QRectF(0, 0, 100, 30));
    const auto first = Constraints::installed(*view);
    // The original width is found by its attribute and constant, since installed gives no other
    // handle on it.
    auto width100 = std::find_if(first.begin(), first.end(), [](const auto& c) {
        return c->firstAttribute() == LayoutAttribute::Width && c->constant() == 100;
    });
    ASSERT_NE(width100, first.end());
    (*width100)->setConstant(200);
    root->layoutIfNeeded();
    EXPECT_EQ(view->frame(), QRectF(0, 0, 200, 30)) << "both widths agree now";
    // Once the broken width 200 agrees with the rest, it holds again without raising any warning.
    EXPECT_TRUE(WarningCatcher::messages().empty());
}

TEST(Constraints, WeakerPrioritiesYield) {
    auto root = View::create(QRectF(0, 0, 375, 667));
    auto view = View::create();
    root->addSubview(view);
    Constraints::make(view, [&](ConstraintMaker& make) {
        make.left().top().equalToSuperview();
        make.height().equalTo(10);
        make.width().equalTo(100).priority(Priority::Low);
        make.width().equalTo(120).priority(Priority::Low);
        make.width().equalTo(130).priority(Priority::Low);
        make.width().equalTo(200).priority(Priority::Medium); // beats all the low ones together
        make.width().lessThanOrEqualTo(180);                  // and yields to a required cap
    });
    root->layoutIfNeeded();
    // The required cap at 180 overrides the Medium wish for 200, and all the Low wishes lose to
    // both.
    EXPECT_EQ(view->frame().width(), 180);
}

} // namespace constraints_test
