#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace platform::layout {

// An incremental simplex solver for linear equalities and inequalities with
// priorities, in the manner of Cassowary. Required constraints always hold;
// the others are met as closely as the required ones allow, a stronger one
// always before any number of weaker ones (priorities are compared
// lexicographically, not added up), and errors at one priority are summed.
//
// Constraints are kept as a tableau that each change edits in place: adding
// or removing one costs a few pivots, and changing the constant of a
// non-required one is a dual-simplex step from the current solution.
class Solver {
public:
    // Any strength at or above this is required.
    static constexpr double kRequired = std::numeric_limits<double>::infinity();

    struct Variable {
        uint32_t id = 0;
        bool operator==(const Variable&) const = default;
    };

    // Σ coefficient × variable + constant.
    struct Expression {
        std::vector<std::pair<Variable, double>> terms;
        double constant = 0;

        Expression() = default;
        explicit Expression(double c) : constant(c) {}
        Expression(Variable v, double coefficient = 1) : terms{{v, coefficient}} {}
        Expression& add(Variable v, double coefficient);
        Expression& add(const Expression& other, double scale = 1);
    };

    // The constraint is `expression relation 0`.
    enum class Relation { Equal, LessOrEqual, GreaterOrEqual };

    struct ConstraintId {
        uint32_t id = 0;
        bool operator==(const ConstraintId&) const = default;
    };

    Solver();

    Variable addVariable();

    // Adds the constraint at the strength (kRequired, or any finite number:
    // higher wins). A required constraint that contradicts the required ones
    // already there is refused and leaves the solution as it was.
    std::optional<ConstraintId> addConstraint(const Expression& expression, Relation relation, double strength);
    void removeConstraint(ConstraintId constraint);
    bool hasConstraint(ConstraintId constraint) const { return constraints_.count(constraint.id) != 0; }
    size_t constraintCount() const { return constraints_.size(); }

    // Gives the constraint's expression a new constant. A required
    // constraint that now contradicts the others is removed (false).
    bool setConstant(ConstraintId constraint, double constant);

    // The variable's value in the current solution (0 for a variable that no
    // constraint mentions).
    double value(Variable variable) const;

private:
    enum class Kind : uint8_t { Invalid, External, Slack, Error, Dummy };
    using Symbol = uint32_t;

    // basic = constant + Σ coefficient × symbol, or, before a subject is
    // chosen, 0 = constant + Σ coefficient × symbol. Cells are sorted by
    // symbol, so the lowest symbol comes first (Bland's rule needs that).
    struct Row {
        std::vector<std::pair<Symbol, double>> cells;
        double constant = 0;

        double coefficientFor(Symbol s) const;
        void insert(Symbol s, double coefficient);
        void insert(const Row& other, double scale);
        void remove(Symbol s);
        void reverseSign();
        // Rearranges 0 = ... to s = ... .
        void solveFor(Symbol s);
        // Rearranges lhs = ... (with rhs on the right) to rhs = ... .
        void solveFor(Symbol lhs, Symbol rhs);
        // Replaces s by the row's right-hand side; false when s is absent.
        bool substitute(Symbol s, const Row& row);
    };

    struct Info {
        Expression expression;
        Relation relation = Relation::Equal;
        double strength = kRequired;
        Symbol marker = 0;
        Symbol other = 0;
        // The coefficients of marker and other in the constraint's own row
        // (before any sign flip): a constant change is absorbed by shifting
        // one of them.
        double markerCoefficient = 0;
        double otherCoefficient = 0;
        bool required() const { return strength >= kRequired; }
    };

    struct Level {
        double strength;
        Row row;
    };

    Symbol newSymbol(Kind kind);
    Kind kind(Symbol s) const { return kinds_[s]; }
    bool restricted(Symbol s) const { return kinds_[s] != Kind::External; }
    Row& levelRow(double strength);
    std::vector<Row*> objective();

    bool add(Info& info);
    Row createRow(Info& info);
    Symbol chooseSubject(const Row& row, const Info& info) const;
    bool allDummies(const Row& row) const;
    bool addWithArtificialVariable(const Row& row);
    void removeErrorEffects(const Info& info);
    void removeFromTableau(const Info& info);
    std::map<Symbol, Row>::iterator markerLeavingRow(Symbol marker);
    void shiftConstant(Info& info, double delta);

    void optimize(const std::vector<Row*>& objective);
    bool dualOptimize();
    Symbol enteringSymbol(const std::vector<Row*>& objective) const;
    Symbol dualEnteringSymbol(const Row& row) const;
    void pivot(Symbol entering, Symbol leaving);
    void substitute(Symbol s, const Row& row);
    // Starts the tableau over from the constraints kept, after a change
    // that could not be undone step by step.
    void rebuild();

    std::vector<Kind> kinds_;
    std::map<Symbol, Row> rows_;
    std::vector<Level> levels_; // strongest first
    std::optional<Row> artificial_;
    std::vector<Symbol> infeasible_;
    std::map<uint32_t, Info> constraints_;
    uint32_t nextConstraint_ = 1;
};

} // namespace platform::layout
