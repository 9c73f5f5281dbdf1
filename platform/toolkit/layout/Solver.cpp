#include "platform/toolkit/layout/Solver.h"

#include "platform/foundation/PerThread.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace platform::layout {

namespace {

// Coefficients this small are rounding noise left by eliminations.
constexpr double kEpsilon = 1.0e-8;
// A bound on pivots per optimisation: Bland's rule rules out cycling, so
// reaching it means the numbers went bad, and stopping is better than
// hanging the main thread.
constexpr int kMaxPivots = 100000;

bool nearZero(double value) {
    return std::abs(value) < kEpsilon;
}

template <class Cells>
auto findCell(Cells& cells, uint32_t s) {
    return std::lower_bound(cells.begin(), cells.end(), s,
                            [](const auto& cell, uint32_t key) { return cell.first < key; });
}

} // namespace

// Expression

Solver::Expression& Solver::Expression::add(Variable v, double coefficient) {
    terms.emplace_back(v, coefficient);
    return *this;
}

Solver::Expression& Solver::Expression::add(const Expression& other, double scale) {
    for (const auto& [v, c] : other.terms) {
        terms.emplace_back(v, c * scale);
    }
    constant += other.constant * scale;
    return *this;
}

// Row

double Solver::Row::coefficientFor(Symbol s) const {
    const auto it = findCell(cells, s);
    return it != cells.end() && it->first == s ? it->second : 0.0;
}

void Solver::Row::insert(Symbol s, double coefficient) {
    const auto it = findCell(cells, s);
    if (it != cells.end() && it->first == s) {
        it->second += coefficient;
        if (nearZero(it->second)) {
            cells.erase(it);
        }
    } else if (!nearZero(coefficient)) {
        cells.insert(it, {s, coefficient});
    }
}

void Solver::Row::insert(const Row& other, double scale) {
    constant += other.constant * scale;
    if (other.cells.empty()) {
        return;
    }
    // Merge the two sorted cell lists; the scratch vector keeps its capacity
    // from one merge to the next.
    static PerThread<std::vector<std::pair<Symbol, double>>> scratch;
    auto& merged = scratch.get();
    merged.clear();
    merged.reserve(cells.size() + other.cells.size());
    auto a = cells.begin();
    auto b = other.cells.begin();
    while (a != cells.end() || b != other.cells.end()) {
        if (b == other.cells.end() || (a != cells.end() && a->first < b->first)) {
            merged.push_back(*a++);
        } else if (a == cells.end() || b->first < a->first) {
            const double c = b->second * scale;
            if (!nearZero(c)) {
                merged.emplace_back(b->first, c);
            }
            ++b;
        } else {
            const double c = a->second + b->second * scale;
            if (!nearZero(c)) {
                merged.emplace_back(a->first, c);
            }
            ++a;
            ++b;
        }
    }
    cells.swap(merged);
}

void Solver::Row::remove(Symbol s) {
    const auto it = findCell(cells, s);
    if (it != cells.end() && it->first == s) {
        cells.erase(it);
    }
}

void Solver::Row::reverseSign() {
    constant = -constant;
    for (auto& cell : cells) {
        cell.second = -cell.second;
    }
}

void Solver::Row::solveFor(Symbol s) {
    const double scale = -1.0 / coefficientFor(s);
    remove(s);
    constant *= scale;
    for (auto& cell : cells) {
        cell.second *= scale;
    }
}

void Solver::Row::solveFor(Symbol lhs, Symbol rhs) {
    insert(lhs, -1.0);
    solveFor(rhs);
}

bool Solver::Row::substitute(Symbol s, const Row& row) {
    const auto it = findCell(cells, s);
    if (it == cells.end() || it->first != s) {
        return false;
    }
    const double c = it->second;
    cells.erase(it);
    insert(row, c);
    return true;
}

// Solver

Solver::Solver() {
    kinds_.push_back(Kind::Invalid); // symbol 0 means "none"
}

Solver::Variable Solver::addVariable() {
    return Variable{newSymbol(Kind::External)};
}

Solver::Symbol Solver::newSymbol(Kind kind) {
    kinds_.push_back(kind);
    return Symbol(kinds_.size() - 1);
}

Solver::Row& Solver::levelRow(double strength) {
    auto it = std::find_if(levels_.begin(), levels_.end(), [&](const Level& l) { return l.strength <= strength; });
    if (it != levels_.end() && it->strength == strength) {
        return it->row;
    }
    return levels_.insert(it, Level{strength, Row{}})->row;
}

std::vector<Solver::Row*> Solver::objective() {
    std::vector<Row*> rows;
    rows.reserve(levels_.size());
    for (auto& level : levels_) {
        rows.push_back(&level.row);
    }
    return rows;
}

double Solver::value(Variable variable) const {
    const auto it = rows_.find(variable.id);
    return it != rows_.end() ? it->second.constant : 0.0;
}

std::optional<Solver::ConstraintId> Solver::addConstraint(const Expression& expression, Relation relation,
                                                          double strength) {
    Info info;
    info.expression = expression;
    info.relation = relation;
    info.strength = strength;
    if (!add(info)) {
        return std::nullopt;
    }
    const uint32_t id = nextConstraint_++;
    constraints_.emplace(id, std::move(info));
    return ConstraintId{id};
}

void Solver::removeConstraint(ConstraintId constraint) {
    const auto it = constraints_.find(constraint.id);
    if (it == constraints_.end()) {
        return;
    }
    const Info info = std::move(it->second);
    constraints_.erase(it);
    removeErrorEffects(info);
    removeFromTableau(info);
    optimize(objective());
    dualOptimize();
}

bool Solver::setConstant(ConstraintId constraint, double constant) {
    const auto it = constraints_.find(constraint.id);
    if (it == constraints_.end()) {
        return false;
    }
    Info& info = it->second;
    const double delta = constant - info.expression.constant;
    if (delta == 0) {
        return true;
    }
    if (info.required()) {
        // A required constraint has no error to absorb the change: take it
        // out and put it back, which also finds out whether it still fits.
        Info fresh = info;
        fresh.expression.constant = constant;
        removeConstraint(constraint);
        if (!add(fresh)) {
            return false;
        }
        constraints_.emplace(constraint.id, std::move(fresh));
        return true;
    }
    info.expression.constant = constant;
    shiftConstant(info, delta);
    if (!dualOptimize()) {
        // Cannot happen while the required constraints are consistent, as a
        // non-required one may always give way; recover rather than trust
        // the tableau.
        rebuild();
    }
    return true;
}

// Adding

bool Solver::add(Info& info) {
    Row row = createRow(info);
    Symbol subject = chooseSubject(row, info);
    if (subject == 0 && allDummies(row)) {
        if (!nearZero(row.constant)) {
            return false; // contradicts required equalities; nothing changed yet
        }
        subject = info.marker; // redundant: kept so that it can be removed
    }
    if (subject == 0) {
        if (!addWithArtificialVariable(row)) {
            rebuild();
            return false;
        }
    } else {
        row.solveFor(subject);
        substitute(subject, row);
        rows_.emplace(subject, std::move(row));
    }
    optimize(objective());
    dualOptimize();
    return true;
}

Solver::Row Solver::createRow(Info& info) {
    Row row;
    row.constant = info.expression.constant;
    for (const auto& [variable, coefficient] : info.expression.terms) {
        if (nearZero(coefficient)) {
            continue;
        }
        const auto basic = rows_.find(variable.id);
        if (basic != rows_.end()) {
            row.insert(basic->second, coefficient);
        } else {
            row.insert(variable.id, coefficient);
        }
    }
    info.other = 0;
    info.otherCoefficient = 0;
    switch (info.relation) {
    case Relation::LessOrEqual:
    case Relation::GreaterOrEqual: {
        const double coefficient = info.relation == Relation::LessOrEqual ? 1.0 : -1.0;
        info.marker = newSymbol(Kind::Slack);
        info.markerCoefficient = coefficient;
        row.insert(info.marker, coefficient);
        if (!info.required()) {
            info.other = newSymbol(Kind::Error);
            info.otherCoefficient = -coefficient;
            row.insert(info.other, -coefficient);
            levelRow(info.strength).insert(info.other, 1.0);
        }
        break;
    }
    case Relation::Equal:
        if (!info.required()) {
            // expression = plus - minus, both errors weighed in the objective.
            info.marker = newSymbol(Kind::Error);
            info.other = newSymbol(Kind::Error);
            info.markerCoefficient = -1.0;
            info.otherCoefficient = 1.0;
            row.insert(info.marker, -1.0);
            row.insert(info.other, 1.0);
            Row& level = levelRow(info.strength);
            level.insert(info.marker, 1.0);
            level.insert(info.other, 1.0);
        } else {
            info.marker = newSymbol(Kind::Dummy);
            info.markerCoefficient = 1.0;
            row.insert(info.marker, 1.0);
        }
        break;
    }
    if (row.constant < 0) {
        row.reverseSign();
    }
    return row;
}

Solver::Symbol Solver::chooseSubject(const Row& row, const Info& info) const {
    for (const auto& [s, c] : row.cells) {
        if (kind(s) == Kind::External) {
            return s;
        }
    }
    // A restricted symbol can be the subject only where that keeps it at
    // or above zero: the row's constant is not negative, so its coefficient
    // must be.
    for (const Symbol s : {info.marker, info.other}) {
        if (s != 0 && (kind(s) == Kind::Slack || kind(s) == Kind::Error) && row.coefficientFor(s) < 0) {
            return s;
        }
    }
    return 0;
}

bool Solver::allDummies(const Row& row) const {
    return std::all_of(row.cells.begin(), row.cells.end(),
                       [&](const auto& cell) { return kind(cell.first) == Kind::Dummy; });
}

bool Solver::addWithArtificialVariable(const Row& row) {
    // Phase one: an artificial variable stands for the row and is driven to
    // zero; the constraint fits exactly when it gets there.
    const Symbol art = newSymbol(Kind::Slack);
    rows_.emplace(art, row);
    artificial_ = row;
    optimize({&*artificial_});
    const bool success = nearZero(artificial_->constant);
    artificial_.reset();

    const auto it = rows_.find(art);
    if (it != rows_.end()) {
        Row artRow = std::move(it->second);
        rows_.erase(it);
        if (!success) {
            return false;
        }
        if (!artRow.cells.empty()) {
            // Pivot the artificial variable out: prefer an unrestricted
            // symbol, then a slack or error, and a dummy only when the row has
            // nothing else (the constraint is then implied by others).
            Symbol entering = 0;
            for (const Kind wanted : {Kind::External, Kind::Slack, Kind::Error, Kind::Dummy}) {
                for (const auto& [s, c] : artRow.cells) {
                    if (kind(s) == wanted) {
                        entering = s;
                        break;
                    }
                }
                if (entering != 0) {
                    break;
                }
            }
            artRow.solveFor(art, entering);
            substitute(entering, artRow);
            rows_.emplace(entering, std::move(artRow));
        }
    }
    for (auto& [basic, r] : rows_) {
        r.remove(art);
    }
    for (auto& level : levels_) {
        level.row.remove(art);
    }
    return success;
}

// Removing

void Solver::removeErrorEffects(const Info& info) {
    for (const Symbol s : {info.marker, info.other}) {
        if (s == 0 || kind(s) != Kind::Error) {
            continue;
        }
        Row& level = levelRow(info.strength);
        const auto basic = rows_.find(s);
        if (basic != rows_.end()) {
            level.insert(basic->second, -1.0);
        } else {
            level.insert(s, -1.0);
        }
    }
}

void Solver::removeFromTableau(const Info& info) {
    const auto basic = rows_.find(info.marker);
    if (basic != rows_.end()) {
        rows_.erase(basic);
        return;
    }
    // Make the marker basic, then drop its row: that removes exactly the
    // constraint's equation from the tableau.
    const auto leaving = markerLeavingRow(info.marker);
    if (leaving == rows_.end()) {
        return; // no row mentions it: the constraint left nothing behind
    }
    const Symbol leavingSymbol = leaving->first;
    Row row = std::move(leaving->second);
    rows_.erase(leaving);
    row.solveFor(leavingSymbol, info.marker);
    substitute(info.marker, row);
}

std::map<Solver::Symbol, Solver::Row>::iterator Solver::markerLeavingRow(Symbol marker) {
    // Prefer a restricted row that stays feasible (the smallest ratio among
    // those with a negative coefficient), then any restricted row, then an
    // unrestricted one.
    constexpr double kMax = std::numeric_limits<double>::max();
    double r1 = kMax;
    double r2 = kMax;
    auto first = rows_.end();
    auto second = rows_.end();
    auto third = rows_.end();
    for (auto it = rows_.begin(); it != rows_.end(); ++it) {
        const double c = it->second.coefficientFor(marker);
        if (c == 0) {
            continue;
        }
        if (!restricted(it->first)) {
            third = it;
        } else if (c < 0) {
            const double r = -it->second.constant / c;
            if (r < r1) {
                r1 = r;
                first = it;
            }
        } else {
            const double r = it->second.constant / c;
            if (r < r2) {
                r2 = r;
                second = it;
            }
        }
    }
    return first != rows_.end() ? first : second != rows_.end() ? second : third;
}

// Changing a constant

void Solver::shiftConstant(Info& info, double delta) {
    // The constraint's row reads expression + k·s + ... = 0. Raising the
    // expression's constant by delta is the same as replacing s by
    // s' + delta/k: a basic s just moves its own row's constant, a
    // non-basic one moves every row that mentions it. Feasibility may break;
    // optimality does not, so the dual simplex takes it from there.
    Symbol s = info.marker;
    double k = info.markerCoefficient;
    if (!rows_.count(info.marker) && info.other != 0 && rows_.count(info.other)) {
        s = info.other;
        k = info.otherCoefficient;
    }
    const double shift = delta / k;
    const auto basic = rows_.find(s);
    if (basic != rows_.end()) {
        basic->second.constant -= shift;
        if (basic->second.constant < 0) {
            infeasible_.push_back(s);
        }
        return;
    }
    for (auto& [b, row] : rows_) {
        const double c = row.coefficientFor(s);
        if (c != 0) {
            row.constant += c * shift;
            if (restricted(b) && row.constant < 0) {
                infeasible_.push_back(b);
            }
        }
    }
    for (auto& level : levels_) {
        level.row.constant += level.row.coefficientFor(s) * shift;
    }
}

// Simplex steps

void Solver::optimize(const std::vector<Row*>& objective) {
    for (int pivots = 0; pivots < kMaxPivots; ++pivots) {
        const Symbol entering = enteringSymbol(objective);
        if (entering == 0) {
            return;
        }
        Symbol leaving = 0;
        double best = std::numeric_limits<double>::max();
        for (const auto& [basic, row] : rows_) {
            if (!restricted(basic)) {
                continue;
            }
            const double c = row.coefficientFor(entering);
            if (c < 0) {
                const double ratio = -row.constant / c;
                if (ratio < best) {
                    best = ratio;
                    leaving = basic;
                }
            }
        }
        if (leaving == 0) {
            return; // unbounded, which a sum of non-negative errors never is
        }
        pivot(entering, leaving);
    }
    assert(false && "simplex did not converge");
}

Solver::Symbol Solver::enteringSymbol(const std::vector<Row*>& objective) const {
    // The lowest symbol whose cost falls: its first non-zero coefficient,
    // strongest level first, is negative.
    Symbol best = 0;
    for (size_t k = 0; k < objective.size(); ++k) {
        for (const auto& [s, c] : objective[k]->cells) {
            if (best != 0 && s >= best) {
                break;
            }
            if (c >= 0 || kind(s) == Kind::Dummy) {
                continue;
            }
            bool heldByStronger = false;
            for (size_t j = 0; j < k && !heldByStronger; ++j) {
                heldByStronger = objective[j]->coefficientFor(s) != 0;
            }
            if (!heldByStronger) {
                best = s;
                break;
            }
        }
    }
    return best;
}

bool Solver::dualOptimize() {
    while (!infeasible_.empty()) {
        const Symbol leaving = infeasible_.back();
        infeasible_.pop_back();
        const auto it = rows_.find(leaving);
        if (it == rows_.end() || nearZero(it->second.constant) || it->second.constant >= 0) {
            continue;
        }
        const Symbol entering = dualEnteringSymbol(it->second);
        if (entering == 0) {
            infeasible_.clear();
            return false;
        }
        pivot(entering, leaving);
    }
    return true;
}

Solver::Symbol Solver::dualEnteringSymbol(const Row& row) const {
    // The symbol whose cost per unit of repair is smallest, compared level
    // by level, strongest first.
    Symbol best = 0;
    std::vector<double> bestRatio;
    std::vector<double> ratio(levels_.size());
    for (const auto& [s, c] : row.cells) {
        if (c <= 0 || kind(s) == Kind::Dummy) {
            continue;
        }
        for (size_t k = 0; k < levels_.size(); ++k) {
            ratio[k] = levels_[k].row.coefficientFor(s) / c;
        }
        bool better = best == 0;
        for (size_t k = 0; k < ratio.size() && !better; ++k) {
            if (ratio[k] < bestRatio[k] - kEpsilon) {
                better = true;
            } else if (ratio[k] > bestRatio[k] + kEpsilon) {
                break;
            }
        }
        if (better) {
            best = s;
            bestRatio = ratio;
        }
    }
    return best;
}

void Solver::pivot(Symbol entering, Symbol leaving) {
    auto node = rows_.extract(leaving);
    Row row = std::move(node.mapped());
    row.solveFor(leaving, entering);
    substitute(entering, row);
    rows_.emplace(entering, std::move(row));
}

void Solver::substitute(Symbol s, const Row& row) {
    for (auto& [basic, r] : rows_) {
        if (r.substitute(s, row) && restricted(basic) && r.constant < 0) {
            infeasible_.push_back(basic);
        }
    }
    for (auto& level : levels_) {
        level.row.substitute(s, row);
    }
    if (artificial_) {
        artificial_->substitute(s, row);
    }
}

void Solver::rebuild() {
    // Every constraint kept was consistent with the others, so adding them
    // again in their order succeeds; one that fails anyway (numbers gone
    // bad) is dropped and the rest added again without it.
    for (;;) {
        rows_.clear();
        levels_.clear();
        infeasible_.clear();
        artificial_.reset();
        bool clean = true;
        for (auto it = constraints_.begin(); it != constraints_.end(); ++it) {
            Row row = createRow(it->second);
            Symbol subject = chooseSubject(row, it->second);
            if (subject == 0 && allDummies(row) && nearZero(row.constant)) {
                subject = it->second.marker;
            }
            if (subject != 0) {
                row.solveFor(subject);
                substitute(subject, row);
                rows_.emplace(subject, std::move(row));
            } else if (allDummies(row) || !addWithArtificialVariable(row)) {
                constraints_.erase(it);
                clean = false;
                break;
            }
            optimize(objective());
        }
        if (clean) {
            dualOptimize();
            return;
        }
    }
}

} // namespace platform::layout
