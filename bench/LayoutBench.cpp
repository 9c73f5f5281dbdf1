// Benchmarks of constraint layout: solving a whole screen after its
// constraints were made again, and the common animation step of changing
// one constant.
#include "platform/toolkit/core/View.h"
#include "platform/toolkit/layout/Constraints.h"

#include <benchmark/benchmark.h>

namespace {

using platform::ConstraintMaker;
using platform::Constraints;
using platform::View;

// Rows stacked inside the body.
constexpr int kRows = 9;

// A card with a title, a body of rows and a button bar: 51 constraints.
struct BenchScreen {
    // Only the root gets an explicit frame; every other view is placed by its constraints.
    std::shared_ptr<View> root = View::create(QRectF(0, 0, 375, 667));
    std::shared_ptr<View> card = View::create();
    std::shared_ptr<View> header = View::create();
    std::shared_ptr<View> body = View::create();
    std::shared_ptr<View> footer = View::create();
    // Holds the first constraint made for body, its top sitting 10 below the header, which the
    // constant benchmark changes.
    std::shared_ptr<platform::Constraint> titleGap;

    // All views are attached before any constraint is made, because the constraints below name
    // superviews and siblings.
    BenchScreen() {
        root->addSubview(card);
        card->addSubview(header);
        card->addSubview(body);
        root->addSubview(footer);
        makeCard();
        Constraints::make(header, [&](ConstraintMaker& make) {
            make.top().equalToSuperview().offset(20);
            make.left().right().equalToSuperview().inset(15);
            make.height().equalTo(22);
        });
        titleGap = Constraints::make(body, [&](ConstraintMaker& make) {
                       make.top().equalTo(header->bottom()).offset(10);
                       make.left().right().equalTo(card).inset(15);
                       make.bottom().equalTo(footer->top()).offset(-10);
                       // The required cap of 360 wins over the High-priority wish for 400, so the
                       // body comes out 360 tall.
                       make.height().lessThanOrEqualTo(360);
                       make.height().equalTo(400).priority(platform::Priority::High);
                   }).front();
        Constraints::make(footer, [&](ConstraintMaker& make) {
            // The footer overhangs the card by half a point on the left, right and bottom.
            make.left().equalTo(card).offset(-0.5);
            make.right().equalTo(card).offset(0.5);
            make.bottom().equalTo(card).offset(0.5);
            make.height().equalTo(44);
        });
        // Holds the previous row, so each row hangs 4 points below the one above it and the first
        // hangs from the body's top.
        std::shared_ptr<View> above;
        for (int i = 0; i < kRows; ++i) {
            auto row = View::create();
            body->addSubview(row);
            Constraints::make(row, [&](ConstraintMaker& make) {
                make.left().right().equalToSuperview().inset(10);
                // Row k starts at 4 + 34k, so the ninth row ends at 306, within the body's 360.
                make.top().equalTo(above ? above->bottom() : body->top()).offset(4);
                make.height().equalTo(30);
            });
            above = row;
        }
        // The first solve happens here, outside the timed loop.
        root->layoutIfNeeded();
    }

    // Remake drops the card's existing constraints and installs these three again.
    void makeCard() {
        Constraints::remake(card, [&](ConstraintMaker& make) {
            make.width().equalTo(260);
            make.centerX().equalToSuperview();
            make.centerY().equalToSuperview();
        });
    }
};

// Times rebuilding the card's constraints followed by a full solve of the screen.
void BM_LayoutScreenSolve(benchmark::State& state) {
    BenchScreen screen;
    for (auto _ : state) {
        screen.makeCard(); // the whole tableau is built again
        screen.root->layoutIfNeeded();
    }
    // Reading the footer's frame keeps the solved layout from being optimised away.
    benchmark::DoNotOptimize(screen.footer->frame());
}
BENCHMARK(BM_LayoutScreenSolve);

void BM_LayoutUpdateConstant(benchmark::State& state) {
    BenchScreen screen;
    double gap = 10;
    for (auto _ : state) {
        // Alternates between 10 and 12, so every iteration sets a constant that differs from the
        // previous one.
        gap = gap == 10 ? 12 : 10;
        screen.titleGap->setConstant(gap);
        screen.root->layoutIfNeeded();
    }
    benchmark::DoNotOptimize(screen.footer->frame());
}
BENCHMARK(BM_LayoutUpdateConstant);

} // namespace
