/*
 * Tests the constraint solver: required constraints must hold exactly, and weaker ones are met by
 * priority, a higher strength winning outright while equal strengths add their errors. Each
 * constraint is an expression, a constant plus weighted variables, compared with zero, so x + y -
 * 10 = 0 stands for x + y = 10. Tests add variables, add, remove and retune constraints, then read
 * values back. The last test makes random edits in place and compares the result with a solver
 * built from scratch on the final system.
 */
#include "platform/toolkit/layout/Solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

namespace solver_test {

using platform::layout::Solver;
using Relation = Solver::Relation;

namespace {

constexpr double kTolerance = 1e-6;

// Builds constant plus the sum of coefficient times variable; for example sum({{x, 1}, {y, -1}},
// -2) is x - y - 2, which with Equal reads x - y = 2.
Solver::Expression sum(std::initializer_list<std::pair<Solver::Variable, double>> terms, double constant) {
    Solver::Expression e(constant);
    for (const auto& [v, c] : terms) {
        e.add(v, c);
    }
    return e;
}

} // namespace

TEST(Solver, SolvesRequiredEqualitiesAndKeepsInequalities) {
    Solver solver;
    const auto x = solver.addVariable();
    const auto y = solver.addVariable();
    // Adding the two equalities gives 2x = 12, so x = 6 and then y = 10 - 6 = 4.
    ASSERT_TRUE(solver.addConstraint(sum({{x, 1}, {y, 1}}, -10), Relation::Equal, Solver::kRequired)); // x + y = 10
    ASSERT_TRUE(solver.addConstraint(sum({{x, 1}, {y, -1}}, -2), Relation::Equal, Solver::kRequired)); // x - y = 2
    EXPECT_NEAR(solver.value(x), 6, kTolerance);
    EXPECT_NEAR(solver.value(y), 4, kTolerance);

    const auto z = solver.addVariable();
    ASSERT_TRUE(solver.addConstraint(sum({{z, 1}, {x, -1}}, 0), Relation::LessOrEqual, Solver::kRequired)); // z <= x
    // Strength 1 is a weak wish: z would go to 100, but the required z <= x holds it at x = 6.
    ASSERT_TRUE(solver.addConstraint(sum({{z, 1}}, -100), Relation::Equal, 1)); // z wants 100
    EXPECT_NEAR(solver.value(z), 6, kTolerance) << "a weak wish stops at a required inequality";
    // A variable in no constraint reads exactly 0, compared without tolerance.
    EXPECT_EQ(solver.value(solver.addVariable()), 0) << "a variable nothing mentions";
}

TEST(Solver, StrongerPriorityBeatsAnyNumberOfWeakerOnes) {
    // Three weak wishes for 10 against one medium wish for 0: adding the
    // errors up would pick 10; priorities pick 0.
    Solver solver;
    const auto x = solver.addVariable();
    // One wish for x = 0 at strength 500 against three wishes for x = 10 at 250: summed errors
    // would be 10 for x = 10 against 30 for x = 0.
    ASSERT_TRUE(solver.addConstraint(sum({{x, 1}}, 0), Relation::Equal, 500));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(solver.addConstraint(sum({{x, 1}}, -10), Relation::Equal, 250));
    }
    EXPECT_NEAR(solver.value(x), 0, kTolerance);

    // Within one priority the errors add up: two wishes for 10 outweigh one for 40.
    Solver same;
    const auto y = same.addVariable();
    // All at 250, the total error is |y - 40| + 2|y - 10|: 30 at y = 10 and 60 at y = 40, so y
    // settles at 10.
    ASSERT_TRUE(same.addConstraint(sum({{y, 1}}, -40), Relation::Equal, 250));
    ASSERT_TRUE(same.addConstraint(sum({{y, 1}}, -10), Relation::Equal, 250));
    ASSERT_TRUE(same.addConstraint(sum({{y, 1}}, -10), Relation::Equal, 250));
    EXPECT_NEAR(same.value(y), 10, kTolerance);
}

TEST(Solver, RefusesContradictingRequiredConstraintsAndCarriesOn) {
    struct Case {
        const char* what;
        double constant;
        Relation relation;
    };
    // Both cases contradict the required x <= 10 added below: x = 20 and x >= 15.
    const Case cases[] = {
        {"an equality", -20, Relation::Equal},            // x = 20
        {"an inequality", -15, Relation::GreaterOrEqual}, // x >= 15
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Solver solver;
        const auto x = solver.addVariable();
        const auto y = solver.addVariable();
        ASSERT_TRUE(solver.addConstraint(sum({{x, 1}}, -10), Relation::LessOrEqual, Solver::kRequired));
        ASSERT_TRUE(solver.addConstraint(sum({{x, 1}}, -10), Relation::Equal, 1));
        // The refused constraint is not kept: the count stays at the two accepted ones, and the
        // weak wish still holds x at 10.
        EXPECT_FALSE(solver.addConstraint(sum({{x, 1}}, c.constant), c.relation, Solver::kRequired));
        EXPECT_EQ(solver.constraintCount(), 2u);
        EXPECT_NEAR(solver.value(x), 10, kTolerance);
        // Still works afterwards.
        ASSERT_TRUE(solver.addConstraint(sum({{y, 1}, {x, -2}}, 0), Relation::Equal, Solver::kRequired));
        EXPECT_NEAR(solver.value(y), 20, kTolerance);
    }
}

TEST(Solver, RemovingAndChangingConstantsFollowTheRemainingConstraints) {
    Solver solver;
    const auto x = solver.addVariable();
    // addConstraint yields an optional id; both are dereferenced later, so the ASSERT below checks
    // them first.
    const auto cap = solver.addConstraint(sum({{x, 1}}, -50), Relation::LessOrEqual, Solver::kRequired);
    const auto wish = solver.addConstraint(sum({{x, 1}}, -100), Relation::Equal, 250);
    ASSERT_TRUE(cap && wish);
    EXPECT_NEAR(solver.value(x), 50, kTolerance);

    // setConstant replaces the constant: -70 makes the cap x <= 70, and the wish for 100 now
    // reaches 70.
    EXPECT_TRUE(solver.setConstant(*cap, -70));
    EXPECT_NEAR(solver.value(x), 70, kTolerance);
    // The wish moves to 60, under the cap of 70, so it is met exactly.
    EXPECT_TRUE(solver.setConstant(*wish, -60));
    EXPECT_NEAR(solver.value(x), 60, kTolerance);

    solver.removeConstraint(*wish);
    EXPECT_FALSE(solver.hasConstraint(*wish));
    // With the old wish gone, the new wish for 5 at 250 is the only one, and 5 is under the cap.
    ASSERT_TRUE(solver.addConstraint(sum({{x, 1}}, -5), Relation::Equal, 250));
    EXPECT_NEAR(solver.value(x), 5, kTolerance);
    solver.removeConstraint(*cap);
    // Two wishes remain, 5 at 250 and 500 at 500; the stronger one wins outright, which the cap at
    // 70 would have stopped.
    ASSERT_TRUE(solver.addConstraint(sum({{x, 1}}, -500), Relation::Equal, 500));
    EXPECT_NEAR(solver.value(x), 500, kTolerance) << "the cap is gone";

    // A required constant that no longer fits takes its constraint out.
    const auto floor = solver.addConstraint(sum({{x, 1}}, -500), Relation::Equal, Solver::kRequired);
    const auto ceiling = solver.addConstraint(sum({{x, 1}}, -600), Relation::LessOrEqual, Solver::kRequired);
    ASSERT_TRUE(floor && ceiling);
    // -400 makes the ceiling x <= 400, which cannot hold with the required x = 500, so the call
    // returns false.
    EXPECT_FALSE(solver.setConstant(*ceiling, -400));
    EXPECT_FALSE(solver.hasConstraint(*ceiling));
    EXPECT_NEAR(solver.value(x), 500, kTolerance);
}

// Incremental edits must reach a solution as good as solving the final
// system from scratch: required constraints hold, and the error at every
// priority is the same (the optimum's value is unique, its point may not be).
TEST(Solver, IncrementalChangesMatchAFreshSolve) {
    // One constraint in index form, so the same system can be built on two solvers and evaluated
    // at plain points.
    struct Spec {
        std::vector<std::pair<int, double>> terms;
        Relation relation;
        double strength;
        double constant;
    };
    constexpr int kVariables = 6;
    constexpr int kConstraints = 24;
    constexpr int kEdits = 40;
    // kRequired and three optional priorities, strongest first.
    const double strengths[] = {Solver::kRequired, 750, 500, 250};

    // The left side of the constraint at a point: constant plus each coefficient times values[i].
    auto evaluate = [](const Spec& s, const std::vector<double>& values) {
        double v = s.constant;
        for (const auto& [i, c] : s.terms) {
            v += c * values[size_t(i)];
        }
        return v;
    };
    // How far a point misses the relation; for example LessOrEqual misses by 3 when the left side
    // is 3 and by 0 when it is -3.
    auto violation = [&](const Spec& s, const std::vector<double>& values) {
        const double v = evaluate(s, values);
        switch (s.relation) {
        case Relation::Equal:
            return std::abs(v);
        case Relation::LessOrEqual:
            return std::max(0.0, v);
        case Relation::GreaterOrEqual:
            return std::max(0.0, -v);
        }
        return 0.0;
    };

    for (unsigned seed = 1; seed <= 25; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Each call makes a new distribution but draws from the one engine, so a seed always gives
        // the same system and edits.
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
        // Required constraints hold at this point, so they never conflict.
        std::vector<double> feasible(kVariables);
        for (auto& p : feasible) {
            p = pick(-50, 50);
        }
        std::vector<Spec> specs;
        for (int i = 0; i < kConstraints; ++i) {
            Spec s;
            const int count = pick(1, 3);
            for (int t = 0; t < count; ++t) {
                // The | 1 makes every coefficient odd and so never zero: -2 becomes -1, 0 becomes
                // 1 and 2 becomes 3.
                s.terms.emplace_back(pick(0, kVariables - 1), double(pick(-3, 3) | 1));
            }
            // Picks one of the three relation values by number.
            s.relation = Relation(pick(0, 2));
            s.strength = strengths[pick(0, 3)];
            if (s.strength == Solver::kRequired && s.relation == Relation::Equal && pick(0, 2) != 0) {
                s.relation = Relation::LessOrEqual; // fewer equalities keep the system loose
            }
            s.constant = pick(-40, 40);
            if (s.strength == Solver::kRequired) {
                // Evaluates the terms with constant 0 at the feasible point, then picks the
                // constant so that point satisfies the constraint: if the terms give 7, Equal gets
                // -7, LessOrEqual gets -7 - k and GreaterOrEqual -7 + k, with k from 0 to 10.
                const double at = evaluate(Spec{s.terms, s.relation, s.strength, 0}, feasible);
                s.constant = s.relation == Relation::Equal         ? -at
                             : s.relation == Relation::LessOrEqual ? -at - pick(0, 10)
                                                                   : -at + pick(0, 10);
            }
            specs.push_back(s);
        }
        auto expression = [](const Spec& s, const std::vector<Solver::Variable>& vars) {
            Solver::Expression e(s.constant);
            for (const auto& [i, c] : s.terms) {
                e.add(vars[size_t(i)], c);
            }
            return e;
        };

        Solver incremental;
        std::vector<Solver::Variable> vars;
        for (int i = 0; i < kVariables; ++i) {
            vars.push_back(incremental.addVariable());
        }
        std::vector<Solver::ConstraintId> ids;
        for (const auto& s : specs) {
            const auto id = incremental.addConstraint(expression(s, vars), s.relation, s.strength);
            ASSERT_TRUE(id);
            ids.push_back(*id);
        }
        for (int e = 0; e < kEdits; ++e) {
            // Edits change only constants, so terms, relation, strength and ids[i] stay as they
            // were.
            const size_t i = size_t(pick(0, kConstraints - 1));
            Spec& s = specs[i];
            if (s.strength == Solver::kRequired) {
                if (s.relation == Relation::Equal) {
                    // A required equality's constant is fixed by the feasible point, so there is
                    // nothing to change.
                    continue;
                }
                const double at = evaluate(Spec{s.terms, s.relation, s.strength, 0}, feasible);
                // The new required constant still leaves the feasible point inside, so setConstant
                // must succeed; optional constants may move anywhere in -40 to 40.
                s.constant = s.relation == Relation::LessOrEqual ? -at - pick(0, 10) : -at + pick(0, 10);
            } else {
                s.constant = pick(-40, 40);
            }
            ASSERT_TRUE(incremental.setConstant(ids[i], s.constant));
        }

        Solver fresh;
        for (int i = 0; i < kVariables; ++i) {
            // The expressions and reads on this solver reuse the incremental solver's handles,
            // matched by adding the same number of variables in the same order.
            fresh.addVariable();
        }
        for (const auto& s : specs) {
            ASSERT_TRUE(fresh.addConstraint(expression(s, vars), s.relation, s.strength));
        }

        std::vector<double> a, b;
        for (const auto& v : vars) {
            a.push_back(incremental.value(v));
            b.push_back(fresh.value(v));
        }
        // Optional errors summed per priority, keyed by the strength value.
        std::map<double, double> errorA, errorB;
        for (const auto& s : specs) {
            if (s.strength == Solver::kRequired) {
                EXPECT_LT(violation(s, a), kTolerance) << "a required constraint broke";
                EXPECT_LT(violation(s, b), kTolerance);
            } else {
                errorA[s.strength] += violation(s, a);
                errorB[s.strength] += violation(s, b);
            }
        }
        for (const auto& [strength, error] : errorB) {
            // A looser bound than kTolerance, as each total adds up many violations.
            EXPECT_NEAR(errorA[strength], error, 1e-5) << "at priority " << strength;
        }
    }
}

} // namespace solver_test
